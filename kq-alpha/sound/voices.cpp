/*
 * Turns script cue names, emitter tables and hero reactions into stream numbers, and plays those
 * streams once a loader thread has decoded them. The three entry points all end in
 * load_voice_line, which packs the line's values, records when the line should be over and spawns
 * the loader. The decoded line comes back to start_arrived_line, which unpacks the values and
 * starts the voice, unless the scripts cancelled the line meanwhile. voice_busy_until keeps hero
 * reactions off recent speech, while playing_lines and cancelled_lines let a script line be
 * stopped on either side of its arrival.
 */
#include "kq-alpha/sound/voices.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <vector>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::sound {
namespace {

// Reinterprets the bits and converts nothing: the word 0x3f800000 reads as 1.0.
float word_float(std::uint32_t w) { return std::bit_cast<float>(w); }

// Indexed by the same reaction number as the rows of kReactionCues, so the two must keep the same
// order and length. A reaction goes ahead when the draw falls below its entry.
constexpr std::array<float, 5> kReactionChance = {0.3f, 0.8f, 0.3f, 1.0f, 0.8f};
// The hero number picks the table name to hash here and the log's name in kHeroNames. The bounds
// check uses this array alone, so both need the same length.
constexpr std::array<std::string_view, 3> kHeroSets = {"vo_torben", "vo_Lyn", "vo_Dario"};
constexpr std::array<std::string_view, 3> kHeroNames = {"Torben", "Rosalyn", "Dario"};

using Keys = std::span<const std::uint32_t>;
constexpr std::uint32_t kKill0[] = {0xfac04d90, 0xe4c26985, 0xdab110a6, 0xe4bdec57,
                                    0xe7d3c09f, 0x05d1b142, 0xdfcf36d9, 0xd4882edc};
constexpr std::uint32_t kKill1[] = {0xdcad44ab, 0x02afbf14, 0x5157a743, 0x8eeeb3db};
constexpr std::uint32_t kKill2[] = {0x5f13cf48, 0xc916b4bd, 0x6911a06f, 0xbf055bde,
                                    0x05db41c3, 0xf8991c61, 0x813f807f, 0xedea2685};
constexpr std::uint32_t kWreck0[] = {0x1da2d5ed};
constexpr std::uint32_t kWreck1[] = {0x8eeeb3db};
constexpr std::uint32_t kWreck2[] = {0xedea2685};
constexpr std::uint32_t kHurt0[] = {0x67f18134, 0x01d7f391, 0x7fd06b26, 0xa1d2df43,
                                    0x9fdfa810, 0x89e1c405, 0x27da6dfa, 0x89dd46d7};
constexpr std::uint32_t kHurt1[] = {0x559fe5ef, 0x3aab17ee, 0x8daee9a4, 0x85aa5fde,
                                    0x8fbbb8bd, 0x339d71d2, 0x0db43052};
constexpr std::uint32_t kHurt2[] = {0x27071f3c, 0x859839a3, 0xb5c0ed36, 0x37c875a1,
                                    0xbdc576fc, 0x3fccff67, 0x1dca8b4a, 0xbfd24615};
constexpr std::uint32_t kDown1[] = {0x33e7b94d};
constexpr std::uint32_t kDown2[] = {0x56501137};
constexpr std::uint32_t kVehicle0[] = {0xdf7dd41a, 0x41852a25};
constexpr std::uint32_t kVehicle1[] = {0x84b6cf3b, 0x88d4409c};
constexpr std::uint32_t kVehicle2[] = {0x151f3354, 0x95247a02};

// By reaction, then hero.
const std::array<std::array<Keys, 3>, 5> kReactionCues = {{
    {Keys(kKill0), Keys(kKill1), Keys(kKill2)},
    {Keys(kWreck0), Keys(kWreck1), Keys(kWreck2)},
    {Keys(kHurt0), Keys(kHurt1), Keys(kHurt2)},
    {Keys(), Keys(kDown1), Keys(kDown2)},
    {Keys(kVehicle0), Keys(kVehicle1), Keys(kVehicle2)},
}};

std::uint32_t stream_count(const engine::VoiceStreams& v) {
  return static_cast<std::uint32_t>(v.index.sounds.size());
}

// The index is not checked here, so callers compare it with stream_count first.
float entry_seconds(const engine::VoiceStreams& v, std::uint32_t index) {
  return assets::sound_seconds(v.index.sounds[index]);
}

// A record's audible range as the lines use it: min at least 1 and max at least 1 m beyond it.
std::pair<float, float> line_distances(const VoiceRecord& r) {
  const float lo = nan_max(r.min_distance, 1.0f);
  return {lo, nan_max(r.max_distance, r.min_distance + 1.0f)};
}

}  // namespace

// The position's three floats travel as raw bits, two in the first wide word and the third in the
// low half of the second. The flags fill that word's high half: a positioned script line gives 3,
// an unpositioned one 2. unpack_voice_values must mirror any change of layout.
scene::VoicePassThrough pack_voice_values(const VoiceLineValues& v) {
  const Vec3 p = v.position.value_or(Vec3{0, 0, 0});
  // Widened to 64 bits before the shifts by 32, which would be undefined on a 32-bit value.
  auto bits = [](float f) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(f)); };
  // Bit 0 tells a line without a position from one at the origin, since both pack zeros for the
  // coordinates.
  const std::uint64_t flags = (v.position ? 1u : 0u) | (v.vo ? 2u : 0u);
  return scene::VoicePassThrough{
      {bits(p[0]) | bits(p[1]) << 32, bits(p[2]) | flags << 32, v.line},
      {std::bit_cast<std::uint32_t>(v.min_distance), std::bit_cast<std::uint32_t>(v.max_distance)}};
}

VoiceLineValues unpack_voice_values(const scene::VoicePassThrough& p) {
  // The cast keeps the low 32 bits, so the third coordinate comes out without the flags stored
  // above it.
  auto f = [](std::uint64_t w) { return std::bit_cast<float>(static_cast<std::uint32_t>(w)); };
  const std::uint64_t flags = p.wide[1] >> 32;
  VoiceLineValues v;
  if (flags & 1u) v.position = Vec3{f(p.wide[0]), f(p.wide[0] >> 32), f(p.wide[1])};
  v.vo = (flags & 2u) != 0;
  v.line = static_cast<std::uint32_t>(p.wide[2]);
  v.min_distance = std::bit_cast<float>(p.narrow[0]);
  v.max_distance = std::bit_cast<float>(p.narrow[1]);
  return v;
}

// Single-take records come before variant sets with the same id, as `sound_variants` reads
// them. Cue records carry no variants of their own, so a key found only there never plays.
std::optional<VoiceRecord> voice_record(const assets::SoundDefinitions& table, std::uint32_t key) {
  for (const assets::SoundClip& c : table.clips) {
    if (c.id == key)
      return VoiceRecord{c.value4, word_float(c.value16), word_float(c.value24),
                         word_float(c.value28), c.variant};
  }
  for (const assets::SoundVariantSet& s : table.sets) {
    if (s.id == key) {
      // A set without pairs gets stream 0 as a filler. The callers that can meet a set take its
      // streams from sound_variants instead.
      const std::uint32_t first = s.pairs.empty() ? 0 : s.pairs.front().first;
      return VoiceRecord{s.value4, word_float(s.value16), word_float(s.value24),
                         word_float(s.value28), first};
    }
  }
  return std::nullopt;
}

// The cast to the clock's own tick cuts off any fraction of a tick.
Instant after(Instant t, double seconds) {
  return t + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
}

// Negative when `to` lies before `from`; callers that want no negative time clamp it themselves.
double seconds_between(Instant from, Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

// Returns as soon as the loader is spawned, with the length taken from the stream index, so a
// found line may not be audible yet. A missing cue or a stream outside the index gives found =
// false and leaves the busy time alone.
SayResult play_sound_event(SoundState& state, std::uint32_t line, std::string_view cue_name,
                           const std::optional<Vec3>& position) {
  if (!state.voice_streams) return {};
  const std::shared_ptr<const engine::VoiceStreams> voices = state.voice_streams;
  const std::uint32_t key = assets::hash_name(cue_name);
  std::optional<VoiceRecord> record;
  std::vector<std::uint32_t> variants;
  // The first table that has both the record and at least one variant wins, so gain, distances and
  // streams come from the same table.
  for (const assets::SoundDefinitions& table : voices->resident_tables) {
    auto r = voice_record(table, key);
    if (!r) continue;
    auto v = assets::sound_variants(table, key);
    if (!v || v->empty()) continue;
    record = r;
    variants = std::move(*v);
    break;
  }
  if (!record) return {};
  const std::uint32_t stream = variants[pick(state, variants.size())];
  if (stream >= stream_count(*voices)) return {};
  const float seconds = entry_seconds(*voices, stream);
  const Instant now = state.now();
  // The maximum keeps a short line from cutting an earlier, longer hold. A 4 s line holds
  // reactions back for 14 s from now.
  state.voice_busy_until = std::max(state.voice_busy_until, after(now, seconds + 10.0));
  kq::log_line(
      kq::format("voice: line {} (#{}), stream {}, {:.1} s", cue_name, line, stream, seconds));
  VoiceLineValues values;
  // A position is used for chatter records alone; other lines play without one even when the
  // caller gives it.
  if (record->kind == kChatterKind && position) values.position = position;
  std::tie(values.min_distance, values.max_distance) = line_distances(*record);
  // Set for chatter cues too, so that every line from the scripts can be cancelled by its number.
  values.vo = true;
  values.line = line;
  load_voice_line(state, stream, values, record->gain);
  return SayResult{true, seconds};
}

void load_voice_line(SoundState& state, std::uint32_t stream, const VoiceLineValues& values,
                     float gain) {
  if (!state.voice_streams || stream >= stream_count(*state.voice_streams)) return;
  const Instant now = state.now();
  // Instants already past are dropped here too, so lines alone never grow the list.
  std::erase_if(state.voice_deadlines, [&](Instant t) { return !(t > now); });
  // Counted from the request, not from the start of playback: a 2 s line holds its place for 2.3
  // s. start_emitter_sound counts these instants.
  state.voice_deadlines.push_back(after(now, entry_seconds(*state.voice_streams, stream) + 0.3));
  const std::optional<float> level =
      finite_value(gain, kq::format("the gain of voice line {}", stream));
  // The closure owns copies of all it needs, because it runs on another thread and must not reach
  // into the state. A gain that finite_value rejects becomes 0, so the line still runs its course,
  // silently.
  scene::spawn_loader(
      "voice line", [tx = state.voice_loads.tx, voices = state.voice_streams, stream,
                     gain = level.value_or(0.0f), values = pack_voice_values(values)]() mutable {
        scene::load_voice_line(std::move(tx), std::move(voices), stream, gain, values);
      });
}

void start_arrived_line(SoundState& state, scene::VoiceLine line) {
  const VoiceLineValues v = unpack_voice_values(line.values);
  // Erasing uses up the cancellation, so one cancel drops one arrival. Lines that are not from the
  // scripts skip this test, as they all carry the default number 0.
  if (v.vo && state.cancelled_lines.erase(v.line) > 0) {
    kq::log_line(kq::format("voice: line #{} cancelled by the scripts before it played", v.line));
    return;
  }
  // Has to be read before the clip is moved into the voice parameters below.
  const Instant end = after(state.now(), engine::sound_duration(line.clip));
  engine::VoiceParams p;
  p.position = v.position;
  p.min_distance = v.position ? v.min_distance : 4.0f;
  p.max_distance = v.position ? v.max_distance : 250.0f;
  p.sound = std::move(line.clip);
  p.gain = line.gain;
  p.bus = v.vo ? engine::SoundBus::Vo : engine::SoundBus::Chatter;
  const std::uint64_t id = start_sound_voice(state, std::move(p));
  // Script lines alone are tracked, under their number; a repeated number replaces the older
  // entry, so a cancel then stops the newer voice.
  if (v.vo) state.playing_lines.insert_or_assign(v.line, PlayingLine{id, end});
}

void check_playing_lines(std::map<std::uint32_t, PlayingLine>& lines,
                         engine::SharedMixerCell& mixer, Instant now) {
  for (auto it = lines.begin(); it != lines.end();) {
    // The mixer decides when a line is over; the stored end time serves the log. A voice gone 0.1
    // s early is dropped quietly, one gone 1 s early is reported as cut off.
    if (engine::mixer_has_voice(mixer, it->second.voice)) {
      ++it;
      continue;
    }
    const double remaining = seconds_between(now, it->second.end);
    if (remaining > 0.25) {
      kq::log_line(
          kq::format("voice: line #{} cut off {:.1} s before its end: the mixer dropped it",
                     it->first, remaining));
    }
    it = lines.erase(it);
  }
}

void cancel_voice_line(SoundState& state, std::uint32_t line) {
  const auto it = state.playing_lines.find(line);
  if (it == state.playing_lines.end()) {
    // Not playing, so the line may still be decoding: its number is kept for start_arrived_line to
    // drop it on arrival.
    state.cancelled_lines.insert(line);
    return;
  }
  // Copied out first, because erasing the entry invalidates the iterator.
  const PlayingLine playing = it->second;
  state.playing_lines.erase(it);
  const double remaining = std::max(seconds_between(state.now(), playing.end), 0.0);
  kq::log_line(kq::format("voice: line #{} cancelled by the scripts, {:.1} s before its end", line,
                          remaining));
  stop_sound_voice(state, playing.voice);
}

// Plays one short chatter take from the given table at the emitter's position. It counts lines of
// every origin, so two script lines in progress keep emitters quiet as well.
void start_emitter_sound(SoundState& state, std::uint32_t table_key, const Vec3& position) {
  const Instant now = state.now();
  std::erase_if(state.voice_deadlines, [&](Instant t) { return !(t > now); });
  // At most two lines play at once this way.
  if (state.voice_deadlines.size() > 1) return;
  if (!state.voice_streams) return;
  // Holds the streams alive while `table` points into them.
  const std::shared_ptr<const engine::VoiceStreams> voices = state.voice_streams;
  const assets::SoundDefinitions* table =
      engine::find_cue_table(voices->resident_tables, table_key);
  if (!table) return;
  std::vector<VoiceRecord> candidates;
  for (const assets::SoundClip& c : table->clips) {
    auto r = voice_record(*table, c.id);
    // The range test has to come before entry_seconds, which indexes without checking.
    if (!r || r->kind != kChatterKind || r->stream >= stream_count(*voices)) continue;
    if (entry_seconds(*voices, r->stream) <= 3.5f) candidates.push_back(*r);
  }
  if (candidates.empty()) return;
  const VoiceRecord& r = candidates[pick(state, candidates.size())];
  VoiceLineValues values;
  values.position = position;
  std::tie(values.min_distance, values.max_distance) = line_distances(r);
  load_voice_line(state, r.stream, values, r.gain);
}

void play_hero_reaction(SoundState& state, std::uint8_t reaction) {
  if (reaction >= kReactionCues.size()) return;
  const auto kind = static_cast<engine::VoiceReaction>(reaction);
  const Instant now = state.now();
  // Tested before the draw, so a reaction held back by recent speech uses up no random number.
  // Down ignores the hold.
  if (kind != engine::VoiceReaction::Down && now < state.voice_busy_until) return;
  if (!(draw(state) < kReactionChance[reaction])) return;
  if (!state.voice_streams || state.hero >= kHeroSets.size()) return;
  const std::shared_ptr<const engine::VoiceStreams> voices = state.voice_streams;
  const assets::SoundDefinitions* set =
      engine::find_cue_table(voices->resident_tables, assets::hash_name(kHeroSets[state.hero]));
  if (!set) return;
  std::vector<std::pair<std::uint32_t, float>> candidates;
  // Takes of all the keys go into one pool: a key with three variants adds three entries, each
  // with its record's gain. An empty key list leaves the pool empty and the reaction silent.
  for (std::uint32_t key : kReactionCues[reaction][state.hero]) {
    auto r = voice_record(*set, key);
    auto v = assets::sound_variants(*set, key);
    if (!r || !v) continue;
    for (std::uint32_t index : *v) candidates.emplace_back(index, r->gain);
  }
  if (candidates.empty()) return;
  const auto [stream, gain] = candidates[pick(state, candidates.size())];
  // Zero stands for the length of a stream outside the index, which load_voice_line then refuses.
  const float seconds = stream < stream_count(*voices) ? entry_seconds(*voices, stream) : 0.0f;
  state.voice_busy_until = after(now, seconds + 10.0);
  kq::log_line(kq::format("voice: {}, {}, stream {}", kHeroNames[state.hero], kind, stream));
  // Default values mean no position and no script line, so the reaction goes to the chatter bus
  // and cannot be cancelled by number.
  load_voice_line(state, stream, VoiceLineValues{}, gain);
}

}  // namespace kq::alpha::sound
