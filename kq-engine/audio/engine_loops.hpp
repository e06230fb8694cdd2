#pragma once
// Measures of engine loops: whether a sound is steady enough to loop, and its firing
// frequency estimated by autocorrelation of a short envelope.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::engine {

// Levels in dB of segments of L frames: segment i covers samples [i L c, (i + 1) L c); a
// segment with no samples or running past the sound gives -100, as does an RMS of at most
// 0.00001.
std::vector<float> segment_levels(const PcmSound& s, std::uint64_t segment_frames,
                                  std::uint64_t first, std::uint64_t end);
// As `segment_levels`, but segment i ends at frame min((i + 1) L, F).
std::vector<float> segment_levels_weighted(const PcmSound& s, std::uint64_t segment_frames,
                                           std::uint64_t frames, std::uint64_t first,
                                           std::uint64_t end);

// The block-averaged signal: for each block of [first, end) the f32 mean of its
// block_frames x channels samples (NaN for an empty block). The range must lie in the sound.
std::vector<float> loop_period_search(const PcmSound& s, std::uint64_t block_frames,
                                      std::uint32_t channels, std::uint64_t first,
                                      std::uint64_t end);

// The normalised autocorrelation of `envelope` for each lag of [first, last].
std::vector<float> lag_correlations(std::span<const float> envelope, std::uint64_t first,
                                    std::uint64_t last);

// Whether the sound is steady enough to be a loop.
bool ten_segment_levels(const PcmSound& s);
// The firing frequency in Hz, or none when the sound shows no clear period.
std::optional<float> loop_frequency(const PcmSound& s);

// Sign changes between consecutive frames of the first channel per second.
float zero_crossing_rate(const PcmSound& s);

// The sounds of 1.8 to 8.5 s that are steady, each with its firing frequency, in order.
std::vector<std::pair<PcmSound, std::optional<float>>> usable_engine_loops(
    std::span<const PcmSound> sounds);

}  // namespace kq::engine
