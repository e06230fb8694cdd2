#include "kq-alpha/game/step_pickups.hpp"

#include <algorithm>
#include <vector>

#include "kq-alpha/game/step_records.hpp"
#include "kq-alpha/game/usable_kind.hpp"
#include "kq-alpha/mission/weapon_pickups.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/mission_objects.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kPlacedInterval = 0.5f;
constexpr float kDefaultCrateHealth = 100.0f;

}  // namespace

void end_manned_gun(Game& g) {
  auto& combat = g.scene.combat;
  if (!combat.manned) return;
  const bool seated = g.scene.hero && g.scene.hero->seat;
  const bool prop_gone =
      !g.manned_gun_prop || !props::find_prop_instance(g.scene.props, *g.manned_gun_prop) ||
      props::find_prop_instance(g.scene.props, *g.manned_gun_prop)->placement.wrecked;
  if (combat.respawn_left > 0 || seated || prop_gone) {
    combat.manned.reset();
    g.manned_gun_prop.reset();
  }
}

std::optional<std::string_view> extra_drop(const SoldierKind& kind, std::uint32_t counter,
                                           Xorshift64& random, std::uint32_t grenades,
                                           float health) {
  const bool rockets = kind.rocket && !kind.machine_gun;
  std::string_view name;
  if (kind.heavy) {
    name = rockets ? "Ammo Pickup (Rocket)" : "Ammo Pickup (Bullet)";
  } else if (counter % 3 == 0) {
    name = rockets ? "Ammo Pickup (Rocket)" : "Ammo Pickup (Small)";
  } else {
    return std::nullopt;
  }
  const float first = random.draw();
  const float second = random.draw();
  if (first * 8.0f > static_cast<float>(grenades)) name = "Ammo Pickup (Grenades)";
  if (second * 80.0f > health) name = "Health Pickup";
  return name;
}

void drop_soldier_pickups(Game& g) {
  // The flags are taken every tick, so a death is seen once even while no world stands.
  for (auto& person : g.scene.people.people) person.just_died = 0;
}

void register_placed_objects(Game& g, float dt) {
  if (!g.scene.stream_world || !g.scene.stream_world->world) return;
  g.placed_objects_timer -= dt;
  if (g.placed_objects_timer > 0) return;
  g.placed_objects_timer = kPlacedInterval;
  const engine::World& world = *g.scene.stream_world->world;
  const auto& placed = g.scene.props.placed;
  auto& registry = g.placed.registry;

  for (auto it = registry.begin(); it != registry.end();) {
    if (placed.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->second.kind == static_cast<std::uint8_t>(UsableKind::Pickup)) {
      std::erase_if(g.scene.flights.pickups, [&](const traffic::LoosePickup& p) {
        return p.source == it->first && p.leaves.template_key == it->second.template_key;
      });
    }
    it = registry.erase(it);
  }
  std::erase_if(g.placed.health, [&](const auto& crate) { return !placed.contains(crate.first); });

  std::vector<std::uint32_t> keys;
  for (const auto& [key, placement] : placed) {
    if (!registry.contains(key)) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());  // the props' map has no order of its own
  Counts added;
  for (const std::uint32_t key : keys) {
    const std::uint32_t template_key = placed.at(key).template_key;
    const UsableKind kind = usable_kind(world.tables, template_key);
    if (kind == UsableKind::Nothing) continue;
    registry[key] = destruct::PlacedEntry{template_key, static_cast<std::uint8_t>(kind)};
    if (kind == UsableKind::Emplaced) {
      ++added.emplaced;
    } else if (kind == UsableKind::Crate) {
      ++added.crates;
      const auto health = world.tables.health_values.find(template_key);
      g.placed.health[key] =
          health != world.tables.health_values.end() ? health->second : kDefaultCrateHealth;
    } else if (auto leaves = mission::weapon_pickup_for()(world.tables, template_key)) {
      const props::PropPlacement& at = placed.at(key);
      traffic::place_weapon_pickup(
          g.scene.flights,
          traffic::LoosePickup{std::move(*leaves), key,
                               engine::Vec3(at.position[0], at.position[1], at.position[2]),
                               kq::game::yaw_from_rotation(at.rotation)});
      ++added.pickups;
    }
  }
  if (added == Counts{}) return;
  Counts in_play;
  for (const auto& [key, entry] : registry) {
    switch (static_cast<UsableKind>(entry.kind)) {
      case UsableKind::Pickup:
        ++in_play.pickups;
        break;
      case UsableKind::Crate:
        ++in_play.crates;
        break;
      case UsableKind::Emplaced:
        ++in_play.emplaced;
        break;
      case UsableKind::Nothing:
        break;
    }
  }
  log_line(kq::format("placed: {:?} more stand; in play {:?}", added, in_play));
}

destruct::WeaponPickupFor placed_weapon_pickup() { return mission::weapon_pickup_for(); }

}  // namespace kq::alpha::game
