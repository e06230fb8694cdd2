/*
 * Steps a support designator with scripted input and checks its state, the events and sounds it
 * posts and the effects of its strikes. The Wheel fixture takes one designator from Idle through
 * Menu, Holding, Viewing and Timing to Confirmed, one 60th of a second at a time. The SupportMenu
 * tests set a state or a strike in flight by hand and step from there.
 */
#include "kq-alpha/player/support_menu.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kq::alpha::player {
namespace {

using namespace designator;

constexpr float kDt = 1.0f / 60.0f;
const engine::Vec3 kHer{10, 2, 20};

struct Wheel : testing::Test {
  // Kept from tick to tick, so each helper picks up the state that the one before it left.
  Designator d;
  std::vector<std::string_view> events;  // every event posted, in order
  std::vector<std::string_view> sounds;

  // A single satellite gives the menu its one row, and the count falling to 0 later shows that the
  // strike was paid for.
  void SetUp() override { d.supplies = {{1, DesignatorKind::Satellite}}; }
  // `d.events` and `d.sounds` are gathered after every step, since the tests compare the history
  // of a whole run and not one step's output.
  void tick(DesignatorInput in = {}) {
    step_designator(d, in, kHer, kDt);
    events.insert(events.end(), d.events.begin(), d.events.end());
    sounds.insert(sounds.end(), d.sounds.begin(), d.sounds.end());
  }
  void confirm() { tick({.confirm = true}); }
  // From idle to the wheel: menu, hold, view, then the confirm that starts the timing.
  void to_timing() {
    tick({.up_pressed = true});
    ASSERT_TRUE(std::holds_alternative<Menu>(d.state));
    confirm();
    ASSERT_TRUE(std::holds_alternative<Holding>(d.state));
    // Holding ends by itself with time; the cap of 40 ticks, two thirds of a second, makes a stuck
    // hold fail the next assertion instead of looping on.
    for (int i = 0; i < 40 && std::holds_alternative<Holding>(d.state); ++i) tick();
    ASSERT_TRUE(std::holds_alternative<Viewing>(d.state));
    confirm();
    ASSERT_TRUE(std::holds_alternative<Timing>(d.state));
  }
  float turned() const { return std::get<Timing>(d.state).turned; }
  // Stops within half a tick of `t`, so rounding in the summed steps cannot add one tick too many.
  // The state is tested first because `turned()` throws once Timing is left.
  void run_to(float t) {
    while (std::holds_alternative<Timing>(d.state) && turned() + kDt / 2 < t) tick();
  }
};

TEST_F(Wheel, TwoSectorsHitConfirmTheStrikeWhichLandsAfterItsFlight) {
  to_timing();
  EXPECT_EQ(std::get<Timing>(d.state).from, (GroundPoint{10, 20}));
  run_to(1.0f);  // ring 0 at half a turn: sector 0
  confirm();
  EXPECT_TRUE(std::get<Timing>(d.state).hit[0]);
  EXPECT_EQ(std::get<Timing>(d.state).mark, true);
  run_to(1.5f);  // ring 1 at its start: sector 1
  confirm();
  ASSERT_TRUE(std::holds_alternative<Confirmed>(d.state));
  EXPECT_EQ(d.supplies[0].count, 0u);
  ASSERT_EQ(d.inflight.size(), 1u);
  EXPECT_EQ(d.inflight[0].at, (GroundPoint{10, 20}));
  for (int i = 0; i < 30 && !std::holds_alternative<Idle>(d.state); ++i) tick();
  EXPECT_TRUE(std::holds_alternative<Idle>(d.state));
  const std::vector<std::string_view> want{
      "Satellite Targetting Start", "Satellite Minigame Start", "Satellite Minigame Sector Hit",
      "Satellite Minigame Sector Hit", "Satellite Targetting Success"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(sounds.front(), "ui_SatDes_Circular_PopUp");

  // It lands 7.2 s after the confirm: full flash at her feet, then the blast shows 2 s.
  int ticks = 0;
  // Ends on the very tick the strike lands, so the flash and shake below are read at their start.
  // The cap is about 16.7 s, well past the 7.2 s flight.
  while (d.expired.empty() && ticks < 1000) {
    tick();
    ++ticks;
  }
  ASSERT_EQ(d.expired.size(), 1u);
  EXPECT_EQ(d.expired[0].kind, 0u);
  EXPECT_FLOAT_EQ(d.flash, 1.0f);
  EXPECT_FLOAT_EQ(d.shake, 0.025f);
  EXPECT_FLOAT_EQ(d.shake_time, 1.7f);
  ASSERT_EQ(d.showing.size(), 1u);
  EXPECT_FLOAT_EQ(d.showing[0].seconds, 2.0f);
}

TEST_F(Wheel, AConfirmBeforeTheWheelTurnsDoesNothing) {
  to_timing();
  run_to(0.4f);
  confirm();
  const auto& t = std::get<Timing>(d.state);
  EXPECT_EQ(t.hit, (std::array<bool, 2>{false, false}));
  EXPECT_FALSE(t.mark);
}

// The second confirm comes one tick after the first, with the wheel still by sector 0. It takes
// back the hit already made, yet the state stays Timing, or `std::get` would throw.
TEST_F(Wheel, ASectorHitTwiceClearsBothHits) {
  to_timing();
  run_to(1.0f);
  confirm();
  confirm();
  const auto& t = std::get<Timing>(d.state);
  EXPECT_EQ(t.hit, (std::array<bool, 2>{false, false}));
  EXPECT_EQ(t.mark, false);
  EXPECT_EQ(events.back(), "Satellite Minigame Sector Miss");
  EXPECT_EQ(sounds.back(), "ui_SatDes_Circular_Timing_Fail");
}

TEST_F(Wheel, BeingHurtCancelsAndThePdaTogglesOnlyWhileIdle) {
  to_timing();
  tick({.hurt = true});
  EXPECT_TRUE(std::holds_alternative<Idle>(d.state));
  EXPECT_EQ(events.back(), "Satellite Targetting Cancelled");

  // The state is written directly, so the PDA press is tried in Viewing and in Idle with nothing
  // else changed.
  d.state = Viewing{{0, 0}, 0};
  tick({.pda = true});
  EXPECT_FALSE(d.pda_open);
  d.state = Idle{};
  tick({.pda = true});
  EXPECT_TRUE(d.pda_open);
  EXPECT_EQ(events.back(), "PDA Open");
}

TEST_F(Wheel, MovingThePointFiveMetresFallsBackToViewing) {
  to_timing();
  for (int i = 0; i < 70 && std::holds_alternative<Timing>(d.state); ++i) {
    // A push to +x carries the point towards lower x, which is why the last check looks below 10 -
    // 5.
    tick({.move = {1, 0}});
  }
  ASSERT_TRUE(std::holds_alternative<Viewing>(d.state));
  EXPECT_LT(std::get<Viewing>(d.state).at.x, 10 - 5.0f);
}

TEST(SupportMenu, ThePointStaysWithinAHundredMetresOfHer) {
  Designator d;
  // Starts 1 cm inside the limit, so a whole second of movement must be cut off at x = -90.
  d.state = Viewing{{10 - 99.99f, 20}, 0};
  step_designator(d, {.move = {1, 0}}, kHer, 1.0f);
  const auto at = std::get<Viewing>(d.state).at;
  EXPECT_NEAR(at.x, 10 - 100.0f, 1e-3f);
  EXPECT_FLOAT_EQ(at.z, 20);
}

TEST(SupportMenu, LandingsFlashAndShakeByDistance) {
  struct Case {
    float distance, flash, shake;
  };
  // The expected values fit straight lines: flash is (600 - d) / 540 held between 0 and 1, so 100
  // m gives 0.926; shake is 0.025 * (1 - d / 250) and not below 0, so 100 m gives 0.015.
  for (const Case c : {Case{100, 0.926f, 0.015f}, Case{300, 0.556f, 0.0f}, Case{700, 0.0f, 0.0f},
                       Case{30, 1.0f, 0.022f}}) {
    Designator d;
    // With one step of flight left, a single call lands the strike.
    d.inflight = {{{kHer.x + c.distance, kHer.z}, kDt}};
    step_designator(d, {}, kHer, kDt);
    EXPECT_NEAR(d.flash, c.flash, 1e-3f) << c.distance;
    EXPECT_NEAR(d.shake, c.shake, 1e-6f) << c.distance;
    EXPECT_EQ(d.shake_time, c.shake > 0 ? 1.7f : 0.0f) << c.distance;
  }
}

TEST(SupportMenu, MenuRowsStepWithWrapAndANamedItemIsRequested) {
  Designator d;
  // The first supply and the Gunship have a count of 0 and get no row. A row's number is the index
  // in its own list, so the last row is item 2.
  d.supplies = {{0, DesignatorKind::Satellite}, {2, DesignatorKind::Satellite}};
  d.items = {{"Light Truck", "Truck", 1}, {"Gunship", "Heli", 0}, {"Fuel Drop", "Fuel", 3}};
  const auto rows = menu_rows(d);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (MenuRow{true, 1}));
  EXPECT_EQ(rows[2], (MenuRow{false, 2}));
  d.state = Menu{};
  step_designator(d, {.up_pressed = true}, kHer, kDt);  // up from the first wraps to the last
  EXPECT_EQ(d.selection, 2u);
  step_designator(d, {.move = {0, -1}}, kHer, kDt);
  EXPECT_EQ(d.selection, 0u);
  step_designator(d, {.move = {0, -1}}, kHer, kDt);  // held: no second step
  EXPECT_EQ(d.selection, 0u);
  EXPECT_EQ(designator_view(d).row_name, "Satellite Guided Bomb");
  step_designator(d, {.down_pressed = true}, kHer, kDt);
  EXPECT_EQ(designator_view(d).row_name, "Light Truck");
  step_designator(d, {.fire = true}, kHer, kDt);  // fire confirms on its down edge
  // A named item needs no targeting: it is requested by name and the menu closes, where a
  // satellite row goes on to Holding.
  EXPECT_EQ(d.requested, "Light Truck");
  EXPECT_TRUE(std::holds_alternative<Idle>(d.state));
}

TEST(SupportMenu, TheLaserIsHeldOnAPointForOneAndAHalfSeconds) {
  Designator d;
  d.hero_at = kHer;
  ASSERT_TRUE(equip_designator(d, "Laser"));
  EXPECT_FALSE(equip_designator(d, "Mortar"));
  const engine::Vec3 spot{40, 1, 50};
  int ticks = 0;
  while (!d.designation && ticks < 200) {
    // Fire is released for the 31st step only, which breaks the hold; 1.5 s is 90 ticks, counted
    // afresh from there.
    step_designator(d, {.laser_point = spot, .fire = ticks != 30}, kHer, kDt);
    ++ticks;
  }
  ASSERT_TRUE(d.designation);
  EXPECT_EQ(d.designation->designator, "Laser Designator");
  EXPECT_EQ(d.designation->point, spot);
  EXPECT_GE(ticks, 31 + 90);  // the gap set the hold back to 0

  ASSERT_TRUE(equip_designator(d, "Satellite"));
  // The satellite needs no hold: one confirm designates the place where she stands.
  step_designator(d, {.confirm = true}, kHer, kDt);
  EXPECT_EQ(d.designation->designator, "Satellite Designator");
  EXPECT_EQ(d.designation->point, (engine::Vec3{10, 2, 20}));
}

}  // namespace
}  // namespace kq::alpha::player
