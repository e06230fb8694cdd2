// The faction check: the option's code and watch flag, the placement by the nearest soldier
// spawn of the code (or radio) in a layer that is in, the hurt at 15 s, the tallies every 5 s
// and the picture at 40 s.
#include "kq-alpha/testruns/faction_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;

// "watch" has only five bytes and no colon, so it stays a code, while ":watch" is just long enough
// and gives an empty code with the flag set. Case is kept, so "gur" and "Gur" stay different
// codes.
TEST(VisitFaction, AWatchNeedsSixBytesEndingInWatchAndCodesStayAsGiven) {
  struct Case {
    const char* text;
    VisitFaction visit;
  };
  for (const Case& c : {Case{"Gur:watch", {"Gur", true}}, Case{":watch", {"", true}}, Case{"watch", {"watch", false}},
                        Case{"gur", {"gur", false}}, Case{"Radio", {"Radio", false}}})
    EXPECT_EQ(visit_faction_of(c.text), c.visit) << c.text;
}

// The log capture belongs to the fixture and not to a run, so a second run in the same test
// returns the first run's lines as well.
struct FactionRun : ::testing::Test {
  testing::FlatGame flat;
  kq::ScopedLogCapture log;
  int pictures = 0;

  // She starts at the origin. Of the four spawns, the ones at 5 m and 10 m are nearer than the
  // camp at 100 m but must be passed over, one for its type and one for its layer. The camp at 200
  // m qualifies but is farther.
  void SetUp() override {
    flat.her_at(Vec3(0, 0, 0));
    engine::Spawner far;
    far.name = "guerilla camp far";
    far.layer_key = 1;
    far.position = {200, 0, 0};
    far.population = {{"guerilla fighter", 1}};
    // Copying carries over the layer and the population, so each later spawn differs only in the
    // fields set after its copy.
    engine::Spawner near = far;
    near.name = "guerilla camp";
    near.position = {0, 0, 100};
    engine::Spawner out = near;  // its layer is not in
    out.name = "guerilla out";
    out.layer_key = 2;
    out.position = {0, 0, 10};
    engine::Spawner kind2 = near;
    kind2.name = "guerilla kind 2";
    kind2.spawner_type = 2;
    kind2.position = {0, 0, 5};
    flat.world->spawners = {far, near, out, kind2};
    flat.game.scene.people.loaded_layers = std::set<std::uint32_t>{1};
    // Once she is put at z = 75, these two are 5 m and 15 m from her, both inside the 120 m of the
    // tally.
    for (const Vec3 at : {Vec3(0, 0, 80), Vec3(0, 0, 90)}) {
      npc::PersonState p;
      p.faction = "Gur";
      p.position = at;
      flat.game.scene.people.people.push_back(p);
    }
  }
  // Steps a new check from 29.5 s on and expects no error from any tick. The time is worked out
  // from the tick index instead of being summed, so rounding doesn't build up over thousands of
  // ticks.
  std::vector<std::string> run(const std::string& option, int ticks) {
    FactionCheck check;
    const VisitFaction visit = visit_faction_of(option);
    const FactionPicture picture = [this]() -> std::optional<Error> {
      ++pictures;
      return std::nullopt;
    };
    for (int i = 0; i < ticks; ++i)
      EXPECT_FALSE(step_faction_check(check, visit, 29.5f + static_cast<float>(i) * kScenarioStep, flat.game, picture));
    return testing::lines_starting(log, "faction-check: ");
  }
};

TEST_F(FactionRun, SheIsPutByTheNearestSpawnThatIsInTheOneNearestIsHurtAndTheRestTallied) {
  const auto lines = run("Gur", 80 * 60);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "faction-check: Gur: put 25 m from guerilla camp at [0.0, 0.0, 100.0]");
  // 25 m from the camp at z = 100, on the side of the origin where she stood: 100 - 25 = 75.
  EXPECT_EQ(flat.game.scene.hero->body.position, Vec3(0, 0, 75));
  // A tally every 5 s until 45 s, and the hurt.
  const auto tallies = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" within 120 m") != std::string::npos; });
  // 45 s hold at most nine tallies of 5 s, and either eight or nine is accepted, so the count
  // doesn't hang on a tick right at the limit.
  EXPECT_GE(tallies, 8);
  EXPECT_LE(tallies, 9);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l == "faction-check: she hurts one of them at [0.0, 0.0, 80.0]"; }),
            1);
  // Only the nearer of the two loses health, 10 points from 100.
  EXPECT_EQ(flat.game.scene.people.people[0].health, 90.0f);
  EXPECT_EQ(flat.game.scene.people.people[1].health, 100.0f);
  const std::string& tally = *std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("faction-check: 5"); });
  EXPECT_TRUE(tally.starts_with("faction-check: 5")) << tally;
  EXPECT_TRUE(tally.ends_with(" s: 2 of Gur within 120 m, 0 fighting her, 0 on alert; pursuit {}; hostile None")) << tally;
  EXPECT_EQ(pictures, 1);
}

TEST_F(FactionRun, AWatchHurtsNobody) {
  const auto lines = run("Gur:watch", 80 * 60);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("hurts") != std::string::npos; }), 0);
  for (const auto& p : flat.game.scene.people.people) EXPECT_EQ(p.health, 100.0f);
  EXPECT_EQ(pictures, 1);
}

// Each run goes on for 4800 ticks yet logs one line, so a failed placement must end the check. The
// second list holds both lines because the capture is shared.
TEST_F(FactionRun, NoRadioOrAnotherCaseFindsNothingAndEndsTheCheck) {
  run("Radio", 80 * 60);
  const auto lines = run("gur", 80 * 60);
  EXPECT_EQ(lines, (std::vector<std::string>{"faction-check: Radio: no soldier spawn of theirs in a layer that is in",
                                             "faction-check: gur: no soldier spawn of theirs in a layer that is in"}));
  EXPECT_EQ(pictures, 0);
}

TEST_F(FactionRun, ARadioInALayerThatIsInPutsHer10mFromIt) {
  // Source 0x51 is nearer, at 30 m, but lies in layer 2, which isn't loaded, so 0x52 in layer 1 is
  // chosen.
  flat.world->placed_music_sources = {{0x51, 2, {0, 0, 30}, 0, 0}, {0x52, 1, {0, 0, 60}, 0, 0}};
  const auto lines = run("Radio", 60);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "faction-check: Radio: put 10 m from radio 0x52 at [0.0, 0.0, 60.0]");
}

}  // namespace
}  // namespace kq::alpha::testruns
