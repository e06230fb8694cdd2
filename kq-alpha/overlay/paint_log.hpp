#pragma once
// The painter's developer lines (KQ_PAINT_LOG): what a paint is about to draw, and per mesh its
// size, bounds, clip and alpha range, to find meshes drawn off screen, unuploaded or invisible.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kq::alpha {

// A toolkit vertex as the log reads it: position in pixels and colour bytes, red first.
struct PaintVertex {
  float x = 0, y = 0;
  std::array<uint8_t, 4> rgba{};
};

// "paint: N primitives to FORMAT [w, h]; textures set [ids]".
std::string paint_summary_line(std::size_t primitives, std::string_view format_name,
                               uint32_t width, uint32_t height,
                               std::span<const uint64_t> textures_set);

// One mesh: texture id (flagged when not uploaded), counts, position bounds, clip corners,
// alpha range and the vertices dark enough to look missing (red below 16, alpha 65 or more).
std::string paint_mesh_line(uint64_t texture, bool uploaded, std::span<const PaintVertex> vertices,
                            std::size_t indices, const std::array<float, 4>& clip);

}  // namespace kq::alpha
