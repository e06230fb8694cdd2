// The mission run's shop check and movie pictures through the program on the fixture kit's
// small island. The scripts' support and shop come in as a mission driver (a purse of 1000,
// three items of which the Pmc shop sells the jet flyover), the contract needs no landing, and
// its start asks for a movie whose end asks for a second. With --shop-check all every item is
// tried 10 s ashore: the flyover bought and called in from her menu, the other two never in her
// menu; the run ends once all are tried (at most a minute's wait for the flyover), with the
// report. With --movies each movie the
// scripts wait on is taken and let go (no decoder here), so their flow goes on. Each run is
// made twice and logs the same lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kq-alpha/tests/mission/support_shop_scripts.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::run_program_in;

constexpr const char* kContract = R"(
Tq.LoadLayer('beach')
Marker.AddBlip(32, 'objective')
Flow._PlayMovie({ sMovie = 'intro', fCallback = function() Flow._PlayMovie({ sMovie = 'outro' }) end })
)";

// Held for the game once the scripts run with --movies; the callbacks run as the scripts'
// utility module runs them.
constexpr const char* kFlow = R"(
Flow = { _PlayMovie = function(t) end }
ZuvUtil = { CallWithOptionalArgs = function(f, data) f(data) end }
)";

struct Island {
  kq::alpha::testing::TempDir dir;
  Island() {
    kq::assets::testing::SmallIslandOptions island;
    island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract);
    kq::assets::testing::write_small_island(dir / "island", island);
    std::ofstream(dir / "kq-alpha.toml") << "";
    std::ofstream(dir / "support.lua") << kq::alpha::testing::kSupportShopScripts << kFlow;
  }
  kq::alpha::testing::ProgramRun run(const std::string& picture) {
    const std::vector<std::string> args{
        "--install", (dir / "island").string(), "--screenshot", picture, "--size", "96x64", "--spawn", "200,200",
        "--old-hud", "--mission", "--mission-driver", (dir / "support.lua").string(), "--shop-check", "all",
        "--movies", "--mission-seconds", "90"};
    // No decoder, wherever the machine keeps one.
    return run_program_in(dir.path(), args,
                          {{"ASAN_OPTIONS", "detect_leaks=0"}, {"KQ_FFMPEG", (dir / "no-decoder").string()}});
  }
};

TEST(MissionShopRun, TheShopCheckTriesEveryItemAndTheMoviesAreLetGoTwiceAlike) {
  Island island;
  std::vector<std::vector<std::string>> seen;
  for (const char* name : {"first.ppm", "second.ppm"}) {
    const auto run = island.run(name);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shop = lines_starting(run.err, "shop-check: ");
    const std::vector<std::string> want_first{
        "shop-check: 3 items to try",
        "shop-check: Ammo Crate: bought false, cash 1000 -> 1000",
        "shop-check: Ammo Crate: bought false, called false, designator none, came false after 0.0 s: not in the "
        "support menu",
        "shop-check: Flare Drop: bought false, cash 1000 -> 1000",
        "shop-check: Flare Drop: bought false, called false, designator none, came false after 0.0 s: not in the "
        "support menu",
        "shop-check: Jet Flyby: sold by Pmc for 300",
        "shop-check: Jet Flyby: bought true, cash 1000 -> 700",
    };
    ASSERT_EQ(shop.size(), want_first.size() + 5) << run.err;
    EXPECT_EQ(std::vector<std::string>(shop.begin(), shop.begin() + 7), want_first) << run.err;
    EXPECT_TRUE(shop[7].starts_with("shop-check: Jet Flyby: bought true, called true, designator none, came "))
        << run.err;
    EXPECT_TRUE(shop[8].starts_with("shop-check: 3 items: 1 sold in a shop, 1 bought with the price taken, 1 called "
                                    "in, 0 with a designator, "))
        << run.err;
    EXPECT_EQ(shop.back(), "shop-check: she ends with cash 700, fuel 40") << run.err;
    const auto movies = lines_starting(run.err, "movies: ");
    EXPECT_EQ(movies, (std::vector<std::string>{"movies: the scripts play intro", "movies: intro has no subtitles",
                                                "movies: no ffmpeg; intro skipped", "movies: the scripts play outro",
                                                "movies: outro has no subtitles", "movies: no ffmpeg; outro skipped"}))
        << run.err;
    EXPECT_FALSE(lines_starting(run.err, "mission: player at [").empty()) << run.err;
    EXPECT_NE(run.err.find(std::string("wrote ") + name + "\n"), std::string::npos) << run.err;
    std::vector<std::string> lines = shop;
    lines.insert(lines.end(), movies.begin(), movies.end());
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
