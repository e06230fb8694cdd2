/*
 * Turns a vehicle name into catalogue models by running the template search over a list made from
 * the catalogue, and wraps that search as a callable for a given scene.
 */
#include "kq-alpha/game/candidate_models.hpp"

#include "kq-alpha/traffic/vehicle_templates.hpp"

namespace kq::alpha::traffic {

std::vector<scene::VehicleCandidate> candidate_models_for_name(
    std::string_view name, const engine::WorldTables& names,
    std::span<const catalogue::Vehicle> vehicles) {
  // The list is built again on every call, so the search follows the vehicles the span shows at
  // that moment.
  const std::vector<VehicleTemplateEntry> list = catalogue_vehicle_templates(vehicles);
  std::vector<scene::VehicleCandidate> out;
  for (VehicleTemplateEntry& e : vehicle_templates_for_name(name, names, list))
    out.push_back({std::move(e.kind), std::move(e.name), e.entity});
  return out;
}

CandidateModels candidate_models_over(const engine::WorldTables& names,
                                      std::span<const catalogue::Vehicle> vehicles) {
  // The span is copied but still points at the caller's vehicles, and the tables are held by
  // reference.
  return [&names, vehicles](std::string_view name) {
    return candidate_models_for_name(name, names, vehicles);
  };
}

std::optional<CandidateModels> scene_candidate_models(const scene::SceneState& scene) {
  if (!scene.stream_world || !scene.stream_world->world || !scene.catalogue_tables)
    return std::nullopt;
  return candidate_models_over(scene.stream_world->world->tables, scene.catalogue_tables->vehicles);
}

}  // namespace kq::alpha::traffic
