/*
 * Turns bank samples and ADPCM streams into PCM sounds, mixes timed layers into one sound, and
 * measures or picks sounds by level and weight. Stream reads go through one function that checks
 * the index and the file's length before it allocates and decodes; the other stream entry points
 * only settle which file and list to use. Rendering a layered cue and measuring its peak share one
 * floating-point mix, so both see the same layers and timing. The pickers take the random fraction
 * from the caller and keep no state.
 */
#include "kq-engine/audio/decode.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "kq-core/numeric.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::engine {
namespace {

// The peak of a mix, NaN values not counting.
float mix_peak(const MixedLayers& mix) {
  float peak = 0.0f;
  for (float v : mix.samples) peak = nan_max(peak, std::fabs(v));
  return peak;
}

// `count` must be at least 1, or count - 1 wraps. With 4 entries, 0.5 gives index 2, and 1.0 gives
// 4, which is cut to 3.
std::uint32_t index_by_fraction(float x, std::size_t count) {
  const auto i = sat_cast<std::uint32_t>(x * static_cast<float>(count));
  return std::min<std::uint32_t>(i, static_cast<std::uint32_t>(count - 1));
}

}  // namespace

void display_fmt(std::string& out, const StreamReadError& e) {
  if (const auto* n = std::get_if<StreamReadError::NoStream>(&e.v)) {
    out += kq::format("no stream {}", n->index);
  } else if (const auto* b = std::get_if<StreamReadError::NotBareName>(&e.v)) {
    out += kq::format("stream file name {:?} is not a bare file name", b->name);
  } else {
    // std::get throws if another alternative is held, so a new error kind needs its own branch
    // above, here and in debug_fmt.
    const auto& io = std::get<StreamReadError::Io>(e.v);
    out += kq::format("{}: {}", path_text(io.path), io.source);
  }
}

void debug_fmt(DebugFormatter& f, const StreamReadError& e) {
  if (const auto* n = std::get_if<StreamReadError::NoStream>(&e.v)) {
    f.tuple("NoStream").field(n->index).finish();
  } else if (const auto* b = std::get_if<StreamReadError::NotBareName>(&e.v)) {
    f.tuple("NotBareName").field(b->name).finish();
  } else {
    const auto& io = std::get<StreamReadError::Io>(e.v);
    f.record("Io").field("path", path_text(io.path)).field("source", io.source).finish();
  }
}

PcmSound pcm16_samples(std::span<const std::uint8_t> bytes, std::uint32_t key,
                       std::uint32_t sample_rate, std::uint16_t channels) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The low byte comes first: 0x34, 0x12 gives 0x1234. Going through the unsigned 16-bit type
    // maps 0xFF, 0xFF to -1.
    samples[i] = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  }
  return make_sound(std::move(samples), key, sample_rate, channels);
}

std::expected<PcmSound, StreamReadError> read_stream_sound(
    const std::filesystem::path& file, std::span<const assets::StreamSound> entries,
    std::uint32_t index) {
  // Checked before the file is opened, so a bad index gives NoStream even when the file is absent.
  if (index >= entries.size())
    return std::unexpected(StreamReadError{StreamReadError::NoStream{index}});
  const assets::StreamSound& entry = entries[index];
  auto opened = assets::open_wad_file(file, 8192);
  if (!opened) return std::unexpected(StreamReadError{StreamReadError::Io{file, opened.error()}});
  // The index's size is checked against the file before anything is allocated for it.
  auto length = (*opened)->length();
  if (!length) return std::unexpected(StreamReadError{StreamReadError::Io{file, length.error()}});
  // The sum is taken in 64 bits so that a large offset cannot wrap to a small one. A stream may
  // end exactly at the end of the file: offset 100 and size 50 fit a file of 150 bytes.
  if (std::uint64_t{entry.extra} + entry.adpcm_length > *length) {
    return std::unexpected(StreamReadError{StreamReadError::Io{
        file,
        assets::IoError{std::make_error_code(std::errc::io_error), "unexpected end of file"}}});
  }
  std::vector<std::uint8_t> bytes(entry.adpcm_length);
  if (auto read = (*opened)->read_at(entry.extra, bytes); !read) {
    return std::unexpected(StreamReadError{StreamReadError::Io{file, read.error()}});
  }
  // The file closes here, before decoding.
  opened->reset();
  return make_sound(assets::decode_xbox_adpcm(bytes, entry.channels), entry.id, entry.sample_rate,
                    entry.channels);
}

std::expected<PcmSound, StreamReadError> decode_named_clip(
    const std::filesystem::path& folder, std::string_view file_name,
    std::span<const assets::StreamSound> entries, std::uint32_t index) {
  // This has to come before the join below: an absolute name would replace `folder` in the `/`
  // operator, and one with ".." could lead out of it.
  if (!is_bare_file_name(file_name)) {
    return std::unexpected(StreamReadError{StreamReadError::NotBareName{std::string(file_name)}});
  }
  // If the lookup finds nothing, the plain joined path is used, so a failed open is reported as an
  // Io error that names that path.
  auto path = find_entry(folder, file_name).value_or(folder / file_name);
  return read_stream_sound(path, entries, index);
}

std::expected<PcmSound, StreamReadError> decode_clip(const VoiceStreams& source,
                                                     std::uint32_t index) {
  return read_stream_sound(source.stream_path, source.index.sounds, index);
}

// The pointers lead into `entries`, whose storage must outlive the result.
std::vector<const assets::StreamSound*> entries_with_stream_key(
    std::span<const assets::StreamSound> entries, std::uint32_t key) {
  std::vector<const assets::StreamSound*> out;
  for (const auto& e : entries) {
    if (e.id == key) out.push_back(&e);
  }
  return out;
}

std::vector<const SoundLayer*> layers_with_rate(std::span<const SoundLayer> layers,
                                                std::uint32_t rate) {
  std::vector<const SoundLayer*> out;
  for (const auto& l : layers) {
    if (l.sound.sample_rate == rate) out.push_back(&l);
  }
  return out;
}

std::optional<MixedLayers> mix_sound_layers(std::span<const SoundLayer> layers) {
  if (layers.empty()) return std::nullopt;
  // The first layer sets the rate of the mix. Layers with another rate are left out, not
  // resampled.
  const std::uint32_t rate = layers.front().sound.sample_rate;
  const auto kept = layers_with_rate(layers, rate);
  MixedLayers mix;
  mix.sample_rate = rate;
  // The mix is mono or stereo: one kept sound with more than one channel is enough to make it 2.
  mix.channels = std::any_of(kept.begin(), kept.end(),
                             [](const SoundLayer* l) { return l->sound.channels > 1; })
                     ? 2
                     : 1;
  const std::uint64_t oc = mix.channels;

  // Offsets are frame numbers, parallel to `kept`. A start of 0.5 s at 22050 Hz is frame 11025,
  // and a negative or NaN start counts as 0. The mix is as long as the layer that ends last.
  std::vector<std::uint64_t> offsets;
  std::uint64_t length = 0;
  for (const SoundLayer* l : kept) {
    const float start = nan_max(l->start, 0.0f);
    offsets.push_back(sat_cast<std::uint32_t>(round_half_away(start * static_cast<float>(rate))));
    length = std::max(length, offsets.back() + sound_frame_count(l->sound));
  }
  mix.samples.assign(static_cast<std::size_t>(length * oc), 0.0f);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const PcmSound& s = kept[k]->sound;
    const std::uint64_t frames = sound_frame_count(s);
    const std::uint64_t c = s.channel_count();
    const auto data = s.data();
    const float gain = kept[k]->gain;
    for (std::uint64_t f = 0; f < frames; ++f) {
      float* dst = mix.samples.data() + (offsets[k] + f) * oc;
      for (std::uint64_t ch = 0; ch < oc; ++ch) {
        // A mono sound feeds its one channel to both outputs, since min(1, 0) is 0. Of a sound
        // with more than two channels, only the first two are used.
        dst[ch] += static_cast<float>(data[f * c + std::min(ch, c - 1)]) * gain;
      }
    }
  }
  return mix;
}

std::optional<PcmSound> render_layered_cue(std::span<const SoundLayer> layers, std::uint32_t key) {
  auto mix = mix_sound_layers(layers);
  if (!mix) return std::nullopt;
  const float peak = mix_peak(*mix);
  // Overlapping layers can add up past the 16-bit range, so the whole cue is scaled evenly instead
  // of clipping its peaks. A peak of 65534 gives a scale of 0.5; quieter mixes are not raised.
  const float scale = peak > 32767.0f ? 32767.0f / peak : 1.0f;
  std::vector<std::int16_t> samples(mix->samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = sat_cast<std::int16_t>(round_half_away(mix->samples[i] * scale));
  }
  return make_sound(std::move(samples), key, mix->sample_rate, mix->channels);
}

// A result above 1 means render_layered_cue would scale the cue down; a mix peak of 65534 gives
// 2.0.
std::optional<float> clip_peak(std::span<const SoundLayer> layers) {
  auto mix = mix_sound_layers(layers);
  if (!mix) return std::nullopt;
  return mix_peak(*mix) / 32767.0f;
}

float sound_rms(const PcmSound& sound) {
  const auto data = sound.data();
  // Without this an empty sound would divide 0 by 0 and return NaN.
  if (data.empty()) return 0.0f;
  double sum = 0.0;
  for (std::int16_t s : data) {
    // Dividing by 32768 maps the lowest sample, -32768, to exactly -1, so the result stays within
    // 0 to 1. Samples of all channels are averaged together.
    const double v = s / 32768.0;
    sum += v * v;
  }
  return static_cast<float>(std::sqrt(sum / static_cast<double>(data.size())));
}

float loudest_window_level(std::span<const WeightedSound> variants) {
  float loudest = 0.0f;
  for (const auto& v : variants) {
    const auto data = v.sound.data();
    // A window is a tenth of a second over all channels: 22050 Hz stereo gives 2205 * 2 = 4410
    // values. The minimum of 1 keeps a rate below 10 from giving a zero step, which would loop
    // forever.
    const std::size_t window =
        static_cast<std::size_t>(std::max<std::uint32_t>(v.sound.sample_rate / 10, 1)) *
        v.sound.channel_count();
    for (std::size_t at = 0; at < data.size(); at += window) {
      const std::size_t n = std::min(window, data.size() - at);
      double sum = 0.0;
      for (std::size_t i = at; i < at + n; ++i) {
        const double s = data[i] / 32768.0;
        sum += s * s;
      }
      // The last window is divided by its own shorter length, so a brief loud tail counts in full.
      // The weights of the variants play no part.
      loudest = nan_max(loudest, static_cast<float>(std::sqrt(sum / static_cast<double>(n))));
    }
  }
  return loudest;
}

const WeightedSound* pick_weighted_variant(std::span<const WeightedSound> variants, float x) {
  if (variants.empty()) return nullptr;
  float total = 0.0f;
  for (const auto& v : variants) total += v.weight;
  if (total > 0.0f) {
    // Weights 1 and 3 with x = 0.5 give t = 2: the first weight is too small and leaves t = 1,
    // which the second covers.
    float t = std::clamp(x, 0.0f, 1.0f) * total;
    for (const auto& v : variants) {
      if (v.weight >= t) return &v;
      t -= v.weight;
    }
    // Reached when rounding in the subtractions leaves a rest above the last weight.
    return &variants.back();
  }
  return &variants[index_by_fraction(x, variants.size())];
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> pick_weighted_entry(
    std::span<const WeightedPairEntry> entries, float x) {
  if (entries.empty()) return std::nullopt;
  float total = 0.0f;
  // Negative and NaN weights count as 0 here and in the walk below; the two must agree, or t would
  // not match the total.
  for (const auto& e : entries) total += nan_max(e.weight, 0.0f);
  // With no positive weight, the entries are equally likely.
  if (!(total > 0.0f)) {
    const auto& e = entries[index_by_fraction(x, entries.size())];
    return std::pair{e.first, e.second};
  }
  float t = std::clamp(x, 0.0f, 1.0f) * total;
  for (const auto& e : entries) {
    t -= nan_max(e.weight, 0.0f);
    // The weight is subtracted before the test, so a boundary belongs to the earlier entry:
    // weights 1 and 3 with x = 0.25 give t = 1, which the first entry brings to 0.
    if (t <= 0.0f) return std::pair{e.first, e.second};
  }
  return std::pair{entries.back().first, entries.back().second};
}

}  // namespace kq::engine
