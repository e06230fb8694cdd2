#pragma once
// The game's record of air deliveries: the flights with what they carry, the departures and
// broken crates waiting for the mission driver, the crates on the ground, the loose pickups
// and the models they all draw.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/traffic/loose_pickup.hpp"
#include "kq-alpha/traffic/supply_store.hpp"
#include "kq-alpha/weapons/leaves.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::traffic {

// What a flight carries: a supply crate (with a model) or a vehicle in play (by its guid).
struct Load {
  std::uint32_t guid = 0;
  std::optional<std::uint32_t> model;
  std::vector<combat::Leaves> leaves;
};

struct Flight {
  std::optional<std::uint32_t> model;
  std::optional<std::uint32_t> engine_sound;
  std::optional<engine::Vec3> redirect;
  std::vector<Load> loads;
  std::uint32_t id = 0;
  std::uint32_t guid = 0;
  engine::Vec3 drop_point{0, 0, 0};
  engine::Vec3 position{0, 0, 0};
  float yaw = 0;  // faces (sin yaw, 0, cos yaw)
  engine::Vec3 velocity{0, 0, 0};
  float climb = 0;
  engine::Vec3 tilt{0, 0, 0};
  float cruise_height = 0;
  float timer = 0;  // seconds in the current phase
  float clock = 0;  // seconds since the start, wrapped at 1000
  bool released = false;
  std::uint8_t phase = 0;  // 0 inbound, 1 over the drop point, 2 leaving
};

struct Departure {
  std::uint32_t guid = 0;
  engine::Vec3 point{0, 0, 0};
};

struct DropReport {
  std::vector<std::uint32_t> vehicles;  // given a body at this release
  std::uint32_t guid = 0;
  engine::Vec3 point{0, 0, 0};
};

struct Crate {
  bool falling = true;
  float fall_speed = 0;
  std::vector<combat::Leaves> leaves;
  std::uint32_t id = 0;
  std::uint32_t model = 0;
  engine::Vec3 position{0, 0, 0};
  float yaw = 0;
  float health = 100;
  bool broken = false;
};

struct BrokenCrate {
  std::uint32_t id = 0;
  engine::Vec3 position{0, 0, 0};
  friend bool operator==(const BrokenCrate&, const BrokenCrate&) = default;
};

struct DeliveryState {
  SupplyStore supply;  // the models by key, and the keys still wanted
  std::vector<Flight> flights;
  std::vector<Departure> departures;
  std::vector<Crate> crates;
  std::vector<BrokenCrate> broken;
  std::vector<LoosePickup> pickups;
};

}  // namespace kq::alpha::traffic
