#pragma once
// The small walks over a model's geometry that the piece, collision-mesh and loaded-model
// builders share: which segments belong to a level, and a group's positions.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/model/model.hpp"

namespace kq::engine {

// The segment has the level's bit, and its slot is inside the list and present; levels of 8
// or more have no segments.
bool segment_in_lod(const assets::Model& model, const assets::ModelSegment& segment,
                      std::uint32_t level);
// The values of the group's position element (usage 0, index 0); none without one or when it
// does not fit the stride.
std::optional<std::vector<assets::VertexValue>> primitive_group_positions(const assets::PrimitiveGroup& group);

}  // namespace kq::engine
