/*
 * Clones rows already in the world tables under new ids and copies damage values between objects,
 * then answers two small lookups from fixed names and the finished tables. Both register functions
 * find their sources by name, so the name and template tables must be filled before they run;
 * whatever cannot be found is skipped without an error. The bomb lookup reaches its projectile
 * through the same link walk that linked_entity_chain offers to other callers.
 */
#include "kq-engine/world/builtin_templates.hpp"

#include <bit>
#include <unordered_set>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/model_alias.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::engine {
namespace {

using assets::hash_name;

constexpr std::array<const char*, 6> kSeatNames = {"seat_driver", "seat_gunner", "seat_gunner_rearcenter",
                                                   "seat_gunner_rightfront", "seat_front_right", "seat_passenger"};

// `copied_from` supplies the entry and the side-table rows, `weapon` the single id in the new
// object's spawn list. Both are names, resolved to ids each time the drops are registered.
struct SupplyDrop {
  const char* name;
  const char* copied_from;
  const char* weapon;
};
// A row's position fixes its id: the first gets 0xFEE00001 and the fourth 0xFEE00004. Inserting or
// reordering rows therefore changes the ids of the rows that move.
constexpr std::array<SupplyDrop, 4> kSupplyDrops = {{
    {"Supply Drop (Coilgun)", "Supply Drop (Sniper RU)", "Coilgun"},
    {"Supply Drop (Riot Gun)", "Supply Drop (CQB)", "Riot Gun"},
    {"Supply Drop (Cheat RPG)", "Supply Drop (RPG)", "Cheat RPG"},
    {"Supply Drop (50 Cal)", "Supply Drop (Light MG)", "DLC_50cal"},
}};

constexpr std::array<const char*, 3> kTiltRotorNames = {"V22 (Delivery)", "V22 (Driver)", "V22 - DO NOT USE"};
constexpr const char* kTiltRotorMissile = "Mounted AT Missile (1) (hp_barreltip_missileL_a)";
constexpr const char* kTiltRotorMinigun = "Mounted Minigun (Remote) (AL)";
constexpr const char* kBorrowedHelicopter = "Ka29b (Driver)";

// With no value under `from`, the destination stays as it was, including a value it already holds.
template <class Map>
void copy_entry(Map& map, std::uint32_t from, std::uint32_t to) {
  if (auto it = map.find(from); it != map.end()) {
    // The value is copied out first because the insert goes into the same map and may invalidate
    // the iterator.
    auto value = it->second;
    map.insert_or_assign(to, std::move(value));
  }
}

// Left and right parts share one weapon id but have their own mount hash. The driver's group lists
// just the left parts; the parent links pair each of them with its right counterpart.
WeaponCouplingSet tilt_rotor_couplings(std::uint32_t missile, std::uint32_t minigun) {
  const std::uint32_t missile_l = hash_name("v22_missile_l"), missile_r = hash_name("v22_missile_r");
  const std::uint32_t gun_l = hash_name("v22_gun_l"), gun_r = hash_name("v22_gun_r");
  WeaponCouplingSet set;
  set.part_links = {PartLink{missile_l, missile, hash_name("v22_hp_missile_l")},
                    PartLink{missile_r, missile, hash_name("v22_hp_missile_r")},
                    PartLink{gun_l, minigun, hash_name("v22_hp_gun_l")},
                    PartLink{gun_r, minigun, hash_name("v22_hp_gun_r")}};
  set.parent_links = {ParentLink{missile_l, missile_r}, ParentLink{gun_l, gun_r}};
  set.groups = {PartGroup{hash_name("seat_driver"), {missile_l, gun_l}}};
  return set;
}

}  // namespace

std::string seat_name_of_hash(std::uint32_t seat) {
  for (const char* name : kSeatNames) {
    if (hash_name(name) == seat) return name;
  }
  // Padding keeps the width fixed, so an unknown key 0x1a2b comes out as "00001a2b".
  return kq::format("{:08x}", seat);
}

void register_supply_drops(WorldTables& tables) {
  for (auto& [id, weapon] : tables.weapon_templates) {
    // This runs over the templates whether or not a drop can be added below.
    if (weapon.model) weapon.model = replaced_model_key(*weapon.model);
  }
  for (std::size_t row = 0; row < kSupplyDrops.size(); ++row) {
    const auto& drop = kSupplyDrops[row];
    const std::uint32_t id = kSupplyDropFirstId + static_cast<std::uint32_t>(row);
    const auto source = entity_id_by_name(tables, drop.copied_from);
    const auto weapon = entity_id_by_name(tables, drop.weapon);
    if (!source || !weapon) continue;
    // An id or name that is already present wins, so calling this again leaves the drops as they
    // are. The skipped row's id stays reserved for it, since ids come from the row index.
    if (tables.name_by_id.contains(id) || entity_id_by_name(tables, drop.name)) continue;
    const auto entry = name_and_entry_by_id(tables, *source);
    if (!entry) continue;
    tables.name_by_id.insert_or_assign(id, drop.name);
    tables.entry_by_id.insert_or_assign(id, entry->entry);
    // This table is keyed by the lower-cased name, while name_by_id keeps the original spelling.
    tables.entry_by_name.insert_or_assign(ascii_lower(drop.name), entry->entry);
    tables.pickup_tables.spawn_lists.insert_or_assign(id, std::vector<std::uint32_t>{*weapon});
    copy_entry(tables.sound_keys, *source, id);
    copy_entry(tables.health_templates, *source, id);
    copy_entry(tables.prop_templates, *source, id);
  }
}

void register_builtin_templates(WorldTables& tables) {
  const auto helicopter = entity_id_by_name(tables, kBorrowedHelicopter);
  const auto missile = entity_id_by_name(tables, kTiltRotorMissile);
  const auto minigun = entity_id_by_name(tables, kTiltRotorMinigun);
  std::optional<WeaponCouplingSet> couplings;
  // Couplings need both weapon ids. Without them the objects below can still take the helicopter's
  // values, and without the helicopter they can still take the couplings.
  if (missile && minigun) couplings = tilt_rotor_couplings(*missile, *minigun);

  for (const char* name : kTiltRotorNames) {
    for (std::uint32_t id : entity_ids_by_name(tables, name)) {
      if (couplings) tables.weapon_couplings.insert_or_assign(id, *couplings);
      if (!helicopter) continue;
      if (auto heli = tables.vehicle_templates.find(*helicopter); heli != tables.vehicle_templates.end()) {
        // A copy, because the subscript on the next line may insert into the same map and
        // invalidate `heli`.
        const VehiclePhysicsTemplate from = heli->second;
        auto& own = tables.vehicle_templates[id];  // an empty template when it has none
        // Just these six fields are overwritten; the rest of the object's own template stays.
        own.health = from.health;
        own.armor = from.armor;
        own.explosion_force_fudge = from.explosion_force_fudge;
        own.tick_damage_threshold = from.tick_damage_threshold;
        own.bullet_factors = from.bullet_factors;
        own.modifier_key = from.modifier_key;
      }
      // These three copies do not depend on the helicopter having a vehicle template.
      copy_entry(tables.health_values, *helicopter, id);
      copy_entry(tables.modifier_keys, *helicopter, id);
      copy_entry(tables.health_templates, *helicopter, id);
    }
  }
}

std::vector<std::uint32_t> linked_entity_chain(
    const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& stored_chains,
    const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& links, std::uint32_t entity) {
  std::vector<std::uint32_t> stack;
  if (auto chain = stored_chains.find(entity); chain != stored_chains.end()) {
    // The back of the stack is popped first, so pushing in reverse visits the chain in stored
    // order. The entity itself is not added here, and an empty stored chain gives an empty result.
    stack.assign(chain->second.rbegin(), chain->second.rend());
  } else {
    stack.push_back(entity);
  }
  std::vector<std::uint32_t> out;
  std::unordered_set<std::uint32_t> seen;
  while (!stack.empty()) {
    const std::uint32_t f = stack.back();
    stack.pop_back();
    // An id met twice is dropped here, which also ends cycles in the links.
    if (seen.contains(f)) continue;
    auto linked = links.find(f);
    if (linked == links.end()) continue;
    seen.insert(f);
    out.push_back(f);
    // Reversed again so the first link is visited next, ahead of the ids still waiting. With chain
    // {1, 2}, links 1 to {3, 4} and empty link rows for 2, 3 and 4, the result is 1, 3, 4, 2.
    stack.insert(stack.end(), linked->second.rbegin(), linked->second.rend());
  }
  return out;
}

std::optional<DumbBombValues> dumb_bomb_template(const WorldTables& tables) {
  const auto bomb = entity_id_by_name(tables, "Dumb Bomb Projectile");
  if (!bomb) return std::nullopt;
  // The projectiles' links are their on-death lists; no projectile keeps a chain of its own.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> links;
  for (const auto& [id, p] : tables.projectile_links) links.emplace(id, p.on_death);
  const auto chain = linked_entity_chain({}, links, *bomb);
  // With no stored chains the walk starts at the bomb, so the front is the bomb's own id. The
  // chain is empty when projectile_links has no row for it.
  if (chain.empty()) return std::nullopt;
  auto it = tables.projectile_templates.find(chain.front());
  if (it == tables.projectile_templates.end()) return std::nullopt;
  const auto& e = it->second;
  return DumbBombValues{chain.front(), {e.radius, e.damage, e.min_damage, e.max_force}};
}

}  // namespace kq::engine
