/*
 * Builds the table of vehicle classes that have entrances, then uses it to find the nearest
 * vehicle that can be hijacked and stand the character next to it. The table is kept in the hijack
 * record, so the first search with a world fills it and later ones reuse it. The driver and filter
 * tests narrow the candidates, and she and the camera stay untouched until one is settled on.
 */
#include "kq-alpha/hijack/hijack_table.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::hijack {

namespace {

constexpr float kBesideBox = 1.0f;  // metres off the vehicle's side

Vec3 translation(const engine::Mat4& m) { return Vec3(m[3]); }

}  // namespace

std::string_view vehicle_model_name(const traffic::VehicleInPlay& v) {
  return v.rig ? std::string_view(v.rig->template_name) : std::string_view(v.name);
}

HijackTable build_hijack_table(const engine::WorldTables& tables) {
  HijackTable table;
  // Ascending order matters because try_emplace leaves an existing row alone: if ids 4 and 9 share
  // a model key, 4 keeps the row.
  for (const std::uint32_t id : engine::sorted_keys(tables.vehicle_entrances)) {
    const auto named = engine::name_and_entry_by_id(tables, id);
    if (!named || !named->entry.model_present) continue;
    table.try_emplace(named->entry.model_key,
                      HijackRow{named->name, tables.vehicle_entrances.at(id)});
  }
  return table;
}

std::optional<std::string> driver_occupant(
    std::span<const std::pair<std::string, std::string>> seats) {
  for (const auto& [seat, occupant] : seats) {
    if (ascii_icontains(seat, "driver")) return occupant;
  }
  return std::nullopt;
}

std::optional<std::string> crewman_name(const traffic::VehicleInPlay& v,
                                        const std::optional<std::string>& fallback) {
  // A driver seat settles it even when its occupant's name is empty; the fallback counts only when
  // no seat name holds "driver".
  if (auto driver = driver_occupant(v.crew)) return driver;
  return fallback;
}

bool vehicle_matches(const std::optional<std::string>& filter, const traffic::VehicleInPlay& v) {
  if (!filter) return true;
  if (*filter == "helicopter" && v.kind == "helicopter") return true;
  // Only the model name is lower-cased, so a filter with a capital letter matches nothing here,
  // while an empty one matches every vehicle.
  return ascii_lower(vehicle_model_name(v)).find(*filter) != std::string::npos;
}

std::optional<std::uint32_t> find_hijack_entry(scene::SceneState& scene, bool& camera_follows_hero,
                                               const Vec3& free_camera, HijackState& state,
                                               const std::optional<std::string>& filter) {
  if (!scene.stream_world || !scene.stream_world->world) return std::nullopt;
  if (state.hijack_table.empty()) {
    state.hijack_table = build_hijack_table(scene.stream_world->world->tables);
    if (state.hijack_table.empty()) return std::nullopt;
  }
  const engine::PhysicsWorld& physics = scene.stream_world->physics;
  const Vec3 reference =
      camera_follows_hero && scene.hero ? scene.hero->body.position : free_camera;

  std::optional<std::uint32_t> best;
  float best_distance = 0;
  engine::Mat4 best_matrix{1.0f};
  for (std::uint32_t i = 0; i < scene.vehicles.size(); ++i) {
    const traffic::VehicleInPlay& v = scene.vehicles[i];
    // This test also guarantees that the log line's at() finds a row for the chosen vehicle.
    if (!state.hijack_table.contains(vehicle_model_key(v))) continue;
    if (!crewman_name(v, state.fallback_crew) || !vehicle_matches(filter, v) || !v.body) continue;
    const auto m = engine::vehicle_matrix(physics, *v.body);
    if (!m) continue;
    const float d = glm::length(translation(*m) - reference);
    // The strict comparison keeps the lower index when two vehicles are equally far.
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
      best_matrix = *m;
    }
  }
  if (!best || !scene.hero) return std::nullopt;

  const traffic::VehicleInPlay& v = scene.vehicles[*best];
  // The box is in the vehicle's own frame. With z from 1 to 5 she stands at 1, with -2 to 3 at 0.
  const traffic::ModelBox& box = v.model_box;
  // A box whose ends cross or hold a NaN gives no point to stand at.
  if (!(box.min[2] <= box.max[2])) return std::nullopt;
  // Her side of the vehicle, at its middle (its records give no hijack offset to stand by).
  const Vec3 local(box.max[0] + kBesideBox, box.max[1], std::clamp(0.0f, box.min[2], box.max[2]));

  player::HeroCharacter& hero = *scene.hero;
  hero.body.position = Vec3(best_matrix * glm::vec4(local, 1.0f));
  hero.body.velocity_x = hero.body.vertical_velocity = hero.body.velocity_z = 0;
  hero.seat.reset();
  // She is placed level with the box's top, so she starts off the ground.
  hero.body.grounded = false;
  camera_follows_hero = true;
  log_line(kq::format("hijack: beside the {} ({}), crew {:?}", vehicle_model_name(v),
                      state.hijack_table.at(vehicle_model_key(v)).class_name, v.crew));
  return best;
}

}  // namespace kq::alpha::hijack
