/*
 * Builds 16-bit sounds in memory from a level, a sample list, a sine, pulses or seeded noise, and
 * hands them to make_sound with a key, rate and channel count. Samples are interleaved, so n
 * frames of c channels take n * c values. The seed of the noise is an argument, so a test gets the
 * same samples on every run.
 */
#pragma once
// Synthetic sounds the audio tests are built from.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::engine::testing {

inline PcmSound constant_sound(std::int16_t value, std::size_t frames, std::uint32_t rate = 48000,
                               std::uint16_t channels = 1, std::uint32_t key = 0) {
  // A channel count of 0 still allocates one sample per frame, while make_sound gets the 0
  // unchanged.
  return make_sound(std::vector<std::int16_t>(frames * std::max<std::uint16_t>(channels, 1), value),
                    key, rate, channels);
}

inline PcmSound sound_of(std::vector<std::int16_t> samples, std::uint32_t rate = 48000,
                         std::uint16_t channels = 1, std::uint32_t key = 0) {
  return make_sound(std::move(samples), key, rate, channels);
}

inline PcmSound sine(double hz, double seconds, std::uint32_t rate, double amplitude = 16000.0,
                     std::uint32_t key = 0, std::uint16_t channels = 1) {
  // The cast drops a partial frame: 0.0015 s at 1000 Hz gives 1 frame.
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> s;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    for (std::uint16_t c = 0; c < channels; ++c) s.push_back(v);
  }
  return make_sound(std::move(s), key, rate, channels);
}

// Short pulses of `width` samples every 1/hz seconds.
inline PcmSound pulse_train(double hz, double seconds, std::uint32_t rate, std::uint32_t key = 0,
                            int width = 20) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  const double period = rate / hz;
  std::vector<std::int16_t> s(frames, 0);
  // The position stays fractional so that rounding does not build up: a period of 44.1 starts
  // pulses at 0, 44, 88 and 132.
  for (double at = 0; at < frames; at += period) {
    for (int k = 0; k < width && static_cast<std::size_t>(at) + k < frames; ++k)
      s[static_cast<std::size_t>(at) + k] = 20000;
  }
  return make_sound(std::move(s), key, rate, 1);
}

inline PcmSound noise(double seconds, std::uint32_t rate, std::uint32_t seed = 1,
                      std::uint32_t key = 0) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(-12000, 12000);
  std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * rate));
  for (auto& v : s) v = static_cast<std::int16_t>(d(gen));
  return make_sound(std::move(s), key, rate, 1);
}

}  // namespace kq::engine::testing
