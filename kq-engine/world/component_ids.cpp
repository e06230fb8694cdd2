/*
 * Adds to the caller's set the entities found in the rows of the named components, passing over
 * components that are absent or cannot be read.
 */
#include "kq-engine/world/component_ids.hpp"

namespace kq::engine {

void collect_component_ids(const assets::ComponentDb& layer, std::span<const std::string_view> names,
                           const std::unordered_set<std::uint32_t>& excluded, std::unordered_set<std::uint32_t>& out) {
  for (std::string_view name : names) {
    const assets::Component* c = assets::find_component(layer, name);
    if (!c) continue;
    const auto rows = assets::read_component_entries(*c);
    if (!rows) continue;
    const bool intersections = name == "RoadIntersection";
    for (const auto& row : *rows) {
      // An excluded intersection can still enter through another listed component.
      if (intersections && excluded.contains(row.entity)) continue;
      out.insert(row.entity);
    }
  }
}

}  // namespace kq::engine
