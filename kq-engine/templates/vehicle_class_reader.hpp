#pragma once
// The vehicles of one component database: every entity with a physics, turret or tank camera
// row, each read into its physics template.
#include <cstdint>
#include <span>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/entity_map.hpp"
#include "kq-engine/templates/modifier_table.hpp"
#include "kq-engine/templates/vehicle_physics_template.hpp"

namespace kq::engine {

EntityMap<VehiclePhysicsTemplate> read_vehicle_physics_kinds(const assets::ComponentDb& db,
                                                            const ModifierTable* modifiers);
// `ids` ascending and without repeats.
EntityMap<VehiclePhysicsTemplate> collect_vehicle_templates(std::span<const std::uint32_t> ids,
                                                           const VehicleClassViews& views);

}  // namespace kq::engine
