#pragma once
// Small list-building steps over the rows of one class that the template readers share.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-engine/templates/chunk_template.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/keyed_tables.hpp"
#include "kq-engine/templates/pickup_template.hpp"
#include "kq-engine/templates/prop_template.hpp"
#include "kq-engine/templates/vehicle_seat.hpp"

namespace kq::engine {

using Rows = std::span<const Row>;

inline constexpr std::uint32_t kSpawnGuidField = 0x7461c0cd;
inline constexpr std::uint32_t kLabelStringField = 0xfd084cce;
inline constexpr std::uint32_t kAmmoGuidField = 0xc867d0d0;
inline constexpr std::uint32_t kAmmoValueField = 0xa06b3faa;
inline constexpr std::uint32_t kWeaponNameField = 0x31e1a9b0;
inline constexpr std::uint32_t kPrimaryWeaponNameField = 0x96a04514;
inline constexpr std::uint32_t kSlaveWeaponNameField = 0xadfbc57f;
inline constexpr std::uint32_t kCrashKindField = 0xaf54061b;
inline constexpr std::uint32_t kCrashValueField = 0x6b54d7a7;

// The present, non-zero values of one field, in row order.
std::vector<std::uint32_t> collect_nonzero(const ClassView& view, Rows rows, std::uint32_t field);

std::vector<std::uint32_t> collect_row_field_ids(const ClassView& view, Rows rows);
std::vector<std::uint32_t> projectile_effect_rows(const ClassView& view, Rows rows);
std::vector<std::uint32_t> equipment_link_rows(const ClassView& view, Rows rows);
std::vector<std::uint32_t> effect_component_rows(const ClassView& view, Rows rows,
                                                 std::uint32_t field);
// Present values, 0 included.
std::vector<std::uint32_t> pickup_label_rows(const ClassView& view, Rows rows);

std::vector<AmmoGrant> pickup_weapon_field_step2(const ClassView& view, Rows rows);
// As above, skipping each row whose "Type" is present and not 1.
std::vector<AmmoGrant> pickup_weapon_field_step(const ClassView& view, Rows rows,
                                                std::uint32_t type_hash);

struct PriorityName {
  std::uint32_t priority = 0;
  std::uint32_t weapon_name = 0;
  friend bool operator==(const PriorityName&, const PriorityName&) = default;
};
std::vector<PriorityName> weapon_priority_step(const ClassView& view, Rows rows);

struct WeaponNamePair {
  std::uint32_t primary = 0;
  std::uint32_t slave = 0;
  friend bool operator==(const WeaponNamePair&, const WeaponNamePair&) = default;
};
std::vector<WeaponNamePair> weapon_name_field_step(const ClassView& view, Rows rows);

struct FieldPair {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  friend bool operator==(const FieldPair&, const FieldPair&) = default;
};
// Rows whose A and B are both present and non-zero.
std::vector<FieldPair> vehicle_chunk_field_step(const ClassView& view, Rows rows, std::uint32_t a,
                                                std::uint32_t b);

std::vector<CrashableProperty> crashable_rows_fold(const ClassView& view, Rows rows,
                                                   std::uint32_t key);
// The crash value and kind of one row, by the crash-property rules.
CrashableValue crashable_value(const ClassView& view, Row row);

SeatFields seat_row_step(const ClassView& view, Row row, std::span<const std::uint32_t> hashes);
// Every field hash of the view, unordered; callers sort.
std::vector<std::uint32_t> seat_link_field_hashes(const ClassView& view);

// Entity ids with rows in each view, view after view; repeats kept; callers sort.
std::vector<std::uint32_t> vehicle_kind_rows_step(std::span<const ClassView* const> views);
bool has_named_row(const ClassView& view, std::uint32_t field, std::uint32_t entity);
std::vector<std::uint32_t> debris_rows_fold(const ClassView& node_health,
                                            const ClassView& debris_effect,
                                            const ClassView& modifier_key);

std::optional<DebrisNode> read_chunk_count_field(const ClassView& view, Row row, std::uint32_t a,
                                                 std::uint32_t b);
std::vector<DebrisNode> chunk_count_fold(const ClassView& view, Rows rows, std::uint32_t a,
                                         std::uint32_t b);
std::vector<ChunkTemplate> chunk_template_fold(const ClassView& debris_effect,
                                               const EntityMap<std::uint32_t>& models,
                                               const ClassView& debris_physics, Rows rows);
template <class T>
std::vector<PartLink> chunk_hardpoint_fold(const ClassView& physical_link,
                                           const EntityMap<T>& table, Rows rows) {
  std::vector<PartLink> out;
  for (Row row : rows) {
    if (auto link = read_chunk_hardpoint(physical_link, table, row)) out.push_back(*link);
  }
  return out;
}

struct ArmorWords {
  std::array<std::uint32_t, 4> words{};
  friend bool operator==(const ArmorWords&, const ArmorWords&) = default;
};
// "ArmorNone", "ArmorLight", "ArmorMedium", "ArmorHeavy", each 0 when absent.
ArmorWords ai_weapon_use_field(const ClassView& view, Row row);

}  // namespace kq::engine
