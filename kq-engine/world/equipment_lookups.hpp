#pragma once
// Queries over the world tables of a built world: the members a population list stands for,
// and the weapon an entity carries through its equipment links.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-engine/world/world_tables.hpp"

namespace kq::engine {

// The named members of the list under `key` (or under the key with its top bit cleared, then
// set), in list order; empty when no list is found.
std::vector<SpawnerMember> population_members_by_key(const WorldTables& tables, std::uint32_t key);

// The first linked weapon that fires single shots, else the first automatic one, with the
// recorded name of its damage key.
std::optional<WeaponRecord> weapon_record_by_id(const WorldTables& tables, std::uint32_t entity);
// The same for the objects of that name, smallest id first.
std::optional<WeaponRecord> weapon_record_by_name(const WorldTables& tables, std::string_view name);
// The first linked weapon template that the entity carries.
std::optional<WeaponTemplate> carried_weapon_template_of(const WorldTables& tables, std::uint32_t entity);

}  // namespace kq::engine
