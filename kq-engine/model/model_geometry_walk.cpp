/*
 * Decides whether a segment is drawn at a detail level and reads a primitive group's positions,
 * giving no result where the data is absent.
 */
#include "kq-engine/model/model_geometry_walk.hpp"

namespace kq::engine {

namespace {
constexpr std::uint32_t kLodLevels = 8;
}  // namespace

bool segment_in_lod(const assets::Model& model, const assets::ModelSegment& segment,
                      std::uint32_t level) {
  // The range test comes first, so the shift stays within the mask's width; level 3 tests bit
  // value 8.
  if (level >= kLodLevels || !(segment.lod_mask & (1u << level))) return false;
  return segment.slot < model.slots.size() && model.slots[segment.slot].has_value();
}

std::optional<std::vector<assets::VertexValue>> primitive_group_positions(const assets::PrimitiveGroup& group) {
  const auto e = assets::find_vertex_element(group.declaration, assets::DeclUsage::Position, 0);
  if (!e) return std::nullopt;
  return assets::read_vertex_element(group.stream(), *e);
}

}  // namespace kq::engine
