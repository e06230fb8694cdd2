/*
 * Builds the pieces of a tilt-rotor made in code: a material per surface, vertices appended to
 * parallel lists, and a layout measured from named point sets. The layout runs from the registered
 * part source through measure_osprey_layout, which takes boxes and means of the points and turns
 * them into node frames and hard points. The placed frames are shifted by one centring offset,
 * while the pivots stay as measured. The source sits behind a mutex and must be set before the
 * first osprey_layout call, because that call's result is kept.
 */
#include "kq-engine/model/osprey_materials.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "kq-assets/archive/hash.hpp"

namespace kq::engine {
namespace {

using P = std::array<float, 3>;

// A point at exactly x = 0 counts as non-negative, so no point lands in both halves.
OspreyPoints side(const OspreyPoints& pts, bool negative) {
  OspreyPoints out;
  for (const auto& p : pts) {
    if ((p[0] < 0.0f) == negative) out.push_back(p);
  }
  return out;
}

P mean(const OspreyPoints& pts) {
  P m{0, 0, 0};
  if (pts.empty()) return m;
  for (const auto& p : pts) {
    for (int i = 0; i < 3; ++i) m[i] += p[i];
  }
  for (float& c : m) c /= static_cast<float>(pts.size());
  return m;
}

struct Box {
  P min{0, 0, 0}, max{0, 0, 0};
};
Box box_of(const OspreyPoints& pts) {
  if (pts.empty()) return {};
  // Starting from the first point instead of zero keeps the origin out of the box.
  Box b{pts[0], pts[0]};
  for (const auto& p : pts) {
    for (int i = 0; i < 3; ++i) {
      b.min[i] = std::min(b.min[i], p[i]);
      b.max[i] = std::max(b.max[i], p[i]);
    }
  }
  return b;
}

render::Mat4 at(float x, float y, float z) {
  render::Mat4 m = render::identity_matrix();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

std::mutex source_mutex;
std::optional<OspreyPartSource> registered;

}  // namespace

GameMaterial osprey_technique_for(std::string_view name, const std::array<float, 3>& colour,
                                  float specular, float exponent) {
  GameMaterial m;
  m.textures = {0, 0, 0};
  m.first_value = assets::hash_name(name);
  // Dividing by 0.6 offsets the 0.6 grey that game_material_desc gives a material without a base
  // texture: 0.3 is stored as 0.5, and 0.5 x 0.6 is 0.3 again.
  for (int i = 0; i < 3; ++i) {
    m.constants[i] = colour[i] / 0.6f;
    m.constants[3 + i] = specular;
    m.constants[6 + i] = colour[i] / 0.6f;
  }
  m.constants[12] = 1.0f;
  m.constants[13] = exponent;
  m.constants[22] = m.constants[23] = 1.0f;
  m.technique = assets::hash_name("TqDiffSpecFP");
  m.last_value = assets::hash_name("METAL");
  // None of the blend or double-sided bits that game_material_desc tests (0x1, 0x2, 0x8, 0x10) is
  // set, so the surface is opaque and single-sided.
  m.flags = 0x80;
  return m;
}

std::uint32_t osprey_push_vertex(OspreyVertexLists& lists, const P& position, const P& normal,
                                 const std::array<float, 2>& tex_coord) {
  const auto index = static_cast<std::uint32_t>(lists.positions.size());
  lists.positions.push_back(position);
  // A zero normal makes this infinite and an overflowing one makes it 0; both fail the test below
  // and store a zero normal, so the three lists still grow together.
  const float inv = 1.0f / std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  if (std::isfinite(inv) && inv > 0.0f) lists.normals.push_back({normal[0] * inv, normal[1] * inv, normal[2] * inv});
  else lists.normals.push_back({0, 0, 0});
  lists.tex_coords.push_back(tex_coord);
  return index;
}

// With pivot (5, 2, 0), a hub point one unit ahead at (5, 2, 1) becomes (5, 3, 0), one unit above
// the pivot.
P osprey_hover_point(const P& point, const P& pivot) {
  return {point[0], pivot[1] + (point[2] - pivot[2]), pivot[2] - (point[1] - pivot[1])};
}

OspreyLayout measure_osprey_layout(const OspreyPartSource& s) {
  OspreyLayout l;
  l.frames.fill(render::identity_matrix());
  const Box fus = box_of(s.part_points("Fuselage_shell"));
  float lowest = 0.0f;
  // Without points the lowest height stays 0; starting at infinity would otherwise spread into the
  // frames.
  if (!s.all_points.empty()) {
    lowest = std::numeric_limits<float>::infinity();
    for (const auto& p : s.all_points) lowest = std::min(lowest, p[1]);
  }
  const float offset = -0.5f * (fus.max[0] + fus.min[0]);
  l.centring = {offset, -lowest, 0.0f};

  const OspreyPoints pivot_pts = s.part_points("Nacelle_pivot_axis");
  const OspreyPoints hub_pts = s.part_points("Hub_cap");
  // Frame 0 stays identity. The non-negative side fills frames 1 (pivot) and 2 (hub), the negative
  // side frames 3 and 4.
  for (int k = 0; k < 2; ++k) {
    const bool negative = k == 1;
    const P p = mean(side(pivot_pts, negative));
    l.pivots[k] = p;
    l.frames[1 + 2 * k] = at(p[0] + offset, p[1] - lowest, p[2]);
    // The hub turns about its own side's unshifted pivot, so the centring is added only after the
    // turn.
    const P t = osprey_hover_point(mean(side(hub_pts, negative)), p);
    l.frames[2 + 2 * k] = at(t[0] + offset, t[1] - lowest, t[2]);
  }

  const OspreyPoints pylon = s.part_points("Short_pylon");
  const Box right = box_of(side(pylon, false)), left = box_of(side(pylon, true));
  // Both pylon frames sit at the edge nearest the centre line: the smallest x on the right, the
  // largest on the left.
  l.frames[5] = at(right.min[0] + offset, right.min[1] - lowest, right.max[2]);
  l.frames[6] = at(left.max[0] + offset, left.min[1] - lowest, left.max[2]);

  const Box nose = box_of(s.part_points("Cockpit_nose"));
  const float c = nose.min[0], K = nose.max[0];
  const float y = fus.min[1] + 0.4f - lowest, z = nose.max[2] - 0.8f;
  // The two points lie 0.3 of the nose width either side of its middle: a nose from -1 to 1 gives
  // -0.6 and 0.6 before the offset.
  l.frames[7] = at((c + K) / 2.0f - 0.3f * (K - c) + offset, y, z);
  l.frames[8] = at((c + K) / 2.0f + 0.3f * (K - c) + offset, y, z);

  l.fuselage = {fus.min[0] + offset, fus.min[1] - lowest, fus.min[2],
                fus.max[0] + offset, fus.max[1] - lowest, fus.max[2]};
  const OspreyPoints glazing = s.part_points("Cockpit_side_glazing");
  const Box g = box_of(glazing);
  l.glazing = {0.2f * (g.max[0] - g.min[0]) + offset, g.min[1] + 0.1f * (g.max[1] - g.min[1]) - lowest,
               mean(glazing)[2]};
  const OspreyPoints door = s.part_points("Sliding_cabin_door");
  const P dm = mean(door);
  const float d = dm[0] + offset;
  // Moves one unit further out on the door's own side: -1.2 becomes -2.2.
  l.door = {d + std::copysign(1.0f, d), 0.0f, dm[2]};
  l.belly = {0.5f * (fus.min[0] + fus.max[0]) + offset, fus.min[1] - 0.4f - lowest,
             0.5f * (fus.min[2] + fus.max[2])};
  if (s.part_table) l.part_table = s.part_table(l.centring);
  return l;
}

void set_osprey_part_source(OspreyPartSource source) {
  std::lock_guard lock(source_mutex);
  registered = std::move(source);
}

const OspreyLayout& osprey_layout() {
  static const OspreyLayout layout = [] {
    // The lock is held while measuring, so the source's callbacks must not call
    // set_osprey_part_source.
    std::lock_guard lock(source_mutex);
    // Without a generator the layout measures nothing: identity frames and zero measures.
    OspreyPartSource empty{[](std::string_view) { return OspreyPoints{}; }, {}, {}};
    return measure_osprey_layout(registered ? *registered : empty);
  }();
  return layout;
}

}  // namespace kq::engine
