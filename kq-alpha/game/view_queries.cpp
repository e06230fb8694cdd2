/*
 * Answers questions about the running game without changing it: where the view is, whether a
 * building stands near it, what the driven vehicle feeds the engine sound, and which traffic zone
 * covers a point. The view falls through from the free camera to the hijack's, the seat's and the
 * on-foot one, and the building test measures from whichever eye that gives.
 */
#include "kq-alpha/game/view_queries.hpp"

#include "kq-alpha/game/interaction_prompts.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-engine/audio/engine_sounds.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kViewRise = 1.6f;
constexpr float kBuildingReach = 150.0f;
constexpr float kTrackedTopSpeed = 14.0f, kWheeledTopSpeed = 32.0f;

}  // namespace

std::optional<View> hijack_view(const Game& game) {
  const hijack::CameraOverride& held = game.hijack_camera;
  // The hero is tested here as well because this can be called directly, without the check that
  // camera_view makes first.
  if (!held.on || !hijacking(game) || !game.camera_follows_hero || !game.scene.hero)
    return std::nullopt;
  const player::HeroCharacter& hero = *game.scene.hero;
  const engine::Vec3 direction = player::look_direction(hero.yaw, hero.pitch);
  // The eye is set back from the target along the view, which keeps the target in the middle:
  // target (0, 2, 0), distance 4 and a view along +z put the eye at (0, 2, -4).
  return View{held.target - held.distance * direction, direction};
}

View camera_view(const Game& game) {
  // This must come first, since the code below dereferences the hero.
  if (hero_mode(game) == kNoHeroPlaced || !game.camera_follows_hero) {
    const FreeCamera& c = game.free_camera;
    return {c.position, player::look_direction(c.yaw, c.pitch)};
  }
  if (const auto held = hijack_view(game)) return *held;
  const player::HeroCharacter& hero = *game.scene.hero;
  const engine::Vec3 direction = player::look_direction(hero.yaw, hero.pitch);
  if (hero.seat_camera) return {hero.seat_camera->pivot - hero.seat_camera->distance * direction, direction};
  const engine::Vec3 target = hero.body.position + engine::Vec3(0, kViewRise, 0);
  return {target - hero.camera_distance * direction, direction};
}

bool building_within_150m_of_view(const Game& game) {
  const auto& stream = game.scene.stream_world;
  if (!stream || !stream->world) return false;
  const engine::Vec3 eye = camera_view(game).eye;
  for (const engine::PlacedObject& o : stream->world->placed) {
    if (o.draw_distance) continue;  // a tree
    const engine::Vec3 at(o.position[0], o.position[1], o.position[2]);
    // The distance runs to the object's position, not to its nearest wall, and the first one close
    // enough ends the search.
    if (glm::length(at - eye) < kBuildingReach) return true;
  }
  return false;
}

std::optional<EngineInput> driven_vehicle_engine_state(const Game& game) {
  const scene::SceneState& scene = game.scene;
  if (hero_mode(game) == kNoHeroPlaced || !scene.hero->seat || !scene.stream_world) return std::nullopt;
  // The seat holds an index into the vehicle list, so it is checked before it is used.
  if (scene.hero->seat->vehicle >= scene.vehicles.size()) return std::nullopt;
  const traffic::VehicleInPlay& v = scene.vehicles[scene.hero->seat->vehicle];
  if (v.wrecked || !v.body) return std::nullopt;
  const engine::PhysicsWorld& physics = scene.stream_world->physics;
  // The matrix itself is not used; asking for it tests that physics can answer for this body
  // before the speed is read.
  if (!engine::vehicle_matrix(physics, *v.body)) return std::nullopt;
  EngineInput out;
  out.speed = engine::vehicle_speed(physics, *v.body);
  std::optional<std::uint32_t> bank;
  if (scene.stream_world->world) {
    // A sound found for the model in the world's tables wins; otherwise the bank's name is worked
    // out from the vehicle's name and kind and hashed.
    bank = engine::most_common_sound_effect_for_model(scene.stream_world->world->tables, vehicle_model_key(v));
  }
  out.bank = bank ? *bank : assets::hash_name(engine::engine_bank_for_vehicle(v.name, v.kind));
  // The vehicle's own figure comes first; without one, a vehicle that has no rig counts as
  // wheeled.
  out.top_speed = v.top_speed ? *v.top_speed : (v.rig && v.rig->tracked ? kTrackedTopSpeed : kWheeledTopSpeed);
  out.throttle = game.vehicle_throttle;
  return out;
}

std::uint32_t zone_people_count(const engine::TrafficZone& zone) { return zone.properties[1]; }

const engine::TrafficZone* zone_at_point(std::span<const engine::TrafficZone> zones,
                                         const std::set<std::uint32_t>* enabled, float x, float z) {
  const engine::TrafficZone* best = nullptr;
  for (const engine::TrafficZone& zone : zones) {
    if (enabled && !enabled->contains(zone.entity)) continue;
    if (!engine::outline_contains(zone.polygon, x, z)) continue;
    // Priorities 3, 5, 5 with layer keys 1, 9, 4 pick the third zone. Both comparisons are strict,
    // so a full tie keeps the earlier zone.
    if (best == nullptr || zone.priority > best->priority ||
        (zone.priority == best->priority && zone.layer_key < best->layer_key)) {
      best = &zone;
    }
  }
  return best;
}

}  // namespace kq::alpha::game
