#pragma once
// The objects the game's data lacks and the engine adds at the end of the world build (the
// supply drops and the tilt-rotor's weapon couplings and borrowed helicopter values), and the
// small fixed vocabularies beside them: the seat names and the dumb bomb's projectile values.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq-engine/world/world_tables.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kSupplyDropFirstId = 0xFEE00001;

// The seat's name for the six known seat keys; any other key as eight hexadecimal digits.
std::string seat_name_of_hash(std::uint32_t seat);

// Adds the four supply drops (ids from 0xFEE00001) and applies the weapon-model alias.
void register_supply_drops(WorldTables& tables);
// Gives the tilt-rotor's objects their weapon couplings and the helicopter's damage values.
void register_builtin_templates(WorldTables& tables);

// The ids one entity leads to: its stored chain reversed (or the entity alone) walked depth
// first through the links, each id once, only ids the links hold.
std::vector<std::uint32_t> linked_entity_chain(
    const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& stored_chains,
    const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& links, std::uint32_t entity);

struct DumbBombValues {
  std::uint32_t entity = 0;
  std::array<float, 4> values{};  // the closing four: radius, damage, minimum damage, maximum force
  friend bool operator==(const DumbBombValues&, const DumbBombValues&) = default;
};
std::optional<DumbBombValues> dumb_bomb_template(const WorldTables& tables);

}  // namespace kq::engine
