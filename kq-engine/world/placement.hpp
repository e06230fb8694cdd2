#pragma once
// Placement by class: what each object of a layer block becomes in the world. Every block
// gives its doors, destruction links, terrain objects and music sources; a static layer
// appends models, start points and named objects to the world's lists, any other layer
// records them in the per-id maps. Maps are walked in ascending entity id, so the lists
// repeat from run to run and between the main world and the HUD thread's.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

// What the world build hands placement: the archive's model and asset names, the asset types
// by name (filled only while the foliage log is on) and the tables being filled.
struct PlacementContext {
  const std::unordered_set<std::uint32_t>& model_names;
  const std::unordered_set<std::uint32_t>& asset_names;
  const std::unordered_map<std::uint32_t, std::uint32_t>& entry_types;
  const WorldTables& tables;
  bool log_foliage = false;  // `KQ_LOG_FOLIAGE` is exactly "on"
};

void place_layer_object(World& world, const assets::ComponentDb& block, std::uint32_t layer_key, bool is_static,
                        const PlacementContext& ctx);

// The door response whose object's recorded name is the name's base name (ASCII case folded),
// the smallest such id first; else the one of the template id.
std::optional<DoorResponse> door_response_for(const WorldTables& tables, std::string_view name,
                                              std::uint32_t template_id);

// The name, lowered, is longer than 4 bytes and ends with " test".
bool is_test_object_name(std::string_view name);

}  // namespace kq::engine
