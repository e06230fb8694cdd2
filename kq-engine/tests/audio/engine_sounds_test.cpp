/*
 * Checks how a vehicle becomes a playable set of engine sounds. Words or a name hash choose a
 * bank, the bank gives the prefix its sounds are named by, and the keys of those sounds are turned
 * into roles. Where no key is recognised, the loops are chosen by measurement instead: length,
 * steadiness of level, and pitch found by autocorrelation. The last tests run the whole path from
 * an archive in a temporary directory and compare the log text, so the wording of the log is part
 * of what they hold fixed. Sounds are told apart by key, since many share the same samples.
 */
#include "kq-engine/audio/engine_sounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kq-core/log.hpp"
#include "kq-engine/audio/engine_loops.hpp"
#include "kq-engine/tests/audio/audio_fixtures.hpp"
#include "kq-engine/tests/audio/bank_fixtures.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;
using kq::engine::testing::constant_sound;
using kq::engine::testing::noise;
using kq::engine::testing::pulse_train;
using kq::engine::testing::sine;
using kq::engine::testing::sound_of;
using kq::engine::testing::TempDir;

// The samples are the same for each name, so only the key, the hash of the name, tells two of
// these sounds apart.
PcmSound named(std::string_view name, std::size_t frames = 100) {
  return constant_sound(1000, frames, 22050, 1, hash_name(name));
}

// Either field may be empty, and case does not matter: "Speed BOAT" still finds a boat bank. The
// other word refines the choice, so "Fishing Boat" and "Speed BOAT" end in different banks.
TEST(EngineBank, ForVehicleByWords) {
  struct Case {
    const char* first;
    const char* second;
    const char* bank;
  } cases[] = {
      {"M151", "Jeep", "veh_jeep"},         {"Tank transporter", "Semi-trailer", "veh_tankbig"},
      {"Sedan", "Car", "veh_4cylindernew"}, {"Fishing", "Boat", "veh_boatbigfishing"},
      {"Speed", "BOAT", "veh_boatracing"},  {"Patrol", "Helicopter", "veh_helicoptermedium"},
      {"AMX", "", "veh_tankmed"},           {"", "APC", "veh_tankdiesel"},
      {"City", "Bus", "veh_bus"},           {"Pickup", "", "veh_8cylindertruck"},
      {"Van", "", "veh_largegasnew"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine_bank_for_vehicle(c.first, c.second), c.bank) << c.first << " " << c.second;
}

// The lookup answers with the lower-case bank name even when the hash was taken from upper case,
// and a hash outside the known banks gives nothing. The prefix differs from the bank name where a
// bank's sounds are named after another vehicle; otherwise it is the bank name itself.
TEST(EngineBank, ForHashAndPrefixes) {
  EXPECT_EQ(engine_bank_for_hash(hash_name("veh_jeep")), "veh_jeep");
  EXPECT_EQ(engine_bank_for_hash(hash_name("VEH_HELICOPTERMEDIUM")), "veh_helicoptermedium");
  EXPECT_FALSE(engine_bank_for_hash(hash_name("veh_unicycle")).has_value());
  EXPECT_EQ(engine_sound_prefix("veh_largedieselnew"), "veh_firetruck");
  EXPECT_EQ(engine_sound_prefix("veh_8cylinderluxury"), "veh_bmw5");
  EXPECT_EQ(engine_sound_prefix("veh_8cylinderold"), "veh_cobra");
  EXPECT_EQ(engine_sound_prefix("veh_jeep"), "veh_jeep");
}

// The level orders the loops from idle at 0 to high at 3, and a number at the end of a name leaves
// the role as it is. A well-formed idle name of another bank must give no role, because the prefix
// has to match. Keys whose names are not spelled out here are recognised by value.
TEST(EngineRoles, ByNameThenKnownKey) {
  struct Case {
    const char* what;
    std::uint32_t key;
    std::optional<EngineSoundRole> role;
  } cases[] = {
      {"idle", hash_name("veh_jeep_idle_loop"), EngineSoundRole{EngineRoleKind::Loop, 0}},
      {"slow 02", hash_name("veh_jeep_slow_loop_02"), EngineSoundRole{EngineRoleKind::Loop, 1}},
      {"hi", hash_name("veh_jeep_hi_loop"), EngineSoundRole{EngineRoleKind::Loop, 3}},
      {"start 01", hash_name("veh_jeep_start_01"), EngineSoundRole{EngineRoleKind::Start, 0}},
      {"stop", hash_name("veh_jeep_stop"), EngineSoundRole{EngineRoleKind::Stop, 0}},
      {"another bank's name", hash_name("veh_bus_idle_loop"), std::nullopt},
      {"known key", 0x2194c12c, EngineSoundRole{EngineRoleKind::Loop, 2}},
      {"known stop key", 0xbf33f8fb, EngineSoundRole{EngineRoleKind::Stop, 0}},
      {"unknown", 0x12345678, std::nullopt},
  };
  for (const auto& c : cases) {
    // One constant frame has no pitch or level pattern to go by, so the role can come only from
    // the key.
    EXPECT_EQ(classify_engine_loop("veh_jeep", constant_sound(1, 1, 22050, 1, c.key)), c.role)
        << c.what;
  }
}

// The sounds are out of order and include one stranger, "other", which is passed over without
// spoiling the set. The fast loop shares its level with the high loop and is dropped, so four
// loops give three entries.
TEST(EngineSet, RolesByName) {
  const std::vector<PcmSound> sounds{
      named("veh_jeep_idle_loop"), named("veh_jeep_med_loop"), named("other"),
      named("veh_jeep_high_loop"), named("veh_jeep_start"),    named("veh_jeep_fast_loop")};
  const EngineSoundSet set = build_engine_sound_set("veh_jeep", sounds);
  ASSERT_EQ(set.loops.size(), 3u);
  EXPECT_EQ(set.loops[0].sound.key, sounds[0].key);
  EXPECT_EQ(set.loops[1].sound.key, sounds[1].key);
  // Two sounds of level 3: the first in bank order.
  EXPECT_EQ(set.loops[2].sound.key, sounds[3].key);
  ASSERT_TRUE(set.start.has_value());
  EXPECT_EQ(set.start->key, sounds[4].key);
  EXPECT_FALSE(set.stop.has_value());
  EXPECT_TRUE(set.by_name);
  EXPECT_FALSE(set.single);

  // The cobra's sounds name the bank they are used by.
  const EngineSoundSet one =
      build_engine_sound_set("veh_8cylinderold", std::vector{named("veh_cobra_low_loop")});
  // One loop alone makes the set single, and the set then carries a pitch range, here 1.0 to 1.8.
  // The tank's special loop further down gets another range.
  ASSERT_EQ(one.loops.size(), 1u);
  EXPECT_TRUE(one.single);
  EXPECT_EQ(one.pitch_range, (std::pair{1.0f, 1.8f}));
}

// The idle key would match, but a sound with no frames is left out. The slow loop keeps its level
// 1 and is not renumbered to 0, although it is now the first entry.
TEST(EngineSet, SoundsWithoutFramesAreNotClassified) {
  const std::vector<PcmSound> sounds{sound_of({}, 22050, 1, hash_name("veh_jeep_idle_loop")),
                                     named("veh_jeep_slow_loop")};
  const auto recognised = recognised_engine_loops(sounds, "veh_jeep");
  ASSERT_EQ(recognised.size(), 1u);
  EXPECT_EQ(recognised[0].role.level, 1u);
}

// The clips come out by level, not in input order, and the start sound is skipped. Level 1 has no
// sound, so the level 2 clip moves up to index 1; "c" is a second sound of level 2 and loses to
// "b".
TEST(EngineSet, CollectLoopClipsMovesLaterLevelsUp) {
  const std::vector<ClassifiedSound> sounds{{named("b"), {EngineRoleKind::Loop, 2}},
                                            {named("s"), {EngineRoleKind::Start, 0}},
                                            {named("a"), {EngineRoleKind::Loop, 0}},
                                            {named("c"), {EngineRoleKind::Loop, 2}}};
  const auto clips = collect_loop_clips(sounds, 0, 4);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].key, hash_name("a"));
  EXPECT_EQ(clips[1].key, hash_name("b"));
}

// This one key is accepted as the only loop of veh_tankmed, without counting as a match by name.
// Under another bank the same 100 frames at 22050 Hz last about 4.5 ms, far too short for a
// measured loop, so that set is empty.
TEST(EngineSet, TankSpecial) {
  const PcmSound loop = constant_sound(500, 100, 22050, 1, 0x13515DF7);
  const EngineSoundSet set = build_engine_sound_set("veh_tankmed", std::vector{named("x"), loop});
  ASSERT_EQ(set.loops.size(), 1u);
  EXPECT_EQ(set.loops[0].sound.key, 0x13515DF7u);
  EXPECT_TRUE(set.single);
  EXPECT_FALSE(set.by_name);
  EXPECT_EQ(set.pitch_range, (std::pair{0.84f, 1.0f}));
  // Another bank with that key is measured instead.
  EXPECT_TRUE(build_engine_sound_set("veh_tankbig", std::vector{loop}).loops.empty());
}

// With nine candidates and four places, the picks are spread evenly over the sorted list: steps of
// 8/3 give 0, 2.67, 5.33 and 8, which round to 0, 3, 5 and 8. The key of each tone is its index in
// hz, so 100 Hz at position 3 is expected as key 3. The two 60 Hz sounds would sort between 50 and
// 80 and shift the picks if their lengths were let through.
TEST(EngineSet, MeasuredLoopsAreSpreadOverTheCandidates) {
  const double hz[] = {200, 40, 320, 100, 80, 250, 50, 160, 125};
  std::vector<PcmSound> sounds;
  for (std::size_t i = 0; i < 9; ++i)
    sounds.push_back(sine(hz[i], 2.0, 8000, 12000, static_cast<std::uint32_t>(i)));
  sounds.push_back(sine(60, 1.7, 8000, 12000, 100));  // too short
  sounds.push_back(sine(60, 9.0, 8000, 12000, 101));  // too long
  const EngineSoundSet set = build_engine_sound_set("veh_semi", sounds);
  ASSERT_EQ(set.loops.size(), 4u);
  // Sorted 40, 50, 80, 100, 125, 160, 200, 250, 320: positions 0, 3, 5 and 8.
  const std::uint32_t expect[] = {1, 3, 7, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(set.loops[i].sound.key, expect[i]) << i;
    // Must stop the test on failure, because the frequency is dereferenced after the loop.
    ASSERT_TRUE(set.loops[i].frequency.has_value());
  }
  EXPECT_NEAR(*set.loops[0].frequency, 40.0f, 1.0f);
  EXPECT_FALSE(set.by_name);
  EXPECT_FALSE(set.single);
  EXPECT_FALSE(set.start.has_value());
}

// Noise has no period, so the three sounds can't all be sorted by frequency. Zero crossings still
// order them: the tones cross 120 and 300 times a second, while white noise at 8000 Hz changes
// sign at about half its samples.
TEST(EngineSet, WithoutPitchTheZeroCrossingRateOrders) {
  std::vector<PcmSound> sounds{sine(150, 2.0, 8000, 12000, 1), noise(2.0, 8000, 3, 2),
                               sine(60, 2.0, 8000, 12000, 3)};
  const EngineSoundSet set = build_engine_sound_set("veh_semi", sounds);
  ASSERT_EQ(set.loops.size(), 3u);
  EXPECT_EQ(set.loops[0].sound.key, 3u);
  EXPECT_EQ(set.loops[1].sound.key, 1u);
  EXPECT_EQ(set.loops[2].sound.key, 2u);
  EXPECT_FALSE(set.loops[2].frequency.has_value());
}

TEST(EngineLoops, Steadiness) {
  EXPECT_TRUE(ten_segment_levels(sine(100, 2.0, 8000)));
  // A level swing of 6 dB between the halves.
  std::vector<std::int16_t> swing = *sine(100, 2.0, 8000).samples;
  // Halving the amplitude lowers the level by 20 log10(2), about 6 dB.
  for (std::size_t i = swing.size() / 2; i < swing.size(); ++i)
    swing[i] = static_cast<std::int16_t>(swing[i] / 2);
  EXPECT_FALSE(ten_segment_levels(sound_of(swing, 8000)));
  // Nine windows of a tenth of a second are too few.
  EXPECT_FALSE(ten_segment_levels(sine(100, 0.95, 8000)));
  // A default sound has nothing to measure and must be answered with false.
  EXPECT_FALSE(ten_segment_levels(PcmSound{}));
  // A mono sound of 1.8 s is long enough; the same samples as stereo last 0.9 s.
  const PcmSound mono = sine(100, 1.8, 44100);
  // 1.8 s x 44100 Hz = 79380 samples. Read as stereo they are 39690 frames, or 0.9 s, so this
  // catches a length worked out from samples instead of frames.
  ASSERT_EQ(mono.sample_count(), 79380u);
  EXPECT_EQ(usable_engine_loops(std::vector{mono}).size(), 1u);
  const PcmSound stereo = sound_of(*mono.samples, 44100, 2);
  EXPECT_TRUE(usable_engine_loops(std::vector{stereo}).empty());
}

// A tone of f Hz repeats after rate / f frames: 441 for 100 Hz at 44100, about 400.9 for 55 Hz at
// 22050. The period is seldom a whole number of frames, hence the tolerance of 3 %. Noise, silence
// and a tenth of a second of tone must give no value rather than a wild one.
TEST(EngineLoops, FrequencyByAutocorrelation) {
  struct Case {
    const char* what;
    PcmSound sound;
    std::optional<float> hz;
  } cases[] = {
      {"100 Hz pulse train", pulse_train(100, 2.0, 44100), 100.0f},
      {"100 Hz tone", sine(100, 2.0, 44100), 100.0f},
      {"55 Hz tone at 22050", sine(55, 3.0, 22050), 55.0f},
      {"white noise", noise(2.0, 44100), std::nullopt},
      {"too short", sine(100, 0.1, 44100), std::nullopt},
      {"silence", constant_sound(0, 44100, 44100), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto hz = loop_frequency(c.sound);
    // Equal presence is asserted first, so that c.hz may be dereferenced whenever hz holds a
    // value.
    ASSERT_EQ(hz.has_value(), c.hz.has_value()) << c.what;
    if (hz) {
      EXPECT_NEAR(*hz, *c.hz, *c.hz * 0.03f) << c.what;
    }
  }
}

// The signal repeats every 5 samples with mean zero. At lag 5 only 35 pairs overlap, with a sum of
// 70; dividing by the energy of the overlap gives 1, while the energy of the whole signal, 80,
// would give 0.875. Both ends of the lag range are included, so 0 to 40 gives 41 values, and lag
// 40, with no overlap, gives 0.
TEST(EngineLoops, LagCorrelations) {
  std::vector<float> periodic;
  for (int i = 0; i < 40; ++i) periodic.push_back(static_cast<float>(i % 5) - 2.0f);
  const auto r = lag_correlations(periodic, 0, 40);
  ASSERT_EQ(r.size(), 41u);
  EXPECT_FLOAT_EQ(r[0], 1.0f);
  EXPECT_FLOAT_EQ(r[5], 1.0f);
  EXPECT_EQ(r[40], 0.0f);
  // Silence has zero energy; the result must be 0 and not the NaN of 0 / 0.
  for (float v : lag_correlations(std::vector<float>(10, 0.0f), 0, 5)) EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(lag_correlations(periodic, 5, 4).empty());
  EXPECT_EQ(lag_correlations(periodic, 7, 7).size(), 1u);
  // A NaN among the samples has to show in the result instead of being hidden as 0.
  std::vector<float> with_nan(10, 1.0f);
  with_nan[3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(lag_correlations(with_nan, 1, 1)[0]));
}

TEST(EngineLoops, SegmentLevels) {
  // Silence has no finite level in decibels, so -100 stands as the floor.
  for (float v : segment_levels(constant_sound(0, 100, 1000), 10, 0, 10)) EXPECT_EQ(v, -100.0f);
  std::vector<std::int16_t> square;
  for (int i = 0; i < 100; ++i) square.push_back(i % 2 ? 32767 : -32767);
  const auto full = segment_levels(sound_of(square, 1000), 10, 0, 11);
  EXPECT_NEAR(full[0], 0.0f, 0.01f);
  EXPECT_EQ(full[10], -100.0f);  // runs past the sound
  // Segments of 3 frames over 25 frames leave frame 24 alone in segment 8. Its level is taken over
  // the frames that exist: 16384 / 32768 = 0.5, or -6.02 dB; dividing by 3 would give about -10.8.
  // Segment 9 would start at frame 27 and gets the floor.
  const PcmSound s = constant_sound(16384, 25, 1000);
  const auto tenths = segment_levels_weighted(s, 3, 25, 0, 10);
  EXPECT_NEAR(tenths[8], -6.02f, 0.01f);  // the single frame 24
  EXPECT_EQ(tenths[9], -100.0f);
  // The two channels of a frame are averaged: (2 + 4) / 2 = 3, (6 + 8) / 2 = 7, (-3 + 3) / 2 = 0.
  EXPECT_EQ(loop_period_search(sound_of({2, 4, 6, 8, -3, 3}, 1000, 2), 1, 2, 0, 3),
            (std::vector<float>{3, 7, 0}));
  EXPECT_TRUE(std::isnan(loop_period_search(sound_of({1}), 0, 1, 0, 1)[0]));
}

// The bank is stored with a folder and an extension but found by the hash of its bare name. Three
// loads follow: one that succeeds, one for a bank the archive does not hold, and one from an
// install without an archive.
TEST(EngineBanks, LoadsAndLogsTheSet) {
  TempDir dir;
  kq::assets::testing::WadBuilder wad;
  kq::engine::testing::add_bank(wad, "sound\\veh_jeep.wavebank",
                                {sine(60, 2.0, 8000, 12000, hash_name("veh_jeep_idle_loop")),
                                 constant_sound(100, 800, 8000, 1, hash_name("veh_jeep_start"))});
  const auto install = kq::engine::testing::write_install(dir, wad);
  kq::ScopedLogCapture log;
  const auto set = load_engine_banks(install, hash_name("veh_jeep"));
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->loops.size(), 1u);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // The frequency is printed from the set, not written as 60.0, because it is measured and may
  // differ slightly.
  EXPECT_EQ(lines[0], kq::format("engine: veh_jeep, 2 sounds: 1 loops by name [{:08x} 2.00 s {:.1} "
                                 "Hz], start true, stop false",
                                 hash_name("veh_jeep_idle_loop"), *set->loops[0].frequency));

  // A new capture gives the second load a text of its own, without the line logged above.
  kq::ScopedLogCapture missing;
  EXPECT_FALSE(load_engine_banks(install, hash_name("veh_bus")).has_value());
  EXPECT_EQ(missing.text(), kq::format("engine: no bank {:08x}\n", hash_name("veh_bus")));

  TempDir none;
  kq::ScopedLogCapture no_archive;
  EXPECT_FALSE(load_engine_banks(kq::engine::testing::empty_install(none), 0xabc).has_value());
  // rfind with position 0 tests for a prefix; the rest of the line is the reason for the failure
  // and is left open.
  EXPECT_EQ(no_archive.text().rfind("engine: bank 00000abc: ", 0), 0u);
}

// The bank is found, but its 80 constant frames last only 10 ms and give no loop. The caller gets
// nothing, yet the line describing the set is still logged.
TEST(EngineBanks, SetWithoutLoopsIsDropped) {
  TempDir dir;
  kq::assets::testing::WadBuilder wad;
  kq::engine::testing::add_bank(wad, "veh_bus", {constant_sound(100, 80, 8000, 1, 5)});
  const auto install = kq::engine::testing::write_install(dir, wad);
  kq::ScopedLogCapture log;
  EXPECT_FALSE(load_engine_banks(install, hash_name("veh_bus")).has_value());
  EXPECT_EQ(log.text(),
            "engine: veh_bus, 1 sounds: 0 loops measured [], start false, stop false\n");
}

}  // namespace
