#include "kq-engine/vehicle/drivable_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-engine/tests/vehicle/rig_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

WheelCandidate candidate(std::uint16_t node, float x, float z, float radius = 0.35f) {
  return {{node}, Vec3(x, radius, z), radius, 0.2f};
}

void expect_near(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(DrivableRig, WheelSetsByKind) {
  struct Case {
    const char* name;
    const char* kind;
    std::vector<WheelCandidate> wheels;
    bool built;
    bool tracked;
    std::vector<std::uint8_t> steered;  // of the wheels, when built and not tracked
  };
  auto row = [](int n, float z0, float dz, float r = 0.35f) {
    std::vector<WheelCandidate> out;
    for (int i = 0; i < n; ++i)
      out.push_back(
          candidate(static_cast<std::uint16_t>(1 + i), i % 2 ? -0.8f : 0.8f, z0 - dz * (i / 2), r));
    return out;
  };
  const std::vector<WheelCandidate> bike = {candidate(1, 0.05f, 1.2f, 0.3f),
                                            candidate(2, -0.05f, -1.2f, 0.3f)};
  std::vector<WheelCandidate> big = row(4, 1.5f, 3);
  big[2].radius = 1.4f;
  const Case cases[] = {
      {"two on the centre line: only the front steers", "car", bike, true, false, {1, 0}},
      {"two off the centre line",
       "car",
       {candidate(1, 0.5f, 1), candidate(2, -0.5f, -1)},
       false,
       false,
       {}},
      {"four: the front axle steers", "car", row(4, 1.5f, 3), true, false, {1, 1, 0, 0}},
      {"six: front and middle axles steer",
       "truck",
       row(6, 2.5f, 2.5f),
       true,
       false,
       {1, 1, 1, 1, 0, 0}},
      {"three on a car", "car", row(3, 1.5f, 1.5f), false, false, {}},
      {"eleven on a car", "car", row(11, 5, 1), false, false, {}},
      {"radius 1.4 on a car", "car", big, false, false, {}},
      {"three on an apc: tracks", "apc", row(3, 1.5f, 1.5f), true, true, {}},
      {"radius 1.4 on an apc: tracks", "apc", big, true, true, {}},
      {"plausible apc drives on wheels", "apc", row(4, 1.5f, 3), true, false, {1, 1, 0, 0}},
      {"a boat has no wheels", "boat", row(4, 1.5f, 3), true, false, {}},
      {"a helicopter has no wheels", "helicopter", {}, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixedGeometry g;
    g.candidates = c.wheels;
    const auto rig = build_drivable(c.kind, "t", 7, rig_model(12), g);
    ASSERT_EQ(rig.has_value(), c.built);
    if (!rig) continue;
    EXPECT_EQ(rig->tracked, c.tracked);
    if (c.tracked) {
      EXPECT_EQ(rig->wheels.size(), 4u);
      continue;
    }
    ASSERT_EQ(rig->wheels.size(), c.steered.size());
    for (std::size_t i = 0; i < c.steered.size(); ++i)
      EXPECT_EQ(rig->wheels[i].steered, c.steered[i]) << i;
    for (std::size_t i = 0; i < c.steered.size(); ++i) {
      EXPECT_EQ(rig->wheel_links[c.wheels[i].nodes[0]],
                (WheelLink{1, static_cast<std::uint32_t>(i)}));
    }
  }
}

TEST(DrivableRig, BadBoundsGiveNoRig) {
  FixedGeometry g;
  auto m = rig_model(0);
  m.info.box_max[1] = std::nanf("");
  EXPECT_FALSE(build_drivable("boat", "t", 0, m, g));
  m = rig_model(0);
  m.info.box_max[2] = m.info.box_min[2];
  EXPECT_FALSE(build_drivable("boat", "t", 0, m, g));
  EXPECT_TRUE(build_drivable("boat", "t", 0, rig_model(0), g));
}

TEST(DrivableRig, KindConstants) {
  struct Case {
    const char* kind;
    float mass, lo, hi;
  };
  const Case cases[] = {
      {"car", 1400, -0.17453292f, 0.7853982f},    {"van", 3500, -0.17453292f, 0.7853982f},
      {"truck", 3500, -0.17453292f, 0.7853982f},  {"bus", 9000, -0.17453292f, 0.7853982f},
      {"semi", 9000, -0.17453292f, 0.7853982f},   {"apc", 12000, -0.17453292f, 0.7853982f},
      {"tank", 40000, -0.13962634f, 0.34906584f}, {"boat", 2000, -0.17453292f, 0.7853982f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    FixedGeometry g;
    for (int i = 0; i < 4; ++i)
      g.candidates.push_back(
          candidate(static_cast<std::uint16_t>(1 + i), i % 2 ? -0.8f : 0.8f, i < 2 ? 1.5f : -1.5f));
    const auto rig = build_drivable(c.kind, "name", 0x99, rig_model(4), g);
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->mass, c.mass);
    EXPECT_EQ(rig->pitch_limits, std::pair(c.lo, c.hi));
    EXPECT_EQ(rig->drivable_kind, c.kind);
    EXPECT_EQ(rig->template_name, "name");
    EXPECT_EQ(rig->model_key, 0x99u);
    EXPECT_FALSE(rig->template_block);
    EXPECT_TRUE(rig->mounts.empty());
  }
}

TEST(DrivableRig, TankWithThreeRoadWheelsUsesTheHullForContactWheels) {
  FixedGeometry g;
  g.candidates = {candidate(1, 1, 1), candidate(2, 1, 0), candidate(3, 1, -1),
                  candidate(4, 0, 0, 1.4f)};
  const auto rig = build_drivable("tank", "t", 0, rig_model(4), g);
  ASSERT_TRUE(rig);
  ASSERT_EQ(rig->track_wheels.size(), 3u);  // radius 1.4 is no road wheel
  // Hull = bounds (-1, 0, -2.5)..(1, 1.5, 2.5): x +-0.8, z +-1.75, y 0.45.
  ASSERT_EQ(rig->wheels.size(), 4u);
  const std::vector<RigWheel> expected = {{Vec3(-0.8f, 0.45f, 1.75f), 0.45f, 0.5f, 1},
                                          {Vec3(0.8f, 0.45f, 1.75f), 0.45f, 0.5f, 1},
                                          {Vec3(-0.8f, 0.45f, -1.75f), 0.45f, 0.5f, 0},
                                          {Vec3(0.8f, 0.45f, -1.75f), 0.45f, 0.5f, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    expect_near(rig->wheels[i].centre, expected[i].centre);
    EXPECT_EQ(rig->wheels[i].steered, expected[i].steered);
    EXPECT_EQ(rig->wheels[i].radius, 0.45f);
  }
  // Road wheels spread over 2 m by 2 m give the contact wheels their own corners.
  g.candidates = {candidate(1, 1, 1.5f), candidate(2, -1, 1.5f), candidate(3, 1, -1.5f),
                  candidate(4, -1, -1.5f)};
  const auto spread = build_drivable("tank", "t", 0, rig_model(4), g);
  ASSERT_TRUE(spread);
  expect_near(spread->wheels[0].centre, Vec3(-1, 0.45f, 1.5f));
  expect_near(spread->wheels[3].centre, Vec3(1, 0.45f, -1.5f));
}

TEST(DrivableRig, WheelSpinNodes) {
  const std::vector<WheelLink> links = {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 3}};
  // Wheel 0 has radius 0.4: reach up to 0.462, offset up to 0.06.
  const std::vector<std::vector<NodeMeasure>> measured = {
      {{0.46f, 0.05f, 2}, {0.47f, 0.0f, 3}, {0.3f, 0.07f, 4}, {std::nanf(""), 0, 5}}};
  const std::vector<float> radii = {0.4f};
  EXPECT_EQ(drivable_part_list(links, measured, radii),
            (std::vector<std::uint8_t>{1,     // not linked
                                       1,     // no measurement of the node
                                       1,     // within the tyre
                                       0,     // reaches beyond it
                                       0,     // off the axle
                                       0,     // NaN fails
                                       1}));  // a wheel without measurements
}

TEST(DrivableRig, TurretPivotMuzzleAndGun) {
  // Node 1 turret at (0, 1.5, 0); node 2 under it is the gun at (0, 1.8, 0.5) with a barrel tip
  // at (0, 1.8, 3) below it; node 4 a second turret tip further forward but hidden.
  assets::Model m = rig_model(0);
  m.nodes.push_back(rig_node(kTurretNodeHash, 0, Vec3(0, 1.5f, 0)));
  m.nodes.push_back(rig_node(kPitchBarrelHash, 1, Vec3(0, 0.3f, 0.5f)));
  m.nodes.push_back(rig_node(kBarrelTipHash, 2, Vec3(0, 0, 2.5f)));
  m.nodes.push_back(rig_node(kBarrelTipHash, 1, Vec3(0, 0, 4)));
  // Node 4 is switchable and its one group's default state shows only the turret.
  assets::ModelSwitches sw;
  sw.switchable = {4};
  sw.groups.push_back({std::nullopt, std::nullopt, {{0xACB51200, {{1, 1}}}}, {{}}, 1, 4});
  m.switches = sw;
  FixedGeometry g;
  g.segments = {{Vec3(-1, 0, -2.5f), Vec3(1, 1.5f, 2.5f), 0},
                {Vec3(-0.8f, 1.5f, -1), Vec3(0.8f, 2.2f, 1.2f), 1},
                {Vec3(-0.1f, 1.7f, 0.5f), Vec3(0.1f, 1.9f, 3), 2}};
  const auto rig = build_drivable("tank", "t", 0, m, g);
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->turret_nodes, (std::vector<std::uint8_t>{0, 1, 1, 1, 1}));
  EXPECT_EQ(rig->gun_nodes, (std::vector<std::uint8_t>{0, 0, 1, 1, 0}));
  // The turret's origin lies inside its widest footprint: no explicit pivot.
  EXPECT_FALSE(rig->turret_pivot);
  ASSERT_TRUE(rig->muzzle);
  expect_near(*rig->muzzle, Vec3(0, 1.8f, 3));
  EXPECT_TRUE(rig->muzzle_on_gun);
  expect_near(*rig->gun_pivot, Vec3(0, 1.8f, 0.5f));
  ASSERT_TRUE(rig->turret_box);
  expect_near(rig->turret_box->min, Vec3(-0.8f, 1.5f, -1));  // the gun's segment is left out
  expect_near(rig->hull_box.max, Vec3(1, 1.5f, 2.5f));

  // Yaw turns about the turret node's own origin; a quarter turn moves +x to -z.
  const Mat4 yaw = turret_yaw_matrix(*rig, std::numbers::pi_v<float> / 2);
  expect_near(Vec3(yaw * glm::vec4(1, 1.5f, 0, 1)), Vec3(0, 1.5f, -1));
  const Mat4 none = turret_yaw_matrix(*rig, 0);
  EXPECT_EQ(none, Mat4(1.0f));
  // Pitch raises the barrel about the gun pivot, then yaw turns it.
  const auto aim = turret_gun_matrix(*rig, 0, std::numbers::pi_v<float> / 2);
  ASSERT_TRUE(aim);
  expect_near(aim->first, Vec3(0, 1.8f + 2.5f, 0.5f));
  expect_near(aim->second, Vec3(0, 1, 0));

  // Without a barrel tip: the front face of the foremost turret segment.
  m.nodes[3].name_hash = 0x1;
  m.nodes[4].name_hash = 0x1;
  const auto fallback = build_drivable("tank", "t", 0, m, g);
  ASSERT_TRUE(fallback && fallback->muzzle);
  expect_near(*fallback->muzzle, Vec3(0, 1.8f, 3));
  EXPECT_FALSE(fallback->muzzle_on_gun);

  // A turret whose origin lies outside its footprint pivots at the footprint's centre.
  g.segments[1] = {Vec3(1, 1.5f, 1), Vec3(2, 2.2f, 3), 1};
  const auto off = build_drivable("tank", "t", 0, m, g);
  ASSERT_TRUE(off && off->turret_pivot);
  expect_near(*off->turret_pivot, Vec3(1.5f, 1.5f, 2));
}

TEST(DrivableRig, WithoutATurretNode) {
  FixedGeometry g;
  g.segments = {{Vec3(-0.5f, 0, -1), Vec3(0.5f, 1, 1), 0}};  // unused: no turret
  const auto rig = build_drivable("boat", "t", 0, rig_model(2), g);
  ASSERT_TRUE(rig);
  EXPECT_FALSE(rig->turret_pivot || rig->muzzle || rig->gun_pivot || rig->turret_box);
  expect_near(rig->hull_box.min, Vec3(-1, 0, -2.5f));
  expect_near(rig->hull_box.max, Vec3(1, 1.5f, 2.5f));
  EXPECT_FALSE(turret_gun_matrix(*rig, 1, 1));
  EXPECT_EQ(turret_yaw_matrix(*rig, 1), Mat4(1.0f));
}

TEST(DrivableRig, PoseWheelsDropsAndExtent) {
  FixedGeometry g;
  for (int i = 0; i < 4; ++i)
    g.candidates.push_back(
        candidate(static_cast<std::uint16_t>(1 + i), i % 2 ? -0.8f : 0.8f, i < 2 ? 1.5f : -1.5f));
  auto rig = build_drivable("car", "t", 0, rig_model(4), g);
  ASSERT_TRUE(rig);
  // Only the first wheel gets values: the others keep their rest matrices.
  const std::pair<float, float> values[] = {{0.3f, std::numbers::pi_v<float>}};
  const auto pose = pose_rig_nodes(*rig, values, 0, 0, 0);
  ASSERT_EQ(pose.size(), 5u);
  EXPECT_EQ(pose[0], rig->rest_matrices[0]);
  for (int n = 2; n < 5; ++n) EXPECT_EQ(pose[n], rig->rest_matrices[n]) << n;
  // Half a turn about the wheel centre (0.8, 0.35, 1.5) takes the node origin (0, 0, 0) to
  // the mirror point in y and z, then the steer turns it about the centre.
  const Vec3 spun = Vec3(pose[1][3]);
  const Vec3 c(0.8f, 0.35f, 1.5f);
  const Vec3 before_steer(-0.8f, 0.35f, 1.5f);  // origin - c after the half turn about x
  const float cs = std::cos(0.3f), sn = std::sin(0.3f);
  expect_near(spun,
              c + Vec3(before_steer.x * cs + before_steer.z * sn, before_steer.y,
                       -before_steer.x * sn + before_steer.z * cs),
              1e-4f);

  std::vector<Mat4> m(5, Mat4(1.0f));
  const float drops[] = {0.1f, 0.2f};
  apply_wheel_drops(*rig, m, drops);
  EXPECT_EQ(m[1][3].y, 0.1f);
  EXPECT_EQ(m[2][3].y, 0.2f);
  EXPECT_EQ(m[3][3].y, 0.0f);  // no drop given for wheel 2
  EXPECT_EQ(m[0][3].y, 0.0f);

  // Wheels of radius 0.35 with centres at 0.35 reach the origin; the bounds reach 0 below it.
  EXPECT_EQ(rig_max_extent(*rig), 0.0f);
  rig->wheels[0].centre.y = 0.1f;
  EXPECT_NEAR(rig_max_extent(*rig), 0.25f, 1e-6f);
}

TEST(DrivableRig, SpinGroupsTurnTheirMembersAboutTheAxis) {
  DrivableRig rig;
  rig.spin_groups = {{{0, 1}, Vec3(1, 0, 0), Vec3(0, 1, 0)}};
  rig.second_spin_groups = {{{1, 1}, Vec3(0), Vec3(1, 0, 0)}};
  std::vector<Mat4> m(2, rig_translate(Vec3(2, 0, 0)));
  spin_rig_nodes(rig, m, std::numbers::pi_v<float> / 2);
  EXPECT_EQ(m[0], rig_translate(Vec3(2, 0, 0)));
  expect_near(Vec3(m[1][3]), Vec3(1, 0, -1));  // (1, 0, 0) about the pivot turns to (0, 0, -1)
  std::vector<Mat4> up(2, rig_translate(Vec3(0, 0, 1)));
  spin_rig_second_nodes(rig, up, std::numbers::pi_v<float> / 2);
  expect_near(Vec3(up[0][3]), Vec3(0, -1, 0));  // +z about +x turns to -y
}

TEST(DrivableRig, WheelSpinMatricesAndMasks) {
  const TrackWheel wheels[] = {{Vec3(1, 0.5f, 2), 0.5f}};
  const auto still = drivable_node_matrices(wheels, 0);
  ASSERT_EQ(still.size(), 1u);
  EXPECT_EQ(still[0].first, Mat4(1.0f));
  EXPECT_EQ(still[0].second, Mat4(1.0f));
  const auto rolled =
      drivable_node_matrices(wheels, 0.5f * std::numbers::pi_v<float>);  // half a turn
  expect_near(Vec3(rolled[0].first * glm::vec4(1, 1, 2, 1)), Vec3(1, 0, 2), 1e-5f);
  const std::uint16_t ids[] = {0, 3};
  EXPECT_EQ(drivable_part_step(4, ids), (std::vector<std::uint8_t>{1, 0, 0, 1}));
}

TEST(DrivableRig, HelicopterRotorGroups) {
  assets::Model m = rig_model(0);
  m.nodes.push_back(rig_node(0x2C9F4CEC, 0, Vec3(0, 2, 0)));
  m.nodes.push_back(rig_node(0x4CC628FA, 0, Vec3(0, 2.1f, 0)));
  m.nodes.push_back(rig_node(0xC0657B1C, 0, Vec3(0.3f, 1.5f, -6)));
  FixedGeometry g;
  const auto rig = build_drivable("helicopter", "t", 0, m, g);
  ASSERT_TRUE(rig);
  ASSERT_EQ(rig->spin_groups.size(), 2u);
  EXPECT_EQ(rig->spin_groups[0], (SpinGroup{{0, 1, 1, 0}, Vec3(0, 2, 0), Vec3(0, 1, 0)}));
  EXPECT_EQ(rig->spin_groups[1], (SpinGroup{{0, 0, 0, 1}, Vec3(0.3f, 1.5f, -6), Vec3(1, 0, 0)}));
  EXPECT_TRUE(rig->second_spin_groups.empty());
  // Other kinds have no rotors even with rotor nodes.
  EXPECT_TRUE(build_drivable("boat", "t", 0, m, g)->spin_groups.empty());
}

}  // namespace
}  // namespace kq::engine
