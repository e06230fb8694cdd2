// The look runs: a marker's words, the free camera's aim, and the look down on the pickup
// nearest her with the person lying beside it.
#include "kq-alpha/testruns/look_runs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::FlatGame;

TEST(ObjectiveText, PrefixesGoAndUnderscoresBecomeBlanks) {
  struct Case {
    std::string_view text, expected;
  };
  for (const Case c : {Case{"HUD_objective_HUD_objective_Go", "Go"}, Case{"Go_north", "Go north"},
                       Case{"HUD_objective_Find_the_boat", "Find the boat"},
                       Case{"x_HUD_objective_y", "x HUD objective y"}, Case{"", ""},
                       Case{"HUD_objective_", ""}})
    EXPECT_EQ(objective_text_after_marker(c.text), c.expected) << c.text;
}

TEST(AimFreeCamera, HeadingAndPitchTowardTheTargetAndNoneAtItself) {
  FlatGame flat;
  flat.her_at(Vec3(0));
  aim_free_camera(flat.game, Vec3(0, 10, 0), Vec3(10, 0, 0));
  EXPECT_FALSE(flat.game.camera_follows_hero);
  EXPECT_FLOAT_EQ(flat.game.free_camera.yaw, std::numbers::pi_v<float> / 2);
  EXPECT_FLOAT_EQ(flat.game.free_camera.pitch, -std::numbers::pi_v<float> / 4);
  aim_free_camera(flat.game, Vec3(1, 2, 3), Vec3(1, 2, 3));
  EXPECT_EQ(flat.game.free_camera, (game::FreeCamera{Vec3(1, 2, 3), 0, 0}));
}

struct LookPickup : ::testing::Test {
  FlatGame flat;
  traffic::LoosePickup& pickup(std::uint32_t source, Vec3 at, std::optional<std::uint32_t> model) {
    traffic::LoosePickup p;
    p.source = source;
    p.position = at;
    p.leaves.model = model;
    flat.game.scene.flights.pickups.push_back(p);
    return flat.game.scene.flights.pickups.back();
  }
  std::vector<std::string> lines(const kq::ScopedLogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.starts_with("look-pickup: ")) out.push_back(l);
    return out;
  }
};

TEST_F(LookPickup, NothingLyingOrNoHer) {
  {
    kq::ScopedLogCapture log;
    run_look_pickup_shot(flat.game, 3);
    EXPECT_TRUE(lines(log).empty());
  }
  flat.her_at(Vec3(0));
  pickup(1, Vec3(1, 0, 0), 7).taken = true;
  kq::ScopedLogCapture log;
  run_look_pickup_shot(flat.game, 3);
  EXPECT_EQ(lines(log), std::vector<std::string>{"look-pickup: nothing lies to be taken"});
  EXPECT_TRUE(flat.game.camera_follows_hero);
}

TEST_F(LookPickup, TheNearestWithItsModelAndThePersonBesideIt) {
  flat.her_at(Vec3(0));
  pickup(0xa1, Vec3(20, 0, 0), 7);
  pickup(0xb2, Vec3(0, 0, 10), 9);
  pickup(0xc3, Vec3(0, 0, -10), std::nullopt);  // as near: the earlier stays
  flat.game.scene.flights.supply.models[9] = std::nullopt;  // still loading
  npc::PersonState far, near;
  far.position = Vec3(0, 0, 12.5f);
  near.position = Vec3(1, 0, 10);
  near.alive = 0;
  flat.game.scene.people.people = {far, near};
  kq::ScopedLogCapture log;
  run_look_pickup_shot(flat.game, 4);
  const std::vector<std::string> expected{
      "look-pickup: 0xb2 at [0.0, 0.0, 10.0], 10.0 m from her, model Some(9) not loaded",
      "look-pickup: a person 1.0 m away, dead, limp"};
  EXPECT_EQ(lines(log), expected);
  // From the pickup toward her, half the metres out and the metres up.
  EXPECT_FALSE(flat.game.camera_follows_hero);
  EXPECT_EQ(flat.game.free_camera.position, Vec3(0, 4.2f, 8));
}

TEST_F(LookPickup, StraightBelowHerTheEyeGoesAlongZAndNoModelIsNone) {
  flat.her_at(Vec3(5, 3, 5));
  pickup(0x1, Vec3(5, 0, 5), std::nullopt);
  kq::ScopedLogCapture log;
  run_look_pickup_shot(flat.game, 2);
  EXPECT_EQ(lines(log), std::vector<std::string>{
                            "look-pickup: 0x1 at [5.0, 0.0, 5.0], 3.0 m from her, model None not loaded"});
  EXPECT_EQ(flat.game.free_camera.position, Vec3(5, 2.2f, 6));
}

}  // namespace
}  // namespace kq::alpha::testruns
