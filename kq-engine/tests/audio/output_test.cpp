/*
 * Checks the last step of audio output: a callback state holds a shared mixer, renders it into a
 * stereo scratch block and copies that into the device buffer in the device's own channel count
 * and sample format. The mixer fixture produces one constant stereo frame, so each expected device
 * frame can be written out by hand. Sentinel values in the buffers show which samples the callback
 * left alone.
 */
#include "kq-engine/audio/output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kq-engine/tests/audio/audio_fixtures.hpp"

namespace {

using namespace kq::engine;
using kq::engine::testing::sound_of;

// A mixer playing a stereo sound of left 0.5 and right -0.25 (after the master gain), already
// faded in.
SharedMixer stereo_mixer() {
  auto shared = make_shared_mixer(48000);
  VoiceParams p;
  p.sound = sound_of(std::vector<std::int16_t>(2000, 0), 48000, 2);
  std::vector<std::int16_t> s;
  for (int i = 0; i < 1000; ++i) {
    s.push_back(20480);   // 0.625 x 0.8 = 0.5
    s.push_back(-10240);  // -0.3125 x 0.8 = -0.25
  }
  p.sound = sound_of(std::move(s), 48000, 2);
  p.looping = true;
  start_voice(shared->mixer, p);
  // The gains are set after the voice starts, at the value it is heading for; otherwise the first
  // frames would ramp and not equal 0.5 and -0.25.
  shared->mixer.voices[0].last_gains = {0.8f, 0.8f};
  return shared;
}

// A count of 0 behaves as mono, and mono takes the left sample rather than an average. Beyond two
// channels the rest are silent. With 6 channels, 27 samples hold 4 whole frames, so 3 samples keep
// the sentinel and the scratch holds 8.
TEST(OutputCallback, SpreadsTheStereoBlockOverTheDeviceChannels) {
  constexpr float kUntouched = 9.0f;
  struct Case {
    std::uint16_t channels;
    std::size_t samples;
    std::vector<float> frame;  // one expected device frame
  } cases[] = {
      {0, 5, {0.5f}},
      {1, 8, {0.5f}},
      {2, 9, {0.5f, -0.25f}},
      {6, 27, {0.5f, -0.25f, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto state = new_output_callback_state(stereo_mixer(), c.channels);
    std::vector<float> device(c.samples, kUntouched);
    output_callback_f32(state, device);
    const std::size_t width = c.frame.size();
    const std::size_t frames = c.samples / width;
    for (std::size_t i = 0; i < frames * width; ++i) {
      ASSERT_FLOAT_EQ(device[i], c.frame[i % width]) << c.channels << " channels, sample " << i;
    }
    // A partial last frame is left as it was.
    for (std::size_t i = frames * width; i < c.samples; ++i)
      EXPECT_EQ(device[i], kUntouched) << c.channels;
    EXPECT_EQ(state.scratch.size(), 2 * frames);
  }
}

// Scaling is by 32767 with truncation towards zero: -0.5 gives -16383.5, stored as -16383. The
// limit applies after scaling, which is why -1.0 stores -32767 but -2.0 reaches -32768. NaN
// becomes silence.
TEST(OutputCallback, SixteenBitValues) {
  struct Case {
    float value;
    std::int16_t stored;
  } cases[] = {{1.0f, 32767},     {-1.0f, -32767},
               {0.99999f, 32766}, {0.0f, 0},
               {-0.5f, -16383},   {2.0f, 32767},
               {-2.0f, -32768},   {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(sample_to_i16(c.value), c.stored) << c.value;

  auto state = new_output_callback_state(stereo_mixer(), 2);
  // Five samples hold two stereo frames, so the fifth keeps its 77.
  std::vector<std::int16_t> device(5, 77);
  output_callback_i16(state, device);
  EXPECT_EQ(device, (std::vector<std::int16_t>{16383, -8191, 16383, -8191, 77}));
}

TEST(OutputCallback, EmptyBufferStillRendersNothing) {
  auto shared = stereo_mixer();
  auto state = new_output_callback_state(shared, 2);
  std::vector<float> device;
  output_callback_f32(state, device);
  // The test keeps its own handle on the mixer, so it can see that a callback with no frames did
  // not advance the voice.
  EXPECT_EQ(shared->mixer.voices[0].position_frames, 0.0);
}

}  // namespace
