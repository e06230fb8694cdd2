// The game's sound in the window on the fixture kit's small island with its sounds, under an
// X server of each run's own and SDL's disk audio driver, which writes what the output
// callback renders to a file. Each run's island holds one source of sound, so that a loud mix
// is that source's: the ambience region around her start (its cue and bed), the soldier who
// fights her (his bark), her steps as she walks, and the parked car's engine once she sits in
// it; without any of these the island is still. Beside them, the soldier's call-out in the
// window with the enhanced soldiers of --smarter-ai.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_sounds.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

// The window runs this many game ticks, then closes as its close button would.
constexpr std::uint32_t kTicks = 600;

struct WindowRun {
  int status = -2;
  std::string log;
  std::vector<float> mix;  // the disk driver's samples (32-bit float, interleaved)
};

// One window launch on its own island, display and folder.
class WindowLaunch {
 public:
  WindowLaunch(const fs::path& dir, const kq::assets::testing::SmallIslandOptions& island,
               const std::vector<std::string>& options, std::uint32_t ticks = kTicks)
      : dir_(dir) {
    fs::create_directories(dir);
    kq::assets::testing::write_small_island(dir / "island", island);
    std::vector<std::string> env = window_environment();
    display_ = std::make_unique<VirtualDisplay>(dir, env);
    if (!display_->up()) return;
    env.push_back(display_->variable());
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + (dir / "mix.raw").string());
    env.push_back("KQ_TEST_TICKS=" + std::to_string(ticks));
    std::vector<std::string> args{alpha_exe(), "--install", (dir / "island").string(), "--size",
                                  "160x120"};
    args.insert(args.end(), options.begin(), options.end());
    game_ = spawn_logged(args, env, dir, dir / "game.log");
  }

  WindowRun finish() {
    WindowRun run;
    if (!display_->up()) {
      run.log = display_->log();
      return run;
    }
    if (game_ > 0) run.status = wait_for(game_, kHungAfter);
    run.log = read_file(dir_ / "game.log");
    std::ifstream in(dir_ / "mix.raw", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    run.mix.resize(bytes.size() / sizeof(float));
    std::memcpy(run.mix.data(), bytes.data(), run.mix.size() * sizeof(float));
    return run;
  }

 private:
  fs::path dir_;
  std::unique_ptr<VirtualDisplay> display_;
  pid_t game_ = -1;
};

constexpr float kLoud = 0.01f;

std::size_t loud_samples(const std::vector<float>& mix) {
  return static_cast<std::size_t>(
      std::count_if(mix.begin(), mix.end(), [](float v) { return std::abs(v) > kLoud; }));
}

// How often the mix swings from loud one way to loud the other, per loud sample: a high
// sound swings more often than a low one, whatever the device's rate and channels.
double swings_per_loud_sample(const std::vector<float>& mix) {
  std::size_t swings = 0;
  int side = 0;
  for (float v : mix) {
    const int now = v > kLoud ? 1 : (v < -kLoud ? -1 : 0);
    if (now != 0 && side != 0 && now != side) ++swings;
    if (now != 0) side = now;
  }
  const std::size_t loud = loud_samples(mix);
  return loud == 0 ? 0.0 : static_cast<double>(swings) / static_cast<double>(loud);
}

// Stretches of loud samples parted by at least `gap` quiet ones: how many times a sound came.
std::size_t loud_stretches(const std::vector<float>& mix, std::size_t gap) {
  std::size_t stretches = 0, quiet = gap;
  for (float v : mix) {
    if (std::abs(v) <= kLoud) {
      ++quiet;
      continue;
    }
    if (quiet >= gap) ++stretches;
    quiet = 0;
  }
  return stretches;
}

// Loud samples among the last `count` of the mix.
std::size_t loud_at_the_end(const std::vector<float>& mix, std::size_t count) {
  const std::size_t from = mix.size() > count ? mix.size() - count : 0;
  return loud_samples(std::vector<float>(mix.begin() + static_cast<std::ptrdiff_t>(from), mix.end()));
}

bool logged(const WindowRun& run, const std::string& line) {
  return run.log.find(line + "\n") != std::string::npos;
}

kq::assets::testing::SmallIslandOptions with_sounds(bool region, bool soldier) {
  kq::assets::testing::SmallIslandOptions o;
  o.sounds = true;
  o.sound_region = region;
  o.fighting_soldier = soldier;
  return o;
}

TEST(WindowSound, TheRegionsAmbienceAndTheSoldiersBarkEachReachTheMix) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  // All three at once, each on its own display; she stands 15 m from where the soldier stands.
  const std::vector<std::string> at{"--spawn", "225,200", "--mission"};
  WindowLaunch ambience(dir / "ambience", with_sounds(true, false), at);
  WindowLaunch fight(dir / "fight", with_sounds(false, true), at);
  // Without either the island is still: what the others write is theirs.
  WindowLaunch still(dir / "still", with_sounds(false, false), at);
  const WindowRun runs[] = {ambience.finish(), fight.finish(), still.finish()};
  for (const WindowRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(logged(run, "ambience: table of 1 cues and 0 mixes, 1 banks, 1 sounds")) << run.log;
    EXPECT_TRUE(logged(run, "clip sounds: 2 foley sounds")) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
    EXPECT_GT(run.mix.size(), 4800u) << run.log;
  }
  // The region at the camera reached the sound: its cue, with the bed it streams, which plays
  // on and on.
  const std::string cue = "ambience: cue 0051a000: bed stream 0 at 0.80, 1 layers of 1 sounds";
  EXPECT_TRUE(logged(runs[0], cue)) << runs[0].log;
  EXPECT_GT(loud_samples(runs[0].mix), 48000u) << runs[0].log;
  // The soldier fights her and barks once, a short line; his borrowed rifle has no sound.
  EXPECT_FALSE(logged(runs[1], cue)) << runs[1].log;
  EXPECT_TRUE(logged(runs[1], "combat: a soldier numbered 1 fires sound set 00000000"))
      << runs[1].log;
  EXPECT_GT(loud_samples(runs[1].mix), 100u) << runs[1].log;
  EXPECT_EQ(loud_samples(runs[2].mix), 0u) << runs[2].log;
}

kq::assets::testing::SmallIslandOptions her_island() {
  kq::assets::testing::SmallIslandOptions o = with_sounds(false, false);
  o.hero_gaits = true;
  o.parked_car = true;
  o.car_sounds = true;
  return o;
}

TEST(WindowSound, HerStepsTheEngineOfTheCarSheSitsInAndTheScriptsLineEachReachTheMix) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  // The same island each time, played without the missions, so that the catalogue parks its
  // car beside her: her gaits step, the car has its engine bank.
  WindowLaunch walk(dir / "walk", her_island(), {"--gait", "walk"});
  WindowLaunch drive(dir / "drive", her_island(), {"--drive"});
  // Standing beside the car she neither steps nor hears an engine.
  WindowLaunch still(dir / "still", her_island(), {});
  // The scripts say their line eight seconds in by their clock, which runs no faster than
  // the wall's: long after the voice streams, a small file, are read at start-up.
  std::filesystem::create_directories(dir / "say");
  std::ofstream(dir / "say" / "say.lua")
      << "Event.Create('TimerRelative', {8}, function() VO.Cue(0, 'island_hello') end)\n";
  WindowLaunch say(dir / "say", with_sounds(false, false),
                   {"--mission", "--mission-driver", (dir / "say" / "say.lua").string()});
  // The scripts send an aircraft of no sound bank of its own with a delivery two seconds in.
  kq::assets::testing::SmallIslandOptions rotor_island = with_sounds(false, false);
  rotor_island.rotor_sounds = true;
  std::filesystem::create_directories(dir / "rotor");
  // Its mission log beside its own settings file.
  std::ofstream(dir / "rotor" / "kq-alpha.toml") << "";
  std::ofstream(dir / "rotor" / "deliver.lua")
      << "Event.Create('TimerRelative', {2}, function()\n"
         "  Ai.Deliver(Airstrike.SpawnDirectedObject('Heli', 230, 60, 200, 0, 0, 1), 200, 7, 200)\n"
         "end)\n";
  // It flies 30 m across and 45 m down to hover over its drop point, then releases: it plays
  // twice as long as the others, so that the release comes within the run.
  WindowLaunch rotor(dir / "rotor", rotor_island,
                     {"--mission", "--mission-driver", (dir / "rotor" / "deliver.lua").string()},
                     2 * kTicks);
  const WindowRun runs[] = {walk.finish(), drive.finish(), still.finish(), say.finish(),
                            rotor.finish()};
  for (const WindowRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(logged(run, "clip sounds: 2 foley sounds")) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
    EXPECT_GT(run.mix.size(), 4800u) << run.log;
  }
  // She walks: a step a second of the loud square wave, again and again (a tenth of a second
  // of quiet, at 48 kHz in stereo, parts them).
  EXPECT_GT(loud_samples(runs[0].mix), 4800u) << runs[0].log;
  EXPECT_GE(loud_stretches(runs[0].mix, 9600), 3u) << runs[0].log;
  EXPECT_EQ(runs[0].log.find("drive: she gets in"), std::string::npos) << runs[0].log;
  // She gets in the car: its engine set loads and the idle loop plays on to the end of the
  // run.
  EXPECT_NE(runs[1].log.find("drive: she gets in the civ_veh_car from ["), std::string::npos)
      << runs[1].log;
  EXPECT_NE(runs[1].log.find("engine: veh_4cylindernew, 2 sounds: 1 loops by name ["),
            std::string::npos)
      << runs[1].log;
  EXPECT_NE(runs[1].log.find("], start true, stop false\n"), std::string::npos) << runs[1].log;
  EXPECT_GT(loud_samples(runs[1].mix), 48000u) << runs[1].log;
  EXPECT_GT(loud_at_the_end(runs[1].mix, 4800), 1000u) << runs[1].log;
  // The step is the higher sound of the two: 441 Hz against the engine's 90 Hz.
  EXPECT_GT(swings_per_loud_sample(runs[0].mix), 2 * swings_per_loud_sample(runs[1].mix))
      << runs[0].log;
  EXPECT_EQ(loud_samples(runs[2].mix), 0u) << runs[2].log;
  // The scripts' line is found in the voice streams and plays, flat, a short loud wave.
  EXPECT_TRUE(logged(runs[3], "voice: line island_hello (#1), stream 2, 0.0 s")) << runs[3].log;
  EXPECT_GT(loud_samples(runs[3].mix), 100u) << runs[3].log;
  // The aircraft flies its delivery from where the scripts put it to the drop point, and the
  // scripts hear of its arrival when it releases; its rotors sound with the fallback bank, at
  // the aircraft.
  EXPECT_NE(runs[4].log.find("mission: Heli flies a delivery from [230.0, 60.0, 200.0] to "
                             "[200.0, 7.0, 200.0], model "),
            std::string::npos)
      << runs[4].log;
  const std::string rotor_log = read_file(dir / "rotor" / "kq-alpha-mission.log");
  EXPECT_NE(rotor_log.find(" arrived at Deliver\n"), std::string::npos) << rotor_log;
  EXPECT_EQ(rotor_log.find("  delivery by "), std::string::npos) << rotor_log;
  EXPECT_NE(runs[4].log.find("engine: veh_helicoptermedium, 2 sounds: 2 loops by name ["),
            std::string::npos)
      << runs[4].log;
  EXPECT_GT(loud_samples(runs[4].mix), 48000u) << runs[4].log;
}

// The enhanced soldiers of --smarter-ai reach the people in the window too: the soldier who
// sees her calls out where she is; without the option nobody calls out.
TEST(WindowPeople, TheSoldierCallsOutOnlyWithTheSmarterSoldiers) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.fighting_soldier = true;
  const std::vector<std::string> at{"--spawn", "225,200", "--mission"};
  std::vector<std::string> smarter = at;
  smarter.push_back("--smarter-ai");
  WindowLaunch on(dir / "smarter", island, smarter);
  WindowLaunch off(dir / "plain", island, at);
  const WindowRun runs[] = {on.finish(), off.finish()};
  for (const WindowRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
  }
  const std::string call = "people: a soldier calls out where she is from [";
  EXPECT_NE(runs[0].log.find(call), std::string::npos) << runs[0].log;
  EXPECT_EQ(runs[1].log.find(call), std::string::npos) << runs[1].log;
}

}  // namespace
