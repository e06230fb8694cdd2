// The scripts' movies in the whole game on the fixture kit's small island: the contract's flow
// module, imported by the boot script and so loaded before the scripts boot, keeps its own
// _PlayMovie; the contract asks for a movie whose end asks for a second. The whole game's
// window (no boot movies, no front end) holds both for the game and plays them one after the
// other, the second once the first's end let the scripts' callback run. No decoder is found
// here, so each movie is let go as soon as it starts, and the run counts ticks, not seconds.
// A second on, the scripts switch the island's sky region to its second setting, and the
// world step blends to it. Two windows run at once and both log the same lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

constexpr const char* kContract = R"(
import('SasMissionFlow')
Tq.LoadLayer('beach')
-- The callbacks run as the scripts' utility module runs them.
rawset(getfenv(0), 'ZuvUtil', { CallWithOptionalArgs = function(f, data) f(data) end })
SasMissionFlow._PlayMovie({ sMovie = 'intro', fCallback = function()
  SasMissionFlow._PlayMovie({ sMovie = 'outro' })
end })
-- The sky region's second setting, a second on.
Event.Create('TimerRelative', {1}, function()
  Graphics.Atmosphere.ChangeLineRegionSetting(4288, 'Storm')
end)
)";

// The flow module as the scripts keep it: its own _PlayMovie, which plays nothing itself.
constexpr const char* kFlowModule = R"(
function _PlayMovie(t) Debug.Printf('flow: the scripts played ', tostring(t and t.sMovie), ' themselves') end
)";

kq::assets::testing::WadBlockSpec module_block(std::string path, std::string_view name,
                                               const std::string& source) {
  namespace at = kq::assets::testing;
  auto parsed = kq::assets::parse_lua_chunk(at::compile_lua(source, "=" + std::string(name)));
  EXPECT_TRUE(parsed);
  at::LuaLayout layout;
  layout.size_t_size = 4;
  return at::block_spec(
      std::move(path),
      {at::BlockEntry{kq::assets::hash_name(name), kq::game::kScriptType, 0,
                      at::build_ucfx({at::ucfx_node(
                          "SCRP", {at::ucfx_leaf("BINN", at::write_lua_chunk(*parsed, layout))})})}});
}

void write_island(const fs::path& dir) {
  kq::assets::testing::SmallIslandOptions island;
  island.atmosphere_region = true;
  island.extra_blocks = flag_contract_blocks(kContract);
  island.extra_blocks.push_back(module_block("data\\flow.block", "sasmissionflow", kFlowModule));
  kq::assets::testing::write_small_island(dir, island);
}

// The lines of the movies' way through the game.
std::vector<std::string> movie_lines(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string prefix : {"flow: ", "movies: ", "movie: ", "atmosphere: "}) {
    for (const auto& l : lines_starting(log, prefix)) out.push_back(l);
  }
  return out;
}

// One whole-game window on its own display, for a number of ticks.
class WholeGame {
 public:
  WholeGame(const fs::path& dir, std::uint32_t ticks) : dir_(dir) {
    fs::create_directories(dir_);
    write_island(dir_ / "island");
    std::ofstream(dir_ / "kq-alpha.toml") << "";
    std::vector<std::string> env = window_environment();
    display_ = std::make_unique<VirtualDisplay>(dir_, env);
    if (!display_->up()) return;
    env.push_back(display_->variable());
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("KQ_TEST_TICKS=" + std::to_string(ticks));
    env.push_back("KQ_FFMPEG=" + (dir_ / "no-decoder").string());
    game_ = spawn_logged({alpha_exe(), "--install", (dir_ / "island").string(), "--size", "160x120", "--no-boot"},
                         env, dir_, dir_ / "game.log");
  }
  std::pair<int, std::string> finish() {
    if (!display_->up()) return {-2, display_->log()};
    const int status = game_ > 0 ? wait_for(game_, kHungAfter) : -2;
    return {status, read_file(dir_ / "game.log")};
  }
  std::string mission_log() const { return read_file(dir_ / "kq-alpha-mission.log"); }

 private:
  fs::path dir_;
  std::unique_ptr<VirtualDisplay> display_;
  pid_t game_ = -1;
};

const std::vector<std::string> kPlayed = {
    "flow: the scripts play movie intro",
    "flow: the scripts play movie outro",
};

TEST(ScriptMovieRun, TheWholeGamePlaysTheContractsMoviesInTurnAndSwitchesItsSkyTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  WholeGame first(dir / "first", 600), second(dir / "second", 600);
  std::vector<std::vector<std::string>> seen;
  for (auto* game : {&first, &second}) {
    const auto [status, log] = game->finish();
    ASSERT_EQ(status, 0) << log;
    const auto lines = movie_lines(log);
    EXPECT_EQ(lines_starting(log, "flow: the scripts play movie "), kPlayed) << log << game->mission_log();
    EXPECT_TRUE(lines_starting(log, "flow: the scripts played ").empty()) << log;
    // The sky region's first setting from the start, its second once the scripts chose it.
    const auto sky = lines_starting(log, "atmosphere: region Island Sky record ");
    ASSERT_EQ(sky.size(), 2u) << log;
    EXPECT_TRUE(sky[0].starts_with("atmosphere: region Island Sky record 0 (")) << log;
    EXPECT_TRUE(sky[1].starts_with("atmosphere: region Island Sky record 1 (")) << log;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
