#pragma once
// Pieces of the tilt-rotor generated in code: the game material of each generated surface (so
// it goes through the ordinary material path), the vertex push of its meshes and the layout
// record that measures the generated parts to place its moving nodes and hard points.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kq-engine/model/render_cache.hpp"
#include "kq-render/math.hpp"

namespace kq::engine {

GameMaterial osprey_technique_for(std::string_view name, const std::array<float, 3>& colour,
                                  float specular, float exponent);

struct OspreyVertexLists {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 2>> tex_coords;
};
// The new vertex's index; the normal is made unit length, or (0, 0, 0) when it cannot be.
std::uint32_t osprey_push_vertex(OspreyVertexLists& lists, const std::array<float, 3>& position,
                                 const std::array<float, 3>& normal,
                                 const std::array<float, 2>& tex_coord);

using OspreyPoints = std::vector<std::array<float, 3>>;

// A point turned from forward flight to hover: a quarter turn about the x axis through the
// pivot, (x, y, z) -> (x, z, -y) about it, so that a forward-facing rotor disc faces up.
std::array<float, 3> osprey_hover_point(const std::array<float, 3>& point,
                                        const std::array<float, 3>& pivot);

struct OspreyLayout {
  std::vector<std::array<float, 6>> part_table;  // from the part table step
  std::array<render::Mat4, 9> frames;
  std::array<float, 3> centring{0, 0, 0};
  std::array<std::array<float, 3>, 2> pivots{};  // non-negative x side first, as measured
  std::array<float, 6> fuselage{};
  std::array<float, 3> glazing{};
  std::array<float, 3> door{};
  std::array<float, 3> belly{};
};

// What the layout measures: the points of a named generated part, and the part table step.
struct OspreyPartSource {
  std::function<OspreyPoints(std::string_view)> part_points;
  OspreyPoints all_points;  // every point of the generated part list
  std::function<std::vector<std::array<float, 6>>(const std::array<float, 3>& offset)> part_table;
};

OspreyLayout measure_osprey_layout(const OspreyPartSource& source);
// Built once from the registered source on the first call, then shared.
const OspreyLayout& osprey_layout();
// The generator registers its part source before the first `osprey_layout` call.
void set_osprey_part_source(OspreyPartSource source);

}  // namespace kq::engine
