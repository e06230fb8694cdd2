#pragma once
// A decoded sound: 16-bit samples in a buffer that voices, banks and loaders share, so that
// starting a voice or keeping a bank never copies samples.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kq::engine {

struct PcmSound {
  std::shared_ptr<const std::vector<std::int16_t>> samples;  // interleaved; null holds none
  std::uint32_t key = 0;          // what its producer names it by; the mixer never reads it
  std::uint32_t sample_rate = 0;  // Hz
  std::uint16_t channels = 0;     // 0 counts as 1

  std::span<const std::int16_t> data() const {
    return samples ? std::span<const std::int16_t>(*samples) : std::span<const std::int16_t>();
  }
  std::uint64_t sample_count() const { return samples ? samples->size() : 0; }
  std::uint32_t channel_count() const { return std::max<std::uint32_t>(channels, 1); }
};

// A sound over samples made for it.
inline PcmSound make_sound(std::vector<std::int16_t> samples, std::uint32_t key,
                           std::uint32_t sample_rate, std::uint16_t channels) {
  return PcmSound{std::make_shared<const std::vector<std::int16_t>>(std::move(samples)), key,
                  sample_rate, channels};
}

// Whole frames: a stereo sound's odd last sample is no frame.
inline std::uint64_t sound_frame_count(const PcmSound& s) {
  return s.sample_count() / s.channel_count();
}

inline bool sound_has_frames(const PcmSound& s) { return sound_frame_count(s) > 0; }

// Seconds, in f32.
inline float sound_duration(const PcmSound& s) {
  return static_cast<float>(sound_frame_count(s)) /
         static_cast<float>(std::max<std::uint32_t>(s.sample_rate, 1));
}

}  // namespace kq::engine
