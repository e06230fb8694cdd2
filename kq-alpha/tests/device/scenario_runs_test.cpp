// The probe, traffic, satellite, look-pickup, fight, drive, blast, demolish, walk, view and drive-test runs of the
// picture run on the fixture kit's small island: each logs its lines and the main picture is written, and two runs log the
// same lines and write the same picture. Each run is a suite of its own, so that they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "kq-alpha/tests/ppm_picture.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/small_island_shell.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::run_twice_at_once;
using kq::alpha::testing::masked_lines;
using kq::alpha::testing::same_pictures;
using kq::alpha::testing::WallClockMask;

// The island a run plays on: the plain one, the one whose barrels explode, one with a car
// parked by her start, unarmoured or of armour class 3, or one with a soldier and a shore going
// under the sea.
enum class Island { Plain, Barrels, Car, ArmouredCar, SoldierAndShore };

struct PictureRun {
  std::vector<std::string> options;
  std::string word;   // the run's lines start with it
  std::string first;  // its first line starts with this
  Island island = Island::Plain;
};

void PrintTo(const PictureRun& r, std::ostream* os) { *os << r.options[0]; }

// The runs with her on foot that play in place of her walk.
bool walks_not(const PictureRun& r) {
  for (const char* action : {"--satellite", "--fight", "--demolish", "--blast", "--drive"})
    if (std::ranges::find(r.options, action) != r.options.end()) return true;
  return false;
}

// The walk's last line, "player: {gait} from [..] to [..], …".
bool walked(const std::string& err) {
  static const std::regex walk_end("^player: [a-z]+ from \\[");
  for (const auto& line : lines_starting(err, "player: "))
    if (std::regex_search(line, walk_end)) return true;
  return false;
}

class ScenarioRuns : public ::testing::TestWithParam<PictureRun> {};

TEST_P(ScenarioRuns, OnTheSmallIslandTwiceAlike) {
  const PictureRun& r = GetParam();
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions options;
  options.barrels_explode = r.island == Island::Barrels;
  options.parked_car = r.island == Island::Car || r.island == Island::ArmouredCar;
  if (r.island == Island::ArmouredCar) options.car_armor = 3;
  options.fighting_soldier = options.shore = r.island == Island::SoldierAndShore;
  const auto island = dir / "island";
  kq::assets::testing::write_small_island(island, options);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(island, name, r.options);
  });
  std::vector<std::vector<std::string>> seen;
  std::vector<std::vector<std::uint8_t>> pictures;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << r.options[0] << "\n" << run.err;
    const auto lines = lines_starting(run.err, r.word);
    ASSERT_FALSE(lines.empty()) << r.options[0] << "\n" << run.err;
    EXPECT_TRUE(lines[0].starts_with(r.first)) << lines[0];
    EXPECT_EQ(walked(run.err), !walks_not(r)) << r.options[0] << "\n" << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    const auto picture = kq::alpha::testing::read_ppm(run.dir / run.picture);
    ASSERT_TRUE(picture) << run.picture;
    seen.push_back(lines);
    pictures.push_back(picture->bytes);
  }
  EXPECT_EQ(seen[0], seen[1]) << r.options[0];
  // The renderer draws at the game's time, so the two runs' pictures are the same bytes.
  EXPECT_TRUE(pictures[0] == pictures[1]) << r.options[0] << ": the two runs' pictures differ";
}

INSTANTIATE_TEST_SUITE_P(Probe, ScenarioRuns, ::testing::Values(PictureRun{{"--probe"}, "probe: ", "probe: at [200.0, "}));
INSTANTIATE_TEST_SUITE_P(Traffic, ScenarioRuns,
                         ::testing::Values(PictureRun{{"--traffic", "0"}, "traffic at ", "traffic at 0 s:"}));
INSTANTIATE_TEST_SUITE_P(Satellite, ScenarioRuns,
                         ::testing::Values(PictureRun{{"--satellite", "view"}, "satellite: ", "satellite: "}));
INSTANTIATE_TEST_SUITE_P(LookPickup, ScenarioRuns,
                         ::testing::Values(PictureRun{{"--look-pickup", "3"}, "look-pickup: ", "look-pickup: "}));
// Nobody fights on the small island: the rifle is skipped, the grenade and census run.
INSTANTIATE_TEST_SUITE_P(Fight, ScenarioRuns,
                         ::testing::Values(PictureRun{{"--fight", "--fight-wait", "1"}, "fight: ", "fight: no soldier near"}));
// Its later tests no longer end the run; the island parks no vehicle to try them on.
INSTANTIATE_TEST_SUITE_P(Drive, ScenarioRuns,
                         ::testing::Values(PictureRun{{"--drive", "--shoot-up", "3", "--switch", "--fire"}, "drive: ", "drive: "}));
INSTANTIATE_TEST_SUITE_P(Blast, ScenarioRuns,
                         ::testing::Values(PictureRun{
                             {"--blast", "--fight-wait", "1"}, "blast: ", "blast: explosive at [215.0, ", Island::Barrels}));
// The small island holds no building with a collapse: the blasts line, then none near.
INSTANTIATE_TEST_SUITE_P(Demolish, ScenarioRuns,
                         ::testing::Values(PictureRun{{"--demolish", "2"}, "demolish: ", "demolish: blasts: "}));

// The walk before the picture: a launcher in her hands or slung, a clip played as her bash (one
// she has, one she lacks), her controls taken after a jump, and a soldier put in the sea.
INSTANTIATE_TEST_SUITE_P(Walk, ScenarioRuns,
                         ::testing::Values(PictureRun{{"--weapon", "gl", "--fire"}, "player: ", "player: idle from [200.00, "},
                                           PictureRun{{"--slung", "rpg", "--switch"}, "player: ", "player: idle from [200.00, "},
                                           PictureRun{{"--bash-clip", "a666c1aa"}, "player: ", "player: idle from [200.00, "},
                                           PictureRun{{"--bash-clip", "12345678"}, "--bash-clip ",
                                                      "--bash-clip 12345678: she has no such clip"},
                                           PictureRun{{"--jump-with-enter", "--lead", "0.5"}, "held: ",
                                                      "held: tick 150, she is at [200.00, "},
                                           // Nobody stands on the plain island to put in the sea.
                                           PictureRun{{"--npc-swim", "5"}, "npc-swim: ",
                                                      "npc-swim: no water out of his depth within 395 m"},
                                           // Off the shore the soldier is put where the sea is deep,
                                           // she on the land 60 m short of him, and he swims.
                                           PictureRun{{"--npc-swim", "60"}, "people: 00003100 ",
                                                      "people: 00003100 out of their depth (14.0 m) at [420.0, -36.0, "
                                                      "200.0]: swims",
                                                      Island::SoldierAndShore},
                                           // A sea 3 m over the island: she is out of her depth at once
                                           // and swims at its surface.
                                           PictureRun{{"--sea", "10", "--walk-seconds", "2"}, "walk: ",
                                                      "walk: 1 s at [200.0, 9.6, 200.0], sea 0.35 m over her feet, swimming"}));

// The views close by her side and behind her; she holds no launcher with a model to show.
INSTANTIATE_TEST_SUITE_P(Views, ScenarioRuns,
                         ::testing::Values(PictureRun{{"--closeup"}, "closeup: ", "closeup: chest [200.00, "},
                                           PictureRun{{"--behind"}, "behind: ", "behind: Rpg on her right: "}));

// The drive's tests in the parked car: the car by name, a wreck, props of a kind the island lacks,
// the driver's view swung and, from the next seat, the gun switched and fired.
INSTANTIATE_TEST_SUITE_P(
    DriveTests, ScenarioRuns,
    ::testing::Values(PictureRun{{"--drive", "--vehicle", "car"}, "drive: ", "drive: civ_veh_car from [200.00, ",
                                 Island::Car},
                      PictureRun{{"--drive", "--wreck"}, "wreck debris: ", "wreck debris: civ_veh_car throws ",
                                 Island::Car},
                      PictureRun{{"--drive", "--plough", "barrel"}, "plough: ", "plough: no barrel within 150 m of [",
                                 Island::Car},
                      PictureRun{{"--drive", "--look", "90"}, "drive: turret ", "drive: turret at 0 deg on the hull",
                                 Island::Car},
                      PictureRun{{"--drive", "--gunner", "--look", "45", "--switch", "--fire"}, "vehicle: ",
                                 "vehicle: machine gun chosen", Island::Car},
                      // Seated in the armoured car she counts as its armour class for the people.
                      PictureRun{{"--drive", "--vehicle", "car"}, "people: she counts as ",
                                 "people: she counts as armour class 3 now", Island::ArmouredCar}));

// The loading screen a second in, on the island that carries the loading archive: the one loader
// logs what it read, the schedule puts the screen up and shows its first hint, and the picture is
// the movie's colour over the whole frame's middle (the movie's 4:3 between bars).
TEST(LoadingScreenRun, TheLoadingMovieCoversThePictureTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions options;
  options.loading_screen = true;
  kq::assets::testing::write_small_island(dir / "island", options);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--loading-screen", "1"});
  });
  // The HUD's clock starts from the run's own seconds.
  static const std::vector<WallClockMask> clock{{std::regex(R"(, t -?[0-9.]+\)$)"), ", t #)"}};
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = masked_lines(run.err, {"loading screen: "}, clock);
    EXPECT_EQ(lines, (std::vector<std::string>{"loading screen: loadingscreen_standalone read, 1 of 57 hints",
                                               "loading screen: up (covered) (island loading true, fade 0.00, t #)",
                                               "loading screen: hint 0 --loading-screen"}))
        << run.err;
    const auto picture = kq::alpha::testing::read_ppm(run.dir / run.picture);
    ASSERT_TRUE(picture) << run.picture;
    const auto& c = kq::assets::testing::small_island_shell::kLoadingColour;
    EXPECT_EQ(picture->at(picture->width / 2, picture->height / 2), (std::array<std::uint8_t, 3>{c[0], c[1], c[2]}));
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
