#pragma once
// What an object leaves behind when it dies, what a pickup gives, which ammunition a weapon
// uses and which labels an object carries.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

struct AmmoGrant {
  std::uint32_t guid = 0;
  std::uint32_t value = 0;
  friend bool operator==(const AmmoGrant&, const AmmoGrant&) = default;
};

struct PickupTemplate {
  std::uint32_t kind = 1;
  float radius = 0.0f;
  std::optional<std::uint32_t> ammo_guid;
  std::uint32_t ammo_value = 0;
  std::optional<std::uint32_t> marker_texture;
  std::optional<std::uint32_t> pickup_effect;
  std::vector<AmmoGrant> ammo;
  std::vector<AmmoGrant> ammo_of_kind_1;
  std::uint32_t kind_0_total = 0;  // wraps at 32 bits
  friend bool operator==(const PickupTemplate&, const PickupTemplate&) = default;
};

// The four tables, in the order the world tables keep them.
struct PickupTables {
  EntityMap<std::vector<std::uint32_t>> spawn_lists;
  EntityMap<PickupTemplate> pickups;
  EntityMap<std::uint32_t> weapon_ammo;
  EntityMap<std::vector<std::uint32_t>> labels;
};

EntityMap<std::vector<std::uint32_t>> fold_pickup_spawn_rows(const ClassView& spawn_on_death);
EntityMap<PickupTemplate> fold_pickup_weapon_rows(const ClassView& pickup, std::uint32_t type_hash);
EntityMap<std::uint32_t> fold_pickup_ammo_rows(const ClassView& weapon_projectile_base);
EntityMap<std::vector<std::uint32_t>> fold_pickup_label_rows(const ClassView& label);

PickupTables read_pickup_templates(const assets::ComponentDb& db);

}  // namespace kq::engine
