/*
 * Checks the state that start_audio builds and two helpers that work with it or beside it. A fake
 * backend supplies a device configuration and perhaps a stream error; start_audio either opens a
 * stream or logs one line and leaves a mixer with no output. The other tests cover the fixed
 * starting values, the listener that pump_sounds derives from the camera, and the way finite_value
 * rejects numbers.
 */
#include "kq-alpha/sound/sound_state.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::sound {
namespace {

using testing::FakeClock;

// A device the test describes; it records the stream it was asked for.
class FakeBackend : public engine::AudioBackend {
 public:
  std::optional<engine::OutputConfig> config;
  std::optional<std::string> stream_error;
  std::vector<engine::OutputConfig> asked;
  std::optional<engine::OutputConfig> default_output_config() override { return config; }
  std::expected<std::unique_ptr<engine::AudioStream>, std::string> start_stream(
      const engine::OutputConfig& c, engine::SharedMixer) override {
    // Recorded before the error is considered, so a refused request is kept as well.
    asked.push_back(c);
    if (stream_error) return std::unexpected(*stream_error);
    return std::make_unique<engine::AudioStream>();
  }
};

TEST(StartAudio, OutputOrOneLineAndASilentMixer) {
  using engine::SampleFormat;
  // The silent cases expect a 48000 Hz mixer even where the device offered 44100; only an opened
  // stream passes the device's rate on.
  struct Case {
    const char* what;
    std::optional<engine::OutputConfig> config;
    std::optional<std::string> stream_error;
    std::vector<std::string> lines;
    std::uint32_t rate;
    bool streaming;
  } cases[] = {
      {"no device",
       std::nullopt,
       std::nullopt,
       {"sound: no sound output device; playing silently"},
       48000,
       false},
      {"8-bit unsigned",
       engine::OutputConfig{44100, 2, SampleFormat::U8},
       std::nullopt,
       {"sound: unsupported sample format u8; playing silently"},
       48000,
       false},
      {"stream fails",
       engine::OutputConfig{44100, 2, SampleFormat::F32},
       "device busy",
       {"sound: device busy; playing silently"},
       48000,
       false},
      {"float device",
       engine::OutputConfig{44100, 2, SampleFormat::F32},
       std::nullopt,
       {},
       44100,
       true},
      {"16-bit device without channels",
       engine::OutputConfig{22050, 0, SampleFormat::I16},
       std::nullopt,
       {},
       22050,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBackend backend;
    backend.config = c.config;
    backend.stream_error = c.stream_error;
    kq::ScopedLogCapture log;
    // The temporary FakeClock may die here: the function it hands over shares ownership of the
    // time it reads.
    SoundState s = start_audio(backend, std::nullopt, FakeClock().clock());
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_EQ(s.mixer->mixer.sample_rate, c.rate);
    EXPECT_EQ(s.output_stream != nullptr, c.streaming);
    // The stream is built in exactly the device's configuration.
    if (c.streaming) EXPECT_EQ(backend.asked, std::vector{*c.config});
    // Without an install nothing loads and nothing is asked for.
    EXPECT_FALSE(s.voice_streams_receiver || s.ambience_receiver || s.foley_receiver ||
                 s.ui_receiver);
    EXPECT_TRUE(s.cue_requested.empty());
  }
}

TEST(StartAudio, StartingValues) {
  FakeClock clock;
  SoundState s = testing::silent_state(clock);
  EXPECT_EQ(s.voice_busy_until, clock.now());
  EXPECT_EQ(s.hero, 1);
  EXPECT_EQ(s.one_shot_timer, 3.0f);
  // A fixed seed makes the draws repeat from run to run. It must not be zero, because a xorshift
  // generator never leaves a zero state.
  EXPECT_EQ(s.rng.state(), 0x9e3779b97f4a7c15u);
}

TEST(PumpSounds, ListenerFollowsTheCamera) {
  // The right vector is (-z, 0, x) of the forward vector over its horizontal length: {0, 5, -2}
  // gives {2, 0, 0} / 2. Looking straight down leaves no length to divide by, so a fixed {-1, 0,
  // 0} is expected. The case before it left {1, 0, 0}, which shows the old value is not kept.
  struct Case {
    Vec3 forward;
    Vec3 right;
  } cases[] = {
      {{0, 0, 1}, {-1, 0, 0}},
      {{1, 0, 0}, {0, 0, 1}},
      {{0, 5, -2}, {1, 0, 0}},   // only x and z count, normalised
      {{0, -1, 0}, {-1, 0, 0}},  // looking straight down
  };
  FakeClock clock;
  SoundState s = testing::silent_state(clock);
  for (const Case& c : cases) {
    pump_sounds(s, {1, 2, 3}, c.forward);
    EXPECT_EQ(s.mixer->mixer.listener_position, (Vec3{1, 2, 3}));
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s.mixer->mixer.listener_right[i], c.right[i]);
  }
}

TEST(FiniteValue, NonFiniteIsLoggedAndLeftOut) {
  kq::ScopedLogCapture log;
  EXPECT_EQ(finite_value(0.5f, "x"), 0.5f);
  // The result is an optional, so EXPECT_FALSE means that no value came back, not that the value
  // was 0.
  EXPECT_FALSE(finite_value(std::numeric_limits<float>::quiet_NaN(), "the gain of cue 00000007"));
  EXPECT_FALSE(finite_value(-std::numeric_limits<float>::infinity(), "a fade"));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "sound: the gain of cue 00000007 is NaN, not a finite number: left out",
                "sound: a fade is -inf, not a finite number: left out"}));
}

}  // namespace
}  // namespace kq::alpha::sound
