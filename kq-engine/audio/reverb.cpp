/*
 * Turns an environment's parameters into delay lengths and filter gains once, then runs mono
 * samples through them to get stereo. build_reverb sizes the lines, solves the filter poles and
 * sends an impulse through a copy of the late network to set its level. Each later sample is
 * low-passed, written to the early line and read back at five taps: four go to the output, the
 * fifth feeds the late network. The per-sample and block paths share the state in Reverb, so
 * samples must arrive in order and both must keep the same arithmetic.
 */
#include "kq-engine/audio/reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-core/numeric.hpp"

namespace kq::engine {
namespace {

// The unequal lengths keep the four lines' echoes from falling together: at 48000 Hz they are 542,
// 658, 773 and 917 samples.
constexpr std::array<float, 4> kLateSeconds = {0.0113f, 0.0137f, 0.0161f, 0.0191f};
constexpr std::array<float, 3> kEarlySeconds = {0.0031f, 0.0071f, 0.0119f};
constexpr float kMaxDelay = 10.0f;  // seconds
constexpr float kMaxDecaySeconds = 20.0f;  // the longest decay of the I3DL2 model

// Seconds to whole samples: half away from zero, negative to 0, saturated (NaN gives 0).
std::uint32_t to_samples(float seconds, float rate) {
  return sat_cast<std::uint32_t>(round_half_away(seconds * rate));
}

}  // namespace

float millibels_to_gain(float millibels) { return std::pow(10.0f, millibels / 2000.0f); }

// With length 8 and position 3, delay 0 gives back 7 and wraps 10 to 2, the slot written last. A
// delay of 8 or more gives back 0, the slot due to be overwritten next.
float read_delay(const DelayLine& line, std::uint32_t delay) {
  const std::size_t length = line.buffer.size();
  const std::size_t back = delay < length ? length - delay - 1 : 0;
  // position and back are both below the length, so one subtraction wraps the sum.
  std::size_t at = line.position + back;
  if (at >= length) at -= length;
  return line.buffer[at];
}

void write_delay(DelayLine& line, float value) {
  line.buffer[line.position] = value;
  if (++line.position >= line.buffer.size()) line.position = 0;
}

std::optional<ReverbPreset> reverb_preset_from_values(std::string name,
                                                      std::span<const float> values) {
  if (values.size() < 12) return std::nullopt;
  ReverbPreset p;
  p.name = std::move(name);
  p.room = values[0];
  p.room_hf = values[1];
  p.room_rolloff = values[2];
  p.decay_time = values[3];
  p.decay_hf_ratio = values[4];
  p.reflections = values[5];
  p.reflections_delay = values[6];
  p.reverb = values[7];
  p.reverb_delay = values[8];
  p.diffusion = values[9];
  p.density = values[10];
  p.hf_reference = values[11];
  p.unk_extra.assign(values.begin() + 12, values.end());
  return p;
}

std::array<DelayLine, 4> reverb_line_setup(const std::array<float, 4>& seconds,
                                           std::uint32_t sample_rate) {
  const float rate = static_cast<float>(sample_rate);
  std::array<DelayLine, 4> lines;
  for (std::size_t k = 0; k < 4; ++k) {
    const float t = nan_max(seconds[k], 0.0f);
    lines[k].buffer.assign(std::max<std::uint32_t>(to_samples(t, rate), 1), 0.0f);
  }
  return lines;
}

std::array<float, 4> read_delay_taps(const std::array<DelayLine, 4>& lines,
                                     const std::array<std::uint32_t, 4>& indices) {
  std::array<float, 4> out{};
  for (std::size_t k = 0; k < 4; ++k) {
    const DelayLine& line = lines[indices[k]];
    out[k] = line.buffer[line.position];  // the write position is always below the length
  }
  return out;
}

float damping_coefficient(float g2, float cosw) {
  // As g2 nears 1, b nears 0 and the division breaks down; a pole of 0 leaves the signal
  // unfiltered.
  if (g2 >= 0.9999f) return 0.0f;
  const float a = 1.0f - g2 * cosw;
  const float b = 1.0f - g2;
  return std::clamp((a - std::sqrt(nan_max(a * a - b * b, 0.0f))) / b, 0.0f, 0.999f);
}

Reverb build_reverb(ReverbPreset preset, std::uint32_t sample_rate) {
  Reverb rv;
  const float r = static_cast<float>(std::max<std::uint32_t>(sample_rate, 1));
  // The model's delays stay below a second; a wild value from a script is held at kMaxDelay so
  // that it cannot ask for gigabytes of delay line.
  const std::uint32_t reflections =
      to_samples(std::clamp(nan_max(preset.reflections_delay, 0.0f), 0.0f, kMaxDelay), r);
  const std::uint32_t late_delay =
      to_samples(std::clamp(nan_max(preset.reverb_delay, 0.0f), 0.0f, kMaxDelay), r);
  std::array<std::uint32_t, 3> early{};
  for (std::size_t i = 0; i < 3; ++i) early[i] = to_samples(kEarlySeconds[i], r);

  rv.late = reverb_line_setup(kLateSeconds, std::max<std::uint32_t>(sample_rate, 1));
  // Held to the model's range: the build below runs about four decay times of the network with
  // the mixer waiting, so a wild decay from a script would stall the sound for as long.
  const float decay = std::min(nan_max(preset.decay_time, 0.01f), kMaxDecaySeconds);
  const float hf_ratio = std::clamp(preset.decay_hf_ratio, 0.05f, 2.0f);
  const float d = decay * r;
  const float h = hf_ratio * decay * r;
  const float cosw = std::cos(nan_min(preset.hf_reference * 2.0f * std::numbers::pi_v<float> / r,
                                      std::numbers::pi_v<float>));
  for (std::size_t k = 0; k < 4; ++k) {
    const float n = static_cast<float>(rv.late[k].buffer.size());
    // Gain per pass that loses 60 dB over the decay time. At 48000 Hz, 1.5 s makes d 72000, so the
    // 542-sample line gets 10^(-0.0226), about 0.949.
    const float g = std::pow(10.0f, -3.0f * n / d);
    const float hk = std::pow(10.0f, -3.0f * n / h);
    // The filter only has to add the loss that high frequencies need beyond g. It cannot boost, so
    // a decay_hf_ratio above 1 acts like 1.
    const float ratio = nan_min(hk / g, 1.0f);
    rv.late_gain[k] = g;
    rv.damping_coefficient[k] = damping_coefficient(nan_min(ratio * ratio, 1.0f), cosw);
  }
  const float room_hf = millibels_to_gain(preset.room_hf);
  rv.input_coefficient = damping_coefficient(nan_min(room_hf * room_hf, 1.0f), cosw);

  // Sums saturate: a delay near the u32 range is as far back as the line reaches.
  auto add = [](std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, 0xFFFFFFFFu));
  };
  // Each tap counts from the newest input, the late one from the first reflection on. At 48000 Hz
  // a reflections_delay of 0.007 s gives early taps of 336, 485, 677 and 907.
  rv.taps = {reflections, add(reflections, early[0]), add(reflections, early[1]),
             add(reflections, early[2]), add(reflections, late_delay)};
  // The first three taps never exceed taps[3], so these two bound all five. The sum is taken in 64
  // bits because a saturated tap plus 2 would wrap.
  const std::uint64_t early_length = std::uint64_t{std::max(rv.taps[3], rv.taps[4])} + 2;
  rv.early.buffer.assign(static_cast<std::size_t>(early_length), 0.0f);
  rv.early_gain = millibels_to_gain(preset.room) * millibels_to_gain(preset.reflections) * 0.5f;

  // Normalise the late tail to unit energy before the room and reverb levels apply.
  const std::uint32_t steps = sat_cast<std::uint32_t>((decay * 4.0f + 0.1f) * r);
  double energy = 0.0;
  {
    // A copy, so that the impulse leaves no samples or filter state behind in rv.
    Reverb probe = rv;
    probe.early = DelayLine{{0.0f}, 0};
    // rv.wet_gain is still 0 here and would make the measured energy 0.
    probe.wet_gain = 1.0f;
    for (std::uint32_t i = 0; i < steps; ++i) {
      const auto [left, right] = late_reverb_step(probe, i == 0 ? 1.0f : 0.0f);
      energy += (static_cast<double>(left) * left + static_cast<double>(right) * right) * 0.5;
    }
  }
  // Dividing by the root of the energy does the levelling: an energy of 0.25 doubles the gain. The
  // negated test also catches NaN.
  rv.wet_gain = (steps == 0 || !(energy > 0.0))
                    ? 0.0f
                    : millibels_to_gain(preset.room) * millibels_to_gain(preset.reverb) /
                          static_cast<float>(std::sqrt(energy));
  rv.preset = std::move(preset);
  return rv;
}

// Subtracting half the sum mixes the four lines without changing their energy: 1, 0, 0, 0 becomes
// 0.5, -0.5, -0.5, -0.5. Decay therefore comes only from late_gain and the damping filters. All
// four lines are read before the first write, so x is heard only after a line's full length.
std::pair<float, float> late_reverb_step(Reverb& rv, float x) {
  const std::array<float, 4> y = read_delay_taps(rv.late);
  const float s = (y[0] + y[1] + y[2] + y[3]) * 0.5f;
  for (std::size_t k = 0; k < 4; ++k) {
    const float c = rv.damping_coefficient[k];
    const float f = c * rv.damping_state[k] + (1.0f - c) * ((y[k] - s) * rv.late_gain[k]);
    rv.damping_state[k] = f;
    write_delay(rv.late[k], f + x * 0.5f);
  }
  return {(y[0] - y[1] + y[2] - y[3]) * 0.5f * rv.wet_gain,
          (y[0] + y[1] - y[2] - y[3]) * 0.5f * rv.wet_gain};
}

std::pair<float, float> reverb_process(Reverb& rv, float x) {
  rv.input_state = rv.input_coefficient * rv.input_state + (1.0f - rv.input_coefficient) * x;
  // Written before the taps are read, so a tap of 0 picks up this very sample.
  write_delay(rv.early, rv.input_state);
  std::array<float, 5> tap{};
  for (std::size_t i = 0; i < 5; ++i) tap[i] = read_delay(rv.early, rv.taps[i]);
  const auto [late_left, late_right] = late_reverb_step(rv, tap[4]);
  const float scale = rv.early_gain * std::numbers::sqrt2_v<float>;
  return {late_left + (tap[0] + tap[2]) * scale, late_right + (tap[1] + tap[3]) * scale};
}

// Works on local copies of positions and states, which go back to rv only at the end. The outer
// loop cuts the input into runs without a wrap; the inner loop repeats the arithmetic of
// reverb_process in the same order and grouping, on which the identical bits depend.
void reverb_process_block(Reverb& rv, std::span<const float> x, std::span<float> stereo) {
  const std::size_t n = std::min(x.size(), stereo.size() / 2);
  if (n == 0) return;
  // The early line's taps as read_delay finds them, counted back from the write position.
  float* const early = rv.early.buffer.data();
  const std::size_t early_length = rv.early.buffer.size();
  std::size_t early_at = rv.early.position;
  std::array<std::size_t, 5> back{};
  for (std::size_t i = 0; i < 5; ++i)
    back[i] = rv.taps[i] < early_length ? early_length - rv.taps[i] - 1 : 0;
  std::array<float*, 4> line{};
  std::array<std::size_t, 4> length{}, at{};
  std::array<float, 4> coefficient{}, rest{}, state{}, gain{};
  for (std::size_t k = 0; k < 4; ++k) {
    line[k] = rv.late[k].buffer.data();
    length[k] = rv.late[k].buffer.size();
    at[k] = rv.late[k].position;
    coefficient[k] = rv.damping_coefficient[k];
    rest[k] = 1.0f - coefficient[k];
    state[k] = rv.damping_state[k];
    gain[k] = rv.late_gain[k];
  }
  const float input_coefficient = rv.input_coefficient;
  const float input_rest = 1.0f - input_coefficient;
  float input = rv.input_state;
  const float wet = rv.wet_gain;
  const float scale = rv.early_gain * std::numbers::sqrt2_v<float>;
  std::size_t i = 0;
  while (i < n) {
    // A stretch in which no read or write position wraps: each sample's taps are the ones
    // after its write, exactly as the step by step order finds them.
    std::array<const float*, 5> tap_at{};
    // Every position is below its length, so run is at least 1 and the loop always advances.
    std::size_t run = std::min(n - i, early_length - early_at);
    for (std::size_t t = 0; t < 5; ++t) {
      std::size_t j = early_at + 1 + back[t];
      while (j >= early_length) j -= early_length;
      tap_at[t] = early + j;
      run = std::min(run, early_length - j);
    }
    std::array<float*, 4> late_at{};
    for (std::size_t k = 0; k < 4; ++k) {
      late_at[k] = line[k] + at[k];
      run = std::min(run, length[k] - at[k]);
    }
    float* const write_at = early + early_at;
    float* const o = stereo.data() + 2 * i;
    const float* const in = x.data() + i;
    for (std::size_t r = 0; r < run; ++r) {
      input = input_coefficient * input + input_rest * in[r];
      // A short tap may point into the stretch being written, so this store must come before the
      // tap reads, and samples cannot be handled out of order.
      write_at[r] = input;
      std::array<float, 5> tap{};
      for (std::size_t t = 0; t < 5; ++t) tap[t] = tap_at[t][r];
      std::array<float, 4> y{};
      for (std::size_t k = 0; k < 4; ++k) y[k] = late_at[k][r];
      const float s = (y[0] + y[1] + y[2] + y[3]) * 0.5f;
      for (std::size_t k = 0; k < 4; ++k) {
        const float f = coefficient[k] * state[k] + rest[k] * ((y[k] - s) * gain[k]);
        state[k] = f;
        late_at[k][r] = f + tap[4] * 0.5f;
      }
      const float late_left = (y[0] - y[1] + y[2] - y[3]) * 0.5f * wet;
      const float late_right = (y[0] + y[1] - y[2] - y[3]) * 0.5f * wet;
      o[2 * r] += late_left + (tap[0] + tap[2]) * scale;
      o[2 * r + 1] += late_right + (tap[1] + tap[3]) * scale;
    }
    i += run;
    early_at += run;
    // run stops at the nearest end, so a position can reach its length but never pass it.
    if (early_at >= early_length) early_at = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      at[k] += run;
      if (at[k] >= length[k]) at[k] = 0;
    }
  }
  rv.input_state = input;
  rv.early.position = static_cast<std::uint32_t>(early_at);
  for (std::size_t k = 0; k < 4; ++k) {
    rv.late[k].position = static_cast<std::uint32_t>(at[k]);
    rv.damping_state[k] = state[k];
  }
}

}  // namespace kq::engine
