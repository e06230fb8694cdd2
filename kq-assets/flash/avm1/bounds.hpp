#pragma once
// Bounds of what a clip's subtree draws, and point hit tests against it.
#include <optional>

#include "kq-assets/flash/draw_triangle.hpp"
#include "kq-assets/flash/player.hpp"

namespace kq::assets::flash::avm1 {

// Subtrees deeper than this add nothing to bounds and hit tests.
inline constexpr uint32_t kMaxBoundsNesting = 32;

// The points of the object's triangles, its drawing and its children's, under `m`.
void draw_clip_subtree(const Player& p, uint32_t index, const SwfMatrix& m,
                       std::vector<std::array<Point, 3>>& out, uint32_t depth);
// In stage space; none when the subtree draws nothing.
std::optional<ClipBox> clip_bounds(const Player& p, uint32_t index);
// In the space of the clip's parent (stage space for a root).
std::optional<ClipBox> clip_parent_bounds(const Player& p, uint32_t index);
// A stage point against the subtree's triangles (shape) or its bounds; edges count as inside.
bool hit_test_point(const Player& p, uint32_t index, float x, float y, bool shape);
SwfMatrix invert_matrix(const SwfMatrix& m);

}  // namespace kq::assets::flash::avm1
