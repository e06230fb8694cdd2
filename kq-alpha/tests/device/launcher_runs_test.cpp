// The walk's launchers drawn, through the program on the fixture kit's small island with the
// launchers' models: a launcher slung at her right with the rifle in her hands (`--slung`),
// seen from behind her, or a launcher in her hands (`--weapon`), seen close by her side, with
// the rifle slung. Each launch runs twice at once on the island with the models (lines and
// pictures alike) and once more on the island without them: only the first shows the
// launcher's own colour. A figure with her hands' grip bones holds the item in her hands at them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kq-alpha/tests/ppm_picture.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

enum class Colour { RocketGreen, GrenadeBlue };

struct LauncherRun {
  std::vector<std::string> options;
  std::string word;  // the lines compared start with it
  std::string with;  // a line of the run with the models starts with this
  std::string without;  // and the same line without them with this
  Colour drawn;         // the launcher's plain colour in the picture with the models
  bool grips = false;   // her figure has her hands' grip bones
};

void PrintTo(const LauncherRun& r, std::ostream* os) {
  for (const auto& o : r.options) *os << o << ' ';
}

class LauncherRuns : public ::testing::TestWithParam<LauncherRun> {};

std::array<kq::alpha::testing::PairedRun, 2> runs_on(const kq::alpha::testing::TempDir& dir, bool models,
                                                     const std::vector<std::string>& options, bool grips = false) {
  kq::assets::testing::SmallIslandOptions island;
  island.launcher_models = models;
  island.hand_grips = grips;
  const std::string name = models ? "with" : "without";
  kq::assets::testing::write_small_island(dir / name / "island", island);
  return run_twice_at_once(dir / name, [&](const std::string& picture) {
    return picture_run_args(dir / name / "island", picture, options);
  });
}

// Pixels of a launcher's plain colour (under the island's light): the rocket launcher's green
// well above red and blue, the grenade launcher's blue well above red and green, which
// neither the sand, the sky nor her red figure is.
std::size_t colour_pixels(const std::vector<std::uint8_t>& rgb, Colour colour) {
  const std::size_t main = colour == Colour::RocketGreen ? 1 : 2, other = colour == Colour::RocketGreen ? 2 : 1;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    n += rgb[i + main] > rgb[i] + 60 && rgb[i + main] > rgb[i + other] + 40;
  return n;
}

bool any_starts(const std::vector<std::string>& lines, const std::string& head) {
  for (const auto& l : lines)
    if (l.starts_with(head)) return true;
  return false;
}

TEST_P(LauncherRuns, TheLauncherIsDrawnWhereSheCarriesItTwiceAlike) {
  const LauncherRun& r = GetParam();
  kq::alpha::testing::TempDir dir;
  const auto with = runs_on(dir, true, r.options, r.grips);
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : with) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("weapons: "), std::string::npos) << run.err;
    const auto lines = lines_starting(run.err, r.word);
    EXPECT_TRUE(any_starts(lines, r.with)) << r.with << "\n" << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(with)) << "the two runs' pictures differ";

  const auto without = runs_on(dir, false, r.options, r.grips);
  ASSERT_EQ(without[0].status, 0) << without[0].err;
  EXPECT_TRUE(any_starts(lines_starting(without[0].err, r.word), r.without)) << without[0].err;
  const auto drawn = kq::alpha::testing::read_ppm(with[0].dir / with[0].picture);
  const auto bare = kq::alpha::testing::read_ppm(without[0].dir / without[0].picture);
  ASSERT_TRUE(drawn && bare);
  EXPECT_GT(colour_pixels(drawn->rgb, r.drawn), 0u) << "the launcher is not drawn";
  EXPECT_EQ(colour_pixels(bare->rgb, r.drawn), 0u);
}

// `--weapon gl` on a figure with her hands' grip bones: the item in her hands is held at her
// right hand (node 2) and the grip bone under it (node 4); on the figure with her right hand
// only, at the hand alone. Lines and pictures twice alike.
TEST(HeldLauncher, HerFigureHoldsItemsAtItsHandAndGripBonesTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  const std::vector<std::string> options{"--behind", "--weapon", "gl"};
  auto runs_with = [&](bool grips) {
    kq::assets::testing::SmallIslandOptions island;
    island.launcher_models = true;
    island.hand_grips = grips;
    const std::string name = grips ? "grips" : "hand";
    kq::assets::testing::write_small_island(dir / name / "island", island);
    return run_twice_at_once(dir / name, [&](const std::string& picture) {
      return picture_run_args(dir / name / "island", picture, options);
    });
  };
  const auto held = runs_with(true);
  for (const auto& run : held) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_starting(run.err, "hero: items held at bones "),
              std::vector<std::string>{"hero: items held at bones Some(2) and Some(4)"})
        << run.err;
  }
  EXPECT_EQ(lines_starting(held[0].err, "weapons: "), lines_starting(held[1].err, "weapons: "));
  EXPECT_TRUE(kq::alpha::testing::same_pictures(held)) << "the two runs' pictures differ";

  const auto hand = runs_with(false);
  ASSERT_EQ(hand[0].status, 0) << hand[0].err;
  EXPECT_EQ(lines_starting(hand[0].err, "hero: items held at bones "),
            std::vector<std::string>{"hero: items held at bones Some(2) and None"})
      << hand[0].err;
}

// Her hands hold what --weapon gives her; the slung weapons are the ones not in them.
INSTANTIATE_TEST_SUITE_P(
    Walk, LauncherRuns,
    ::testing::Values(
        LauncherRun{{"--behind", "--slung", "rpg"}, "behind: ", "behind: Rpg on her right: length ",
                    "behind: Rpg on her right: no model or attach point", Colour::RocketGreen},
        LauncherRun{{"--behind", "--slung", "gl"}, "behind: ", "behind: GrenadeLauncher on her right: length ",
                    "behind: GrenadeLauncher on her right: no model or attach point", Colour::GrenadeBlue},
        LauncherRun{{"--behind", "--weapon", "gl"}, "behind: ", "behind: Rifle on her right: ",
                    "behind: Rifle on her right: ", Colour::GrenadeBlue},
        LauncherRun{{"--closeup", "--weapon", "gl"}, "closeup: ", "closeup: GrenadeLauncher held two-handed, barrel ",
                    "closeup: chest ", Colour::GrenadeBlue, true},
        LauncherRun{{"--closeup", "--weapon", "rpg"}, "closeup: ", "closeup: Rpg held two-handed, barrel ",
                    "closeup: chest ", Colour::RocketGreen, true}));

}  // namespace
