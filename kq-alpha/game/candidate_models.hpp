#pragma once
// Which of the catalogue's vehicle models a name the spawners and the cheats pick stands for,
// best first: the vehicle template search over the catalogue's vehicle list.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kq-alpha/loading/vehicle_loaders.hpp"
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-alpha/settings/cache.hpp"
#include "kq-alpha/traffic/traffic_game.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::traffic {

// Empty for a ruin, a wreck, a name starting with "_" or one that matches nothing; a name the
// world's name table knows as a vehicle gives that one entry (its kind word, base name and
// model); otherwise the catalogue's vehicles the name's words point to, in the list's order,
// those of the name's faction first. Each entry keeps the vehicle's kind, label and model.
std::vector<scene::VehicleCandidate> candidate_models_for_name(
    std::string_view name, const engine::WorldTables& names,
    std::span<const catalogue::Vehicle> vehicles);

// The answer bound to the tables and the list, which must outlive it.
CandidateModels candidate_models_over(const engine::WorldTables& names,
                                      std::span<const catalogue::Vehicle> vehicles);

// The answer over the island's name table and the catalogue's vehicle list; none before the
// world is up or before the catalogue's lists have arrived, when nothing is to be ordered yet.
std::optional<CandidateModels> scene_candidate_models(const scene::SceneState& scene);

}  // namespace kq::alpha::traffic
