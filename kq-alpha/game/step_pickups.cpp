/*
 * Turns soldiers' deaths into pickups on the ground, keeps a registry of the usable props that
 * stand in the world, and ends her use of a mounted gun when it can't go on. Deaths are collected
 * from the people state and worked through one by one, each laying down its own list of pickups.
 * The registry is compared with the placed props at intervals: entries whose prop is gone are
 * dropped, then new props are sorted into pickups, crates and guns. Both paths lay their pickups
 * into the same flights state, dropped ones under counted keys and placed ones under their prop's
 * key.
 */
#include "kq-alpha/game/step_pickups.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-alpha/game/step_records.hpp"
#include "kq-alpha/game/weapon_pickups.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-game/mission/mission_objects.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kPlacedInterval = 0.5f;
constexpr float kDefaultCrateHealth = 100.0f;
// A dropped pickup's key is this plus the pickup key counter; it lies a little above where he
// fell.
constexpr std::uint32_t kDropKeyBase = 0x70000000u;
constexpr float kDropRise = 0.1f;

// A copy of what the drop needs from a person. The spawner id is looked up only when the tag is
// kFromSpawner.
struct DeadSoldier {
  engine::Vec3 at{0, 0, 0};
  std::uint32_t tag = npc::kNoSpawner;
  std::uint32_t spawner = 0;
};

// Declared ahead because drop_for uses it and its body stands further down.
SoldierKind soldier_kind(const engine::WorldTables& tables, std::optional<std::uint32_t> entity);

// For log lines only; an id without a recorded name gives "?".
std::string recorded_name(const engine::WorldTables& tables, std::uint32_t id) {
  const auto it = tables.name_by_id.find(id);
  return it == tables.name_by_id.end() ? std::string("?") : it->second;
}

std::array<float, 3> shown(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

// The pointer leads into the world's own walkers, so it must not be kept beyond the world. Null if
// no walker has the id.
const engine::Walker* spawner_by_id(const engine::World& world, std::uint32_t id) {
  for (const engine::Walker& w : world.walkers)
    if (w.entity == id) return &w;
  return nullptr;
}

// What one dead soldier leaves: his template's pickups, the weapons he carried, and now and
// then an extra pickup, each laid where he fell.
void drop_for(Game& g, const engine::World& world, const DeadSoldier& d) {
  const engine::WorldTables& tables = world.tables;
  combat::HeroCombat& combat = g.scene.combat;
  // Each lookup rests on the one before: spawner, then its name, then the entity of that name. If
  // one fails, the soldier counts as a default kind with nothing from a template and nothing
  // carried, and only the extra pickup may remain.
  const engine::Walker* spawner =
      d.tag == npc::kFromSpawner ? spawner_by_id(world, d.spawner) : nullptr;
  const std::optional<std::string> name =
      spawner && !spawner->name.empty() ? std::optional(spawner->name) : std::nullopt;
  const std::optional<std::uint32_t> entity =
      name ? engine::entity_id_by_name(tables, *name) : std::nullopt;
  const SoldierKind kind = soldier_kind(tables, entity);

  std::vector<combat::Leaves> left;
  if (name) {
    std::vector<std::uint32_t> templates;
    for (const auto& [id, count] : mission::pickups_of_named_entity(tables, *name))
      templates.push_back(id);
    left = destruct::collect_weapon_pickups(tables, templates, mission::weapon_pickup_for());
  }
  std::vector<std::uint32_t> carried;
  if (entity) {
    if (const auto items = tables.pickup_tables.spawn_lists.find(*entity);
        items != tables.pickup_tables.spawn_lists.end())
      carried = items->second;
  }
  std::vector<std::string> left_names, carried_names;
  for (const combat::Leaves& l : left) left_names.push_back(recorded_name(tables, l.template_key));
  for (const std::uint32_t id : carried)
    carried_names.push_back(
        kq::format("{} {}", recorded_name(tables, id), mission::pickup_display_name(tables, id)));
  log_line(kq::format("drop: a {} dies at {:.1}; its template leaves [{}] and carries [{}]",
                      name.value_or("soldier"), shown(d.at), kq::join_texts(left_names, ", "),
                      kq::join_texts(carried_names, ", ")));

  for (combat::Leaves& l :
       destruct::collect_weapon_pickups(tables, carried, mission::weapon_pickup_for())) {
    // Gathered for the log line only; the pickup itself is moved into the list below.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> walked;
    if (const auto t = tables.pickup_tables.pickups.find(l.template_key);
        t != tables.pickup_tables.pickups.end()) {
      for (const engine::AmmoGrant& grant : t->second.ammo)
        walked.emplace_back(grant.guid, grant.value);
    }
    log_line(kq::format(
        "drop: its {} ({:#x}, model {:x?}) falls with it, a pickup of reach {:.1}: taken up with "
        "{:?}, walked over for {}",
        recorded_name(tables, l.template_key), l.template_key, l.model, l.reach, l.gives,
        walked.empty() ? std::string() : kq::format("{:x?}", walked)));
    left.push_back(std::move(l));
  }

  // Counted for every dead soldier, heavy or not, since extra_drop gives the ordinary ones
  // something on every third count.
  g.drop_counter += 1;  // wraps
  // The generator is rebuilt from its stored words for each soldier, with the fixed seed as
  // fallback if they make no valid state. The fallback is evaluated every time, so kDropSeed
  // itself must always be a valid state.
  Xorshift64 random = Xorshift64::from_words(g.drop_random[0], g.drop_random[1])
                          .value_or(*Xorshift64::from_state(kDropSeed));
  if (const auto extra = extra_drop(kind, g.drop_counter, random, combat.grenades, combat.health)) {
    const std::optional<std::uint32_t> id = engine::entity_id_by_name(tables, *extra);
    std::optional<combat::Leaves> record =
        id ? mission::weapon_pickup_for()(tables, *id) : std::nullopt;
    if (!record) {
      log_line(kq::format("drop: {} isn't a pickup", *extra));
    } else {
      left.push_back(std::move(*record));
    }
  }
  // Stored back so the next soldier's draws go on from here; without it each would repeat the same
  // numbers.
  g.drop_random = random.words();

  const combat::SlotMatches matches = mission::slot_matches(tables);
  const std::optional<std::uint32_t> rifle_ammo =
      combat.held.data.projectile ? std::optional(combat.held.data.projectile->entity)
                                  : std::nullopt;
  const std::string fires = rifle_ammo ? recorded_name(tables, *rifle_ammo) : std::string("?");
  for (combat::Leaves& l : left) {
    // Counted up before use, so pickups from one soldier get keys of their own: counts 5 and 6
    // give 0x70000005 and 0x70000006.
    g.placed.pickup_key_counter += 1;  // wraps
    const traffic::LoosePickup pickup{l, kDropKeyBase + g.placed.pickup_key_counter,
                                      d.at + engine::Vec3(0, kDropRise, 0), 0.0f};
    // Worked out for the log line; the pickup is laid down whatever the result.
    const combat::PickupRounds refill =
        combat::count_pickup_rounds(combat, pickup_items(tables, pickup), matches);
    log_line(kq::format("drop: a soldier leaves {} {} at {:.1}; for her now {:?} (her {} fires {})",
                        recorded_name(tables, l.template_key),
                        mission::pickup_display_name(tables, l.template_key), shown(d.at), refill,
                        combat.held.name, fires));
    traffic::place_weapon_pickup(g.scene.flights, pickup);
  }
}

}  // namespace

void end_manned_gun(Game& g) {
  auto& combat = g.scene.combat;
  if (!combat.manned) return;
  const bool seated = g.scene.hero && g.scene.hero->seat;
  // The order of the tests matters: the key is checked before it is read and the prop before its
  // placement. A gun without a recorded prop counts as gone.
  const bool prop_gone =
      !g.manned_gun_prop || !props::find_prop_instance(g.scene.props, *g.manned_gun_prop) ||
      props::find_prop_instance(g.scene.props, *g.manned_gun_prop)->placement.wrecked;
  if (combat.respawn_left > 0 || seated || prop_gone) {
    combat.manned.reset();
    g.manned_gun_prop.reset();
  }
}

// A heavy soldier always leaves something, another only when the counter divides by 3. The first
// name is then replaced by need. With 2 grenades, a first draw above 0.25 makes it grenades; with
// health at 40, a second draw above 0.5 makes it health. Health is tested last and so wins over
// grenades.
std::optional<std::string_view> extra_drop(const SoldierKind& kind, std::uint32_t counter,
                                           Xorshift64& random, std::uint32_t grenades,
                                           float health) {
  // A soldier marked for both rockets and a machine gun gets bullet or small ammo.
  const bool rockets = kind.rocket && !kind.machine_gun;
  std::string_view name;
  if (kind.heavy) {
    name = rockets ? "Ammo Pickup (Rocket)" : "Ammo Pickup (Bullet)";
  } else if (counter % 3 == 0) {
    name = rockets ? "Ammo Pickup (Rocket)" : "Ammo Pickup (Small)";
  } else {
    // Leaves before any draw, so a death without an extra pickup doesn't advance the generator.
    return std::nullopt;
  }
  // Both numbers are drawn before either is tested, so each extra pickup advances the generator by
  // the same two draws.
  const float first = random.draw();
  const float second = random.draw();
  if (first * 8.0f > static_cast<float>(grenades)) name = "Ammo Pickup (Grenades)";
  if (second * 80.0f > health) name = "Health Pickup";
  return name;
}

namespace {

std::vector<DeadSoldier> take_dead_soldiers(npc::PeopleState& people) {
  std::vector<DeadSoldier> dead;
  for (auto& person : people.people) {
    // The flag is cleared for everybody, including those who leave nothing, so no death is found
    // again on a later tick.
    const bool died = std::exchange(person.just_died, 0) != 0;
    if (died && person.soldier != 0 && person.spawner_tag != npc::kNoSoldierDrop)
      dead.push_back({person.position, person.spawner_tag, person.spawner_id});
  }
  return dead;
}

// An unknown entity, or one without labels, gives the default kind. Labels are compared as hashes
// of their names, and one soldier may carry several.
SoldierKind soldier_kind(const engine::WorldTables& tables, std::optional<std::uint32_t> entity) {
  SoldierKind kind;
  if (!entity) return kind;
  const auto tags = tables.pickup_tables.labels.find(*entity);
  if (tags == tables.pickup_tables.labels.end()) return kind;
  const auto has = [&](std::uint32_t tag) {
    return std::find(tags->second.begin(), tags->second.end(), tag) != tags->second.end();
  };
  kind.heavy = has(assets::hash_name("HeavySoldier"));
  kind.rocket = has(assets::hash_name("RocketSoldier"));
  kind.machine_gun = has(assets::hash_name("MGSoldier"));
  return kind;
}

}  // namespace

void drop_soldier_pickups(Game& g) {
  // The flags are taken every tick, so a death is seen once even while no world stands.
  const std::vector<DeadSoldier> dead = take_dead_soldiers(g.scene.people);
  if (!g.scene.stream_world || !g.scene.stream_world->world) return;
  const engine::World& world = *g.scene.stream_world->world;
  for (const DeadSoldier& d : dead) drop_for(g, world, d);
}

void register_placed_objects(Game& g, float dt) {
  if (!g.scene.stream_world || !g.scene.stream_world->world) return;
  // The timer runs only while a world stands, and is set anew rather than topped up, so time
  // beyond the interval isn't carried over.
  g.placed_objects_timer -= dt;
  if (g.placed_objects_timer > 0) return;
  g.placed_objects_timer = kPlacedInterval;
  const engine::World& world = *g.scene.stream_world->world;
  const auto& placed = g.scene.props.placed;
  auto& registry = g.placed.registry;

  // Entries go before new ones come, and erase hands back the next iterator, as the erased one is
  // no longer valid.
  for (auto it = registry.begin(); it != registry.end();) {
    if (placed.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->second.kind == static_cast<std::uint8_t>(UsableKind::Pickup)) {
      // Takes the loose pickup away with its prop. Source and template key must both match, so
      // other pickups stay.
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
    // Not entered in the registry, so such a prop is classified again on every pass.
    if (kind == UsableKind::Nothing) continue;
    // Entered before the pickup's record is looked up. A pickup without a record therefore stays
    // registered and isn't tried again while its prop stands, but it isn't counted as added.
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
  // The count over the whole registry serves only the log line, so it is skipped when nothing was
  // added.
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

// Lends callers elsewhere the same lookup that drops and placed pickups use here.
destruct::WeaponPickupFor placed_weapon_pickup() { return mission::weapon_pickup_for(); }

}  // namespace kq::alpha::game
