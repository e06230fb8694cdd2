#include "kq-alpha/testruns/demolish_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Quat;
using engine::Vec3;
using testing::FlatScenario;
using testing::lines_starting;

TEST(DemolishRun, BlastTemplatesNamedAndSorted) {
  engine::WorldTables tables;
  tables.explosive_templates[1] = {9, 100, 10, 0};
  tables.explosive_templates[2] = {2.5f, 40, 0, 0};
  tables.explosive_templates[3] = {1, 1, 1, 0};  // no name: left out
  tables.name_by_id[1] = "Rocket";
  tables.name_by_id[2] = "Frag";
  EXPECT_EQ(blast_templates_text(tables), "Frag 2.5 m 40..0; Rocket 9 m 100..10");
  EXPECT_EQ(blast_templates_text(engine::WorldTables{}), "");
}

TEST(DemolishRun, TheSpotFacesItFromTheViewPointUnlessBlocked) {
  testing::FlatGame flat;
  const BuildingShape shape{Vec3(0, 1, 0), Vec3(6, 4, 8)};  // reach 5 + 35 = 40 m
  const Vec3 first = demolish_spot(flat.physics(), shape, Vec3(0, 1, 100));
  EXPECT_NEAR(first.x, 0, 1e-4f);
  EXPECT_NEAR(first.z, 40, 1e-4f);
  // A wall across the first line, well short of the building: the next sixteenth is taken.
  engine::add_object_body(flat.physics(), engine::testing::owner(1, 2),
                          engine::testing::box_collision(Vec3(4, 5, 0.2f)), Vec3(0, 0, 20),
                          Quat(1, 0, 0, 0));
  const Vec3 second = demolish_spot(flat.physics(), shape, Vec3(0, 1, 100));
  EXPECT_NEAR(second.x, 40 * std::sin(6.2831855f * 0.0625f), 1e-3f);
  // Walled in all round: on the line toward the view point at the reach.
  engine::add_object_body(flat.physics(), engine::testing::owner(1, 3),
                          engine::testing::box_collision(Vec3(20, 5, 20)), Vec3(0, 0, 0),
                          Quat(1, 0, 0, 0));
  const Vec3 fallback = demolish_spot(flat.physics(), shape, Vec3(0, 1, 100));
  EXPECT_NEAR(fallback.x, 0, 1e-4f);
  EXPECT_NEAR(fallback.z, 40, 1e-4f);
}

TEST(DemolishRun, NoBuildingNearOneLineAfterTheBlasts) {
  FlatScenario s;
  s.flat.her_at(Vec3(0, 0.1f, 0));
  kq::ScopedLogCapture log;
  auto in = s.inputs();
  ASSERT_TRUE(run_demolish_shot(in, 3));
  const auto lines = lines_starting(log, "demolish: ");
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_EQ(lines[0], "demolish: blasts: ");
  EXPECT_TRUE(lines[1].starts_with("demolish: no building within 150 m of [0.0, ")) << lines[1];
  // The settle: ticks 0 to 121, a frame after every 30th.
  EXPECT_EQ(s.flat.frames.frames(), 5u);
}

}  // namespace
}  // namespace kq::alpha::testruns
