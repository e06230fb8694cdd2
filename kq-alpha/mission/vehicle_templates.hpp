#pragma once
// The vehicle templates a mission object stands for, through the mission's view of the world:
// by its name, else by the name the world records for its entity.
#include <optional>
#include <string_view>
#include <vector>

#include "kq-alpha/mission/mission_world.hpp"
#include "kq-alpha/traffic/vehicle_templates.hpp"

namespace kq::alpha::mission {

// The name search itself is the vehicles' own (traffic/vehicle_templates.hpp).
using traffic::catalogue_vehicle_templates;
using traffic::matches_underscore_stem;
using traffic::vehicle_templates_for_name;

// The templates for an object's name; when that gives nothing and the world's tables record
// a name for the object's entity, the templates for that name. Without a world, the empty
// tables; without a template list, nothing.
std::vector<VehicleTemplateEntry> object_faction_or_template(std::string_view name,
                                                             std::optional<std::uint32_t> entity,
                                                             const MissionWorld& world);

}  // namespace kq::alpha::mission
