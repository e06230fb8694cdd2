// The self-play driver's tick: the goal rules in their order, the noting of goal changes, the
// PDA the scripts wait for, context actions at markers and the test shortcuts.
#include "kq-alpha/autoplay/step_autoplay.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kq-alpha/tests/autoplay/autoplay_fixture.hpp"

namespace kq::alpha::autoplay {
namespace {

using testing::AutoplayScene;

// Runs the self-play driver a whole tick at a time and checks what it chose and pressed. A test
// places markers, people, vehicles or awaited script events in the scene, ticks, then reads the
// goal and its label, the controls and the log. The designator's state and the seat don't follow
// from the presses here, so tests set them by hand to bring about the next stage. Times in the
// expected texts come from the clock, which a plain tick moves by a sixtieth of a second.
struct Autoplay : ::testing::Test, AutoplayScene {};

TEST_F(Autoplay, NothingToDoIsLoggedOnlyWhenAGoalEnds) {
  ticks(5);
  // Goal changes are the lines that hold this text. Idle ticks from the start add none, since
  // having no goal is not a change until there was one.
  EXPECT_TRUE(lines_with(", from ").empty());
  EXPECT_EQ(controls, player::HeroControls{});
  EXPECT_FALSE(state.goal);

  add_marker("objective", "camp", 0x10, {50, 0, 0});
  tick();
  tick();
  EXPECT_EQ(lines_with(", from "),
            std::vector<std::string>{"autoplay 0.1 s: going to camp (0x10, objective), 50 m off, from [0.0, 0.0, 0.0]"});
  // Three ticks without a marker give one line, not three, as the goal ends on the first of them.
  markers.clear();
  ticks(3);
  const auto goals = lines_with(", from ");
  ASSERT_EQ(goals.size(), 2u);
  EXPECT_EQ(goals[1], "autoplay 0.1 s: nothing to do, from [0.0, 0.0, 0.0]");
  EXPECT_EQ(state.goal_label, "nothing to do");
}

TEST_F(Autoplay, AGoalThatAlternatesLogsEachChange) {
  add_marker("objective", "a", 1, {50, 0, 0});
  ticks(3);
  markers = {{"objective", "b", 2, {0, 0, 60}, true}};
  ticks(3);
  // Coming back to the first goal is a change again: a goal is compared with the one just before,
  // not with all those seen, so seven ticks log three lines.
  markers = {{"objective", "a", 1, {50, 0, 0}, true}};
  tick();
  EXPECT_EQ(lines_with(", from ").size(), 3u);
}

// One scene and the goal it must lead to. set_up fills a fresh scene before its single tick, and
// what only labels a failure.
struct RuleCase {
  const char* what;
  std::function<void(AutoplayScene&)> set_up;
  const char* label;  // null: no goal
};

// Fighting alone isn't enough for her to fight back, so spotted is set too; the returned reference
// lets a case clear it again.
npc::PersonState& soldier(AutoplayScene& s, Vec3 at) {
  npc::PersonState& p = s.add_person(at);
  p.fighting = 1;
  p.spotted = 1;
  return p;
}

void soldier_delivery_item(AutoplayScene& s) {
  s.game.designator.items.push_back({"SoldierDelivery_Small", "Soldiers", 1});
}

TEST(AutoplayGoalRules, FirstRuleThatYieldsChoosesTheGoal) {
  // Limits are tested in pairs, just inside and at the bound, which itself is outside: 29.9 and 30
  // m for a soldier, 19.9 and 20 m for an outpost call, 119 and 120 m for someone to verify.
  const RuleCase cases[] = {
      {"a soldier fighting her 29.9 m off", [](AutoplayScene& s) { soldier(s, {29.9f, 0, 0}); },
       "fighting back a soldier 29.9 m off"},
      {"one 30 m off is not fought back", [](AutoplayScene& s) { soldier(s, {30, 0, 0}); }, nullptr},
      {"one not seeing her is not fought back",
       [](AutoplayScene& s) { soldier(s, {10, 0, 0}).spotted = 0; }, nullptr},
      {"an outpost 19.9 m off with soldiers to call in",
       [](AutoplayScene& s) {
         soldier_delivery_item(s);
         s.add_marker("outpost", "camp", 0x20, {19.9f, 0, 0});
       },
       "calling in SoldierDelivery_Small by the outpost camp (0x20)"},
      {"an outpost 20 m off is walked to",
       [](AutoplayScene& s) {
         soldier_delivery_item(s);
         s.add_marker("outpost", "camp", 0x20, {20, 0, 0});
       },
       "taking the outpost camp (0x20), 20 m off"},
      {"an outpost called in 70 s ago while the support is idle",
       [](AutoplayScene& s) {
         soldier_delivery_item(s);
         s.state.clock = 100;
         // 100 - 30 is 70 s since the last call, long enough for another one. The next case has 30
         // s and falls through to taking the outpost.
         s.state.last_call_in = 30;
         s.add_marker("outpost", "camp", 0x20, {10, 0, 0});
       },
       "calling in SoldierDelivery_Small by the outpost camp (0x20)"},
      {"an outpost called in 30 s ago while the support is idle",
       [](AutoplayScene& s) {
         soldier_delivery_item(s);
         s.state.clock = 100;
         s.state.last_call_in = 70;
         s.add_marker("outpost", "camp", 0x20, {10, 0, 0});
       },
       "taking the outpost camp (0x20), 10 m off"},
      {"an outpost called in 30 s ago while a call is under way",
       [](AutoplayScene& s) {
         soldier_delivery_item(s);
         s.state.clock = 100;
         s.state.last_call_in = 70;
         // The same 30 s, but with the menu open: a call already under way is carried on,
         // otherwise the recent call would end the goal halfway through.
         s.game.designator.state = player::designator::Menu{};
         s.add_marker("outpost", "camp", 0x20, {10, 0, 0});
       },
       "calling in SoldierDelivery_Small by the outpost camp (0x20)"},
      {"a living person to verify 119 m off",
       [](AutoplayScene& s) {
         s.add_person({119, 0, 0}, 0x30);
         s.add_marker("verify", "officer", 0x30, {119, 0, 0});
       },
       "shooting officer (0x30) to verify, 119 m off"},
      {"one 120 m off passes to the later rules",
       [](AutoplayScene& s) {
         s.add_person({120, 0, 0}, 0x30);
         s.add_marker("verify", "officer", 0x30, {120, 0, 0});
       },
       "going to officer (0x30, verify), 120 m off"},
      {"a dead one is gone to",
       [](AutoplayScene& s) {
         s.add_person({50, 0, 0}, 0x30).alive = 0;
         s.add_marker("verify", "officer", 0x30, {50, 0, 0});
       },
       "verifying officer (0x30), 50 m off"},
      {"a thing to destroy stands a metre above its marker",
       [](AutoplayScene& s) { s.add_marker("destroy", "tanks", 0x40, {40, -1, 0}); },
       "blowing up tanks (0x40) at [40.0, 0.0, 0.0], 40 m off"},
      {"a gate is bombed",
       [](AutoplayScene& s) {
         // What a destroy marker leads to depends on what carries its id: a gate is bombed, a
         // person shot, a spawner walked to, and an id that none of them has is blown up.
         s.world.gates.insert(0x40);
         s.add_marker("destroy", "gate", 0x40, {40, -1, 0});
       },
       "calling a satellite bomb on gate (0x40) at [40.0, 0.0, 0.0], 40 m off"},
      {"a marked person is shot",
       [](AutoplayScene& s) {
         s.add_person({40, 0, 0}, 0x41);
         s.add_marker("destroy", "captain", 0x41, {40, 0, 0});
       },
       "shooting captain (0x41)"},
      {"a spawner nobody stands at yet",
       [](AutoplayScene& s) {
         s.world.spawners.insert(0x42);
         s.add_marker("destroy", "guards", 0x42, {30, 0, 0});
       },
       "heading for guards (0x42), 30 m off, nobody standing there yet"},
      {"a destroy marker under a deliverable one is left",
       [](AutoplayScene& s) {
         s.add_marker("destroy", "tanks", 0x40, {40, -1, 0});
         // The deliverable wins though it is 5 m farther off: here kind comes before distance. So
         // it does for the pump at 80 m over the objective at 10 m in the next case.
         s.add_marker("deliverable", "crate", 0x43, {45, 0, 0});
       },
       "going to crate (0x43, deliverable), 45 m off"},
      {"objective markers give way to a marker of another kind",
       [](AutoplayScene& s) {
         s.add_marker("objective", "town", 0x50, {10, 0, 0});
         s.add_marker("pump", "pump", 0x51, {80, 0, 0});
       },
       "going to pump (0x51, pump), 80 m off"},
      {"a vehicle brought to a marker, not yet set down",
       [](AutoplayScene& s) {
         // Without a world the jeep isn't counted as set down. The same jeep and marker with a
         // world are boarded in the test after this one.
         s.add_jeep({30, 0, 0}, 0x60);
         s.add_marker("objective", "the jeep", 0x60, {30, 0, 0});
       },
       "waiting by the jeep for it to come"},
  };
  for (const RuleCase& c : cases) {
    AutoplayScene s;
    c.set_up(s);
    s.tick();
    if (c.label == nullptr) {
      EXPECT_FALSE(s.state.goal) << c.what << ": " << s.state.goal_label;
    } else {
      EXPECT_EQ(s.state.goal_label, c.label) << c.what;
    }
  }
}

TEST_F(Autoplay, AVehicleSetDownAtAMarkerIsBoarded) {
  with_world();
  add_jeep({30, 0, 0}, 0x60);
  add_marker("objective", "the jeep", 0x60, {30, 0, 0});
  tick();
  EXPECT_EQ(state.goal_label, "getting into the jeep (jeep)");
  ASSERT_TRUE(state.goal);
  EXPECT_TRUE(std::holds_alternative<goal::Board>(*state.goal));
}

TEST_F(Autoplay, AFarMarkerIsDrivenToInAVehicleStandingBy) {
  with_world();
  add_jeep({20, 0, 0}, 0x61);
  add_marker("objective", "town", 0x50, {300, 0, 0});
  tick();
  EXPECT_EQ(state.goal_label, "taking the jeep for town (300 m off)");
}

TEST_F(Autoplay, ThePdaTheScriptsWaitForIsOpenedAfterThreeSecondsAndNotPressedTwiceWithinOneAndAHalf) {
  awaited = {"PDA Open"};
  std::vector<float> presses;
  // The test never opens the PDA, so the scripts go on waiting and she presses again; seven
  // seconds hold at least two presses.
  for (int i = 0; i < 60 * 7; ++i) {
    tick();
    EXPECT_TRUE(controls == player::HeroControls{} || (controls.pda && !controls.fire));
    if (controls.pda) presses.push_back(state.clock);
  }
  ASSERT_GE(presses.size(), 2u);
  EXPECT_GE(presses[0], 3.0f);
  EXPECT_LT(presses[0], 3.1f);
  for (std::size_t i = 1; i < presses.size(); ++i) EXPECT_GT(presses[i] - presses[i - 1], 1.5f);
  EXPECT_EQ(lines_with("her PDA").front(), "autoplay 3.0 s: opening her PDA");
}

TEST_F(Autoplay, AnOpenPdaIsShutWhenTheScriptsWaitForItToClose) {
  game.designator.pda_open = true;
  awaited = {"PDA Close"};
  int presses = 0;
  // The PDA stays open here too. The loop ends one second after the press at 2.0 s, before the 1.5
  // s rest is over, so there must be no second press.
  for (int i = 0; i < 60 * 3; ++i) {
    tick();
    presses += controls.pda ? 1 : 0;
  }
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(lines_with("her PDA"), std::vector<std::string>{"autoplay 2.0 s: shutting her PDA"});
}

TEST_F(Autoplay, AContextActionOnAShownMarkerIsTakenOnceTheUseKeyRested) {
  add_marker("objective", "gate", 0x10, {3, 0, 0});
  game.offered_context = game::OfferedContext{0x10, "Open the gate"};
  ticks(60);
  EXPECT_FALSE(game.taken_context);
  // 60 ticks are 1 s, and these make 91, about 1.52 s: just past the 1.5 s the use key has to
  // rest.
  ticks(31);
  ASSERT_TRUE(game.taken_context);
  EXPECT_EQ(*game.taken_context, 0x10u);
  EXPECT_EQ(lines_with("taking Open"), std::vector<std::string>{"autoplay 1.5 s: taking Open the gate at 0x10"});
  EXPECT_EQ(controls, player::HeroControls{});
  // Hidden, the marker's context is left for the goal's own rule.
  game.taken_context.reset();
  markers[0].shown = false;
  tick();
  EXPECT_FALSE(game.taken_context);
}

TEST_F(Autoplay, NothingIsDoneWhileSheIsDownUnplacedOrInTheAir) {
  add_marker("objective", "camp", 0x10, {50, 0, 0});
  const std::function<void(AutoplayScene&, bool)> states[] = {
      [](AutoplayScene& s, bool on) { s.game.scene.combat.respawn_left = on ? 3.0f : 0.0f; },
      [](AutoplayScene& s, bool on) { s.hero().body.grounded = !on; },
      [](AutoplayScene& s, bool on) { s.game.camera_follows_hero = !on; },
  };
  // Each state is lifted before the next is set, so each must stop her alone. The tick after the
  // loop shows that the marker does give a goal once none of them holds.
  for (const auto& set : states) {
    set(*this, true);
    tick();
    EXPECT_FALSE(state.goal);
    EXPECT_EQ(controls, player::HeroControls{});
    set(*this, false);
  }
  tick();
  EXPECT_TRUE(state.goal);
}

TEST_F(Autoplay, ObjectiveTextsAreLoggedWhenTheyChange) {
  texts = {"Reach the camp"};
  ticks(9);
  texts = {"Reach the camp", "Find \"Rico\""};
  tick();
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces. Quotes within a text are escaped in the log.
  EXPECT_EQ(lines_with("objectives"),
            (std::vector<std::string>{"autoplay 0.0 s: objectives [\"Reach the camp\"]",
                                      "autoplay 0.2 s: objectives [\"Reach the camp\", \"Find \\\"Rico\\\"\"]"}));
}

TEST_F(Autoplay, SheIsPutBackOnTheGroundWhenSheFellThroughIt) {
  with_world();
  put_her({5, -10, 5});
  tick();
  EXPECT_EQ(lines_with("fell through"),
            std::vector<std::string>{
                "autoplay 0.0 s: fell through at [5.0, -10.0, 5.0]; back up on the ground at 0.0"});
  EXPECT_NEAR(hero().body.position.y, 0.1f, 1e-4f);
  // Above the ground, or with ground below her however deep, nothing is done.
  log.lines();
  put_her({5, 3, 5});
  tick();
  EXPECT_EQ(lines_with("fell through").size(), 1u);
}

TEST_F(Autoplay, PeopleFollowingHerLeftBehindFor20SecondsAreBroughtToHer) {
  add_person({40, 0, 0}).activity = npc::activity::Follow{};
  add_person({50, 0, 0});  // not following her
  ticks(40, 0.5f);  // 20 s exactly
  EXPECT_TRUE(lines_with("left behind").empty());
  tick(0.5f);
  EXPECT_EQ(lines_with("left behind"),
            std::vector<std::string>{
                "autoplay 20.5 s: 1 following her left behind: brought to her at [0.0, 0.0, 0.0] (test shortcut)"});
  const Vec3 at = game.scene.people.people[0].position;
  // The follower lands on a circle of 1.5 m round her at an angle of 1 radian, about 1.26 in x and
  // 0.81 in z, and 0.3 m up.
  EXPECT_NEAR(at.x, 1.5f * std::sin(1.0f), 1e-5f);
  EXPECT_NEAR(at.y, 0.3f, 1e-5f);
  EXPECT_NEAR(at.z, 1.5f * std::cos(1.0f), 1e-5f);
  EXPECT_EQ(game.scene.people.people[1].position, Vec3(50, 0, 0));
  EXPECT_EQ(state.left_behind, 0.0f);
}

TEST_F(Autoplay, AWreckedVehicleIsLeftOnce) {
  add_jeep({0, 0, 0}).wrecked = true;
  hero().seat = player::SeatRef{0, 0};
  ticks(3);
  EXPECT_EQ(lines_with("wrecked"), std::vector<std::string>{"autoplay 0.0 s: the jeep is wrecked: getting out"});
  EXPECT_TRUE(state.leaving_vehicle);
  EXPECT_EQ(state.vehicles_used, std::vector<std::size_t>{0});
  EXPECT_EQ(state.last_vehicle, std::optional<std::size_t>{0});
  // While she is seated the flag stays set over the ticks. The test empties the seat itself, and
  // the next tick clears the flag.
  hero().seat.reset();
  tick();
  EXPECT_FALSE(state.leaving_vehicle);
}

TEST_F(Autoplay, ACallInSelectsItsMenuLineThenPressesUseInTheMenu) {
  game.designator.supplies.push_back({1, player::DesignatorKind::Satellite});
  soldier_delivery_item(*this);
  add_marker("outpost", "camp", 0x20, {5, 0, 0});
  tick();
  EXPECT_TRUE(controls.support);
  EXPECT_EQ(game.designator.selection, 1u);  // the strike's line comes first
  game.designator.state = player::designator::Menu{};
  tick();
  EXPECT_TRUE(controls.use);
  EXPECT_EQ(lines_with(" s: calling in SoldierDelivery_Small"),
            (std::vector<std::string>{
                "autoplay 0.0 s: calling in SoldierDelivery_Small by the outpost camp (0x20), from [0.0, 0.0, 0.0]",
                "autoplay 0.0 s: calling in SoldierDelivery_Small"}));
  EXPECT_TRUE(state.last_call_in);
  // A smoke to throw is thrown first.
  game.designator.state = player::designator::Holding{};
  game.scene.combat.free_flare = true;
  tick();
  EXPECT_TRUE(controls.throw_);
  EXPECT_FALSE(controls.support);
}

TEST_F(Autoplay, WithNoGoalSheTurnsToAWatchedPointAndStepsBackFromANearOne) {
  state.watched_points = {{0, 0, 30}, {0, 0, 70}};
  tick();
  EXPECT_EQ(controls.move_y, 0.0f);
  EXPECT_EQ(controls.look_yaw, 0.0f);  // straight ahead already
  EXPECT_NE(controls.look_pitch, 0.0f);
  // Six metres from the point on her side is z = 3 - 6 = -3, so she has to walk even without a
  // goal.
  state.watched_points = {{0, 0, 3}};
  tick();
  EXPECT_EQ(controls.move_y, 1.0f);  // to 6 m from it, on her side
  state.watched_points = {{0, 0, 61}};
  tick();
  EXPECT_EQ(controls, player::HeroControls{});
}

TEST_F(Autoplay, TheContextActionAtAGoToPlaceIsTakenAtMostEveryThreeSeconds) {
  traffic::Flight flight;
  flight.guid = 0x70;
  flight.drop_point = Vec3(50, 0, 0);
  flight.loads.push_back({0x71, std::nullopt, {}});  // a vehicle, not a crate
  game.scene.flights.flights.push_back(flight);
  game.offered_context = game::OfferedContext{0x70, "Wave"};
  state.clock = 5;
  tick();
  EXPECT_EQ(state.goal_label, "waiting for the vehicle 0x70 being brought to [50, 0, 0], 50 m off");
  ASSERT_TRUE(game.taken_context);
  EXPECT_EQ(*game.taken_context, 0x70u);
  // Cleared so that a new taking can be told from the old one. 120 ticks are 2 s and too soon; 61
  // more make 181, just over 3 s.
  game.taken_context.reset();
  ticks(60 * 2);
  EXPECT_FALSE(game.taken_context);
  ticks(61);
  EXPECT_TRUE(game.taken_context);
  EXPECT_EQ(lines_with("taking Wave").size(), 2u);
}

}  // namespace
}  // namespace kq::alpha::autoplay
