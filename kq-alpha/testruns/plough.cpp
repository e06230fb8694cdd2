#include "kq-alpha/testruns/plough.hpp"

#include <array>
#include <cmath>
#include <string>

#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/point_transform.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/stream/object_state.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

std::array<float, 3> shown(const Vec3& v) { return {v.x, v.y, v.z}; }

// The ground-plane unit direction from `to` toward `from`; none when it has no length.
std::pair<float, float> flat_direction(const Vec3& from, const Vec3& to) {
  const float dx = from.x - to.x, dz = from.z - to.z;
  const float len = std::hypot(dx, dz);
  if (!(len > 0) || !std::isfinite(len)) return {0, 0};
  return {dx / len, dz / len};
}

struct HerVehicle {
  std::uint32_t index = 0;
  std::uint32_t body = 0;
  Vec3 position{0, 0, 0};
};

std::optional<HerVehicle> her_vehicle(game::Game& game) {
  const auto d = her_driven_vehicle(game);
  if (!d) return std::nullopt;
  return HerVehicle{d->index, d->body, engine::transform_point(d->matrix, Vec3(0))};
}

// Her vehicle's body taken out and built anew at the spot.
void park_at(game::Game& game, const HerVehicle& her, const ParkingSpot& spot) {
  engine::PhysicsWorld& physics = *physics_of(game);
  traffic::VehicleInPlay& v = game.scene.vehicles[her.index];
  engine::remove_vehicle_body(physics, her.body);
  const engine::Quat rotation(std::cos(spot.yaw / 2), 0, std::sin(spot.yaw / 2), 0);
  engine::VehicleRigView view;
  if (v.rig) view = engine::vehicle_rig_view(*v.rig);
  v.body = engine::build_vehicle_body(physics, view, spot.position, rotation);
}

// The crash class of an object's template: 0 a fence, 1 a lamp, 2 a plant.
std::optional<std::uint8_t> crash_class(const engine::World& world, std::uint32_t index) {
  if (index >= world.placed.size()) return std::nullopt;
  const auto it = world.tables.crashable_set.find(world.placed[index].model_key);
  if (it == world.tables.crashable_set.end()) return std::nullopt;
  return it->second.kind;
}

// The same as a number for the log line.
std::optional<std::uint32_t> crash_number(const engine::World& world, std::uint32_t index) {
  const auto c = crash_class(world, index);
  return c ? std::optional<std::uint32_t>(*c) : std::nullopt;
}

bool plough_vehicle(game::Game& game, const HerVehicle& her) {
  engine::PhysicsWorld& physics = *physics_of(game);
  std::optional<std::uint32_t> best;
  float best_distance = 0;
  Vec3 best_at{0, 0, 0};
  for (std::uint32_t i = 0; i < game.scene.vehicles.size(); ++i) {
    const auto& v = game.scene.vehicles[i];
    if (i == her.index || v.wrecked || !v.body) continue;
    const auto m = engine::vehicle_matrix(physics, *v.body);
    if (!m) continue;
    const Vec3 at = engine::transform_point(*m, Vec3(0));
    const float d = glm::length(at - her.position);
    if (!(d < kPloughSearch)) continue;
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
      best_at = at;
    }
  }
  if (!best) {
    log_line(kq::format("plough: no other vehicle within 150 m of {:.1}", shown(her.position)));
    return false;
  }
  const auto [dx, dz] = flat_direction(her.position, best_at);
  const ParkingSpot spot = parking_spot(physics, best_at, dx, dz, kShortOfVehicle);
  park_at(game, her, spot);
  log_line(kq::format("plough: the {} parked 14 m short of the {} at {:.1}, facing it",
                      game.scene.vehicles[her.index].name, game.scene.vehicles[*best].name,
                      shown(spot.position)));
  return true;
}

bool plough_object(game::Game& game, const HerVehicle& her, std::string_view word) {
  engine::StreamWorld& stream = *game.scene.stream_world;
  if (!stream.world) {
    log_line(kq::format("plough: no {} within 150 m of {:.1}", word, shown(her.position)));
    return false;
  }
  const engine::World& world = *stream.world;
  const auto candidates = engine::objects_in_radius(stream, shown(her.position), kPloughSearch);
  const auto target = plough_target(
      candidates, word, [&](std::uint32_t i) { return crash_class(world, i); },
      [&](std::uint32_t i) { return engine::placed_object_attachment(stream, i).has_value(); });
  if (!target) {
    log_line(kq::format("plough: no {} within 150 m of {:.1}", word, shown(her.position)));
    return false;
  }
  const engine::PlacedObject& object = world.placed[target->first];
  const Vec3 at(object.position[0], object.position[1], object.position[2]);
  const auto [dx, dz] = flat_direction(her.position, at);
  const ParkingSpot spot = parking_spot(stream.physics, at, dx, dz, kShortOfObject);
  park_at(game, her, spot);
  log_line(kq::format(
      "plough: {}: object {} (model {:08x}, template {:08x}, crash {:?}, loose {:?}) at {:.1}, "
      "{:.1} m off; the {} "
      "parked 12 m short at {:.1}, facing it",
      word, target->first, object.model_key, object.template_id, crash_number(world, target->first),
      engine::placed_object_attachment(stream, target->first), object.position, target->second,
      game.scene.vehicles[her.index].name, shown(spot.position)));
  return true;
}

// Parks 14 m short of a state layer's prop along its forward axis, on her side of it, and puts
// the prop up under the name "--plough".
bool plough_prop(game::Game& game, const HerVehicle& her, std::uint32_t id) {
  engine::StreamWorld& stream = *game.scene.stream_world;
  const engine::PlacedObject* prop = nullptr;
  if (stream.world)
    if (const auto it = stream.world->placed_by_id.find(id); it != stream.world->placed_by_id.end())
      prop = &it->second;
  if (!prop) {
    log_line(kq::format("plough: {:#x} is no state layer's prop", id));
    return false;
  }
  const Vec3 at(prop->position[0], prop->position[1], prop->position[2]);
  const auto& r = prop->rotation;
  const Vec3 forward = engine::Quat(r[3], r[0], r[1], r[2]) * Vec3(0, 0, 1);
  float dx = 0, dz = 0;
  if (const float len = std::hypot(forward.x, forward.z); len > 0 && std::isfinite(len)) {
    dx = forward.x / len;
    dz = forward.z / len;
  }
  if (dx * (her.position.x - at.x) + dz * (her.position.z - at.z) < 0) {
    dx = -dx;
    dz = -dz;
  }
  const ParkingSpot spot = parking_spot(stream.physics, at, dx, dz, kShortOfVehicle);
  park_at(game, her, spot);
  props::set_prop_name(game.scene.props, id, "--plough");
  // A prop stands for its own group: putting the group up places that one prop.
  const std::uint32_t put_up =
      props::spawn_game_prop(game.scene.props, game.prop_source, &stream, id) ? 1 : 0;
  log_line(kq::format(
      "plough: prop {:#x} (model {:08x}, template {:08x}) at {:.1}, put up {}; the {} parked 14 m "
      "short at {:.1}, facing it",
      id, prop->model_key, prop->template_id, prop->position, put_up,
      game.scene.vehicles[her.index].name, shown(spot.position)));
  return true;
}

}  // namespace

ParkingSpot parking_spot(const engine::PhysicsWorld& physics, const Vec3& target, float dx,
                         float dz, float short_by) {
  const float len = std::hypot(dx, dz);
  if (!(len > 0) || !std::isfinite(len)) {
    dx = 1;
    dz = 0;
  }
  ParkingSpot spot;
  spot.position.x = target.x + short_by * dx;
  spot.position.z = target.z + short_by * dz;
  const auto ground = engine::ground_height_below(
      physics, Vec3(spot.position.x, target.y + kParkGroundAbove, spot.position.z),
      kParkGroundReach);
  spot.position.y = ground ? *ground + kParkLift : target.y + kParkLift;
  spot.yaw = static_cast<float>(std::atan2(-static_cast<double>(dx), -static_cast<double>(dz)));
  return spot;
}

std::optional<std::uint32_t> plough_prop_id(std::string_view word) {
  if (!word.starts_with("prop:")) return std::nullopt;
  return kq::parse_hex_u32(word.substr(5));
}

bool set_up_plough(game::Game& game, std::string_view word) {
  const auto her = her_vehicle(game);
  if (!her) return false;
  if (const auto id = plough_prop_id(word)) return plough_prop(game, *her, *id);
  if (word == "car") return plough_vehicle(game, *her);
  return plough_object(game, *her, word);
}

}  // namespace kq::alpha::testruns
