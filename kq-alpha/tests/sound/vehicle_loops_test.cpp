/*
 * Checks the engine sound of the driven vehicle and the rotor sounds of helicopters. The first
 * tests call plain calculations: speed and throttle are smoothed into a load, and the load sets
 * the gain and pitch of each loop in a set. The later ones run whole ticks on a SoundState, where
 * sets come from a map or arrive over the load channel, and read the result back from the mixer's
 * voices. Sound keys follow a fixed scheme, so a list of keys shows which sounds are playing and
 * in what order they started.
 */
#include "kq-alpha/sound/vehicle_loops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::sound {
namespace {

using namespace testing;

// Loops take the keys from first_key upward, the start sound first_key + 10 and the stop sound
// first_key + 11. With 0x100 and two loops that is 0x100, 0x101, 0x10A and 0x10B. More than ten
// loops would run into the start key.
engine::EngineSoundSet engine_set(std::vector<std::optional<float>> freqs, std::uint32_t first_key,
                                  bool start_stop = true) {
  engine::EngineSoundSet set;
  for (std::size_t k = 0; k < freqs.size(); ++k)
    set.loops.push_back(
        engine::EngineLoop{tone(48000, first_key + static_cast<std::uint32_t>(k)), freqs[k]});
  if (start_stop) {
    set.start = tone(4800, first_key + 10);
    set.stop = tone(4800, first_key + 11);
  }
  return set;
}

TEST(EngineLoad, SmoothsTowardSpeedAndThrottle) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float load;
    // The last three values are speed, top speed and throttle. The expected loads fit a target of
    // 0.8 × speed share + 0.2 × throttle, both by size: -10 of 20 with throttle -0.5 gives 0.4 +
    // 0.1 = 0.5, and one tick covers 5 % of the way there.
    DrivenVehicleInput in;
    float expected;
  } cases[] = {
      {"standing, throttle off: 5 % a tick toward 0", 1.0f, {0, 0, 20, 0}, 0.95f},
      {"full speed and throttle", 0.0f, {0, 40, 20, 1}, 0.05f},
      {"reversing counts by size", 0.0f, {0, -10, 20, -0.5f}, 0.05f * 0.5f},
      {"a top speed below 1 counts as 1", 0.0f, {0, 0.5f, 0.1f, 0}, 0.05f * 0.4f},
      {"NaN speed", 0.3f, {0, nan, 20, 1}, 0.3f},
      {"NaN top speed", 0.3f, {0, 5, nan, 1}, 0.3f},
      {"NaN throttle", 0.3f, {0, 5, 20, nan}, 0.3f},
  };
  // In the NaN cases the load has to come back unchanged at 0.3; a NaN let into it would stay
  // through all later smoothing.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(step_engine_load(c.load, c.in, 1.0f / 60), c.expected) << c.what;
}

TEST(EngineLoopMix, CrossFadeAndPitches) {
  const float pi = std::numbers::pi_v<float>;
  // Four loops at full load: the top loop alone.
  const auto full = engine_loop_mix(engine_set({{}, {}, {}, {}}, 1), 1.0f);
  ASSERT_EQ(full.size(), 4u);
  EXPECT_FLOAT_EQ(full[3].gain, 1.0f);
  // The cosine of a float pi/2 is not exactly zero, so this needs a tolerance, while loops outside
  // the fade are exactly 0.
  EXPECT_NEAR(full[2].gain, std::cos(pi / 2), 1e-6f);
  EXPECT_EQ(full[0].gain, 0.0f);
  EXPECT_FLOAT_EQ(full[3].pitch, 1.0f);   // (3 - 3) x 0.25 + 1
  EXPECT_FLOAT_EQ(full[0].pitch, 1.45f);  // 1.75, clamped
  // Idle: the first loop alone.
  const auto idle = engine_loop_mix(engine_set({{}, {}}, 1), 0.0f);
  EXPECT_EQ(idle, (std::vector<LoopMix>{{1.0f, 1.0f}, {0.0f, 0.75f}}));

  // Each frequency is compared with the one before it. Ratios of 1.5 and 3 pass, 1.025 and 3.5 do
  // not. In the fourth case 2 / 0.5 would be 4 and too far, but with 0.5 raised to 1 the ratio is
  // 2.
  struct Case {
    std::vector<std::optional<float>> freqs;
    bool used;
  } cases[] = {
      {{20.0f, 30.0f, 90.0f}, true},  {{20.0f, 20.5f}, false},  // 1.025 is too close
      {{20.0f, 70.0f}, false},                                  // 3.5 is too far
      {{0.5f, 2.0f}, true},            // the one before counts as at least 1
      {{20.0f, std::nullopt}, false},  // every loop needs one
  };
  for (const Case& c : cases)
    EXPECT_EQ(usable_frequencies(engine_set(c.freqs, 1)).has_value(), c.used);
  // With frequencies the pitches follow them: halfway between 20 and 30 Hz.
  const auto by_freq = engine_loop_mix(engine_set({20.0f, 30.0f, 90.0f}, 1), 0.25f);
  // Load 0.25 over three loops is position 0.5, between the first two. The step is by ratio, not
  // by difference: 20 × 1.5^0.5 is about 24.5 Hz. Each loop's pitch is that over its own
  // frequency, so the 90 Hz loop would get 0.27 and is held at 0.7.
  const float mid = 20.0f * std::pow(1.5f, 0.5f);
  EXPECT_FLOAT_EQ(by_freq[0].pitch, std::clamp(mid / 20.0f, 0.7f, 1.45f));
  EXPECT_FLOAT_EQ(by_freq[1].pitch, mid / 30.0f);
  EXPECT_FLOAT_EQ(by_freq[2].pitch, 0.7f);

  engine::EngineSoundSet single = engine_set({{}}, 1);
  single.single = true;
  single.pitch_range = {1.0f, 1.8f};
  // Halfway through the range 1.0 to 1.8.
  EXPECT_FLOAT_EQ(engine_loop_mix(single, 0.5f)[0].pitch, 1.4f);
  // The same set and load now give 1.15 instead of 1.4, so the flag decides which pitch rule a
  // lone loop follows.
  single.single = false;
  EXPECT_FLOAT_EQ(engine_loop_mix(single, 0.5f)[0].pitch, 1.15f);
}

struct VehicleLoopTest : ::testing::Test {
  FakeClock clock;
  SoundState s = silent_state(clock);
  const std::uint32_t jeep = 0x1EE9, boat = 0xB0A7;
  VehicleLoopTest() {
    s.engine_sets[jeep] =
        std::make_shared<const engine::EngineSoundSet>(engine_set({{}, {}}, 0x100));
    s.engine_sets[boat] = std::make_shared<const engine::EngineSoundSet>(engine_set({{}}, 0x200));
  }
  // Keys in the mixer's own order, which the tests compare as well: a start sound comes before the
  // loops of its set.
  std::vector<std::uint32_t> keys() {
    std::vector<std::uint32_t> out;
    for (const engine::Voice& v : mixer_voices(s)) out.push_back(v.sound.key);
    return out;
  }
};

TEST_F(VehicleLoopTest, EngineFadesInAndChangesWithTheVehicle) {
  update_vehicle_loops(s, DrivenVehicleInput{jeep, 0, 14, 0}, 1.0f / 60);
  EXPECT_EQ(keys(), (std::vector<std::uint32_t>{0x10A, 0x100, 0x101}));
  // Sixty ticks make one second, which is past the end of the fade-in. The fake clock does not
  // move, and the start sound 0x10A remains in the lists below.
  for (int i = 0; i < 60; ++i)
    update_vehicle_loops(s, DrivenVehicleInput{jeep, 0, 14, 0}, 1.0f / 60);
  // Idle after the 0.6 s fade-in: the idle loop alone at the master level.
  const auto voices = mixer_voices(s);
  EXPECT_FLOAT_EQ(voices[1].gain, 0.85f * 0.45f);
  EXPECT_EQ(voices[2].gain, 0.0f);
  EXPECT_FALSE(voices[1].position);
  // Into the boat: the jeep's stop and the boat's start in the same tick.
  update_vehicle_loops(s, DrivenVehicleInput{boat, 0, 14, 0}, 1.0f / 60);
  EXPECT_EQ(keys(), (std::vector<std::uint32_t>{0x10A, 0x10B, 0x20A, 0x200}));
  EXPECT_EQ(s.vehicle_loops->bank, boat);
  // Leaving the vehicle plays the boat's stop sound 0x20B, ends its loop 0x200 and drops the loop
  // state.
  update_vehicle_loops(s, std::nullopt, 1.0f / 60);
  EXPECT_EQ(keys(), (std::vector<std::uint32_t>{0x10A, 0x10B, 0x20A, 0x20B}));
  EXPECT_FALSE(s.vehicle_loops);
}

TEST_F(VehicleLoopTest, ASetStillLoadingKeepsTheEngineSilent) {
  const std::uint32_t truck = 0x7777;
  update_vehicle_loops(s, DrivenVehicleInput{truck, 0, 14, 0}, 1.0f / 60);
  EXPECT_TRUE(mixer_voices(s).empty());
  EXPECT_TRUE(s.engine_sets.contains(truck));  // asked once; no install, so it never loads
  // Stands in for the loader's delivery; the next update takes it in and starts the engine in that
  // same tick.
  ASSERT_TRUE(s.engine_loads.tx.send(scene::EngineSounds{truck, engine_set({{}}, 0x300)}));
  update_vehicle_loops(s, DrivenVehicleInput{truck, 0, 14, 0}, 1.0f / 60);
  EXPECT_EQ(keys(), (std::vector<std::uint32_t>{0x30A, 0x300}));
}

TEST_F(VehicleLoopTest, RotorsFollowTheirFlightAndFailedBanksFallBack) {
  const std::uint32_t heavy = 0x4EA7;
  ASSERT_TRUE(s.engine_loads.tx.send(scene::EngineSounds{heavy, std::nullopt}));
  // Key 0 is no vehicle of this test: the call is made because looking up a set first reads what
  // the load channel holds.
  get_engine_set(s, 0);  // takes the failure in
  EXPECT_TRUE(s.engine_failed.contains(heavy));
  s.engine_sets[assets::hash_name("veh_helicoptermedium")] =
      std::make_shared<const engine::EngineSoundSet>(engine_set({{}, {}, {}}, 0x400));
  const HelicopterInput flight{9, {100, 50, 0}, heavy};
  update_helicopter_sounds(s, std::span(&flight, 1));
  auto voices = mixer_voices(s);
  // Of the three loops only the first and the third are heard, and the set's start sound 0x40A is
  // not played.
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].sound.key, 0x400u);
  EXPECT_FLOAT_EQ(voices[0].gain, 0.8f);
  EXPECT_EQ(voices[1].sound.key, 0x402u);
  EXPECT_FLOAT_EQ(voices[1].gain, 0.3f);
  EXPECT_EQ(voices[1].min_distance, 20.0f);
  EXPECT_EQ(voices[1].max_distance, 800.0f);
  EXPECT_TRUE(voices[0].looping);
  // The same first value, 9, marks this as the same flight, so its voices are moved rather than
  // started again.
  const HelicopterInput moved{9, {110, 50, 0}, heavy};
  update_helicopter_sounds(s, std::span(&moved, 1));
  for (const engine::Voice& v : mixer_voices(s)) EXPECT_EQ(v.position, (Vec3{110, 50, 0}));
  update_helicopter_sounds(s, {});
  EXPECT_TRUE(mixer_voices(s).empty());
  EXPECT_TRUE(s.helicopters.empty());
}

}  // namespace
}  // namespace kq::alpha::sound
