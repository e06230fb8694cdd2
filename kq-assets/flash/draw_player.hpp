#pragma once
// Drawing a player's display trees into one flat list of triangles in painter's order: levels
// ascending, a clip before its children, children by ascending depth; masks clip on the CPU.
#include <cstdint>
#include <string>
#include <vector>

#include "kq-assets/flash/player.hpp"

namespace kq::assets::flash {

// Drawing stops this many levels below a level root.
inline constexpr uint32_t kMaxDrawNesting = 64;

void draw_player(const Player& player, const SwfMatrix& base, const FontStore* store,
                 std::vector<DrawTriangle>& out);
// One object's subtree as it sits on screen: the base composed with its ancestors' matrices;
// their colour transforms, visibility and masks are not applied.
void draw_display_object(const Player& player, uint32_t index, const SwfMatrix& base,
                         const FontStore* store, std::vector<DrawTriangle>& out);
// Which clips cover a point: one line per covering clip, walking `depth_limit` levels down.
std::vector<std::string> clip_draw_rects(const Player& player, Point point, uint32_t depth_limit);

}  // namespace kq::assets::flash
