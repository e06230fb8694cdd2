/*
 * Feeds an audio device from the shared mixer: a wrapper for each sample format turns the buffer
 * length into frames, and one body mixes stereo under the mixer's lock, then lays it out per
 * channel.
 */
#include "kq-engine/audio/output.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "kq-core/numeric.hpp"

namespace kq::engine {

OutputCallbackState new_output_callback_state(SharedMixer mixer, std::uint16_t device_channels) {
  // A count of 0 becomes 1, since the wrappers divide by it.
  const std::uint32_t c = std::max<std::uint32_t>(device_channels, 1);
  return OutputCallbackState{{}, std::move(mixer), c, c};
}

std::int16_t sample_to_i16(float v) { return sat_cast<std::int16_t>(v * 32767.0f); }

void audio_output_callback(OutputCallbackState& state, std::size_t frames,
                           const SampleWriter& write) {
  state.scratch.resize(2 * frames);
  {
    // The lock covers mixing alone; the device writes below read only this state's scratch.
    std::lock_guard lock(state.mixer->lock);
    mix_block(state.mixer->mixer, state.scratch);
  }
  if (frames == 0) return;
  const std::size_t c = state.channels;
  const std::vector<float>& s = state.scratch;
  if (c == 1) {
    // A mono device gets the left channel, not a down-mix.
    for (std::size_t i = 0; i < frames; ++i) write(i, s[2 * i]);
  } else if (c == 2) {
    for (std::size_t k = 0; k < 2 * frames; ++k) write(k, s[k]);
  } else {
    // With 6 channels frame 1 starts at index 6: left goes to 6, right to 7, and 8 to 11 get
    // silence.
    for (std::size_t i = 0; i < frames; ++i) {
      write(c * i, s[2 * i]);
      write(c * i + 1, s[2 * i + 1]);
      for (std::size_t k = 2; k < c; ++k) write(c * i + k, 0.0f);
    }
  }
}

void output_callback_f32(OutputCallbackState& state, std::span<float> device) {
  audio_output_callback(state, device.size() / state.frame_divisor, SampleWriter::over(device));
}

void output_callback_i16(OutputCallbackState& state, std::span<std::int16_t> device) {
  audio_output_callback(state, device.size() / state.frame_divisor, SampleWriter::over(device));
}

}  // namespace kq::engine
