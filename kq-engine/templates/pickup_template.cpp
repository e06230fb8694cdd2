/*
 * Folds four classes into tables of spawn lists, pickups, weapon ammunition and labels.
 * read_pickup_templates fetches a view for each class and passes it to the matching fold, and the
 * folds do not depend on one another. The pickup fold does the most work: one chosen row supplies
 * the single values, while the ammunition lists and the total are built from all the entity's
 * rows.
 */
#include "kq-engine/templates/pickup_template.hpp"

#include "kq-assets/archive/hash.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/templates/row_steps.hpp"

namespace kq::engine {

using assets::hash_name;

EntityMap<std::vector<std::uint32_t>> fold_pickup_spawn_rows(const ClassView& spawn_on_death) {
  EntityMap<std::vector<std::uint32_t>> out;
  for (const auto& [id, rows] : spawn_on_death.rows) {
    auto list = collect_row_field_ids(spawn_on_death, rows);
    // Entities whose rows yield no ids are left out.
    if (!list.empty()) out.emplace(id, std::move(list));
  }
  return out;
}

EntityMap<PickupTemplate> fold_pickup_weapon_rows(const ClassView& pickup,
                                                  std::uint32_t type_hash) {
  const std::uint32_t radius_field = hash_name("radius");
  EntityMap<PickupTemplate> out;
  for (const auto& [id, rows] : pickup.rows) {
    if (rows.empty()) continue;
    // The first row of type 2 wins, otherwise the first row. With types 0, 2, 2 the second row is
    // chosen, and the type 0 row still adds to the total below.
    Row chosen = rows.front();
    for (Row row : rows) {
      auto t = view_read_u32(pickup, row, type_hash);
      if (t && *t == 2) {
        chosen = row;
        break;
      }
    }
    auto radius = view_read_row_f32(pickup, chosen, radius_field);
    // The radius must be in the chosen row. If it is missing there, the entity gets no pickup,
    // even when another row has one.
    if (!radius) continue;
    PickupTemplate p;
    // A row without a type is treated as kind 1.
    p.kind = view_read_u32(pickup, chosen, type_hash).value_or(1);
    p.radius = *radius;
    if (auto g = view_read_u32(pickup, chosen, kAmmoGuidField); g && *g != 0) p.ammo_guid = g;
    p.ammo_value = view_read_u32(pickup, chosen, kAmmoValueField).value_or(0);
    p.ammo = pickup_weapon_field_step2(pickup, rows);
    p.ammo_of_kind_1 = pickup_weapon_field_step(pickup, rows, type_hash);
    for (Row row : rows) {
      auto t = view_read_u32(pickup, row, type_hash);
      // A row without a type is skipped here, not taken as 0. Two rows of type 0 holding 30 and 20
      // give a total of 50.
      if (!t || *t != 0) continue;
      p.kind_0_total =
          wrapping_add(p.kind_0_total, view_read_u32(pickup, row, kAmmoValueField).value_or(0));
    }
    if (auto m = view_read_u32(pickup, chosen, 0xB6D60154); m && *m != 0) p.marker_texture = m;
    if (auto e = view_read_u32(pickup, chosen, 0x6235349A); e && *e != 0) p.pickup_effect = e;
    out.emplace(id, std::move(p));
  }
  return out;
}

EntityMap<std::uint32_t> fold_pickup_ammo_rows(const ClassView& weapon_projectile_base) {
  const std::uint32_t ammo = hash_name("AmmoTemplate");
  EntityMap<std::uint32_t> out;
  for (const auto& [id, rows] : weapon_projectile_base.rows) {
    // A missing or zero key gives no entry, so a key found in this map is never 0.
    if (auto v = view_first_u32(weapon_projectile_base, id, ammo); v && *v != 0) {
      out.emplace(id, *v);
    }
  }
  return out;
}

EntityMap<std::vector<std::uint32_t>> fold_pickup_label_rows(const ClassView& label) {
  EntityMap<std::vector<std::uint32_t>> out;
  // Entities are kept even when their label list comes out empty.
  for (const auto& [id, rows] : label.rows) out.emplace(id, pickup_label_rows(label, rows));
  return out;
}

PickupTables read_pickup_templates(const assets::ComponentDb& db) {
  const std::uint32_t type_hash = hash_name("Type");
  PickupTables out;
  out.spawn_lists = fold_pickup_spawn_rows(class_view_by_name(db, "SpawnOnDeath"));
  out.pickups = fold_pickup_weapon_rows(class_view_by_name(db, "Pickup"), type_hash);
  out.weapon_ammo = fold_pickup_ammo_rows(class_view_by_name(db, "WeaponProjectileBase"));
  out.labels = fold_pickup_label_rows(class_view_by_name(db, "Label"));
  return out;
}

}  // namespace kq::engine
