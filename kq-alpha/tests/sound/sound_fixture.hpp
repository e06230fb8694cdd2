#pragma once
// A sound state over no device and no install, driven by a clock the test moves, and what the
// mixer holds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "kq-alpha/sound/sound_state.hpp"
#include "kq-alpha/sound/voices.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-engine/audio/device.hpp"

namespace kq::alpha::sound::testing {

struct FakeClock {
  std::shared_ptr<Instant> t = std::make_shared<Instant>(Instant{} + std::chrono::hours(1));
  SoundClock clock() const {
    return [t = t] { return *t; };
  }
  void advance(double seconds) const { *t = after(*t, seconds); }
  Instant now() const { return *t; }
};

inline SoundState silent_state(const FakeClock& clock) {
  auto backend = engine::null_audio_backend();
  return start_audio(*backend, std::nullopt, clock.clock());
}

// Waits until every loader thread the state started has ended, dropping what they send. The
// tests' loaders read from the test's own folder: one still running when the folder goes would
// log its failure into whatever test runs next. Only for the state's end: its senders are gone.
inline void await_sound_loaders(SoundState& s) {
  const auto drain = [](auto& channel) {
    { auto gone = std::move(channel.tx); }
    while (channel.rx.recv_timeout(std::chrono::seconds(60))) {
    }
  };
  drain(s.stream_loads);
  drain(s.engine_loads);
  drain(s.voice_loads);
  drain(s.cue_loads);
}

// A test's silent sound state with a folder of its own for the files its loaders read; the
// loaders are waited for before the folder goes.
struct SoundFolderTest : ::testing::Test {
  alpha::testing::TempDir dir;
  FakeClock clock;
  SoundState s = silent_state(clock);
  ~SoundFolderTest() override { await_sound_loaders(s); }
};

inline std::vector<engine::Voice> mixer_voices(SoundState& s) {
  std::lock_guard lock(s.mixer->lock);
  return s.mixer->mixer.voices;
}

inline engine::PcmSound tone(std::size_t frames, std::uint32_t key = 0, std::int16_t value = 1000,
                             std::uint32_t rate = 48000) {
  return engine::make_sound(std::vector<std::int16_t>(frames, value), key, rate, 1);
}

}  // namespace kq::alpha::sound::testing
