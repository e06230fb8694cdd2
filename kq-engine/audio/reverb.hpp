#pragma once
// The reverb of the World and Chatter buses: an environment's parameters in millibels and
// seconds become an input low-pass, a multi-tap early-reflection line and a four-line
// feedback delay network whose gains and one-pole filters give the decay times.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kq-core/text.hpp"
#include "kq-engine/audio/reverb_preset.hpp"

namespace kq::engine {

// 10^(mB / 2000).
float millibels_to_gain(float millibels);

// A ring of samples; `position` is the next write index.
struct DelayLine {
  std::vector<float> buffer;  // at least one sample
  std::uint32_t position = 0;
};

// The sample `delay` samples back (0 = the one written last); a delay of the length or more
// reads the oldest sample.
float read_delay(const DelayLine& line, std::uint32_t delay);
void write_delay(DelayLine& line, float value);

struct Reverb {
  ReverbPreset preset;
  DelayLine early;
  std::array<DelayLine, 4> late;
  float input_coefficient = 0, input_state = 0;
  std::array<std::uint32_t, 5> taps{};  // four early taps, then the late tap
  float early_gain = 0;
  std::array<float, 4> damping_coefficient{}, damping_state{};
  std::array<float, 4> late_gain{};
  float wet_gain = 0;
};

// Fewer than twelve values give none; values past the twelfth are kept in `unk_extra`.
std::optional<ReverbPreset> reverb_preset_from_values(std::string name,
                                                      std::span<const float> values);

Reverb build_reverb(ReverbPreset preset, std::uint32_t sample_rate);
// One mono sample in, one stereo pair out; called once per output frame, in order.
std::pair<float, float> reverb_process(Reverb& reverb, float x);
// The same for a run of samples, each pair added into `stereo` (interleaved, at least two
// values per input sample): the mixer's path, bit-identical to calling reverb_process per sample,
// with the lines' positions and the filters' states held in registers across the run.
void reverb_process_block(Reverb& reverb, std::span<const float> x, std::span<float> stereo);
// The late network's step.
std::pair<float, float> late_reverb_step(Reverb& reverb, float x);

// Four zeroed lines of max(1, round(t x rate)) samples each (a negative or NaN time gives 1).
std::array<DelayLine, 4> reverb_line_setup(const std::array<float, 4>& seconds,
                                           std::uint32_t sample_rate);
// The sample about to be overwritten in each of the four lines given by index (each below 4).
std::array<float, 4> read_delay_taps(const std::array<DelayLine, 4>& lines,
                                     const std::array<std::uint32_t, 4>& indices = {0, 1, 2, 3});

// The pole of the one-pole low-pass whose squared gain at the reference frequency is `g2`.
float damping_coefficient(float g2, float cosw);

}  // namespace kq::engine
