#pragma once
// Voice streams written for one test: resident tables built in code over a stream file of
// silent ADPCM entries, each claiming the length the test gives it.
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/sound/voice.hpp"
#include "kq-engine/audio/streams.hpp"

namespace kq::alpha::sound::testing {

inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

inline assets::SoundClip voice_clip(std::uint32_t key, std::uint32_t kind, float gain, float min,
                                    float max, std::uint32_t stream) {
  return assets::SoundClip{key, kind, bits(gain), bits(min), bits(max), stream};
}

inline assets::SoundVariantSet voice_set(std::uint32_t key, std::uint32_t kind, float gain,
                                         std::vector<std::uint32_t> streams) {
  assets::SoundVariantSet s{{}, key, kind, bits(gain), bits(4.0f), bits(250.0f)};
  for (std::uint32_t v : streams) s.pairs.emplace_back(v, 0);
  return s;
}

inline assets::SoundDefinitions voice_table(std::uint32_t id, std::vector<assets::SoundClip> clips,
                                            std::vector<assets::SoundVariantSet> sets = {}) {
  assets::SoundDefinitions t;
  t.file_id = id;
  t.clips = std::move(clips);
  t.sets = std::move(sets);
  return t;
}

// A table of named sounds: each (name, sound index, gain, looped) is one slot of the table's
// own variants, found through the index.
inline assets::SoundDefinitions named_table(
    std::uint32_t id,
    const std::vector<std::tuple<std::string, std::uint32_t, float, bool>>& sounds) {
  assets::SoundDefinitions t;
  t.file_id = id;
  for (const auto& [name, index, gain, looped] : sounds) {
    assets::SoundSlot slot;
    slot.id = assets::hash_name(name);
    slot.value16 = bits(gain);
    slot.triples = {{0x999, 7, 0}, {id, index, 0}};
    t.index.push_back(assets::SoundIndexEntry{assets::hash_name(name),
                                              static_cast<std::uint32_t>(t.slots.size()),
                                              bits(looped ? -1.0f : 1.0f), 0});
    t.slots.push_back(std::move(slot));
  }
  return t;
}

// One silent mono ADPCM block per entry; entry i claims `seconds[i]` at 22050 Hz.
inline std::shared_ptr<const engine::VoiceStreams> voice_streams(
    const alpha::testing::TempDir& dir, std::vector<assets::SoundDefinitions> tables,
    const std::vector<float>& seconds) {
  engine::VoiceStreams v;
  v.stream_path = dir / "vo_stream.english.pws";
  v.index.stream_file = "vo_stream.pws";
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    const auto decoded = static_cast<std::uint32_t>(std::lround(seconds[i] * 22050.0f * 2.0f));
    v.index.sounds.push_back(assets::StreamSound{static_cast<std::uint32_t>(100 + i), 22050,
                                                 static_cast<std::uint32_t>(36 * i), 36, decoded,
                                                 1});
  }
  dir.write("vo_stream.english.pws", std::string(36 * seconds.size(), '\0'));
  v.resident_tables = std::move(tables);
  return std::make_shared<const engine::VoiceStreams>(std::move(v));
}

// A stream bank file of `count` silent mono entries (ids first_id, first_id + 1, ...) in `dir`.
inline assets::StreamBank stream_bank_file(const alpha::testing::TempDir& dir,
                                           const std::string& name, std::uint32_t count,
                                           std::uint32_t first_id) {
  assets::StreamBank bank;
  bank.stream_file = name;
  for (std::uint32_t i = 0; i < count; ++i)
    bank.sounds.push_back(assets::StreamSound{first_id + i, 22050, 36 * i, 36, 128, 1});
  dir.write(name, std::string(36 * count, '\0'));
  return bank;
}

}  // namespace kq::alpha::sound::testing
