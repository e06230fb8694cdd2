#pragma once
// Record steps of the stream update and the draw code: which loaded cells and placed foliage
// cells have fallen out of reach, and the byte and index lists of the sea square and the
// scatter cells' triangles.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-engine/world/world_records.hpp"

namespace kq::engine {

using CellGrid = std::unordered_map<std::uint32_t, Vec3f>;  // cell key -> its centre

// The x-z distance from a point to the 400 x 400 square of a cell centred at `centre`.
float cell_box_distance(const Vec3f& centre, float x, float z);

// A loaded cell to drop: not a near cell, and missing from the grid or farther than `limit`.
bool is_far_loaded_cell(const std::unordered_set<std::uint32_t>& near_cells, const CellGrid& grid, float camera_x,
                        float camera_z, float limit, std::uint32_t key);
// A placed foliage cell to drop: missing from the grid or farther than radius + 100.
bool is_far_placed_foliage(const CellGrid& grid, float camera_x, float camera_z, float radius, std::uint32_t key);

// One 32-byte record of eight little-endian f32 (a, k, b, 0, 1, 0, 0, 0) per (a, b) pair.
void sea_square_vertex_step(std::vector<std::uint8_t>& out, std::span<const std::pair<float, float>> pairs, float k);
// Each triangle's three indices widened to 32 bits, appended.
void widen_triangle_index_step(std::vector<std::uint32_t>& out, std::span<const std::array<std::uint16_t, 3>> triangles);

}  // namespace kq::engine
