/*
 * Shared steps that turn the rows of one class into small lists or records for the template
 * readers. They keep no state between calls, and the list builders append in the order they meet
 * the rows, so sorting and removing repeats is left to the caller. They differ mainly in which
 * rows they drop: some reject a field that is absent or 0, others reject only an absent one. That
 * difference matters when one step is swapped for another.
 */
#include "kq-engine/templates/row_steps.hpp"

#include "kq-assets/archive/hash.hpp"

namespace kq::engine {

namespace {
const std::uint32_t kName = assets::hash_name("Name");
const std::uint32_t kPriority = assets::hash_name("Priority");
}  // namespace

// Repeats survive: values 5, absent, 0, 5 give 5, 5. The result can therefore be shorter than
// `rows`, and its positions do not match row positions.
std::vector<std::uint32_t> collect_nonzero(const ClassView& view, Rows rows, std::uint32_t field) {
  std::vector<std::uint32_t> out;
  for (Row row : rows) {
    auto v = view_read_u32(view, row, field);
    if (v && *v != 0) out.push_back(*v);
  }
  return out;
}

std::vector<std::uint32_t> collect_row_field_ids(const ClassView& view, Rows rows) {
  return collect_nonzero(view, rows, kSpawnGuidField);
}

std::vector<std::uint32_t> projectile_effect_rows(const ClassView& view, Rows rows) {
  // Reads the same field as `equipment_link_rows`, so both give the same list for the same rows.
  return collect_nonzero(view, rows, kLinkField);
}

std::vector<std::uint32_t> equipment_link_rows(const ClassView& view, Rows rows) {
  return collect_nonzero(view, rows, kLinkField);
}

std::vector<std::uint32_t> effect_component_rows(const ClassView& view, Rows rows,
                                                 std::uint32_t field) {
  return collect_nonzero(view, rows, field);
}

std::vector<std::uint32_t> pickup_label_rows(const ClassView& view, Rows rows) {
  std::vector<std::uint32_t> out;
  for (Row row : rows) {
    if (auto v = view_read_u32(view, row, kLabelStringField)) out.push_back(*v);
  }
  return out;
}

std::vector<AmmoGrant> pickup_weapon_field_step2(const ClassView& view, Rows rows) {
  std::vector<AmmoGrant> out;
  // Only a starting capacity; more than four grants still fit.
  out.reserve(4);
  for (Row row : rows) {
    auto guid = view_read_u32(view, row, kAmmoGuidField);
    if (!guid || *guid == 0) continue;
    // A missing amount does not drop the grant: it is kept with an amount of 0. Only the guid
    // decides whether the row counts.
    out.push_back({*guid, view_read_u32(view, row, kAmmoValueField).value_or(0)});
  }
  return out;
}

std::vector<AmmoGrant> pickup_weapon_field_step(const ClassView& view, Rows rows,
                                                std::uint32_t type_hash) {
  std::vector<AmmoGrant> out;
  out.reserve(4);
  for (Row row : rows) {
    auto type = view_read_u32(view, row, type_hash);
    // A row without a type passes, as does type 1; types 0 and 2 are skipped.
    if (type && *type != 1) continue;
    auto guid = view_read_u32(view, row, kAmmoGuidField);
    if (!guid || *guid == 0) continue;
    out.push_back({*guid, view_read_u32(view, row, kAmmoValueField).value_or(0)});
  }
  return out;
}

std::vector<PriorityName> weapon_priority_step(const ClassView& view, Rows rows) {
  std::vector<PriorityName> out;
  for (Row row : rows) {
    auto name = view_read_u32(view, row, kWeaponNameField);
    // Only an absent name drops the row; a name of 0 is kept. The list stays in row order and is
    // not sorted by priority.
    if (!name) continue;
    out.push_back({view_read_u32(view, row, kPriority).value_or(0), *name});
  }
  return out;
}

std::vector<WeaponNamePair> weapon_name_field_step(const ClassView& view, Rows rows) {
  std::vector<WeaponNamePair> out;
  for (Row row : rows) {
    auto primary = view_read_u32(view, row, kPrimaryWeaponNameField);
    auto slave = view_read_u32(view, row, kSlaveWeaponNameField);
    // Both names must be present, but 0 is accepted, unlike in `vehicle_chunk_field_step`.
    if (primary && slave) out.push_back({*primary, *slave});
  }
  return out;
}

std::vector<FieldPair> vehicle_chunk_field_step(const ClassView& view, Rows rows, std::uint32_t a,
                                                std::uint32_t b) {
  std::vector<FieldPair> out;
  for (Row row : rows) {
    auto va = view_read_u32(view, row, a);
    if (!va || *va == 0) continue;
    auto vb = view_read_u32(view, row, b);
    if (!vb || *vb == 0) continue;
    out.push_back({*va, *vb});
  }
  return out;
}

CrashableValue crashable_value(const ClassView& view, Row row) {
  CrashableValue v;
  // Negative values are clamped, so -3.5 becomes 0. An absent value leaves the default of
  // `CrashableValue`.
  if (auto f = view_read_row_f32(view, row, kCrashValueField)) v.value = *f < 0.0f ? 0.0f : *f;
  auto kind = view_read_u32(view, row, kCrashKindField);
  // The check has to precede the narrowing: cast directly to eight bits, a stored 257 would turn
  // into kind 1. Here it becomes 0.
  v.kind = (kind && (*kind == 1 || *kind == 2)) ? static_cast<std::uint8_t>(*kind) : 0;
  return v;
}

std::vector<CrashableProperty> crashable_rows_fold(const ClassView& view, Rows rows,
                                                   std::uint32_t key) {
  std::vector<CrashableProperty> out;
  for (Row row : rows) {
    auto k = view_read_u32(view, row, key);
    if (!k || *k == 0) continue;
    const CrashableValue v = crashable_value(view, row);
    out.push_back({*k, v.value, v.kind});
  }
  return out;
}

// The output follows the order of `hashes`, not of the row. Absent fields are skipped and zeros
// kept, so each value travels with its hash because its position alone does not identify the
// field.
SeatFields seat_row_step(const ClassView& view, Row row, std::span<const std::uint32_t> hashes) {
  SeatFields out;
  for (std::uint32_t h : hashes) {
    if (auto v = view_read_u32(view, row, h)) out.push_back({h, *v});
  }
  return out;
}

std::vector<std::uint32_t> seat_link_field_hashes(const ClassView& view) {
  std::vector<std::uint32_t> out;
  out.reserve(view.fields.size());
  for (const auto& [h, slot] : view.fields) out.push_back(h);
  return out;
}

std::vector<std::uint32_t> vehicle_kind_rows_step(std::span<const ClassView* const> views) {
  std::vector<std::uint32_t> out;
  // The pointers are dereferenced unchecked, so none may be null.
  for (const ClassView* v : views) {
    for (const auto& [id, rows] : v->rows) {
      if (!rows.empty()) out.push_back(id);
    }
  }
  return out;
}

// Searches all rows of the entity, so an unnamed first row does not hide a named later one.
bool has_named_row(const ClassView& view, std::uint32_t field, std::uint32_t entity) {
  for (Row row : view_rows(view, entity)) {
    auto v = view_read_u32(view, row, field);
    if (v && *v != 0) return true;
  }
  return false;
}

// An entity is listed once for each class that qualifies it, so repeats are possible. The modifier
// class has the stricter test: it needs a row with a non-zero name, where the other two need just
// any row.
std::vector<std::uint32_t> debris_rows_fold(const ClassView& node_health,
                                            const ClassView& debris_effect,
                                            const ClassView& modifier_key) {
  std::vector<std::uint32_t> out;
  for (const auto& [id, rows] : node_health.rows) {
    if (!rows.empty()) out.push_back(id);
  }
  for (const auto& [id, rows] : debris_effect.rows) {
    if (!rows.empty()) out.push_back(id);
  }
  for (const auto& [id, rows] : modifier_key.rows) {
    if (has_named_row(modifier_key, kName, id)) out.push_back(id);
  }
  return out;
}

// Name and health are required, the other two fields optional. A health of 0 is a valid reading
// and keeps the node; only a name of 0 or an unreadable field rejects the row.
std::optional<DebrisNode> read_chunk_count_field(const ClassView& view, Row row, std::uint32_t a,
                                                 std::uint32_t b) {
  auto name = view_read_u32(view, row, a);
  if (!name || *name == 0) return std::nullopt;
  auto health = view_read_row_f32(view, row, b);
  if (!health) return std::nullopt;
  DebrisNode n;
  n.name = *name;
  n.health = *health;
  // The fallbacks repeat the initialisers of `DebrisNode`.
  n.damage_passthrough = view_read_row_f32(view, row, 0x27c50f84).value_or(1.0f);
  n.extra = view_read_row_f32(view, row, 0xea813967).value_or(0.0f);
  return n;
}

std::vector<DebrisNode> chunk_count_fold(const ClassView& view, Rows rows, std::uint32_t a,
                                         std::uint32_t b) {
  std::vector<DebrisNode> out;
  for (Row row : rows) {
    if (auto n = read_chunk_count_field(view, row, a, b)) out.push_back(*n);
  }
  return out;
}

std::vector<ChunkTemplate> chunk_template_fold(const ClassView& debris_effect,
                                               const EntityMap<std::uint32_t>& models,
                                               const ClassView& debris_physics, Rows rows) {
  std::vector<ChunkTemplate> out;
  for (Row row : rows) {
    // Rows that yield no chunk are dropped, so the list can be shorter than `rows`.
    if (auto c = read_chunk_template(debris_effect, models, debris_physics, row)) {
      out.push_back(*c);
    }
  }
  return out;
}

ArmorWords ai_weapon_use_field(const ClassView& view, Row row) {
  // Hashed once, on the first call. The order here fixes the meaning of each slot in `words`:
  // index 0 is none and index 3 is heavy.
  static const std::array<std::uint32_t, 4> kFields{
      assets::hash_name("ArmorNone"), assets::hash_name("ArmorLight"),
      assets::hash_name("ArmorMedium"), assets::hash_name("ArmorHeavy")};
  ArmorWords out;
  for (std::size_t i = 0; i < 4; ++i) out.words[i] = view_read_u32(view, row, kFields[i]).value_or(0);
  return out;
}

}  // namespace kq::engine
