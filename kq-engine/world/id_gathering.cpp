/*
 * Gathers referenced ids from the weapon and thrown templates into one list whose order does not
 * depend on how the maps iterate. Each template is first reduced to a small row, and the step
 * tests those rows.
 */
#include "kq-engine/world/id_gathering.hpp"

#include <algorithm>

namespace kq::engine {

namespace {

// The pointers refer into the map, so they hold only while it is left unchanged.
template <class T>
std::vector<const T*> in_id_order(const EntityMap<T>& map) {
  std::vector<std::pair<std::uint32_t, const T*>> keyed;
  keyed.reserve(map.size());
  for (const auto& [id, value] : map) keyed.emplace_back(id, &value);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const T*> out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

}  // namespace

WeaponIdRow weapon_id_row(const WeaponTemplate& w) {
  // The second value tells whether `ai_use` is present, not what it contains.
  return {w.model.has_value(), w.model.value_or(0), w.ai_use.has_value() ? 1u : 0u};
}

ThrownIdRow thrown_id_row(const ThrownTemplate& t) {
  return {t.model.has_value(), t.model.value_or(0), t.trigger_template};
}

std::vector<std::uint32_t> ai_weapon_row_step(const EntityMap<WeaponTemplate>& weapons,
                                              const EntityMap<ThrownTemplate>& thrown) {
  std::vector<std::uint32_t> out;
  for (const auto* w : in_id_order(weapons)) {
    const auto row = weapon_id_row(*w);
    if (row.flag && row.second != 0) out.push_back(row.id);
  }
  const auto thrown_rows = in_id_order(thrown);
  for (const auto* t : thrown_rows) {
    const auto row = thrown_id_row(*t);
    if (row.flag) out.push_back(row.id);
  }
  // A separate pass keeps trigger ids behind all the models. A thrown template without a model
  // still contributes its trigger.
  for (const auto* t : thrown_rows) {
    if (const auto linked = thrown_id_row(*t).linked) out.push_back(*linked);
  }
  return out;
}

}  // namespace kq::engine
