#include "kq-alpha/testruns/blast_run.hpp"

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

scene::ExplosiveProp barrel(Vec3 at) {
  scene::ExplosiveProp e;
  e.position = {at.x, at.y, at.z};
  return e;
}

TEST(BlastRun, TheNearestExplosiveTheEarlierOfEquals) {
  std::vector<scene::ExplosiveProp> list;
  EXPECT_FALSE(nearest_explosive(list, Vec3(0)));
  list = {barrel(Vec3(30, 0, 0)), barrel(Vec3(0, 0, 10)), barrel(Vec3(-10, 0, 0))};
  EXPECT_EQ(nearest_explosive(list, Vec3(0)), 1u);
}

TEST(BlastRun, CandidatesStartTowardTheViewPointAndTurnBySixteenths) {
  // The view point straight above: the first try lies 20 m along +x.
  const auto above = blast_spot_candidates(Vec3(5, 1, 5), Vec3(5, 40, 5));
  EXPECT_EQ(above[0], Vec3(25, 1, 5));
  const auto c = blast_spot_candidates(Vec3(0), Vec3(0, 0, 50));
  EXPECT_NEAR(c[0].x, 0, 1e-5f);
  EXPECT_NEAR(c[0].z, 20, 1e-5f);
  // Each further try: the angle summed in 32-bit floats, its sine and cosine taken in 64-bit.
  const float base = static_cast<float>(std::atan2(50.0, 0.0));
  const float a = 5.0f * 6.2831855f * 0.0625f + base;
  EXPECT_EQ(c[5].x, 20.0f * static_cast<float>(std::cos(static_cast<double>(a))));
  EXPECT_EQ(c[5].z, 20.0f * static_cast<float>(std::sin(static_cast<double>(a))));
}

TEST(BlastRun, ASpotClearOfWhatStandsBetweenOrNone) {
  testing::FlatGame flat;
  const Vec3 at(0, 1, 0);
  EXPECT_EQ(blast_spot(flat.physics(), at, Vec3(0, 1, -50)), blast_spot_candidates(at, Vec3(0, 1, -50))[0]);
  // A wall 10 m from it on the first try's side: the next clear sixteenth is taken.
  engine::add_object_body(flat.physics(), engine::testing::owner(1, 2),
                          engine::testing::box_collision(Vec3(3, 5, 0.2f)), Vec3(0, 0, -10),
                          Quat(1, 0, 0, 0));
  const auto spot = blast_spot(flat.physics(), at, Vec3(0, 1, -50));
  ASSERT_TRUE(spot);
  EXPECT_NE(*spot, blast_spot_candidates(at, Vec3(0, 1, -50))[0]);
  // Boxed in all round: none.
  engine::add_object_body(flat.physics(), engine::testing::owner(1, 3),
                          engine::testing::box_collision(Vec3(8, 8, 8)), Vec3(0, 1, 0),
                          Quat(1, 0, 0, 0));
  EXPECT_FALSE(blast_spot(flat.physics(), at, Vec3(0, 1, -50)));
}

TEST(BlastRun, NoExplosivesOneLine) {
  FlatScenario s;
  s.flat.her_at(Vec3(0, 0.1f, 0));
  kq::ScopedLogCapture log;
  auto in = s.inputs();
  ASSERT_TRUE(run_blast_shot(in, 0));
  EXPECT_EQ(lines_starting(log, "blast: "), std::vector<std::string>{"blast: no explosives"});
  EXPECT_EQ(s.flat.frames.frames(), 0u);
}

TEST(BlastRun, ASingleExplosiveIsTakenAndRocketed) {
  FlatScenario s;
  s.flat.her_at(Vec3(0, 0.1f, 0));
  s.flat.game.scene.explosives = {barrel(Vec3(40, 0.1f, 0))};
  kq::ScopedLogCapture log;
  auto in = s.inputs();
  ASSERT_TRUE(run_blast_shot(in, 1.0f));
  const auto lines = lines_starting(log, "blast: ");
  ASSERT_GE(lines.size(), 5u) << log.text();
  EXPECT_EQ(lines[0], "blast: explosive at [40.0, 0.1, 0.0] (40 m off); 1 within 10 m, 1 within 30 m")
      << log.text();
  // The f32 half turn lies just past pi: its sine, a hair below 0, prints as -0.0.
  EXPECT_EQ(lines[1], "blast: standing at Some(Vec3(20.0, 0.1, -0.0))");
  EXPECT_TRUE(lines[2].starts_with("blast: eye [")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("blast: rocket from Some(Vec3(")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with("blast: ")) << lines[4];
  EXPECT_NE(lines[4].find(" of 1 explosives spent; player hp "), std::string::npos) << lines[4];
  // The wait of 1 s draws after ticks 0 and 30, then the last frame.
  EXPECT_EQ(s.flat.frames.frames(), 3u);
}

}  // namespace
}  // namespace kq::alpha::testruns
