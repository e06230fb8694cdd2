/*
 * Turns a sound key into a cue holding playable takes, trying four sources in turn: a sound slot
 * in the cue tables, a layered cue in the tables, a sample asset stored under the key, and the
 * banks found through the block loader. A source that yields no playable take gives nothing, and
 * the search moves on. Samples are loaded into a bank local to each attempt, and the takes are
 * copied or moved into the result, so a resolved cue does not depend on that bank.
 */
#include "kq-alpha/scene/sound_cues.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq-alpha/scene/alike_sound_set.hpp"
#include "kq-assets/sound/sound.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::scene {

namespace {

// Reinterprets the bits and does not convert the number: the word 0x3F800000 reads as 1.0.
float word_float(std::uint32_t w) { return std::bit_cast<float>(w); }

// A sound record of a cue table as this resolution reads it.
struct SoundRecord {
  // Borrowed from the cue table, which must outlive the record.
  const assets::SoundSlot* slot = nullptr;
  float volume() const { return word_float(slot->value16); }
  float min_distance() const { return word_float(slot->value24); }
  float max_distance() const { return word_float(slot->value28); }
  // Distances of 5 to 50 pass; 0 to 0, a reversed pair, or an infinite or NaN end do not, and the
  // cue then takes no range from this record.
  bool valid_distances() const {
    const float lo = min_distance(), hi = max_distance();
    return std::isfinite(lo) && std::isfinite(hi) && hi > 0.0f && lo < hi;
  }
  // A volume that is zero, negative or NaN counts as full volume, not as silence.
  float gain() const { return volume() > 0.0f ? volume() : 1.0f; }
};

// Variant reference: sample id, take index, weight (as float bits).
std::vector<std::uint32_t> sorted_sample_ids(std::span<const SoundRecord> records) {
  std::vector<std::uint32_t> ids;
  for (const SoundRecord& r : records) {
    for (const auto& v : r.slot->triples) ids.push_back(v[0]);
  }
  // `std::unique` drops only neighbouring repeats, so the sort must come first. Each sample is
  // then loaded once however many variants name it.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The take a variant reference names in the call's bank, when it has a frame.
const engine::PcmSound* variant_take(std::span<const engine::SoundBank> bank,
                                     const std::array<std::uint32_t, 3>& v) {
  const engine::SoundBank* entry = engine::find_bank(bank, v[0]);
  if (!entry || v[1] >= entry->sounds.size()) return nullptr;
  // The result points into `bank`, so callers copy the take while the bank is still alive.
  const engine::PcmSound& take = entry->sounds[v[1]];
  return engine::sound_has_frames(take) ? &take : nullptr;
}

// Keeps every variant with a loadable take as a separate choice with its own weight, unlike
// `mixed_cue`, which blends tracks together.
std::optional<ResolvedCue> table_sound(engine::AssetStore& store,
                                       const assets::SoundDefinitions& table,
                                       const SoundRecord& record) {
  const std::vector<std::uint32_t> ids = sorted_sample_ids(std::span(&record, 1));
  const std::vector<engine::SoundBank> bank = load_sample_assets(store, ids);
  ResolvedCue cue;
  for (const auto& v : record.slot->triples) {
    const engine::PcmSound* take = variant_take(bank, v);
    if (!take) continue;
    const float weight = word_float(v[2]);
    // A negative or NaN weight becomes 0; the variant stays in the list.
    cue.variants.push_back(engine::WeightedSound{*take, weight > 0.0f ? weight : 0.0f});
  }
  if (cue.variants.empty()) return std::nullopt;
  if (record.valid_distances()) {
    cue.has_distances = true;
    // The near distance is raised to at least 1, so a stored range of 0.2 to 40 becomes 1 to 40.
    cue.min_distance = std::max(record.min_distance(), 1.0f);
    cue.max_distance = record.max_distance();
  }
  cue.volume = record.gain();
  std::vector<std::string> banks;
  for (std::uint32_t id : ids) banks.push_back(kq::format("{:08x}", id));
  // The text gives the volume and distances as stored, before these corrections: a record with
  // volume 0 is described as 0 although the cue plays at 1.
  cue.description = kq::format(
      "cue of table {:08x}: {} of its {} variants (banks {}), volume {:.2}, heard {:.0} to {:.0} m",
      table.file_id, cue.variants.size(), record.slot->triples.size(), kq::join_texts(banks, ", "),
      record.volume(), record.min_distance(), record.max_distance());
  return cue;
}

// One item of a layered cue. `gain` starts as the item's weight and is later multiplied by the
// record's own gain; `delay` starts as stored and may be shifted.
struct Track {
  SoundRecord record;
  float delay = 0;
  float gain = 1;
  std::vector<engine::PcmSound> takes;
};

// Whether the entries can be mixed into one take of bounded length: a non-finite delay or a
// take past the longest allowed would ask the mixer for an unbounded buffer.
bool mixable(std::span<const engine::SoundLayer> layers) {
  if (layers.empty()) return false;
  const double rate = layers.front().sound.sample_rate;
  for (const engine::SoundLayer& l : layers) {
    if (!std::isfinite(l.start)) return false;
    if (l.sound.sample_rate != layers.front().sound.sample_rate) continue;
    // Ends are counted in frames at the first layer's rate: at 48,000 Hz, a start of 2 s plus
    // 48,000 frames ends at frame 144,000, or 3 s. Layers at another rate have only their start
    // checked.
    const double end = std::round(std::max(l.start, 0.0f) * rate) +
                       static_cast<double>(engine::sound_frame_count(l.sound));
    if (end > kLongestMixedTake * std::max(rate, 1.0)) return false;
  }
  return true;
}

std::optional<ResolvedCue> mixed_cue(engine::AssetStore& store, const engine::CueTables& tables,
                                     const assets::SoundCue& cue_record) {
  std::vector<Track> tracks;
  for (const assets::CueItem& item : cue_record.items) {
    // An item names a table by id and a slot by position; one whose table or slot does not exist
    // is skipped.
    const assets::SoundDefinitions* table = engine::find_cue_table(tables, item.id);
    if (!table || item.value >= table->slots.size()) continue;
    tracks.push_back(Track{SoundRecord{&table->slots[item.value]}, item.a, item.weight, {}});
  }
  std::vector<SoundRecord> records;
  for (const Track& t : tracks) records.push_back(t.record);
  const std::vector<engine::SoundBank> bank = load_sample_assets(store, sorted_sample_ids(records));

  ResolvedCue cue;
  for (const Track& t : tracks) {
    // The cue takes the largest near and the largest far distance of its tracks: 2 to 30 with 5 to
    // 20 gives 5 to 30. This runs before tracks without takes are dropped, so their distances
    // count too.
    if (!t.record.valid_distances()) continue;
    cue.min_distance = cue.has_distances
                           ? std::max(cue.min_distance, std::max(t.record.min_distance(), 1.0f))
                           : std::max(t.record.min_distance(), 1.0f);
    cue.max_distance = cue.has_distances ? std::max(cue.max_distance, t.record.max_distance())
                                         : t.record.max_distance();
    cue.has_distances = true;
  }

  std::vector<Track> kept;
  for (Track& t : tracks) {
    for (const auto& v : t.record.slot->triples) {
      if (const engine::PcmSound* take = variant_take(bank, v)) t.takes.push_back(*take);
    }
    if (t.takes.empty()) continue;
    // Only tracks with at least one take get this far, which also keeps the modulo in the mixing
    // loop from dividing by zero.
    t.gain = t.record.gain() * t.gain;
    kept.push_back(std::move(t));
  }
  if (kept.empty()) return std::nullopt;
  float offset = 0.0f;
  // A negative value makes the delays relative to the earliest track: 0.5 and 0.8 become 0 and
  // 0.3. Otherwise the offset is 0 and only negative delays change, to 0.
  if (cue_record.value < 0.0f) {
    offset = kept.front().delay;
    for (const Track& t : kept) offset = std::min(offset, t.delay);
  }
  std::size_t most = 0;
  for (Track& t : kept) {
    t.delay = std::max(t.delay - offset, 0.0f);
    most = std::max(most, t.takes.size());
  }

  const std::size_t n = std::max<std::size_t>(std::min<std::size_t>(most, 4), 1);
  float peak = 0.0f;
  // Makes one mix per take of the track with the most takes, up to four; shorter tracks start
  // over. Tracks with three and two takes give the pairs 0-0, 1-1 and 2-0. A mix that cannot be
  // made is skipped and the others still count.
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<engine::SoundLayer> layers;
    for (const Track& t : kept)
      layers.push_back(engine::SoundLayer{t.takes[k % t.takes.size()], t.delay, t.gain});
    if (!mixable(layers)) continue;
    auto mixed = engine::render_layered_cue(layers, cue_record.id);
    if (!mixed) continue;
    if (auto p = engine::clip_peak(layers)) peak = nan_max(peak, *p);
    cue.variants.push_back(engine::WeightedSound{std::move(*mixed), 1.0f});
  }
  if (cue.variants.empty()) return std::nullopt;

  std::vector<std::string> texts;
  for (const Track& t : kept) {
    texts.push_back(kq::format("{} at {:.2} s x{:.2} ({} Hz)", t.takes.size(), t.delay, t.gain,
                               t.takes.front().sample_rate));
  }
  // The tracks' gains went into the mix with the layers, so applying them again as a cue volume
  // would count them twice.
  cue.volume = 1.0f;
  cue.description = kq::format(
      "mixed cue: {} of its {} tracks ({}), {} takes of {:.2} s, peak {:.2} of full scale",
      kept.size(), cue_record.items.size(), kq::join_texts(texts, ", "), cue.variants.size(),
      engine::sound_duration(cue.variants.front().sound), peak);
  return cue;
}

}  // namespace

std::optional<engine::SoundBank> load_sample_asset(engine::AssetStore& store, std::uint32_t id) {
  auto bytes = engine::read_asset_bytes(store, id, kSampleAssetType);
  if (!bytes) return std::nullopt;
  auto container = assets::read_sound_bank(*bytes);
  if (!container) return std::nullopt;
  engine::SoundBank entry{kq::format("{:08x}", id), id, {}};
  entry.sounds.reserve(container->sounds.size());
  for (const assets::PcmSound& take : container->sounds) {
    // Takes are kept in the container's order, because variant references pick them by position.
    entry.sounds.push_back(
        engine::pcm16_samples(take.samples, take.id, take.sample_rate, take.channels));
  }
  return entry;
}

std::vector<engine::SoundBank> load_sample_assets(engine::AssetStore& store,
                                                  std::span<const std::uint32_t> ids) {
  std::vector<engine::SoundBank> out;
  // Ids that fail to load are left out, so the result can be shorter than `ids`; look banks up by
  // id, not by position.
  for (std::uint32_t id : ids) {
    if (auto entry = load_sample_asset(store, id)) out.push_back(std::move(*entry));
  }
  return out;
}

std::unordered_map<std::uint32_t, std::vector<engine::PcmSound>> takes_by_hash(
    std::span<const std::uint32_t> keys, std::span<const engine::SoundBank> bank) {
  std::unordered_map<std::uint32_t, std::vector<engine::PcmSound>> out;
  for (std::uint32_t key : keys) {
    // A key without a bank gets no entry at all, and a repeated key just stores the same takes
    // again.
    if (const engine::SoundBank* entry = engine::find_bank(bank, key))
      out.insert_or_assign(key, entry->sounds);
  }
  return out;
}

// For takes found without a cue record: the alike set supplies the variants, the volume and the
// description, and no distances are set. The members' sounds are moved out of the local set.
std::optional<ResolvedCue> describe_table_cues(std::span<const engine::PcmSound> takes,
                                               std::string_view label) {
  auto set = sound::build_alike_sound_set(takes, std::string(label));
  if (!set) return std::nullopt;
  sound::AlikeSoundSet& alike = std::get<sound::AlikeSoundSet>(*set);
  ResolvedCue cue;
  cue.variants.reserve(alike.members.size());
  for (sound::SoundSetMember& m : alike.members)
    cue.variants.push_back(engine::WeightedSound{std::move(m.sound), m.gain});
  cue.description = std::move(alike.description);
  cue.volume = alike.gain;
  return cue;
}

std::optional<ResolvedCue> resolve_sound_cue(engine::AssetStore& store,
                                             const engine::CueTables& tables, std::uint32_t key) {
  // A table whose slot matches but has no playable take does not end the search; later tables are
  // still tried.
  for (const assets::SoundDefinitions& table : tables) {
    const assets::SoundSlot* slot = assets::find_bank_sound_slot(table, key);
    if (!slot) continue;
    if (auto cue = table_sound(store, table, SoundRecord{slot})) return cue;
  }
  for (const assets::SoundDefinitions& table : tables) {
    const assets::SoundCue* record = assets::find_bank_cue(table, key);
    if (!record) continue;
    if (auto cue = mixed_cue(store, tables, *record)) return cue;
    break;  // only the first table holding the cue is tried
  }
  // No table gave a cue, so the key itself is tried as a sample id, first as a stored asset and
  // then through the block banks.
  if (auto entry = load_sample_asset(store, key)) {
    if (auto cue = describe_table_cues(entry->sounds, "the bank named so")) return cue;
  }
  const std::uint32_t keys[] = {key};
  auto banks = engine::load_bank_samples(store, keys);
  if (!banks) return std::nullopt;
  const engine::SoundBank* entry = engine::find_bank(*banks, key);
  if (!entry) return std::nullopt;
  return describe_table_cues(entry->sounds, kq::format("the banks of block {}", entry->name));
}

}  // namespace kq::alpha::scene
