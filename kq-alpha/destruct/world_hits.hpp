#pragma once
// What the tick's shots and rocket blasts do to the island: the explosions a rocket sets off,
// supply crates broken open into the weapons they held, and what a crate's contents say.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/destruct/effect_lists.hpp"
#include "kq-alpha/traffic/delivery_state.hpp"
#include "kq-alpha/weapons/leaves.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::destruct {

// The weapon pickup an entity stands for, none when it stands for no weapon.
using WeaponPickupFor =
    std::function<std::optional<combat::Leaves>(const engine::WorldTables&, std::uint32_t)>;

// A placed object the world step registered: its template and its usable kind (0xFF none).
struct PlacedEntry {
  std::uint32_t template_key = 0;
  std::uint8_t kind = 0xFF;
};

// The world step's placed crates by their key in the props state: health, and the registry.
struct PlacedCrates {
  std::map<std::uint32_t, float> health;
  std::map<std::uint32_t, PlacedEntry> registry;
  std::uint32_t pickup_key_counter = 0;  // shared with the soldiers' drops, wrapping
};

// A shot's damage to the crate it hit.
struct CrateHit {
  engine::HitTarget target;
  float crate_damage = 0.0f;
};

struct BrokenOpen {
  std::uint32_t key = 0;
  Vec3 position{0, 0, 0};
  friend bool operator==(const BrokenOpen&, const BrokenOpen&) = default;
};

// The first of the names whose entity has an explosive template.
std::optional<engine::ExplosiveTemplate> first_explosive_template(
    const engine::WorldTables& tables, std::span<const std::string_view> names);
// The explosions of a rocket at `point`: the main blast, its fragments and the direct hit; with
// none of them in the data, one blast of 9 m and 100 damage.
std::vector<LayerBlast> rpg_blast_templates(const engine::WorldTables& tables, const Vec3& point);
// Whether anything a crate holds is explosive.
bool object_is_broken(const engine::WorldTables& tables, std::uint32_t crate_template);
// The weapon pickups of the ids, in order, skipping ids that stand for no weapon.
std::vector<combat::Leaves> collect_weapon_pickups(const engine::WorldTables& tables,
                                                   std::span<const std::uint32_t> ids,
                                                   const WeaponPickupFor& weapon_for);

// Crates lose their hits' damage, a blast under 6 m breaks one whatever its health; each
// broken crate is destroyed and leaves its weapons in a row 0.7 m apart. One entry per crate
// broken open, in ascending key.
void break_props_by_hits(PlacedCrates& crates, std::vector<BrokenOpen>& broken,
                         props::PropsState& props, engine::StreamWorld& stream_world,
                         traffic::DeliveryState& pickups, std::span<const CrateHit> hits,
                         std::span<const Vec3> blast_points, const WeaponPickupFor& weapon_for);

// The tick's shots and rocket blasts applied to the island, in this order: each shot that hit
// something to destruction, each rocket's explosions to the layer objects, the blasts' throw,
// the blow-ups' flashes and fires, then the crates and pickups broken and their splinters.
void resolve_shot_hits(engine::StreamWorld& stream_world, props::PropsState& props,
                       traffic::DeliveryState& pickups,
                       const std::optional<props::PropWorkerConfig>& source, PlacedCrates& crates,
                       DestructionState& state, std::span<const combat::WorldHit> shots,
                       std::span<const Vec3> blast_points, EffectLists& lists,
                       const WeaponPickupFor& weapon_for,
                       const props::WorkerStarter& start = props::start_prop_worker);

}  // namespace kq::alpha::destruct
