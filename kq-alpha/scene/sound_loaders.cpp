/*
 * Does the slow reading and decoding of sounds inside the call and hands each outcome over through
 * the sender it was given. Most loaders work from the game install; a voice line or stream track
 * is decoded from streams that are already open and shared. The two key resolvers also share one
 * slot of cue tables. Failure differs by loader: voice streams, voice lines and stream tracks log
 * and send nothing, while the UI, ambience and single key loaders still send a message with its
 * parts empty.
 */
#include "kq-alpha/scene/sound_loaders.hpp"

#include <algorithm>
#include <chrono>

#include "kq-alpha/figure/scene_lists.hpp"
#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/sound/sound.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/decode.hpp"

namespace kq::alpha::scene {

namespace {

// The name's hash picks the asset and `kCueTableMember` the member inside it. An unreadable member
// and one that does not parse both give none, so callers cannot tell them apart.
std::optional<assets::SoundDefinitions> read_cue_table(engine::AssetStore& store, std::string_view name) {
  auto bytes = engine::read_asset_bytes(store, assets::hash_name(name), kCueTableMember);
  if (!bytes) return std::nullopt;
  auto table = assets::read_voice_file(*bytes);
  if (!table) return std::nullopt;
  return std::move(*table);
}

std::size_t cue_count(const std::optional<assets::SoundDefinitions>& t) { return t ? t->cues.size() : 0; }

}  // namespace

std::vector<LoadedWavebank> load_wavebanks(engine::AssetStore& store, std::span<const std::uint32_t> hashes) {
  std::vector<LoadedWavebank> out;
  for (std::uint32_t hash : hashes) {
    // A hash that fails shifts the ones after it: for 10, 20, 30 with 20 unreadable, 30 lands at
    // index 1. Each entry therefore carries its own hash.
    if (auto entry = load_sample_asset(store, hash)) {
      out.push_back(LoadedWavebank{std::move(entry->name), std::move(entry->sounds), hash});
    }
  }
  return out;
}

void load_voice_streams(kq::Sender<std::shared_ptr<const engine::VoiceStreams>> tx, engine::GameInstall install) {
  auto voices = engine::open_voice_streams(install.data);
  if (!voices) {
    kq::log_line(kq::format("voices: {}", voices.error()));
    return;
  }
  // The counts are logged before the send, because the move below empties `voices`.
  kq::log_line(kq::format("voices: {} sets, {} lines", voices->resident_tables.size(), voices->index.sounds.size()));
  send_or_drop(tx, std::shared_ptr<const engine::VoiceStreams>(std::make_shared<engine::VoiceStreams>(std::move(*voices))));
}

void load_clip_sounds(kq::Sender<FoleySounds> tx, engine::GameInstall install) {
  auto sounds = load_foley_sounds(install);
  kq::log_line(kq::format("clip sounds: {} foley sounds", sounds.sounds.size()));
  send_or_drop(tx, std::move(sounds));
}

// Sends one message whatever was found. The parts fill independently, so a missing music table
// leaves the UI cues and sounds in place.
void load_ui_and_music_sounds(kq::Sender<UiSounds> tx, engine::GameInstall install) {
  UiSounds out;
  if (auto store = engine::open_game_archive(install)) {
    out.ui = read_cue_table(*store, "ui_hud");
    out.music = read_cue_table(*store, "music");
    const std::uint32_t hash = assets::hash_name("ui_hud");
    const auto banks = load_wavebanks(*store, std::span(&hash, 1));
    // No match leaves `out.sounds` empty. The takes are copied because `banks` is local and const.
    if (const auto* sounds = find_bank_sound(banks, hash)) out.sounds = *sounds;
  }
  kq::log_line(kq::format("ui sounds: {} cues, {} sounds; music: {} cues", cue_count(out.ui), out.sounds.size(),
                          cue_count(out.music)));
  send_or_drop(tx, std::move(out));
}

void load_ambience(kq::Sender<std::optional<AmbienceSet>> tx, engine::GameInstall install) {
  auto store = engine::open_game_archive(install);
  std::optional<assets::SoundDefinitions> table;
  if (store) table = read_cue_table(*store, "ambience");
  // A table can only come from an opened store, so this one check covers the uses of both `*store`
  // and `*table` below.
  if (!table) {
    kq::log_line("ambience: no ambience cue table; town and jungle sounds");
    send_or_drop(tx, std::optional<AmbienceSet>());
    return;
  }
  std::vector<std::uint32_t> hashes = other_bank_hashes(table->slots, table->file_id);
  // `std::unique` drops only equal neighbours, so the sort has to come first: 7, 3, 7 becomes 3,
  // 7, 7 and then 3, 7. Each bank is then read once however many slots name it.
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  const std::vector<engine::SoundBank> loaded = load_sample_assets(*store, hashes);
  // The table is moved from here, so the hashes had to be collected from its slots earlier.
  AmbienceSet set{std::move(*table), takes_by_hash(hashes, loaded)};
  std::size_t sounds = 0;
  for (const auto& [hash, takes] : set.banks) sounds += takes.size();
  kq::log_line(kq::format("ambience: table of {} cues and {} mixes, {} banks, {} sounds", set.table.cues.size(),
                          set.table.sets.size(), set.banks.size(), sounds));
  send_or_drop(tx, std::optional<AmbienceSet>(std::move(set)));
}

// Resolves the keys one after another over a single store and set of tables, sending each result
// as soon as it is ready, including the empty ones. If the archive does not open, no key gets a
// message.
void preload_gun_cues(kq::Sender<ResolvedSound> tx, engine::GameInstall install,
                      std::shared_ptr<engine::CueTableSlot> cue_tables, std::vector<std::uint32_t> keys,
                      CueResolver resolve) {
  const auto start = std::chrono::steady_clock::now();
  auto store = engine::open_game_archive(install);
  if (!store) return;
  const auto tables = engine::sound_cue_tables(*cue_tables, install);
  std::size_t found = 0;
  std::uint64_t bytes = 0;
  std::vector<std::string> missing;
  for (std::uint32_t key : keys) {
    std::optional<ResolvedCue> r = resolve(*store, *tables, key);
    if (!r) {
      missing.push_back(kq::format("{:08x}", key));
    } else {
      ++found;
      // Counts two bytes a sample, so 500,000 samples show as 1.0 MB in the log. This must happen
      // before `r` is moved into the message.
      for (const engine::WeightedSound& s : r->variants) bytes += 2 * s.sound.sample_count();
    }
    send_or_drop(tx, ResolvedSound{key, std::move(r)});
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kq::log_line(kq::format("sound: read {} of {} gun firing cues ahead ({:.1} MB) in {:.2} s; none for [{}]", found,
                          keys.size(), static_cast<double>(bytes) / 1'000'000.0, seconds,
                          kq::join_texts(missing, ", ")));
}

// The message goes out whatever the bank load gave, with the key beside it so the receiver can
// tell which request it answers.
void load_engine_sounds(kq::Sender<EngineSounds> tx, engine::GameInstall install, std::uint32_t key) {
  auto set = engine::load_engine_banks(install, key);
  send_or_drop(tx, EngineSounds{key, std::move(set)});
}

void load_voice_line(kq::Sender<VoiceLine> tx, std::shared_ptr<const engine::VoiceStreams> voices,
                     std::uint32_t line, float gain, VoicePassThrough values) {
  auto clip = engine::decode_clip(*voices, line);
  // Gives up this loader's share of the streams once the clip is decoded, so it does not keep them
  // alive through the logging and sending.
  voices.reset();
  if (!clip) {
    kq::log_line(kq::format("voice line {}: {}", line, clip.error()));
    return;
  }
  // A NaN gain plays silent rather than at an undefined level.
  const float clamped = gain > 0 ? std::min(gain, 2.0f) : 0.0f;
  // A gain of 3.5 arrives as 2, and -1 as 0.
  send_or_drop(tx, VoiceLine{std::move(*clip), values, clamped});
}

void load_stream_track(kq::Sender<StreamTrack> tx, std::string kind,
                       std::shared_ptr<const engine::MusicStreams> streams, std::uint32_t track) {
  // Any kind other than exactly "music" reads the ambience bank.
  const assets::StreamBank& bank = kind == "music" ? streams->music : streams->ambience;
  auto clip = engine::decode_named_clip(streams->folder, bank.stream_file, bank.sounds, track);
  if (!clip) {
    kq::log_line(kq::format("sound: {} {}: {}", kind, track, clip.error()));
    return;
  }
  send_or_drop(tx, StreamTrack{std::move(kind), std::move(*clip)});
}

void resolve_sound_key(kq::Sender<ResolvedSound> tx, engine::GameInstall install,
                       std::shared_ptr<engine::CueTableSlot> cue_tables, std::uint32_t key, CueResolver resolve) {
  std::optional<ResolvedCue> r;
  if (auto store = engine::open_game_archive(install)) {
    const auto tables = engine::sound_cue_tables(*cue_tables, install);
    r = resolve(*store, *tables, key);
  }
  if (!r) {
    kq::log_line(kq::format("sound: key {:08x} is no cue of the world's cue tables, no bank and no block: not played "
                            "(survey find:{:08x} on the PC names it)",
                            key, key));
  } else {
    kq::log_line(kq::format("sound: key {:08x} plays {}", key, r->description));
  }
  // Sent even without a cue, so the receiver learns that the key has no sound. The move comes last
  // because the log line reads the description.
  send_or_drop(tx, ResolvedSound{key, std::move(r)});
}

}  // namespace kq::alpha::scene
