#pragma once
// A small island for the traffic tests, written in code: flat Bullet ground, straight roads
// meeting at a junction (one without a forward lane), a traffic zone, a spawn list of cars,
// and vehicles in play with real vehicle bodies.
#include <cmath>
#include <string>
#include <vector>

#include "kq-alpha/traffic/traffic_game.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::alpha::traffic::testing {

inline constexpr std::uint32_t kCarList = 0x500;
inline constexpr std::uint32_t kCarId = 0x601;
inline constexpr std::uint32_t kWreckId = 0x602;

// A road along a straight line in `count` points `step` metres apart.
inline engine::RoadRecord straight_road(std::uint32_t entity, engine::Vec3f from, engine::Vec3f step, int count,
                                        bool forward_lane = true, float width = 8) {
  engine::RoadRecord r;
  r.entity = entity;
  r.width = width;
  r.lane_entry_without_record = forward_lane;
  for (int i = 0; i < count; ++i) {
    r.points.push_back({from[0] + step[0] * i, from[1] + step[1] * i, from[2] + step[2] * i});
  }
  return r;
}

inline engine::TrafficZone square_zone(std::uint32_t entity, float half, std::uint32_t wants,
                                       std::uint32_t list = kCarList, std::uint32_t priority = 0) {
  engine::TrafficZone z;
  z.entity = entity;
  z.layer_key = 1;
  z.polygon = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  z.properties = {wants, 0, list, 0};
  z.priority = priority;
  return z;
}

inline void add_name(engine::WorldTables& t, std::uint32_t id, const std::string& name, std::uint8_t kind = 0) {
  engine::NameEntry e;
  e.vehicle_kind = kind;
  t.name_by_id[id] = name;
  t.entry_by_id[id] = e;
  t.entry_by_name[ascii_lower(name)] = e;
}

inline engine::VehicleRigView car_view() {
  engine::VehicleRigView r;
  r.drivable_kind = "car";
  r.hull_box = {engine::Vec3(-0.9f, 0, -2.2f), engine::Vec3(0.9f, 1.2f, 2.2f)};
  r.wheels = {{engine::Vec3(0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1},
              {engine::Vec3(-0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1},
              {engine::Vec3(0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0},
              {engine::Vec3(-0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0}};
  r.mass = 1200;
  return r;
}

// The same car as a rig, for bodies built from a vehicle in play.
inline std::shared_ptr<const engine::DrivableRig> car_rig() {
  auto rig = std::make_shared<engine::DrivableRig>();
  const auto v = car_view();
  rig->drivable_kind = v.drivable_kind;
  rig->hull_box = v.hull_box;
  rig->wheels = v.wheels;
  rig->mass = v.mass;
  return rig;
}

struct TrafficIsland {
  TrafficIsland() {
    engine::add_object_body(physics, engine::testing::owner(0, 1), engine::testing::flat_ground(0, 3000),
                            engine::Vec3(0), engine::Quat(1, 0, 0, 0));
    add_name(world.tables, kCarId, "Civilian Car");
    add_name(world.tables, kWreckId, "Old Wreck");
    world.tables.population_tables.population_lists[kCarList] = {{kCarId, 1.0f}};
    candidates = [this](std::string_view name) {
      asked.emplace_back(name);
      if (name == "Civilian Car") return std::vector<scene::VehicleCandidate>{{"car", "civ_car", 0x77}};
      return std::vector<scene::VehicleCandidate>{};
    };
  }

  TrafficGame game() {
    return TrafficGame{&physics, world, vehicles, &candidates, [this](VehicleOrder o) { orders.push_back(std::move(o)); }};
  }

  // A vehicle in play with a body at the place, facing +z turned by yaw.
  VehicleInPlay& add_vehicle(std::uint32_t guid, engine::Vec3 at, float yaw = 0, bool body = true) {
    VehicleInPlay v;
    v.spawn = SpawnPlace{guid, {at.x, at.y, at.z}, yaw};
    if (body) v.body = engine::spawn_vehicle_body(physics, car_view(), at, yaw);
    vehicles.push_back(std::move(v));
    return vehicles.back();
  }

  engine::PhysicsWorld physics = engine::new_physics_world();
  engine::World world;
  std::vector<VehicleInPlay> vehicles;
  CandidateModels candidates;
  std::vector<std::string> asked;
  std::vector<VehicleOrder> orders;
};

inline float flat_distance(const std::array<float, 3>& a, const engine::Vec3& b) {
  return std::hypot(a[0] - b.x, a[2] - b.z);
}

}  // namespace kq::alpha::traffic::testing
