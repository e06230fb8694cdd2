/*
 * Reads the aircraft's fixed polygon tables and offers small geometry steps on the result. A part
 * is a range of polygons whose corners lie back to back in one index list, so a reader sums the
 * sizes of the earlier polygons and then walks forward with a cursor. Corners pass through one
 * axis change into the model frame. Other functions gather points by name or side, box them,
 * transform them or append them as vertices.
 */
#include "kq-engine/osprey/osprey_mesh.hpp"

#include <algorithm>
#include <limits>

#include "kq-core/fatal.hpp"

namespace kq::engine {

Vec3 osprey_model_point(std::uint16_t index) {
  if (index >= kOspreyVertexCount) fatal_stop("tilt-rotor corner index past the point table");
  const auto& p = osprey_vertices[index];
  // The table point (1, 2, 3) becomes (-1, 3, 2). Swapping two axes and negating one together make
  // a rotation, not a reflection, so polygon winding is kept.
  return Vec3(-p[0], p[2], p[1]);
}

// The cursor must already stand at the first corner of the first polygon. It ends just past the
// last corner read, so an adjoining range can follow without summing again.
void osprey_part_faces(std::uint32_t first, std::uint32_t end, std::uint32_t& cursor,
                       std::vector<OspreyPolygon>& out) {
  for (std::uint32_t f = first; f < end; ++f) {
    if (f >= kOspreyPolygonCount) fatal_stop("tilt-rotor polygon past the size table");
    const std::uint32_t n = osprey_polygon_sizes[f];
    if (cursor + n > kOspreyIndexCount) fatal_stop("tilt-rotor polygon past the index table");
    OspreyPolygon poly;
    poly.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k)
      poly.push_back(osprey_model_point(osprey_polygon_indices[cursor + k]));
    cursor += n;
    out.push_back(std::move(poly));
  }
}

std::vector<OspreyPolygon> sum_osprey_part_sizes(std::uint32_t first, std::uint32_t end) {
  if (first > kOspreyPolygonCount) fatal_stop("tilt-rotor part starts past the size table");
  std::uint32_t cursor = 0;
  // With sizes 4, 3, 4 and first at 2, the cursor starts at 7 and polygon 2 reads entries 7 to 10.
  for (std::uint32_t f = 0; f < first; ++f) cursor += osprey_polygon_sizes[f];
  std::vector<OspreyPolygon> out;
  osprey_part_faces(first, end, cursor, out);
  return out;
}

std::vector<Vec3> osprey_part_build(std::string_view name) {
  std::vector<Vec3> out;
  for (const auto& part : osprey_parts) {
    // The loop does not stop at a match, because parts can share a name; their corners are joined
    // in table order. An unknown name gives an empty list.
    if (part.name != name) continue;
    for (const auto& poly : sum_osprey_part_sizes(part.first_polygon, part.end_polygon)) {
      out.insert(out.end(), poly.begin(), poly.end());
    }
  }
  return out;
}

std::vector<Vec3> osprey_part_list(std::span<const std::string_view> names) {
  std::vector<Vec3> out;
  for (auto name : names) {
    const auto pts = osprey_part_build(name);
    out.insert(out.end(), pts.begin(), pts.end());
  }
  return out;
}

std::vector<Vec3> osprey_part_shape(std::span<const Vec3> points, bool negative) {
  std::vector<Vec3> out;
  for (const auto& p : points) {
    // A point at x 0 counts as non-negative, so the two halves split the list without overlap or
    // loss.
    if ((p.x < 0) == negative) out.push_back(p);
  }
  return out;
}

RigBox osprey_points_box(std::span<const Vec3> points) {
  constexpr float big = std::numeric_limits<float>::max();
  // Starting inside out lets the first point set both corners. With no points the box stays
  // inverted, min above max.
  RigBox b{Vec3(big), Vec3(-big)};
  for (const auto& p : points) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

void osprey_part_table_step(std::span<const bool> sides, const Vec3& offset,
                            std::vector<RigBox>& out) {
  const auto fin = osprey_part_build("Vertical_tail_fin");
  for (bool negative : sides) {
    RigBox b = osprey_points_box(osprey_part_shape(fin, negative));
    b.min += offset;
    b.max += offset;
    out.push_back(b);
  }
}

std::vector<OspreyPolygon> osprey_model_parts_step(std::span<const OspreyPolygon> faces,
                                                   const Mat4& m) {
  std::vector<OspreyPolygon> out;
  out.reserve(faces.size());
  for (const auto& f : faces) {
    OspreyPolygon t;
    t.reserve(f.size());
    for (const auto& p : f) t.push_back(Vec3(m * glm::vec4(p, 1.0f)));
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<Vec3> osprey_model_mesh(std::span<const OspreyPolygon> faces) {
  std::vector<Vec3> out;
  for (const auto& f : faces) out.insert(out.end(), f.begin(), f.end());
  return out;
}

RigBox osprey_mesh_step(std::span<const float> vertices, std::size_t stride, const Mat4& m,
                        RigBox box) {
  if (stride < 12) fatal_stop("tilt-rotor vertex stride below 12 floats");
  // An incomplete record at the end is ignored: 30 floats at stride 12 give the records at 0 and
  // 12. The box passed in is extended, not reset.
  for (std::size_t at = 0; at + stride <= vertices.size(); at += stride) {
    const Vec3 p = Vec3(m * glm::vec4(vertices[at], vertices[at + 1], vertices[at + 2], 1.0f));
    box.min = glm::min(box.min, p);
    box.max = glm::max(box.max, p);
  }
  return box;
}

void osprey_part_push_step(std::span<const Vec3> points, const RigBox& box, const Vec3& normal,
                           float mirror, OspreyVertexLists& builder,
                           std::vector<std::uint16_t>& out) {
  // The floor prevents a division by zero for a part that is flat along z or y.
  const float length = std::max(box.max.z - box.min.z, 0.0001f);
  const float height = std::max(box.max.y - box.min.y, 0.0001f);
  for (const Vec3& p : points) {
    const float a = (p.z - box.min.z) / length;
    // For a box from z 0 to 4, a point at z 1 has a = 0.25, so u is 0.75 when mirrored and 0.25
    // otherwise.
    const float u = mirror > 0 ? 1 - a : a;
    const float v = 1 - (p.y - box.min.y) / height;
    const std::uint32_t index =
        osprey_push_vertex(builder, {p.x, p.y, p.z}, {normal.x, normal.y, normal.z}, {u, v});
    // Draw indices are 16-bit; a mesh past that would draw the wrong vertices.
    if (index > 0xFFFF) fatal_stop("tilt-rotor node mesh past 65536 vertices");
    out.push_back(static_cast<std::uint16_t>(index));
  }
}

std::vector<std::uint16_t> osprey_vertex_step(std::span<const std::uint8_t> flags,
                                              std::uint32_t first, std::uint32_t end) {
  std::vector<std::uint16_t> out;
  for (std::uint32_t i = first; i < end; ++i) {
    if (i >= flags.size()) fatal_stop("tilt-rotor vertex flag past its list");
    // Only the exact value 1 selects a vertex; other non-zero flags are passed over.
    if (flags[i] == 1) out.push_back(static_cast<std::uint16_t>(i));
  }
  return out;
}

}  // namespace kq::engine
