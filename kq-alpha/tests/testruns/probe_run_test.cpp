// The probe's lines over small Bullet worlds: open ground, a kerb crossed by the x profile, a
// lower rise onto another object, and ground that begins inside the profile.
#include "kq-alpha/testruns/probe_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-core/text.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace {

using kq::engine::Quat;
using kq::engine::Vec3;
namespace t = kq::engine::testing;
using kq::alpha::testruns::probe_lines;

std::string owner_words(const kq::engine::ColliderOwner& o) {
  return kq::format("owner {} {}", o.kind, o.id);
}

struct World {
  kq::engine::PhysicsWorld physics = kq::engine::new_physics_world();
  World& ground() {
    kq::engine::add_object_body(physics, t::owner(0, 1), t::flat_ground(0, 500), Vec3(0),
                                Quat(1, 0, 0, 0));
    return *this;
  }
  // A box from x = 10 to 50 across the z profile's line, `height` high.
  World& rise(float height, std::uint32_t id) {
    kq::engine::add_object_body(physics, t::owner(1, id), t::box_collision(Vec3(20, height / 2, 100)),
                                Vec3(30, height / 2, 0), Quat(1, 0, 0, 0));
    return *this;
  }
};

TEST(ProbeLines, OpenGroundHasEmptyRingsAndSmoothProfiles) {
  World w;
  w.ground();
  auto lines = probe_lines(w.physics, Vec3(0), owner_words);
  ASSERT_FALSE(lines.empty());
  // The ground lies a hair below her: the ray from 60 m up is a touch longer than 60 m.
  EXPECT_TRUE(lines[0].starts_with("at [0.0, 0.0, 0.0], ground ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("0.00, normal [0.00, 1.00, 0.00] (owner 0 1)")) << lines[0];
  lines.erase(lines.begin());
  const std::vector<std::string> expected{"0.2 m up, 0 of 16 rays hit:",
                                          "0.6 m up, 0 of 16 rays hit:",
                                          "1.2 m up, 0 of 16 rays hit:",
                                          "2.5 m up, 0 of 16 rays hit:",
                                          "along x from -30 to +30 m: smooth",
                                          "along z from -30 to +30 m: smooth"};
  EXPECT_EQ(lines, expected);
}

TEST(ProbeLines, NothingUnderHerGivesOnlyTheNoGroundLine) {
  World w;
  EXPECT_EQ(probe_lines(w.physics, Vec3(1, 2, 3), owner_words),
            std::vector<std::string>{"no ground under [1.0, 2.0, 3.0]"});
}

TEST(ProbeLines, AKerbIsOneStepAndALowerRiseIsOntoAnotherObject) {
  struct Case {
    float height;
    std::string event;
  };
  for (const Case& c : {Case{0.3f, "+0.30 m at +10 (owner 1 5)"}, Case{0.15f, "onto owner 1 5 at +10"}}) {
    World w;
    w.ground().rise(c.height, 5);
    const auto lines = probe_lines(w.physics, Vec3(0), owner_words);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "along x from -30 to +30 m: " + c.event) << c.height;
    EXPECT_EQ(lines.back(), "along z from -30 to +30 m: smooth");
  }
}

TEST(ProbeLines, TheLowRingMeetsAKerbsFace) {
  World w;
  w.ground().rise(0.3f, 5);
  const auto lines = probe_lines(w.physics, Vec3(0), owner_words);
  // The face 10 m off along +x is within 25 m for the rays at 45 to 135 degrees.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[1], "0.2 m up, 5 of 16 rays hit:");
  EXPECT_TRUE(lines[2].starts_with("   45 deg: 14.1 m, normal [-1.00, ")) << lines[2];
  EXPECT_TRUE(lines[4].starts_with("   90 deg: 10.0 m, normal [-1.00, ")) << lines[4];
  EXPECT_TRUE(lines[4].ends_with("], owner 1 5")) << lines[4];
  EXPECT_EQ(lines[7], "0.6 m up, 0 of 16 rays hit:");
}

TEST(ProbeLines, GroundBeginningInsideTheProfileGivesNoGroundEventsAndNoStep) {
  World w;
  // Ground from x = -27.5 on, raised 1 m: the first hit only sets the height.
  kq::engine::add_object_body(w.physics, t::owner(0, 2), t::box_collision(Vec3(100, 0.5f, 100)),
                              Vec3(72.5f, 0.5f, 0), Quat(1, 0, 0, 0));
  const auto lines = probe_lines(w.physics, Vec3(0, 1, 0), owner_words);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "along x from -30 to +30 m: no ground at -30; no ground at -29; no ground at -28");
  EXPECT_EQ(lines[6], "along z from -30 to +30 m: smooth");
}

TEST(ProbeLines, TheLevelRayAtZeroDegreesIsRightAligned) {
  World w;
  w.ground();
  kq::engine::add_object_body(w.physics, t::owner(1, 9), t::box_collision(Vec3(100, 5, 1)),
                              Vec3(0, 5, 6), Quat(1, 0, 0, 0));
  const auto lines = probe_lines(w.physics, Vec3(0), owner_words);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("0.2 m up, ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("    0 deg:  5.0 m, normal ")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(", -1.00], owner 1 9"))
      << lines[2];
}

}  // namespace
