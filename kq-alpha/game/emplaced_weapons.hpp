#pragma once
// What the World's vehicle-like tables say a template is: its kind code, or none.
#include <cstdint>

#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::game {

inline constexpr std::uint8_t kNoTemplateKind = 0xFF;

// The kind code of the key's template among the World's vehicle kinds, 0xFF for none.
inline std::uint8_t register_emplaced_weapon(const engine::WorldTables& tables, std::uint32_t key) {
  const auto it = tables.entry_by_id.find(key);
  return it == tables.entry_by_id.end() ? kNoTemplateKind : it->second.vehicle_kind;
}

}  // namespace kq::alpha::game
