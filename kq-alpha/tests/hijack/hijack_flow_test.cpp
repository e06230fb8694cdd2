/*
 * Plays one whole hijack from the Use press to the driver's seat, with a small Lua script standing
 * in for the car's own. Each tick advances the scripts, pins the hero and then steps the scene,
 * all three sharing the hijack state. The test then checks the order of the log lines and the
 * state left behind.
 */
#include <gtest/gtest.h>

#include "kq-alpha/hijack/hero_hold.hpp"
#include "kq-alpha/hijack/hijack_driver.hpp"
#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-alpha/tests/hijack/rider_scene.hpp"
#include "kq-core/log.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::hijack {
namespace {

namespace kg = ::kq::game;
using testing::count_lines;

// The car's hijack script, compiled in the test into the hijack scripts' own host: it shows
// her and completes the hijack as soon as it starts.
constexpr std::string_view kCarHijack = R"(
Scripts["000005c1"] = {
  StartHijack = function(her, crewman, direction, car)
    Object.SetVisible(her, true)
    Vehicle.HijackComplete(her)
    return true
  end
}
)";

TEST(HijackFlow, PlacedBesideTheCarSheHijacksItAndSitsInIt) {
  testing::RiderScene s;
  std::get<ScriptsRunning>(s.state.script_host).host =
      std::move(*kg::setup_host(kg::MissionScripts{}, "Rosalyn", {}));
  kg::ScriptHost& host = *std::get<ScriptsRunning>(s.state.script_host).host;
  // The script's key is 0x5c1 in eight hex digits, the id the hijack fixture gives the car class's
  // first entrance. It has to be in the host before the first tick, which may already start the
  // hijack.
  ASSERT_TRUE(kg::run_snippet(host, kCarHijack, "car hijack"));
  s.car(0, 0, {{"Driver", "VZ Soldier"}, {"seat_gunner", "VZ Soldier"}});
  s.hero_in_car(0);
  // Without her seat she begins on foot, so the seat found at the end can only come from the
  // hijack.
  s.scene.hero->seat.reset();
  bool follows = false;
  ASSERT_EQ(find_hijack_entry(s.scene, follows, Vec3(0, 0, 0), s.state, std::nullopt), 0u);

  input::InputState input;
  HijackTick tick{input};
  CameraOverride camera;
  // The capture starts before the first tick, or the early lines would be lost to the order
  // checks.
  ScopedLogCapture log;
  input.pressed.insert(input::Action::Use);
  for (int t = 0; t < 3; ++t) {
    load_hijack_scripts(s.state, s.scene, s.game, tick, 1.0f / 60);
    pin_hero_in_hijack(s.state, s.scene, camera, host.clock);
    s.step();
  }
  const auto lines = log.lines();
  // Gives the index of the first line equal to the whole text, so a smaller number means logged
  // earlier.
  const auto at = [&](std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  EXPECT_LT(at("hijack: Car started"), at("hijack: the scripts show her"));
  EXPECT_LT(at("hijack: the scripts show her"), at("hijack: done"));
  EXPECT_EQ(count_lines(log,
                        "seat: civ_car: the hijack scripts left her shown: so she is in "
                        "its seat (over the seat's guess)"),
            1u);
  // The hijack is over: she sits in the driver's seat, drawn there, and settled.
  EXPECT_FALSE(s.state.stage);
  EXPECT_FALSE(s.game.hijack_in_progress);
  ASSERT_TRUE(s.scene.hero->seat);
  EXPECT_EQ(s.scene.hero->seat->vehicle, 0u);
  EXPECT_TRUE(s.scene.hero->body.grounded);
  // Two crew members were put in and only the gunner is left: she has taken the place of the
  // driver, whose entry is gone.
  ASSERT_EQ(s.scene.vehicles[0].crew.size(), 1u);
  EXPECT_EQ(s.scene.vehicles[0].crew[0].first, "seat_gunner");
  EXPECT_TRUE(s.state.vehicle_pose.empty());
  EXPECT_TRUE(s.game.hero_seated_drawn);
  testing::expect_near(s.scene.hero->body.position, s.car_origin(0) + testing::kMarker);
  ASSERT_EQ(s.scene.riders.size(), 1u);  // the gunner
}

}  // namespace
}  // namespace kq::alpha::hijack
