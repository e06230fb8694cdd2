// The mission run's hijack check: the target is the vehicle in play the first action marker is
// on, and with self-play a use press within 6 m of it is a try, at most one in 3 s.
#include "kq-alpha/testruns/mission_hijack.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;

mission::ObjectiveMarker marker(std::string label, std::uint32_t guid) {
  mission::ObjectiveMarker m;
  m.label = std::move(label);
  m.guid = guid;
  return m;
}

TEST(HijackTarget, TheFirstActionMarkersVehicleInPlayLowerCased) {
  testing::FlatGame flat;
  flat.vehicle("Jeep M151", "car", Vec3(0, 1, 0)).guid = 0x77;
  struct Case {
    std::vector<mission::ObjectiveMarker> markers;
    std::optional<std::string> target;
  };
  for (const Case& c : {Case{{marker("objective", 0x77), marker("action", 0x77)}, "jeep m151"},
                        Case{{marker("action", 0x78), marker("action", 0x77)}, std::nullopt},  // not in play
                        Case{{marker("verify", 0x77)}, std::nullopt}, Case{{}, std::nullopt}})
    EXPECT_EQ(hijack_target(flat.game, c.markers), c.target);
}

TEST(HijackCheck, WithSelfPlayAUsePressNearTheTargetIsATryAtMostOnceIn3s) {
  testing::FlatGame flat;
  flat.her_at(Vec3(0, 1, 3));
  flat.vehicle("Jeep", "car", Vec3(0, 1, 0)).guid = 0x77;
  flat.game.hijack.script_host = hijack::ScriptsRunning{nullptr, {}, {}, {}};
  kq::ScopedLogCapture log;
  HijackCheck check;
  const HijackPicture picture = [](const std::filesystem::path&) -> std::optional<Error> { return std::nullopt; };
  for (std::uint32_t tick = 100; tick < 400; ++tick) {
    HijackTickInputs in{tick, true, tick % 50 == 0, {marker("action", 0x77)}, {}, "shot.ppm"};
    ASSERT_FALSE(step_hijack_check(check, flat.game, in, picture));
    EXPECT_EQ(check.target, "jeep");
  }
  // Presses at 100, 150, ...: a try at 100, none until 100 + 1 + 180 is passed, then at 300.
  const auto lines = testing::lines_starting(log, "hijack: ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "hijack: try 1: she presses use 3.0 m from the Jeep the action marker is on, 1.7 s in");
  EXPECT_TRUE(lines[1].starts_with("hijack: try 2: she presses use ")) << lines[1];
  EXPECT_EQ(check.press_tick, 301u);
}

TEST(HijackCheck, WithoutSelfPlayNoTryComesBeforeTheTargetHasStood8s) {
  testing::FlatGame flat;
  flat.her_at(Vec3(0, 1, 3));
  flat.vehicle("Jeep", "car", Vec3(0, 1, 0)).guid = 0x77;
  flat.game.hijack.script_host = hijack::ScriptsRunning{nullptr, {}, {}, {}};
  HijackCheck check;
  const HijackPicture picture = [](const std::filesystem::path&) -> std::optional<Error> { return std::nullopt; };
  std::vector<mission::ObjectiveMarker> markers;
  for (std::uint32_t tick = 0; tick < 700; ++tick) {
    if (tick == 100) markers = {marker("action", 0x77)};
    HijackTickInputs in{tick, false, false, markers, {}, "shot.ppm"};
    ASSERT_FALSE(step_hijack_check(check, flat.game, in, picture));
  }
  EXPECT_EQ(check.target_since, 100u);
  // No hijack table in this world: the entry is never found, so no try is counted.
  EXPECT_EQ(check.tries, 0u);
}

}  // namespace
}  // namespace kq::alpha::testruns
