/*
 * Checks how one frame's combat events become voices: gun shots, launches, explosions, breaks,
 * reloads and pickups. An event leads through a weapon set to a cue key, and the cue itself
 * arrives later over a load channel. Until then a standard sound stands in for shots and launches,
 * while breaks wait for a limited time. The tests deliver cues by hand and move a fake clock, so
 * the order of delivering, advancing and ticking decides what is heard. Voices, counters and log
 * lines are then compared.
 */
#include "kq-alpha/sound/weapon_sounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::sound {
namespace {

using namespace testing;
using assets::hash_name;
namespace cs = combat::sound;
using combat::keyed_sound;
using combat::sound_at;

constexpr std::uint32_t kRifle = 0x100, kMinigun = 0x200, kLauncher = 0x300, kPistol = 0x400;
constexpr std::uint32_t kRifleCue = 0xA1, kLoopCue = 0xB1, kTailCue = 0xB2, kLaunchCue = 0xC1,
                        kReloadCue = 0xD1, kPickupCue = 0xD2, kBreakCue = 0xE5;

// Makes a cue with a single variant, so the choice by weight has one possible result. The
// distances count only when given; otherwise has_distances stays unset.
LoadedCue cue_of(engine::PcmSound sound, float volume = 1,
                 std::optional<std::pair<float, float>> dist = {}) {
  scene::ResolvedCue c;
  c.variants = {engine::WeightedSound{std::move(sound), 1}};
  c.volume = volume;
  if (dist) {
    c.has_distances = true;
    std::tie(c.min_distance, c.max_distance) = *dist;
  }
  return std::make_shared<const scene::ResolvedCue>(std::move(c));
}

// A shot without a set has no cue of its own to look up and gets the rifle's standard sound.
combat::FrameSoundEvent shot(std::optional<std::uint32_t> set, combat::Vec3 at, bool npc = false) {
  return {cs::Shot{set, at, 0, static_cast<std::uint8_t>(npc)}};
}

// Every standard sound filled in here has its own key, so a test can tell which one stood in. The
// tank shot is left out, and one test relies on that.
struct WeaponSoundTest : SoundFolderTest {
  WeaponSoundTest() {
    s.standard_sounds.rifle_shot = tone(100, 0x51);
    s.standard_sounds.rocket_shot = tone(100, 0x52);
    s.standard_sounds.artillery = tone(100, 0x53);
    s.standard_sounds.collapse = tone(100, 0x56);
    // Fire cues are looked up by weapon set and hashed slot name together, reload cues by one key
    // alone.
    s.gun_sounds.fire[{kRifle, hash_name("weapon_fire")}] = kRifleCue;
    s.gun_sounds.fire[{kMinigun, hash_name("weapon_loop")}] = kLoopCue;
    s.gun_sounds.fire[{kMinigun, hash_name("weapon_fire_tail")}] = kTailCue;
    s.gun_sounds.fire[{kLauncher, hash_name("weapon_fire")}] = kLaunchCue;
    s.gun_sounds.fire[{kRifle, hash_name("equip_pickup")}] = kPickupCue;
    s.gun_sounds.reload[kPistol] = kReloadCue;
    // An install whose loads are all asked for already: the test delivers them.
    s.install = engine::GameInstall{dir.path(), dir.path() / "data"};
    // A test that uses a further key has to insert it here first, as the break test does with 0xE6
    // and 0xE7.
    s.cue_requested = {kRifleCue,  kLoopCue,   kTailCue, kLaunchCue,
                       kReloadCue, kPickupCue, kBreakCue};
  }
  // This only queues the result; the next tick takes it in. A null cue is sent as an empty result,
  // which means the load found nothing for the key.
  void deliver(std::uint32_t key, LoadedCue cue) {
    std::optional<scene::ResolvedCue> c;
    if (cue) c = *cue;
    ASSERT_TRUE(s.cue_loads.tx.send(scene::ResolvedSound{key, std::move(c)}));
  }
  // Returns the voices this tick added, taken as those beyond the earlier count. A tick that also
  // ends voices shortens the list, so new ones can fall before the cut; the minimum keeps the
  // start within the list. For such a tick the whole mixer list has to be searched.
  std::vector<engine::Voice> tick(std::vector<combat::FrameSoundEvent> events) {
    const std::size_t before = mixer_voices(s).size();
    play_frame_sounds(s, events);
    auto all = mixer_voices(s);
    return std::vector<engine::Voice>(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
  }
};

TEST_F(WeaponSoundTest, RifleShotStandsInUntilTheCueArrives) {
  auto first = tick({shot(kRifle, {1, 0, 0})});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].sound.key, 0x51u);
  EXPECT_FLOAT_EQ(first[0].gain, 0.9f);
  EXPECT_EQ(first[0].position, (Vec3{1, 0, 0}));
  EXPECT_EQ(s.shots_standard, 1u);

  const LoadedCue own = cue_of(tone(4800, 0xE1, 8000), 0.8f, std::pair{2.0f, 90.0f});
  deliver(kRifleCue, own);
  kq::ScopedLogCapture log;
  auto second = tick({shot(kRifle, {2, 0, 0}), shot(kRifle, {3, 0, 0})});
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].sound.key, 0xE1u);
  // The expected gain is worked out from the cue's volume and the loudness of its variants, so a
  // shot's gain is not simply the 0.8 the cue asks for.
  const float level = engine::loudest_window_level(own->variants);
  EXPECT_FLOAT_EQ(second[0].gain, engine::clamped_inverse_scale(0.8f, level));
  EXPECT_EQ(second[0].min_distance, 2.0f);
  EXPECT_EQ(second[0].max_distance, 90.0f);
  EXPECT_EQ(s.shots_own, 2u);
  // One line per cue for the run.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "sound: shot, set 00000100, cue 000000a1: sound 000000e1 (0.10 s)"});
}

TEST_F(WeaponSoundTest, CountLinesAtEveryTwoHundredthShotAndLaunchesOneTwentyOneFortyOne) {
  kq::ScopedLogCapture log;
  // One shot more than 200 also shows that the line is not repeated right after the round number.
  for (int i = 0; i < 201; ++i) tick({shot(std::nullopt, {0, 0, 0})});
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "sound: 200 shots: 0 with their gun's own cue, 200 with the rifle's standing in"});
  kq::ScopedLogCapture launches;
  // Launches are reported at the first and then after every 20 more, so 41 of them give exactly
  // three lines.
  for (int i = 0; i < 41; ++i) tick({keyed_sound(cs::kRocketLaunch, std::nullopt, {0, 0, 0})});
  const std::string line =
      "sound: {} launches: 0 with their weapon's own cue, {} with the alpha's standing in";
  EXPECT_EQ(launches.lines(),
            (std::vector<std::string>{kq::format(line, 1, 1), kq::format(line, 21, 21),
                                      kq::format(line, 41, 41)}));
}

TEST_F(WeaponSoundTest, LoopsAreSharedWithinFourMetresAndEndWithTheirTail) {
  deliver(kLoopCue, cue_of(tone(48000, 0xF1)));
  deliver(kTailCue, cue_of(tone(4800, 0xF2)));
  struct Case {
    float apart;
    std::size_t loops;
  } cases[] = {{3.0f, 1}, {5.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    // This forgets the loops without stopping their voices in the mixer. The second case would
    // otherwise join the loop left at x = 3 by the first.
    s.weapon_loops.clear();
    auto started = tick({shot(kMinigun, {0, 0, 0}, true), shot(kMinigun, {c.apart, 0, 0}, true)});
    EXPECT_EQ(started.size(), c.loops);
    ASSERT_EQ(s.weapon_loops.size(), c.loops);
    EXPECT_TRUE(started[0].looping);
    // The shared loop follows the latest shot.
    if (c.loops == 1) EXPECT_EQ(mixer_voices(s).back().position, (Vec3{3, 0, 0}));
  }
  // Refreshed every 0.2 s it keeps playing; a pause of 0.3 s ends it with the tail at its
  // last place.
  s.weapon_loops.resize(1);
  // The id is kept because the record holding it is gone by the time the voice is checked.
  const std::uint64_t loop = s.weapon_loops[0].voice;
  // Three steps of 0.2 s add up to 0.6 s, longer than the pause that ends a loop, so the loop
  // lasts only if each shot renews it. At x = 0.5 the shot is near enough to share the loop at the
  // origin and moves it there.
  for (int i = 0; i < 3; ++i) {
    clock.advance(0.2);
    tick({shot(kMinigun, {0.5f, 0, 0}, true)});
    EXPECT_EQ(s.weapon_loops.size(), 1u);
  }
  clock.advance(0.3);
  tick({});
  EXPECT_TRUE(s.weapon_loops.empty());
  const auto voices = mixer_voices(s);
  // The loop ends in the same tick that starts the tail, so the tail is looked for by key in the
  // whole list.
  const auto tail = std::find_if(voices.begin(), voices.end(),
                                 [](const engine::Voice& v) { return v.sound.key == 0xF2; });
  ASSERT_NE(tail, voices.end());
  EXPECT_FALSE(tail->looping);
  EXPECT_EQ(tail->position, (Vec3{0.5f, 0, 0}));
  EXPECT_FALSE(engine::voice_list_has_id(s.mixer->mixer, loop));
}

TEST_F(WeaponSoundTest, BreaksWaitThreeQuartersOfASecondForTheirCue) {
  kq::ScopedLogCapture log;
  EXPECT_TRUE(tick({combat::FrameSoundEvent{cs::Break{{1, 2, 3}, kBreakCue}}}).empty());
  // The break made no sound, but it is kept with its place until its cue comes or its time runs
  // out.
  ASSERT_EQ(s.pending_breaks.size(), 1u);
  // Half a second is within the 0.75 s limit, so the cue delivered now is still played, at the
  // place of the break.
  clock.advance(0.5);
  deliver(kBreakCue, cue_of(tone(960, 0xEE), 1.5f));
  auto played = tick({});
  ASSERT_EQ(played.size(), 1u);
  EXPECT_FLOAT_EQ(played[0].gain, 1.5f);  // the cue's volume as it is
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "sound: break, key 000000e5, sound 000000ee (0.02 s) at [1.0, 2.0, 3.0]"});

  // A cue that comes after 1 s is too late for its break.
  const std::uint32_t late = 0xE6;
  // Marked as requested, so that the cue can come only from the delivery below.
  s.cue_requested.insert(late);
  tick({combat::FrameSoundEvent{cs::Break{{0, 0, 0}, late}}});
  clock.advance(1.0);
  deliver(late, cue_of(tone(960)));
  EXPECT_TRUE(tick({}).empty());
  EXPECT_TRUE(s.pending_breaks.empty());

  // A key that plays nothing says so at each break.
  const std::uint32_t none = 0xE7;
  s.cue_requested.insert(none);
  // The empty result is queued before the break happens, so the break is answered at once instead
  // of being kept waiting.
  deliver(none, nullptr);
  tick({combat::FrameSoundEvent{cs::Break{{0, 0, 0}, none}}});
  EXPECT_EQ(log.lines().back(), "sound: break, key 000000e7: nothing found for it, silent");
}

TEST_F(WeaponSoundTest, ReloadsAndPickupsPlayFlatWithTheirVolumeCapped) {
  // Volume 3 is above the cap and plays at 2.0, while the pickup's 0.5 passes unchanged.
  deliver(kReloadCue, cue_of(tone(960, 0xD8), 3.0f));
  deliver(kPickupCue, cue_of(tone(960, 0xD9), 0.5f));
  kq::ScopedLogCapture log;
  auto played = tick({keyed_sound(cs::kReload, kPistol, {1, 1, 1}),
                      keyed_sound(cs::kPickup, kRifle, {1, 1, 1}),
                      keyed_sound(cs::kReload, 0x999u, {1, 1, 1})});
  // Three events give two voices: 0x999 has no reload cue, so it neither plays nor logs. The
  // events carry a place, but the voices have none.
  ASSERT_EQ(played.size(), 2u);
  EXPECT_FALSE(played[0].position);
  EXPECT_FLOAT_EQ(played[0].gain, 2.0f);
  EXPECT_FLOAT_EQ(played[1].gain, 0.5f);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "sound: reload, set 00000000, cue 000000d1: sound 000000d8 (0.02 s)",
                "sound: pickup, set 00000100, cue 000000d2: sound 000000d9 (0.02 s)"}));
}

TEST_F(WeaponSoundTest, StandardEventsAtTheirGains) {
  struct Case {
    combat::FrameSoundEvent event;
    std::uint32_t sound;
    float gain;
  } cases[] = {
      {sound_at(cs::kExplosion, {0, 0, 0}), 0x53, 1.4f},
      {sound_at(cs::kLargeExplosion, {0, 0, 0}), 0x53, 2.5f},
      {sound_at(cs::kCollapse, {0, 0, 0}), 0x56, 2.0f},
      {keyed_sound(cs::kRocketLaunch, kLauncher, {0, 0, 0}), 0x52, 1.0f},  // its cue not here yet
  };
  // Both explosions use the artillery sound and differ only in gain. The 2.5 of the large one
  // shows that the cap of 2.0 on reloads and pickups does not hold here.
  for (const Case& c : cases) {
    auto played = tick({c.event});
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound.key, c.sound);
    EXPECT_FLOAT_EQ(played[0].gain, c.gain);
  }
  // A standard sound the install lacks plays nothing.
  EXPECT_TRUE(tick({keyed_sound(cs::kTankShot, std::nullopt, {0, 0, 0})}).empty());
}

TEST_F(WeaponSoundTest, WithoutAnInstallNothingIsRequested) {
  s.install.reset();
  // With the list emptied, a request made during the tick would show up in it.
  s.cue_requested.clear();
  auto played = tick({shot(kRifle, {0, 0, 0}), shot(kMinigun, {0, 0, 0}),
                      combat::FrameSoundEvent{cs::Break{{0, 0, 0}, kBreakCue}}});
  // Both guns are heard through the rifle's standard sound, the minigun too, although it has a
  // loop cue. The break is silent and is not kept, as no cue can come for it.
  ASSERT_EQ(played.size(), 2u);
  for (const engine::Voice& v : played) EXPECT_EQ(v.sound.key, 0x51u);
  EXPECT_TRUE(s.cue_requested.empty());
  EXPECT_TRUE(s.pending_breaks.empty());
  // The shot and the break each leave a cache entry for their key, though nothing was loaded.
  EXPECT_EQ(s.cue_cache.count(kRifleCue), 1u);
  EXPECT_EQ(s.cue_cache.count(kBreakCue), 1u);
}

TEST_F(WeaponSoundTest, CueWithoutAFiniteVolumePlaysSilent) {
  deliver(kRifleCue, cue_of(tone(4800, 0xE1), std::numeric_limits<float>::quiet_NaN()));
  kq::ScopedLogCapture log;
  auto played = tick({shot(kRifle, {0, 0, 0})});
  ASSERT_EQ(played.size(), 1u);
  // The voice still starts, at gain 0. A NaN gain would fail here, since NaN equals nothing.
  EXPECT_EQ(played[0].gain, 0.0f);
  EXPECT_EQ(log.lines().back(),
            "sound: the volume of cue 000000a1 is NaN, not a finite number: left out");
}

}  // namespace
}  // namespace kq::alpha::sound
