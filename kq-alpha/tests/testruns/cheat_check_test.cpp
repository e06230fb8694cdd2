// The cheat check: the vehicles it chooses, the switches it holds, and a whole check over a flat
// game with the window's own actions and scripts that stock some items and not others.
#include "kq-alpha/testruns/cheat_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/combat/pickups.hpp"
#include "kq-alpha/overlay/game_cheats.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::lines_starting;

// The index in each name lets a test read off which rows were picked, and all rows share one kind
// unless the test changes some afterwards.
std::vector<VehicleRow> rows(std::size_t n, std::string_view kind = "car") {
  std::vector<VehicleRow> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({kq::format("v{}", i), std::string(kind)});
  return out;
}

// Keeps the order of the choice, so comparing the names checks the order as well as the members.
std::vector<std::string> names(const std::vector<VehicleRow>& chosen) {
  std::vector<std::string> out;
  for (const VehicleRow& v : chosen) out.push_back(v.name);
  return out;
}

TEST(CheatCheck, VehiclesTheKindsFirstThenEverySthOne) {
  // Fewer than eight: all of them, the first of each kind first.
  std::vector<VehicleRow> few = {{"jeep", "car"}, {"truck", "car"}, {"huey", "helicopter"}, {"amx", "tank"}};
  // amx comes before huey though it stands later in the list: the kinds follow an order of their
  // own, not the list's. truck, the second car, only fills a place left over.
  EXPECT_EQ(names(choose_cheat_vehicles(few)), (std::vector<std::string>{"jeep", "amx", "huey", "truck"}));
  // Forty: after the kinds, every fifth from the first, skipping those chosen.
  std::vector<VehicleRow> forty = rows(40);
  // The boat stands before the tank in the list, yet v10 is expected ahead of v3, again by the
  // order of kinds.
  forty[3].kind = "boat";
  forty[10].kind = "tank";
  // The kinds give v0, v10 and v3. The steps of five then pass v0 (taken), v5, v10 (taken), v15,
  // v20, v25 and v30, which fills the eighth place, so v35 is not reached.
  EXPECT_EQ(names(choose_cheat_vehicles(forty)),
            (std::vector<std::string>{"v0", "v10", "v3", "v5", "v15", "v20", "v25", "v30"}));
  // Nine: s = 1, so the ninth is never reached.
  EXPECT_EQ(choose_cheat_vehicles(rows(9)).size(), 8u);
  EXPECT_TRUE(choose_cheat_vehicles({}).empty());
}

// The first switch holds her health and the second her ammunition; each is tried alone, to show
// that it leaves the other's values as they were.
TEST(CheatCheck, TheSwitchesFillHerUp) {
  combat::HeroCombat c = combat::new_combat_state();
  c.health = 3;
  c.rifle_rounds = {0, 0};
  c.grenades = 1;
  hold_cheat_switches({}, c);
  EXPECT_EQ(c.health, 3.0f);
  hold_cheat_switches({true, false}, c);
  EXPECT_EQ(c.health, c.health_max);
  // The health switch must not touch the rounds, so the clip emptied above is still empty.
  EXPECT_EQ(c.rifle_rounds.clip, 0u);
  c.rifle_rounds.stored = 5000;
  hold_cheat_switches({false, true}, c);
  EXPECT_EQ(c.rifle_rounds.clip, c.held.clip_size);
  EXPECT_EQ(c.rifle_rounds.stored, 5000u) << "the reserve only rises";
  // The grenades are only checked when the first explosives slot holds something; with an empty
  // slot this line checks nothing.
  if (c.explosives[0]) EXPECT_EQ(c.grenades, combat::kFullGrenades);
}

// Stands in for the game's scripts: it stocks every key but "refused", and notes a key only when
// it is called in, so stocking alone leaves no trace in the list.
class Scripts final : public CheatScripts {
 public:
  bool host_running() override { return true; }
  bool stock_or_call_in_support(std::string_view key, bool call_in) override {
    if (call_in) called.emplace_back(key);
    return key != "refused";
  }
  // Only the cash is added up; the other two arguments are ignored.
  void give_resources(double cash_given, double, std::string_view) override { cash += cash_given; }
  std::vector<std::array<float, 3>> objective_markers() override { return {}; }
  double cash = 250;
  std::vector<std::string> called;
};

// Drives the check in ticks of one second, so the number of calls is the time passed. The return
// value stays false until the tick that writes the report.
TEST(CheatCheck, TenSecondsAshoreThenTheActionsAndSixtySecondsLaterTheReport) {
  testing::FlatGame flat;
  flat.her_at(Vec3(0, 0, 0)).placed = true;
  const std::optional<engine::GameInstall> install;
  GameCheats cheats(flat.game, nullptr, install);
  Scripts scripts;
  SupportCounters counters{1, 2, 3};
  bool running = true;
  CheatWindow window;
  window.weapons = {"Carbine", "Rocket launcher"};
  window.vehicles = {{"Jeep 2", "car"}, {"Patrol boat", "boat"}};
  // The third text is the kind, which decides what may be called in: only the air strike is. The
  // key of the second item makes the scripts turn it down, hence 1 of 2 stocked.
  window.support = {{"strike", "Air strike", "Airstrike"}, {"refused", "Crate", "Delivery"}};
  // The callbacks read the test's variables by reference, so a later change to the counters, the
  // cash or the running flag is seen on the next tick.
  const CheatCheckSides sides{cheats,
                              &scripts,
                              [&] { return window; },
                              [&] { return counters; },
                              [&] { return scripts.cash; },
                              [&] { return running; }};
  CheatCheck state;
  kq::ScopedLogCapture log;
  // In the sea (or with the scripts stopped) the wait starts again.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(run_cheat_check(state, flat.game, sides, true, 1.0f));
  EXPECT_FALSE(run_cheat_check(state, flat.game, sides, false, 1.0f));
  EXPECT_EQ(state.waited, 0.0f);
  running = false;
  EXPECT_FALSE(run_cheat_check(state, flat.game, sides, true, 1.0f));
  running = true;
  // Nine more seconds must still be too few. Had the tick with the scripts stopped counted, they
  // would make ten and the actions would already be logged.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(run_cheat_check(state, flat.game, sides, true, 1.0f));
  EXPECT_TRUE(lines_starting(log, "cheat-check: ").empty());
  EXPECT_FALSE(run_cheat_check(state, flat.game, sides, true, 1.0f));
  EXPECT_EQ(state.phase, CheatPhase::Running);
  const auto actions = lines_starting(log, "cheat-check: ");
  ASSERT_EQ(actions.size(), 5u) << kq::join_texts(log.lines(), "\n");
  EXPECT_EQ(actions[0], "cheat-check: lists: 2 weapons, 2 vehicles, 2 support items");
  EXPECT_EQ(actions[1], "cheat-check: weapons: 0 of 2 given; failed [\"Carbine\", \"Rocket launcher\"]");
  EXPECT_EQ(actions[2], "cheat-check: vehicles: 0 of 2 sent: Jeep 2 (car), Patrol boat (boat)");
  EXPECT_EQ(actions[3], "cheat-check: support: 1 of 2 stocked; strike called Some(\"strike called in.\")");
  EXPECT_TRUE(actions[4].starts_with("cheat-check: teleport: Teleported from [0.0, 0.0, 0.0] to [0.0, 50.0, 100.0]."))
      << actions[4];
  EXPECT_EQ(scripts.called, (std::vector<std::string>{"strike"}));
  // Read before the cash is given, so the report can show 250 growing by the 1000000 handed out.
  EXPECT_EQ(state.cash_before, 250.0);
  ASSERT_TRUE(state.teleport_target);

  // From then on god mode holds her health up every tick.
  flat.game.scene.combat.health = 10;
  // The counters stood at 1, 2 and 3 when the strike was called, so the report must give the
  // differences 1, 0 and 4, not the totals.
  counters = {2, 2, 7};
  // She counts as not ashore here, which no longer matters: once the actions have run, the sixty
  // seconds go on without starting again.
  for (int i = 0; i < 59; ++i) EXPECT_FALSE(run_cheat_check(state, flat.game, sides, false, 1.0f));
  EXPECT_EQ(flat.game.scene.combat.health, flat.game.scene.combat.health_max);
  ASSERT_TRUE(state.five_second_position);
  EXPECT_TRUE(run_cheat_check(state, flat.game, sides, false, 1.0f));
  const auto report = lines_starting(log, "cheat-check: ");
  // The capture still holds the five action lines, so the report's own lines start at index 5.
  ASSERT_EQ(report.size(), 10u) << kq::join_texts(log.lines(), "\n");
  EXPECT_EQ(report[5], "cheat-check: vehicles parked: 0 of 0");
  EXPECT_EQ(report[6], "cheat-check: cash: 250 -> 1000250");
  EXPECT_EQ(report[7], "cheat-check: support since the call: 1 arrived, 0 flown over, 4 burst");
  EXPECT_EQ(report[8], kq::format("cheat-check: god: health {} of {}; ammo: clip {} of {}, grenades {}",
                                  flat.game.scene.combat.health_max, flat.game.scene.combat.health_max,
                                  flat.game.scene.combat.held.clip_size, flat.game.scene.combat.held.clip_size,
                                  flat.game.scene.combat.grenades));
  EXPECT_TRUE(report[9].starts_with("cheat-check: teleport: 5 s on she stands ")) << report[9];
}

// No character is placed in this game, so the same check also covers a teleport with no one to
// move.
TEST(CheatCheck, WithoutAnAirstrikeNothingIsCalledIn) {
  testing::FlatGame flat;
  const std::optional<engine::GameInstall> install;
  GameCheats cheats(flat.game, nullptr, install);
  Scripts scripts;
  CheatWindow window;
  window.support = {{"crate", "Crate", "Delivery"}};
  const CheatCheckSides sides{cheats,          &scripts, [&] { return window; }, [] { return SupportCounters{}; },
                              [] { return 0.0; }, [] { return true; }};
  CheatCheck state;
  kq::ScopedLogCapture log;
  // One tick of ten seconds fills the whole wait, so the actions run in this very call.
  run_cheat_check(state, flat.game, sides, true, 10.0f);
  const auto lines = lines_starting(log, "cheat-check: ");
  ASSERT_EQ(lines.size(), 5u) << kq::join_texts(log.lines(), "\n");
  EXPECT_EQ(lines[3], "cheat-check: support: 1 of 1 stocked; strike called None");
  EXPECT_EQ(lines[4], "cheat-check: teleport: No one to move.");
  EXPECT_TRUE(scripts.called.empty());
  // No character at the teleport: no target, and no teleport line in the report.
  for (int i = 0; i < 6; ++i) run_cheat_check(state, flat.game, sides, true, 10.0f);
  EXPECT_FALSE(state.teleport_target);
  // The six ticks of ten seconds make up the sixty, so the report is due by now and the line is
  // left out, not just late.
  EXPECT_TRUE(lines_starting(log, "cheat-check: teleport: 5 s").empty());
}

}  // namespace
}  // namespace kq::alpha::testruns
