#pragma once
// The output stream's data callback: each device buffer renders one block of the shared mixer
// into a stereo scratch buffer, which is spread over the device's channels in its sample
// format (32-bit float or signed 16-bit).
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "kq-engine/audio/mixer.hpp"

namespace kq::engine {

struct OutputCallbackState {
  std::vector<float> scratch;  // interleaved stereo, kept from call to call
  SharedMixer mixer;
  std::uint32_t channels = 1;       // the device's, at least 1
  std::uint32_t frame_divisor = 1;  // the same count, turning samples into frames
};

OutputCallbackState new_output_callback_state(SharedMixer mixer, std::uint16_t device_channels);

// value x 32767, clamped to the i16 range and truncated toward zero; NaN stores 0.
std::int16_t sample_to_i16(float v);

// Stores one converted value at a sample index of the device buffer; an index past the
// buffer is not written. It borrows the buffer for one callback.
class SampleWriter {
 public:
  template <class T>
  static SampleWriter over(std::span<T> buffer) {
    return SampleWriter(buffer.data(), buffer.size(), [](void* p, std::size_t i, float v) {
      if constexpr (std::is_same_v<T, float>) {
        static_cast<T*>(p)[i] = v;
      } else {
        static_cast<T*>(p)[i] = sample_to_i16(v);
      }
    });
  }
  void operator()(std::size_t index, float value) const {
    if (index < size_) store_(buffer_, index, value);
  }

 private:
  using Store = void (*)(void*, std::size_t, float);
  SampleWriter(void* buffer, std::size_t size, Store store)
      : buffer_(buffer), size_(size), store_(store) {}
  void* buffer_;
  std::size_t size_;
  Store store_;
};

// The shared body: renders `frames` frames and writes them by channel count.
void audio_output_callback(OutputCallbackState& state, std::size_t frames,
                           const SampleWriter& write);

// The two format wrappers over a device buffer of that format.
void output_callback_f32(OutputCallbackState& state, std::span<float> device);
void output_callback_i16(OutputCallbackState& state, std::span<std::int16_t> device);

}  // namespace kq::engine
