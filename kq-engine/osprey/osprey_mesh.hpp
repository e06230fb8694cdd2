#pragma once
// The tilt-rotor's built-in mesh tables and the steps that read them: the faces of a range of
// polygons, the points of named parts, their split by side, and boxes. Points come out in the
// model frame: an authoring point (x, y, z) becomes (-x, z, y).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kq-engine/model/osprey_materials.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

inline constexpr std::size_t kOspreyVertexCount = 1236;
inline constexpr std::size_t kOspreyPolygonCount = 978;
inline constexpr std::size_t kOspreyIndexCount = 4128;
inline constexpr std::size_t kOspreyPartCount = 52;

struct OspreyPart {
  std::string_view name;
  std::string_view material;
  std::uint32_t first_polygon = 0;
  std::uint32_t end_polygon = 0;  // exclusive
};

extern const std::array<std::array<float, 3>, kOspreyVertexCount> osprey_vertices;
extern const std::array<std::uint8_t, kOspreyPolygonCount> osprey_polygon_sizes;
extern const std::array<std::uint16_t, kOspreyIndexCount> osprey_polygon_indices;
extern const std::array<OspreyPart, kOspreyPartCount> osprey_parts;

using OspreyPolygon = std::vector<Vec3>;

Vec3 osprey_model_point(std::uint16_t index);
// Appends one point list per polygon of [first, end), taking corners from `cursor` on. An
// overrun of the tables is a fatal error: the tables are constant.
void osprey_part_faces(std::uint32_t first, std::uint32_t end, std::uint32_t& cursor,
                       std::vector<OspreyPolygon>& out);
// The polygons [first, end), the cursor started at the corners of the polygons before first.
std::vector<OspreyPolygon> sum_osprey_part_sizes(std::uint32_t first, std::uint32_t end);
// Every corner of every polygon of every part with exactly this name, in table order.
std::vector<Vec3> osprey_part_build(std::string_view name);
std::vector<Vec3> osprey_part_list(std::span<const std::string_view> names);
// The points whose x is below 0 (negative) or not below 0 (NaN counts as not below).
std::vector<Vec3> osprey_part_shape(std::span<const Vec3> points, bool negative);
// Minimum 3.4028235e38 and maximum -3.4028235e38 on every axis for no points.
RigBox osprey_points_box(std::span<const Vec3> points);
// For each side flag, the box of the vertical tail fin on that side, moved by the offset.
void osprey_part_table_step(std::span<const bool> sides, const Vec3& offset,
                            std::vector<RigBox>& out);
std::vector<OspreyPolygon> osprey_model_parts_step(std::span<const OspreyPolygon> faces,
                                                   const Mat4& m);
std::vector<Vec3> osprey_model_mesh(std::span<const OspreyPolygon> faces);
// The box grown by each whole vertex's first three floats through the affine part of m;
// the stride is at least 12.
RigBox osprey_mesh_step(std::span<const float> vertices, std::size_t stride, const Mat4& m,
                        RigBox box);
// Pushes one vertex per point with the given normal and appends its index. The texture is
// projected sideways over the box: u along its length (z), reversed when `mirror` is above 0,
// v down its height (y); a flat box divides by 0.0001 instead of 0.
void osprey_part_push_step(std::span<const Vec3> points, const RigBox& box, const Vec3& normal,
                           float mirror, OspreyVertexLists& builder,
                           std::vector<std::uint16_t>& out);
// The indices of [first, end) whose flag is 1.
std::vector<std::uint16_t> osprey_vertex_step(std::span<const std::uint8_t> flags,
                                              std::uint32_t first, std::uint32_t end);

}  // namespace kq::engine
