// A vehicle model file of a box and four discs, read, rigged, and spawned as a vehicle body.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-assets/testing/model_builder.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/templates/vehicle_class_reader.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"
#include "kq-engine/tests/templates/class_db.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"

namespace kq::engine {
namespace {

namespace kt = assets::testing;

// The strip uses only indices 0 to 2, so the first three points form a face and the rest are
// vertices alone. The shape to be measured is therefore carried by the vertex positions, and the
// caller must pass at least three points.
kt::GroupFixture points(const std::vector<assets::Vec3>& p) {
  return kt::GroupFixture::triangle_strip(p, {0, 1, 2});
}

// Sixteen points on each face of a disc about its node's x axis.
kt::GroupFixture disc(float radius, float width) {
  std::vector<assets::Vec3> p;
  for (int k = 0; k < 16; ++k) {
    // Steps of pi/8 make one full turn in sixteen. Points land exactly on the axes: k = 0 gives y
    // = radius and k = 4 gives z = radius, so the extents equal the true radius.
    const double a = k * std::numbers::pi / 8;
    const float y = static_cast<float>(radius * std::cos(a)),
                z = static_cast<float>(radius * std::sin(a));
    p.push_back({-width / 2, y, z});
    p.push_back({width / 2, y, z});
  }
  return points(p);
}

kt::GroupFixture box(assets::Vec3 half) {
  std::vector<assets::Vec3> p;
  // The three low bits of k pick the sign on each axis. k = 5 (binary 101) gives +x, -y, +z.
  for (int k = 0; k < 8; ++k)
    p.push_back(
        {k & 1 ? half[0] : -half[0], k & 2 ? half[1] : -half[1], k & 4 ? half[2] : -half[2]});
  return points(p);
}

// Node 0 is the root, node 1 carries the box at height 0.9, and nodes 2 to 5 each carry one disc.
// The tests rely on those indices.
struct Car {
  kt::ModelFixture f;
  std::vector<std::uint8_t> bytes;
  Car() {
    f.nodes = {kt::fixture_node(0xB0D7, std::nullopt), kt::fixture_node(0xB0D8, 0, {0, 0.9f, 0})};
    // add() takes the next slot from this counter, so it has to be zero before the first call.
    f.slot_count = 0;
    add(1, box({0.9f, 0.5f, 2.2f}));
    for (const auto& at : {assets::Vec3{0.8f, 0.35f, 1.4f}, assets::Vec3{-0.8f, 0.35f, 1.4f},
                           assets::Vec3{0.8f, 0.35f, -1.4f}, assets::Vec3{-0.8f, 0.35f, -1.4f}}) {
      // Read before the push, so the size is the index the new node will get: 2 for the first
      // disc, whose hash becomes 0x2002.
      const auto node = static_cast<std::uint16_t>(f.nodes.size());
      f.nodes.push_back(kt::fixture_node(0x2000 + node, 0, at));
      add(node, disc(0.35f, 0.2f));
    }
  }
  // The segment and the geometry are tied together by the same slot number, so both are appended
  // here in one step.
  void add(std::uint16_t node, kt::GroupFixture g) {
    const auto slot = static_cast<std::uint8_t>(f.slot_count++);
    f.segments.push_back({node, slot, 0x01});
    f.geometries.push_back({slot, assets::GeometryKind::Mesh, {std::move(g)}});
  }
  assets::Model read() {
    bytes = f.build();
    auto m = assets::read_model(bytes);
    EXPECT_TRUE(m) << kq::display(m.error());
    // The bounds are set by hand after reading. Their floor at y = 0 agrees with the underside of
    // the discs, 0.35 - 0.35.
    m->info.box_min = {-1, 0, -2.5f};
    m->info.box_max = {1, 1.4f, 2.5f};
    return std::move(*m);
  }
};

TEST(RigEndToEnd, BoxAndFourDiscsBecomeACarOnItsWheels) {
  Car car;
  const assets::Model model = car.read();
  auto rig = build_drivable("car", "Test Car", 0x1234, model);
  ASSERT_TRUE(rig);
  ASSERT_EQ(rig->wheels.size(), 4u);
  float front = 0;
  for (const auto& w : rig->wheels) {
    EXPECT_NEAR(w.radius, 0.35f, 1e-4f);
    EXPECT_NEAR(w.width, 0.2f, 1e-5f);
    EXPECT_NEAR(w.centre.y, 0.35f, 1e-5f);
    // The discs at z = 1.4 must steer and those at z = -1.4 must not, which makes the sum below 2.
    EXPECT_EQ(w.steered, w.centre.z > 0 ? 1 : 0);
    front += w.steered;
  }
  EXPECT_EQ(front, 2);
  // Links and spin nodes are indexed by model node, so 2 to 5 are the discs, while node 1, the
  // box, must stay unlinked.
  for (std::uint32_t n = 2; n < 6; ++n) {
    EXPECT_EQ(rig->wheel_links[n].linked, 1u);
    EXPECT_EQ(rig->wheel_spin_nodes[n], 1) << n;  // the discs lie within their tyres
  }
  EXPECT_EQ(rig->wheel_links[1].linked, 0u);
  EXPECT_FALSE(rig->tracked);
  EXPECT_EQ(rig->mass, 1400.0f);
  EXPECT_NEAR(rig_max_extent(*rig), 0.0f, 1e-5f);

  // The car's class row, read by the template reader; the spawn fill's share: the
  // template's values replace the kind's.
  using testing::f;
  // The row's key is the id passed to build_drivable, which is how the template is found again for
  // this rig.
  testing::Cls physics{"_CarPhysicsV2", {}, {{0x1234, {}}}};
  const std::pair<const char*, float> values[] = {
      {"Mass", 1200},         {"SteerMaxAngle", 0.6f},          {"SteerSpeed", 2},
      {"FrontBrake", 1},      {"RearBrake", 1},                 {"FrontWheelFrictionSide", 1},
      {"RearWheelFrictionSide", 1}, {"FrontWheelSuspStrength", 30}, {"RearWheelSuspStrength", 30},
      {"FrontWheelSuspDamp", 2},    {"RearWheelSuspDamp", 2}};
  // Names and values are appended in step, because a value belongs to the field at the same
  // position.
  for (const auto& [name, v] : values) {
    physics.fields.emplace_back(name);
    physics.rows[0].second.push_back(f(v));
  }
  const testing::TestDb db({physics});
  const auto templates = read_vehicle_physics_kinds(db, nullptr);
  ASSERT_TRUE(templates.contains(0x1234));
  const VehiclePhysicsTemplate& t = templates.at(0x1234);
  ASSERT_TRUE(t.handling && t.mass);
  EXPECT_EQ(t.handling->front_suspension_stiffness, 30.0f);
  // Both assignments must come before the spawn, which takes its values from this rig. The 1400
  // checked above then gives way to 1200 on the body.
  rig->template_block = t;
  rig->mass = *t.mass;

  PhysicsWorld world = new_physics_world();
  add_object_body(world, testing::owner(0, 1), testing::flat_ground(0, 200), Vec3(0),
                  Quat(1, 0, 0, 0));
  // The extent is about 0, so the car starts 0.01 above the ground and drops onto its wheels.
  const std::uint32_t id = spawn_vehicle_body(world, vehicle_rig_view(*rig),
                                              Vec3(0, rig_max_extent(*rig) + 0.01f, 0), 0);
  ASSERT_TRUE(find_vehicle(world, id));
  EXPECT_EQ(find_vehicle(world, id)->mass, 1200.0f);
  // 120 steps of 1/60 give two seconds for the suspension to settle before the contacts are
  // counted.
  for (int i = 0; i < 120; ++i) physics_step(world, 1.0f / 60.0f);
  EXPECT_EQ(wheels_on_ground(world, id), std::pair(4u, 4u));
  EXPECT_EQ(wheel_draw_angles(world, id).size(), 4u);
  // The draw poses the rig with the body's wheel values.
  const auto angles = wheel_draw_angles(world, id);
  const auto pose = pose_rig_nodes(*rig, angles, 0, 0, 0);
  EXPECT_EQ(pose.size(), model.nodes.size());
}

}  // namespace
}  // namespace kq::engine
