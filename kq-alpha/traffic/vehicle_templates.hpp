#pragma once
// Which of the game's vehicle templates an object name stands for, best first: one entry when
// the world's name table knows the name as a vehicle, else the templates the name's words
// point to, with those of the faction the name shows ahead of the others.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/settings/cache.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::traffic {

struct VehicleTemplateEntry {
  std::string kind;
  std::string name;
  std::uint32_t entity = 0;
  friend bool operator==(const VehicleTemplateEntry&, const VehicleTemplateEntry&) = default;
};

// The game's vehicle template list: the catalogue's vehicles, in its order, each a template
// whose id is its model key (as the name table's answer carries its model key).
std::vector<VehicleTemplateEntry> catalogue_vehicle_templates(std::span<const catalogue::Vehicle> vehicles);

std::vector<VehicleTemplateEntry> vehicle_templates_for_name(
    std::string_view name, const engine::WorldTables& names,
    std::span<const VehicleTemplateEntry> list);
// The part of the template name after its last "_" matches one of the words.
bool matches_underscore_stem(std::string_view template_name, std::span<const std::string> words);

}  // namespace kq::alpha::traffic
