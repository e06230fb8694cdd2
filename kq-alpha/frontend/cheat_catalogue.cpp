/*
 * Builds the cheat window's lists by filtering the world's template tables, sorting by name and
 * dropping repeats. Weapons are gathered from two tables and cleaned together by catalogue_names;
 * vehicles get the same cleaning on whole rows, so that each kind stays with its name. Support
 * rows are copied as they come.
 */
#include "kq-alpha/frontend/cheat_catalogue.hpp"

#include <algorithm>

#include "kq-alpha/props/sort_orders.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::frontend {
namespace {

bool blank(std::string_view name) { return assets::flash::avm1::trim_white_space(name).empty(); }

std::vector<std::string> weapon_names(const CheatCatalogueInputs& in) {
  std::vector<std::string> names;
  for (const auto& [id, w] : in.tables->weapon_templates) {
    // The templates a player may be given carry an equipment class.
    if (w.equipment_class.value_or(0) != 0) names.push_back(w.name);
  }
  for (const auto& [id, t] : in.tables->thrown_templates) {
    // A thrown template counts only while a pickup of the same name, ASCII case ignored, lies in
    // the world.
    const bool lying = std::any_of(in.pickup_weapons.begin(), in.pickup_weapons.end(),
                                   [&](const std::string& p) { return ascii_iequals(p, t.name); });
    if (lying) names.push_back(t.name);
  }
  return catalogue_names(std::move(names));
}

std::vector<VehicleRow> vehicle_rows(const CheatCatalogueInputs& in) {
  std::vector<VehicleRow> rows;
  for (const auto& [id, entry] : in.tables->entry_by_id) {
    const std::string_view kind = vehicle_kind_label(entry.vehicle_kind);
    if (kind.empty()) continue;
    const auto name = in.tables->name_by_id.find(id);
    if (name == in.tables->name_by_id.end()) continue;
    // An unset name_marked rejects nothing, whereas an unset deliverable rejects every vehicle and
    // leaves the list empty.
    if (in.name_marked && in.name_marked(name->second)) continue;
    // Every listed vehicle can be delivered.
    if (!in.deliverable || !in.deliverable(name->second)) continue;
    rows.push_back({name->second, std::string(kind)});
  }
  // The same order and folding as the weapons, by name.
  std::stable_sort(rows.begin(), rows.end(), [](const VehicleRow& a, const VehicleRow& b) {
    // Stable, so rows that compare equal keep the table's order and the first of them survives the
    // folding below.
    return props::name_before(a.name, b.name);
  });
  std::vector<VehicleRow> out;
  for (auto& r : rows) {
    if (blank(r.name)) continue;
    // Compares with the last row kept, which finds every repeat only because the sort has put
    // equal names side by side.
    if (!out.empty() && ascii_iequals(out.back().name, r.name)) continue;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

std::vector<std::string> catalogue_names(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return blank(n); });
  std::stable_sort(names.begin(), names.end(), props::name_before);
  // The first name of each run of equals is kept, so the sort must run before this.
  names.erase(
      std::unique(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return ascii_iequals(a, b); }),
      names.end());
  return names;
}

std::string_view vehicle_kind_label(std::uint8_t kind) {
  static constexpr std::string_view kLabels[] = {"car", "tank", "boat", "helicopter"};
  // The bound check covers kinds from 4 up; vehicle_rows takes the empty label as the sign to skip
  // the entry.
  return kind < std::size(kLabels) ? kLabels[kind] : std::string_view();
}

CheatWindow build_cheat_catalogue(const CheatCatalogueInputs& in) {
  CheatWindow w;
  if (in.tables) {
    w.weapons = weapon_names(in);
    // Without a known install the vehicles stay empty while the weapons are still listed.
    if (in.install_known) w.vehicles = vehicle_rows(in);
  }
  w.support = in.support;
  return w;
}

std::string cheat_catalogue_summary(const CheatWindow& c) {
  return kq::format("{} weapons, {} vehicles, {} support items", c.weapons.size(),
                    c.vehicles.size(), c.support.size());
}

}  // namespace kq::alpha::frontend
