// The game's sound in the window on the fixture kit's small island with its sounds, under an
// X server of each run's own and SDL's disk audio driver, which writes what the output
// callback renders to a file. Each run's island holds one source of sound, so that a loud mix
// is that source's: the ambience region around her start (its cue and bed), and the soldier
// who fights her (his bark); without either the island is still. Beside them, the soldier's
// call-out in the window with the enhanced soldiers of --smarter-ai.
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
               const std::vector<std::string>& options)
      : dir_(dir) {
    fs::create_directories(dir);
    kq::assets::testing::write_small_island(dir / "island", island);
    std::vector<std::string> env = window_environment();
    display_ = std::make_unique<VirtualDisplay>(dir, env);
    if (!display_->up()) return;
    env.push_back(display_->variable());
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + (dir / "mix.raw").string());
    env.push_back("KQ_TEST_TICKS=" + std::to_string(kTicks));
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
    if (game_ > 0) run.status = wait_for(game_, std::chrono::seconds(280));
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

std::size_t loud_samples(const std::vector<float>& mix) {
  return static_cast<std::size_t>(
      std::count_if(mix.begin(), mix.end(), [](float v) { return std::abs(v) > 0.01f; }));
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
