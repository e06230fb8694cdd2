/*
 * Finds the vehicle templates for a mission object with at most two runs of the shared name
 * search: one on the object's own name, then one on the name recorded for its entity id.
 */
#include "kq-alpha/mission/vehicle_templates.hpp"

#include "kq-alpha/mission/shots_and_tables.hpp"

namespace kq::alpha::mission {

std::vector<VehicleTemplateEntry> object_faction_or_template(std::string_view name,
                                                             std::optional<std::uint32_t> entity,
                                                             const MissionWorld& world) {
  const std::vector<VehicleTemplateEntry>* list = world.vehicle_templates();
  if (!list) return {};
  const engine::WorldTables& tables = tables_or_empty(world);
  auto out = vehicle_templates_for_name(name, tables, *list);
  // Results of the two searches are never merged: any hit on the object's own name ends the
  // lookup.
  if (!out.empty() || !entity) return out;
  if (auto recorded = tables.name_by_id.find(*entity); recorded != tables.name_by_id.end())
    return vehicle_templates_for_name(recorded->second, tables, *list);
  return out;
}

}  // namespace kq::alpha::mission
