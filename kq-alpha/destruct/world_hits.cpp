/*
 * Applies a tick's shots and blasts to the world and reports the visible results.
 * resolve_shot_hits first damages layer objects, then throws props, shows what blew up, and
 * finally opens crates of two sorts: those kept by the pickup state and those in PlacedCrates.
 * Opened placed crates become rows of weapon pickups through break_props_by_hits. Positions of
 * both sorts are gathered in one list, so each broken crate gets the same wood splinters.
 */
#include "kq-alpha/destruct/world_hits.hpp"

#include <cmath>
#include <string>
#include <unordered_set>

#include "kq-alpha/props/blast_throws.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::destruct {

namespace {

constexpr float kCrateBlastReach = 6.0f;
constexpr float kPickupSpacing = 0.7f;
constexpr std::uint32_t kCratePickupBit = 0x80000000u;
constexpr std::uint32_t kDroppedPickupBase = 0x70000000u;

std::string_view name_of(const engine::WorldTables& tables, std::optional<std::uint32_t> key) {
  if (!key) return "?";
  const auto it = tables.name_by_id.find(*key);
  return it == tables.name_by_id.end() ? std::string_view("?") : std::string_view(it->second);
}

// A crate with no spawn list simply has no contents.
std::vector<std::uint32_t> crate_contents(const engine::WorldTables& tables, std::uint32_t crate) {
  const auto it = tables.pickup_tables.spawn_lists.find(crate);
  return it == tables.pickup_tables.spawn_lists.end() ? std::vector<std::uint32_t>{} : it->second;
}

// A crate's pickups are keyed 0x80000000 | (j << 29) | the crate's key; those two bits only tell
// four apart, and a crate key that has them set tells fewer. A key given before for the same
// crate takes the next dropped-pickup key instead, so no pickup replaces another.
std::uint32_t crate_pickup_key(PlacedCrates& crates, std::unordered_set<std::uint32_t>& given,
                               std::uint32_t crate_key, std::uint32_t j) {
  // For crate key 0x10, j of 0 to 3 gives 0x80000010, 0xA0000010, 0xC0000010 and 0xE0000010. With
  // j at 4 the first key comes up again, so the counter supplies one.
  std::uint32_t key = kCratePickupBit | (j << 29) | crate_key;
  if (!given.insert(key).second) {
    crates.pickup_key_counter += 1;
    key = kDroppedPickupBase + crates.pickup_key_counter;
    given.insert(key);
  }
  return key;
}

}  // namespace

// The order of names is the order of preference. A name that has an id but no explosive template
// is passed over, not treated as the end of the search.
std::optional<engine::ExplosiveTemplate> first_explosive_template(
    const engine::WorldTables& tables, std::span<const std::string_view> names) {
  for (const std::string_view name : names) {
    const auto id = engine::entity_id_by_name(tables, name);
    if (!id) continue;
    if (const auto t = tables.explosive_templates.find(*id); t != tables.explosive_templates.end())
      return t->second;
  }
  return std::nullopt;
}

std::vector<LayerBlast> rpg_blast_templates(const engine::WorldTables& tables, const Vec3& point) {
  constexpr std::string_view kMain[] = {"Explosion (Handheld RPG)", "Explosion (RPG)",
                                        "Explosion (AT Rocket)", "Explosion (AT Missile)"};
  constexpr std::string_view kFragments[] = {"Explosion (Handheld RPG Frag)"};
  std::vector<LayerBlast> out;
  // Each list adds one blast at most, from the first of its names that is found, so the main names
  // are alternatives and do not add up.
  for (const auto& found :
       {first_explosive_template(tables, kMain), first_explosive_template(tables, kFragments)}) {
    if (found)
      out.push_back({point, found->radius, found->damage, found->min_damage, found->damage_key});
  }
  if (const auto id = engine::entity_id_by_name(tables, "RPG Rocket")) {
    if (const auto p = tables.projectile_physics_templates.find(*id);
        p != tables.projectile_physics_templates.end()) {
      // The rocket's own hit is a 0.5 m blast whose full and minimum damage are equal.
      out.push_back({point, 0.5f, p->second.damage, p->second.damage, p->second.damage_key});
    }
  }
  // With none of the names in the tables, a plain blast of radius 9 and damage 100 keeps the
  // result from being empty.
  if (out.empty()) out.push_back({point, 9.0f, 100.0f, 0.0f, 0});
  return out;
}

// Looks at the crate's contents, not its health: true when its spawn list holds an id with an
// explosive template.
bool object_is_broken(const engine::WorldTables& tables, std::uint32_t crate_template) {
  if (tables.explosive_templates.empty()) return false;
  for (const std::uint32_t id : crate_contents(tables, crate_template))
    if (tables.explosive_templates.contains(id)) return true;
  return false;
}

std::vector<combat::Leaves> collect_weapon_pickups(const engine::WorldTables& tables,
                                                   std::span<const std::uint32_t> ids,
                                                   const WeaponPickupFor& weapon_for) {
  std::vector<combat::Leaves> out;
  // Ids for which weapon_for gives nothing are left out, so the result can be shorter than the id
  // list.
  for (const std::uint32_t id : ids)
    if (auto leaves = weapon_for(tables, id)) out.push_back(std::move(*leaves));
  return out;
}

// Works in two steps: damage is settled for all crates first, then the opened ones are taken
// apart. Erasing from crates.health inside the first loop would invalidate its iterator.
void break_props_by_hits(PlacedCrates& crates, std::vector<BrokenOpen>& broken,
                         props::PropsState& props, engine::StreamWorld& stream_world,
                         traffic::DeliveryState& pickups, std::span<const CrateHit> hits,
                         std::span<const Vec3> blast_points, const WeaponPickupFor& weapon_for) {
  const engine::WorldTables& tables = stream_world.world->tables;
  std::vector<std::uint32_t> opened;
  for (auto& [key, health] : crates.health) {
    const auto centre = props::prop_centre(props, key);
    // A crate whose prop has no centre is skipped and keeps its health for a later call.
    if (!centre) continue;
    const engine::HitTarget target{engine::HitTarget::Entity{key}};
    for (const CrateHit& h : hits)
      if (h.target == target) health -= h.crate_damage;
    bool blasted = false;
    for (const Vec3& b : blast_points)
      if (props::length3(props::sub(b, *centre)) < kCrateBlastReach) blasted = true;
    // Within reach, distance does not matter: a blast at 5.9 m opens the crate whatever its
    // health, and one at exactly 6 m does nothing.
    if (blasted) health = 0.0f;
    if (blasted || health <= 0.0f) opened.push_back(key);
  }

  for (const std::uint32_t key : opened) {
    // Dropped from the health map before the checks below, so a crate that fails them is not tried
    // again.
    crates.health.erase(key);
    const auto entry = crates.registry.find(key);
    // Copied out, because the registry entry is erased next and its contents are needed
    // afterwards.
    const std::optional<PlacedEntry> placed =
        entry == crates.registry.end() ? std::nullopt : std::optional(entry->second);
    if (entry != crates.registry.end()) crates.registry.erase(entry);
    const auto instance = props::find_prop_instance(props, key);
    if (!placed || placed->kind == 0xFF || !instance) continue;

    const props::PropPlacement& p = instance->placement;
    // Position and heading are taken before destroy_prop, while the prop still stands.
    const Vec3 at = p.position;
    const Vec3 forward = props::rotate(p.rotation, {0, 0, 1});
    // Heading about the vertical axis: facing +z gives 0 and facing +x gives a quarter turn.
    const float h = std::atan2(forward[0], forward[2]);
    props::destroy_prop(props, stream_world.physics, key,
                        props::PropShove{props::PropShove::Hit{1.0f, std::nullopt}});

    const auto ids = crate_contents(tables, placed->template_key);
    const std::vector<combat::Leaves> contents = collect_weapon_pickups(tables, ids, weapon_for);
    std::string names;
    for (const combat::Leaves& l : contents) {
      if (!names.empty()) names += ", ";
      names += name_of(tables, l.gun);
    }
    log_line(kq::format("placed: crate {} ({:#x}) at {:.1} broken open: leaves [{}]",
                        name_of(tables, placed->template_key), key, at, names));

    const float n = static_cast<float>(contents.size());
    std::unordered_set<std::uint32_t> given;
    for (std::size_t j = 0; j < contents.size(); ++j) {
      // Centres the row on the crate: three pickups sit at -0.7, 0 and 0.7 m, two at -0.35 and
      // 0.35, and a single one at 0.
      const float offset = (static_cast<float>(j) - (n - 1.0f) / 2.0f) * kPickupSpacing;
      traffic::LoosePickup pickup;
      pickup.leaves = contents[j];
      pickup.source = crate_pickup_key(crates, given, key, static_cast<std::uint32_t>(j));
      // The row runs at right angles to the crate's heading, so with a heading of 0 it spreads
      // along x.
      pickup.position = engine::Vec3(at[0] + offset * std::cos(h), at[1], at[2] - offset * std::sin(h));
      pickup.yaw = h;
      traffic::place_weapon_pickup(pickups, std::move(pickup));
    }
    broken.push_back({key, at});
  }
}

void resolve_shot_hits(engine::StreamWorld& stream_world, props::PropsState& props,
                       traffic::DeliveryState& pickups,
                       const std::optional<props::PropWorkerConfig>& source, PlacedCrates& crates,
                       DestructionState& state, std::span<const combat::WorldHit> shots,
                       std::span<const Vec3> blast_points, EffectLists& lists,
                       const WeaponPickupFor& weapon_for, const props::WorkerStarter& start) {
  const engine::WorldTables& tables = stream_world.world->tables;
  for (const combat::WorldHit& shot : shots) {
    if (!shot.target) continue;
    destruct_hit(state, stream_world, props, source, *shot.target,
                 DestructDamage{shot.damage, shot.damage_class, 0.0f},
                 DestructHit{kPointHit, {shot.point.x, shot.point.y, shot.point.z}, 0.0f}, start);
  }
  for (const Vec3& at : blast_points) {
    for (const LayerBlast& blast : rpg_blast_templates(tables, at))
      blast_layer_objects(state, stream_world, props, source, blast, start);
  }
  // Runs after the layer blasts, so props are thrown from the state those leave behind.
  game::throw_from_blasts(props, stream_world, 9.0f, blast_points, false);

  // What blew up flashes 0.3 s later and burns for 25 s.
  for (const PropBlast& b : std::exchange(state.blasts, {})) {
    // The list was swapped for an empty one as the loop began, so a blast is shown once and not
    // again next tick.
    lists.flash(b.centre, 0.3f);
    lists.glow(b.centre, 0.5f, 25.0f, 0.0f);
  }

  std::vector<traffic::OwnerHit> crate_hits;
  std::vector<CrateHit> prop_hits;
  std::vector<engine::Vec3> blasts;
  for (const combat::WorldHit& shot : shots) {
    if (!shot.target) continue;
    // Crates lose health by the shot's force, whereas destruct_hit above was given its damage.
    // Both crate lists get the same hits, since either sort may own the target.
    crate_hits.push_back({*shot.target, shot.force});
    prop_hits.push_back({*shot.target, shot.force});
  }
  for (const Vec3& b : blast_points) blasts.emplace_back(b[0], b[1], b[2]);
  std::vector<Vec3> splinters;
  for (const traffic::BrokenCrate& c :
       traffic::break_crates(pickups, stream_world.physics, crate_hits, blasts)) {
    splinters.push_back({c.position.x, c.position.y, c.position.z});
  }
  std::vector<BrokenOpen> opened;
  break_props_by_hits(crates, opened, props, stream_world, pickups, prop_hits, blast_points,
                      weapon_for);
  for (const BrokenOpen& o : opened) splinters.push_back(o.position);
  for (const Vec3& p : splinters) {
    // Raised 0.6 m so the splinters start above the crate's own position.
    const Vec3 at{p[0], p[1] + 0.6f, p[2]};
    lists.effect(2, at, 1.4f, {1.2f, 1.2f});
    lists.particle("global_particle_impact_wood", at);
  }
}

}  // namespace kq::alpha::destruct
