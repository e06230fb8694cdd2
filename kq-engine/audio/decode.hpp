#pragma once
// Making `PcmSound`s from the game's data (16-bit sample data of a sound bank, one ADPCM stream
// of a stream file, a layered cue rendered into one sound) and the small measures the game
// side chooses and levels sounds by.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/sound/sound.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/pcm_sound.hpp"
#include "kq-engine/audio/streams.hpp"

namespace kq::engine {

// One variant of a sound event; a weight of 0 or less counts only in the uniform fallback.
struct WeightedSound {
  PcmSound sound;
  float weight = 1;
};

// One sound placed in a layered cue at a time and gain.
struct SoundLayer {
  PcmSound sound;
  float start = 0;  // seconds
  float gain = 1;
};

// Layers mixed on the 16-bit scale, before scaling.
struct MixedLayers {
  std::vector<float> samples;
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 0;
};

struct StreamReadError {
  struct NoStream {
    std::uint32_t index;
  };
  // A stream file name from the game's data that names more than a file of its folder.
  struct NotBareName {
    std::string name;
  };
  struct Io {
    std::filesystem::path path;
    assets::IoError source;
  };
  std::variant<NoStream, NotBareName, Io> v;
};
void display_fmt(std::string& out, const StreamReadError& e);
void debug_fmt(DebugFormatter& f, const StreamReadError& e);

// Consecutive little-endian i16 values; a trailing odd byte is ignored.
PcmSound pcm16_samples(std::span<const std::uint8_t> bytes, std::uint32_t key,
                       std::uint32_t sample_rate, std::uint16_t channels);

// Reads and decodes stream `index` of a stream bank file.
std::expected<PcmSound, StreamReadError> read_stream_sound(
    const std::filesystem::path& file, std::span<const assets::StreamSound> entries,
    std::uint32_t index);
// The file is named by the game's data: only a bare name inside `folder` is opened.
std::expected<PcmSound, StreamReadError> decode_named_clip(
    const std::filesystem::path& folder, std::string_view file_name,
    std::span<const assets::StreamSound> entries, std::uint32_t index);
std::expected<PcmSound, StreamReadError> decode_clip(const VoiceStreams& source,
                                                     std::uint32_t index);

// The streams whose key is `key`, in list order.
std::vector<const assets::StreamSound*> entries_with_stream_key(
    std::span<const assets::StreamSound> entries, std::uint32_t key);

// The layers whose sound has this sample rate, in order.
std::vector<const SoundLayer*> layers_with_rate(std::span<const SoundLayer> layers,
                                                std::uint32_t rate);
std::optional<MixedLayers> mix_sound_layers(std::span<const SoundLayer> layers);
std::optional<PcmSound> render_layered_cue(std::span<const SoundLayer> layers, std::uint32_t key);
std::optional<float> clip_peak(std::span<const SoundLayer> layers);

float sound_rms(const PcmSound& sound);
float loudest_window_level(std::span<const WeightedSound> variants);

const WeightedSound* pick_weighted_variant(std::span<const WeightedSound> variants, float x);

struct WeightedPairEntry {
  std::uint32_t first = 0, second = 0;
  float weight = 0;
};
std::optional<std::pair<std::uint32_t, std::uint32_t>> pick_weighted_entry(
    std::span<const WeightedPairEntry> entries, float x);

}  // namespace kq::engine
