/*
 * Measures PCM sounds to find those steady enough to loop and to estimate their pitch. A sound
 * passes a duration check and two tests of level spread; then it is averaged into a coarse
 * envelope, whose mean is removed and whose autocorrelation is searched for the shortest strong
 * period. The functions keep no state between calls. Frames and samples are counted separately: a
 * frame holds one sample per channel.
 */
#include "kq-engine/audio/engine_loops.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::engine {
namespace {

// The floor of the scale, in dB. It meets the RMS cut-off in level_of: 20 log10(0.00001) is -100.
constexpr float kSilentLevel = -100.0f;

// The level of samples [begin, end) of the sound.
float level_of(std::span<const std::int16_t> data, std::uint64_t begin, std::uint64_t end) {
  // The bounds count samples, not frames. A range that runs past the sound gives the floor rather
  // than the level of the part that exists.
  if (end <= begin || end > data.size()) return kSilentLevel;
  double sum = 0.0;
  for (std::uint64_t i = begin; i < end; ++i) {
    const double v = data[i] / 32768.0;
    sum += v * v;
  }
  const double rms = std::sqrt(sum / static_cast<double>(end - begin));
  // The cut-off also keeps a run of zeros away from log10(0), which is minus infinity. A constant
  // 16384 has an RMS of 0.5 and gives about -6 dB.
  return rms > 0.00001 ? static_cast<float>(20.0 * std::log10(rms)) : kSilentLevel;
}

}  // namespace

std::vector<float> segment_levels(const PcmSound& s, std::uint64_t segment_frames,
                                  std::uint64_t first, std::uint64_t end) {
  const auto data = s.data();
  const std::uint64_t width = segment_frames * s.channel_count();
  std::vector<float> out;
  for (std::uint64_t i = first; i < end; ++i)
    out.push_back(level_of(data, i * width, (i + 1) * width));
  return out;
}

std::vector<float> segment_levels_weighted(const PcmSound& s, std::uint64_t segment_frames,
                                           std::uint64_t frames, std::uint64_t first,
                                           std::uint64_t end) {
  const auto data = s.data();
  const std::uint64_t c = s.channel_count();
  std::vector<float> out;
  for (std::uint64_t i = first; i < end; ++i) {
    const std::uint64_t from = i * segment_frames;
    // With 250 frames and segments of 100, segment 2 covers frames 200 to 250, while segment 3
    // would start at 300, past its end, and gives the silent level.
    const std::uint64_t to = std::min((i + 1) * segment_frames, frames);
    out.push_back(to <= from ? kSilentLevel : level_of(data, from * c, to * c));
  }
  return out;
}

std::vector<float> loop_period_search(const PcmSound& s, std::uint64_t block_frames,
                                      std::uint32_t channels, std::uint64_t first,
                                      std::uint64_t end) {
  const auto data = s.data();
  // A block spans all channels, so its mean also mixes them down to one value.
  const std::uint64_t n = block_frames * std::max<std::uint32_t>(channels, 1);
  std::vector<float> out;
  if (end > first) out.reserve(end - first);
  for (std::uint64_t b = first; b < end; ++b) {
    float sum = -0.0f;
    for (std::uint64_t i = b * n; i < (b + 1) * n && i < data.size(); ++i)
      sum += static_cast<float>(data[i]);
    out.push_back(sum / static_cast<float>(n));
  }
  return out;
}

std::vector<float> lag_correlations(std::span<const float> envelope, std::uint64_t first,
                                    std::uint64_t last) {
  std::vector<float> out;
  if (first > last) return out;
  const std::uint64_t n = envelope.size();
  // The test for the end sits after the push, because `lag <= last` would hold forever if last
  // were the largest 64-bit value.
  for (std::uint64_t lag = first;; ++lag) {
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    // Testing lag < n first keeps the unsigned n - lag from wrapping. For the envelope 1, -1, 1,
    // -1, lag 1 gives -3 / sqrt(3 * 3) = -1 and lag 2 gives 1.
    for (std::uint64_t k = 0; lag < n && k < n - lag; ++k) {
      const double a = envelope[k];
      const double b = envelope[k + lag];
      sab += a * b;
      saa += a * a;
      sbb += b * b;
    }
    // A lag of the whole envelope or more overlaps nothing and sums to 0.
    out.push_back(saa <= 0.0 || sbb <= 0.0 ? 0.0f : static_cast<float>(sab / std::sqrt(saa * sbb)));
    if (lag == last) break;
  }
  return out;
}

bool ten_segment_levels(const PcmSound& s) {
  const std::uint64_t frames = sound_frame_count(s);
  const std::uint64_t size = std::max<std::uint64_t>(frames / 10, 1);
  const auto tenths = segment_levels_weighted(s, size, frames, 0, 10);
  const auto [lo, hi] = std::minmax_element(tenths.begin(), tenths.end());
  // First test: the loudest and quietest tenths may differ by at most 3.5 dB, which rules out
  // sounds that fade or swell.
  if (*hi - *lo > 3.5f) return false;

  const std::uint64_t window = std::max<std::uint32_t>(s.sample_rate / 10, 1);
  const std::uint64_t count = frames / window;
  if (count < 10) return false;
  auto levels = segment_levels(s, window, 0, count);
  std::sort(levels.begin(), levels.end(), TotalLess{});
  // Second test, on windows of a tenth of a second: dropping the extremes at both ends lets a few
  // odd windows pass. With 20 windows it compares sorted levels 18 and 2. At least 10 windows are
  // required above, so an empty list is not indexed.
  return levels[9 * count / 10] - levels[count / 10] <= 6.0f;
}

std::optional<float> loop_frequency(const PcmSound& s) {
  const double rate = s.sample_rate;
  // The envelope runs at about 4000 points a second. At 48000 Hz the hop is 12 frames and the
  // envelope rate exactly 4000; the floor of 1 keeps very low rates from dividing by zero.
  const std::uint64_t hop =
      std::max<std::uint64_t>(sat_cast<std::uint64_t>(round_half_away(rate / 4000.0)), 1);
  const double envelope_rate = rate / static_cast<double>(hop);
  const std::uint64_t points = sound_frame_count(s) / hop;
  const std::uint64_t used = std::min(points, sat_cast<std::uint64_t>(envelope_rate));
  // At most about one second is used, taken from the middle, away from any fade at the ends. A 5 s
  // sound at 48000 Hz has 20000 points, and points 8000 to 12000 are used.
  const std::uint64_t start = (points - used) / 2;
  auto x = loop_period_search(s, hop, s.channel_count(), start, start + used);

  double mean = 0.0;
  for (float v : x) mean += v;
  if (!x.empty()) mean /= static_cast<double>(x.size());
  // A constant offset would correlate with itself at every lag and hide the period.
  for (float& v : x) v = static_cast<float>(v - mean);

  const std::uint64_t min_lag = sat_cast<std::uint64_t>(envelope_rate / 400.0);
  const std::uint64_t max_lag = sat_cast<std::uint64_t>(envelope_rate / 20.0);
  // The lags span 400 Hz down to 20 Hz, or 10 to 200 points at an envelope rate of 4000. Lag 0
  // would match itself perfectly, and the longest lag must fit three times into the points used,
  // here 600.
  if (min_lag == 0 || used < 3 * max_lag) return std::nullopt;
  const auto r = lag_correlations(x, min_lag, max_lag);
  float peak = std::nanf("");
  for (float v : r) peak = nan_max(peak, v);
  if (peak < 0.3f) return std::nullopt;
  for (std::size_t i = 1; i + 1 < r.size(); ++i) {
    // A periodic sound also peaks at multiples of its period, so the first local peak within 85%
    // of the best is taken, not the best itself. Index i stands for lag min_lag + i: with min_lag
    // 10, index 30 is lag 40, and 4000 / 40 gives 100 Hz.
    if (r[i] >= 0.85f * peak && r[i] >= r[i - 1] && r[i] >= r[i + 1]) {
      return static_cast<float>(envelope_rate / static_cast<double>(min_lag + i));
    }
  }
  return std::nullopt;
}

float zero_crossing_rate(const PcmSound& s) {
  const auto data = s.data();
  const std::uint64_t frames = sound_frame_count(s);
  const std::uint64_t c = s.channel_count();
  std::uint64_t changes = 0;
  for (std::uint64_t f = 1; f < frames; ++f) {
    // Zero counts as positive, so -3 to 0 is a change and 0 to 5 is not.
    if ((data[(f - 1) * c] < 0) != (data[f * c] < 0)) ++changes;
  }
  return static_cast<float>(changes) / nan_max(sound_duration(s), 0.001f);
}

std::vector<std::pair<PcmSound, std::optional<float>>> usable_engine_loops(
    std::span<const PcmSound> sounds) {
  std::vector<std::pair<PcmSound, std::optional<float>>> out;
  for (const PcmSound& s : sounds) {
    const float d = sound_duration(s);
    // A steady sound without a clear pitch is kept with an empty frequency; build_engine_sound_set
    // then orders by another measure.
    if (d >= 1.8f && d <= 8.5f && ten_segment_levels(s)) out.emplace_back(s, loop_frequency(s));
  }
  return out;
}

}  // namespace kq::engine
