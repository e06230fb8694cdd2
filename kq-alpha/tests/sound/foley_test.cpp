/*
 * Checks how clip sound events become mixer voices: the limit on starts in one call, the use of
 * the random generator, the distance range, and the wait for the sound bank. Each test builds a
 * silent state, gives it a bank directly or through a channel, plays events, and then inspects the
 * mixer's voices. Generator use is measured by stepping a copy taken beforehand and comparing the
 * two states.
 */
#include "kq-alpha/sound/foley.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::sound {
namespace {

using namespace testing;

scene::AnimSoundEvent event(std::string sound, Vec3 at = {1, 0, 2}) {
  return {std::move(sound), "", at, false};
}

// Sounds are stored under the hash of their full name. No entry is called plain `step`, so that
// event has to resolve to one of the numbered variants, while `cloth` matches directly.
scene::FoleySounds foley_bank() {
  scene::FoleySounds f;
  for (const char* name : {"step_01", "step_02", "cloth"}) {
    const std::uint32_t id = assets::hash_name(name);
    f.sounds.emplace(id, tone(480, id));
  }
  return f;
}

// Ten steps cost six draws because the loop ends once six have started. In the second case two
// unknown names cost a draw each but start nothing, giving 3 draws and 1 voice.
TEST(Foley, SixStartsATickAndEveryVisitedEventStepsTheGenerator) {
  struct Case {
    const char* what;
    std::vector<scene::AnimSoundEvent> events;
    std::size_t started;
    int draws;
  };
  const std::vector<scene::AnimSoundEvent> ten(10, event("step"));
  std::vector<scene::AnimSoundEvent> mixed{event("nothing"), event("nothing"), event("cloth")};
  const Case cases[] = {
      {"ten footsteps: six start, the rest are dropped", ten, 6, 6},
      {"names that resolve to nothing do not count", mixed, 1, 3},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    SoundState s = silent_state(clock);
    s.foley = foley_bank();
    kq::Xorshift64 copy = s.rng;
    for (int i = 0; i < c.draws; ++i) copy.next();
    play_foley_sounds(s, c.events);
    EXPECT_EQ(mixer_voices(s).size(), c.started) << c.what;
    EXPECT_EQ(s.rng.state(), copy.state()) << c.what;
  }
}

TEST(Foley, PlaysAroundTheEventUntilThirtyFiveMetres) {
  FakeClock clock;
  SoundState s = silent_state(clock);
  s.foley = foley_bank();
  play_foley_sounds(s, std::vector{event("step", {30, 0, 0})});
  const engine::Voice v = mixer_voices(s).at(0);
  EXPECT_EQ(v.position, (Vec3{30, 0, 0}));
  EXPECT_FLOAT_EQ(v.gain, 0.55f);
  EXPECT_EQ(v.min_distance, 2.0f);
  EXPECT_EQ(v.max_distance, 35.0f);
  // Heard at 30 m, silent at 36 m.
  EXPECT_GT(engine::voice_gain_pan(s.mixer->mixer, v).first, 0.0f);
  engine::Voice far = v;
  far.position = Vec3{36, 0, 0};
  EXPECT_EQ(engine::voice_gain_pan(s.mixer->mixer, far), (std::pair{0.0f, 0.0f}));
}

TEST(Foley, BeforeTheBankArrivesOneDrawAndNothingPlays) {
  FakeClock clock;
  SoundState s = silent_state(clock);
  auto [tx, rx] = kq::unbounded_channel<scene::FoleySounds>();
  s.foley_receiver = std::move(rx);
  kq::Xorshift64 copy = s.rng;
  copy.next();
  // Four events cost just one draw: without a bank, the call gives up at the first event.
  play_foley_sounds(s, std::vector(4, event("step")));
  EXPECT_EQ(s.rng.state(), copy.state());
  EXPECT_TRUE(mixer_voices(s).empty());
  ASSERT_TRUE(tx.send(foley_bank()));
  // The bank is picked up by the play call itself, in time for its own event, and the receiver is
  // then dropped.
  play_foley_sounds(s, std::vector{event("step")});
  EXPECT_EQ(mixer_voices(s).size(), 1u);
  EXPECT_FALSE(s.foley_receiver);
}

}  // namespace
}  // namespace kq::alpha::sound
