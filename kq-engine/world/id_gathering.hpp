#pragma once
// Two gathering steps of set-up code: the ids the weapon templates refer to (the island
// set-up sorts and de-duplicates them), and the emitter records an effect's id list names.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "kq-engine/templates/entity_map.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::engine {

// The references of one weapon template that the gathering reads. From a `WeaponTemplate`:
// the flag and id are its model, the second value whether AI soldiers use it; from a
// `ThrownTemplate`: its model, and its trigger template as the optional id.
struct WeaponIdRow {
  bool flag = false;
  std::uint32_t id = 0;
  std::uint32_t second = 0;
};
struct ThrownIdRow {
  bool flag = false;
  std::uint32_t id = 0;
  std::optional<std::uint32_t> linked;
};
WeaponIdRow weapon_id_row(const WeaponTemplate& w);
ThrownIdRow thrown_id_row(const ThrownTemplate& t);

// First the ids of the flagged first-table rows with a non-zero second value, then the ids
// of the flagged second-table rows, then the second table's present optional ids; each table
// in ascending template id, so that runs repeat.
std::vector<std::uint32_t> ai_weapon_row_step(const EntityMap<WeaponTemplate>& weapons,
                                              const EntityMap<ThrownTemplate>& thrown);

// The record of every listed id the map holds, in list order (repeats kept).
template <class Record>
std::vector<Record> collect_emitter_records(std::span<const std::uint32_t> ids,
                                            const std::unordered_map<std::uint32_t, Record>& records) {
  std::vector<Record> out;
  for (std::uint32_t id : ids) {
    if (auto it = records.find(id); it != records.end()) out.push_back(it->second);
  }
  return out;
}

}  // namespace kq::engine
