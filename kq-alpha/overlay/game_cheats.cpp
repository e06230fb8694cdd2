/*
 * Carries out the cheat actions directly on the running game's scene. The model check and the
 * delivery itself share one candidate lookup, so both follow the same conditions. The object keeps
 * references and a pointer to things it does not own, and they must outlive it.
 */
#include "kq-alpha/overlay/game_cheats.hpp"

#include "kq-alpha/game/hero_setup.hpp"
#include "kq-alpha/loading/vehicle_launch.hpp"

namespace kq::alpha {

std::vector<scene::VehicleCandidate> GameCheats::candidates(std::string_view name) const {
  // Only a game with its templates and an install to load from can deliver.
  if (!game_.scene.stream_world || !install_ || !candidates_ || !*candidates_) return {};
  return (*candidates_)(name);
}

bool GameCheats::give_hero_weapon(std::string_view name) {
  return game::equip_weapon_by_name(game_.scene, name);
}

std::vector<std::uint32_t> GameCheats::delivery_models(std::string_view name) {
  std::vector<std::uint32_t> models;
  for (const auto& c : candidates(name)) models.push_back(c.model);
  return models;
}

// Looks the candidates up again, because delivery_models hands out only their model numbers.
void GameCheats::start_delivery(std::string_view name) {
  scene::start_parked_vehicle_load(scene::VehicleLaunchContext{install_, game_.scene.scene_tx},
                                   candidates(name));
}

void GameCheats::heal_hero() { game_.scene.combat.health = game_.scene.combat.health_max; }

std::optional<HeroPlace> GameCheats::hero() {
  if (!game_.scene.hero) return std::nullopt;
  const auto& h = *game_.scene.hero;
  return HeroPlace{{h.body.position.x, h.body.position.y, h.body.position.z}, h.facing};
}

bool GameCheats::hero_on_foot() {
  // The hero is tested first because the seat is read through it.
  return game_.scene.hero && !game_.scene.hero->seat && game::hero_mode(game_) == game::kOnFoot;
}

void GameCheats::raise_arrival_hold() { game_.arrival_clock = 0.0f; }

void GameCheats::put_hero_at(const std::array<float, 3>& place) {
  if (!game_.scene.hero) return;
  auto& body = game_.scene.hero->body;
  body.position = engine::Vec3(place[0], place[1], place[2]);
  // Old motion must not carry on at the new place. The body counts as off the ground because the
  // target may be in the air, as with the jump ahead.
  body.velocity_x = body.vertical_velocity = body.velocity_z = 0;
  body.grounded = false;
}

}  // namespace kq::alpha
