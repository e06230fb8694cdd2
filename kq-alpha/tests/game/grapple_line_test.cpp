// The tick's grapple line: `use` hooks the helicopter ahead of her only while the line is
// allowed, the view's heading (hers, or the free camera's) picks what lies ahead, and with a
// line out `use` lets go. A `use` the line has no use for stays for the world step.
#include "kq-alpha/game/grapple_line.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::hijack {
namespace {

using engine::Vec3;
using testruns::testing::FlatGame;
using testruns::testing::lines_starting;

constexpr float kAway = std::numbers::pi_v<float>;  // facing -z, away from the helicopter

struct LineCase {
  const char* what;
  bool allowed;
  bool line_out;
  float her_yaw;
  std::optional<float> free_camera_yaw;  // the view does not follow her
  bool use;
  // After the step:
  std::uint32_t state;
  bool use_left;
  std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

const std::vector<LineCase> kCases = {
    {"allowed, looking at it, use", true, false, 0, {}, true, game::kGrappleHookFlying, false,
     {"grapple: hook fired at the heli"}},
    {"allowed, looking at it, no use", true, false, 0, {}, false, game::kGrappleIdle, false, {}},
    {"not allowed", false, false, 0, {}, true, game::kGrappleIdle, true, {}},
    {"looking away", true, false, kAway, {}, true, game::kGrappleIdle, true, {}},
    {"the free camera looks at it", true, false, kAway, 0.0f, true, game::kGrappleHookFlying, false,
     {"grapple: hook fired at the heli"}},
    {"the free camera looks away", true, false, 0, kAway, true, game::kGrappleIdle, true, {}},
    {"line out, use", true, true, 0, {}, true, game::kGrappleIdle, false,
     {"grapple: she lets go of the line"}},
    // She can always let go, even once the scripts take the line away.
    {"line out, not allowed, use", false, true, 0, {}, true, game::kGrappleIdle, false,
     {"grapple: she lets go of the line"}},
    {"line out, no use", true, true, 0, {}, false, game::kGrappleReeling, false, {}},
};

class GrappleLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(GrappleLine, TakesUseAsTheLineAndHerViewSay) {
  const LineCase& c = GetParam();
  FlatGame flat;
  // A drawn helicopter 30 m ahead along +z, a second vehicle (a car) nearer in the same way.
  flat.vehicle("jeep", "car", Vec3(0, 1, 10)).model = std::make_shared<engine::RenderModel>();
  flat.helicopter(Vec3(0, 1, 30), Vec3(0, 1, 0)).model = std::make_shared<engine::RenderModel>();
  player::HeroCharacter& her = flat.her_at(Vec3(0, 0, 0));
  her.figure = scene::testing::gait_figure();
  her.yaw = c.her_yaw;
  if (c.free_camera_yaw) {
    flat.game.camera_follows_hero = false;
    flat.game.free_camera.yaw = *c.free_camera_yaw;
  }
  if (c.line_out) {
    flat.game.grapple.state = game::kGrappleReeling;
    flat.game.grapple.target = 1;
  }
  input::InputState input;
  if (c.use) input.pressed.insert(input::Action::Use);
  kq::ScopedLogCapture log;
  const bool attached = step_grapple_line(flat.game, input, c.allowed);
  EXPECT_EQ(flat.game.grapple.state, c.state);
  EXPECT_EQ(attached, c.state != game::kGrappleIdle);
  EXPECT_EQ(input.pressed.contains(input::Action::Use), c.use_left);
  EXPECT_EQ(lines_starting(log, "grapple: "), c.lines);
  EXPECT_EQ(flat.game.grapple.flags[game::kGrappleAllowedFlag], c.allowed ? 1 : 0);
  // The hook leaves her hand at the helicopter, not at the nearer car.
  if (c.state == game::kGrappleHookFlying) {
    EXPECT_EQ(flat.game.grapple.target, 1u);
    EXPECT_EQ(flat.game.grapple.hook_reach, 0.0f);
    EXPECT_EQ(flat.game.grapple.hook_time, 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GrappleLine, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kq::alpha::hijack
