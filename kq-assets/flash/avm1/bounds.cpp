/*
 * Works out the rectangle and the point hits of what a display object draws, from its triangles
 * and those of its children. The starting matrix picks the space: world_of climbs the parents for
 * stage space, while the object's own matrix gives its parent's space. draw_clip_subtree carries
 * that matrix down the tree and collects transformed triangles, which box_of reduces to a
 * rectangle and hit_test_point tests one by one. When no triangle comes out, an edit text falls
 * back on its format's bounds. Nothing is kept between calls.
 */
#include "kq-assets/flash/avm1/bounds.hpp"

#include <cmath>

#include "kq-assets/flash/text_field.hpp"

namespace kq::assets::flash::avm1 {

namespace {

using Tri = std::array<Point, 3>;

Point apply(const SwfMatrix& m, Point q) {
  return {m.a * q.x + m.c * q.y + m.tx, m.b * q.x + m.d * q.y + m.ty};
}

// Applies `child`, then `parent`.
SwfMatrix compose_matrix(const SwfMatrix& parent, const SwfMatrix& child) {
  // With a parent of scale 2 and tx 100 and a child with tx 5, the result has tx 2 * 5 + 100 =
  // 110. Swapping the arguments would give 105.
  return SwfMatrix{parent.a * child.a + parent.c * child.b,  parent.b * child.a + parent.d * child.b,
                   parent.a * child.c + parent.c * child.d,  parent.b * child.c + parent.d * child.d,
                   parent.a * child.tx + parent.c * child.ty + parent.tx,
                   parent.b * child.tx + parent.d * child.ty + parent.ty};
}

std::optional<ClipBox> box_of(const std::vector<Tri>& tris) {
  if (tris.empty()) return std::nullopt;
  // Starts from the first vertex rather than from zero, which would pull the origin into every
  // box.
  ClipBox b{tris[0][0].x, tris[0][0].y, tris[0][0].x, tris[0][0].y};
  for (const Tri& t : tris)
    for (const Point& q : t) {
      // A NaN coordinate never replaces a bound.
      if (q.x < b.xmin) b.xmin = q.x;
      if (q.y < b.ymin) b.ymin = q.y;
      if (q.x > b.xmax) b.xmax = q.x;
      if (q.y > b.ymax) b.ymax = q.y;
    }
  return b;
}

SwfMatrix world_of(const Player& p, uint32_t index) {
  SwfMatrix w;
  uint32_t cur = index;
  // The step count is bounded by the number of objects, so a loop in the parent links still ends.
  // Each parent is applied outside what has been gathered so far.
  for (size_t steps = 0; steps <= p.objects.size(); ++steps) {
    if (cur >= p.objects.size() || p.objects[cur].link == LinkKind::Free) break;
    w = compose_matrix(p.objects[cur].matrix, w);
    if (p.objects[cur].link != LinkKind::Child) break;
    cur = p.objects[cur].parent;
  }
  return w;
}

std::vector<Tri> subtree(const Player& p, uint32_t index, const SwfMatrix& m) {
  std::vector<Tri> out;
  draw_clip_subtree(p, index, m, out, 0);
  return out;
}

std::optional<std::array<Point, 2>> field_corners(const Player& p, uint32_t index, const SwfMatrix& m) {
  const DisplayObject* o = p.live(index);
  if (!o || o->kind != DisplayKind::EditText) return std::nullopt;
  auto format = text_field_format(*o);
  if (!format) return std::nullopt;
  return std::array<Point, 2>{apply(m, {format->bounds.xmin, format->bounds.ymin}),
                              apply(m, {format->bounds.xmax, format->bounds.ymax})};
}

// Twice the signed area of the triangle a, b, c: its sign tells on which side of the line from a
// to b the point c lies.
float cross(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

}  // namespace

// `m` must already contain the object's own matrix; only the children's matrices are composed on
// the way down. Callers start with depth 0. Free objects, and everything below them, add nothing.
void draw_clip_subtree(const Player& p, uint32_t index, const SwfMatrix& m, std::vector<Tri>& out,
                       uint32_t depth) {
  if (index >= p.objects.size() || depth > kMaxBoundsNesting) return;
  const DisplayObject& o = p.objects[index];
  if (o.link == LinkKind::Free) return;
  if (o.kind == DisplayKind::Shape && o.movie)
    if (const ShapeMesh* mesh = o.movie->shape(o.character_id))
      for (const ShapeTriangle& t : mesh->triangles)
        out.push_back({apply(m, t.points[0]), apply(m, t.points[1]), apply(m, t.points[2])});
  for (const DrawTriangle& t : o.drawn_triangles)
    out.push_back({apply(m, t.positions[0]), apply(m, t.positions[1]), apply(m, t.positions[2])});
  for (const auto& [d, child] : o.children)
    if (child < p.objects.size()) draw_clip_subtree(p, child, compose_matrix(m, p.objects[child].matrix), out, depth + 1);
}

SwfMatrix invert_matrix(const SwfMatrix& m) {
  double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  // A clip scaled to zero in one direction has no inverse. The default matrix is returned in place
  // of a division by zero.
  if (std::fabs(det) < 1e-12) return SwfMatrix{};
  // Scales 2 and 4 with tx 10 and ty 20 give a determinant of 8, so a is 0.5, d is 0.25 and both
  // offsets are -5: the point 10, 20 maps back to 0, 0.
  double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  return SwfMatrix{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                   static_cast<float>(d), static_cast<float>(-(a * m.tx + c * m.ty)),
                   static_cast<float>(-(b * m.tx + d * m.ty))};
}

std::optional<ClipBox> clip_bounds(const Player& p, uint32_t index) {
  if (!p.live(index)) return std::nullopt;
  SwfMatrix w = world_of(p, index);
  if (auto b = box_of(subtree(p, index, w))) return b;
  // The corners are sorted because a negative scale swaps them: a field from 0 to 100 under scale
  // -1 runs from 0 to -100.
  if (auto c = field_corners(p, index, w))
    return ClipBox{std::min((*c)[0].x, (*c)[1].x), std::min((*c)[0].y, (*c)[1].y),
                   std::max((*c)[0].x, (*c)[1].x), std::max((*c)[0].y, (*c)[1].y)};
  return std::nullopt;
}

std::optional<ClipBox> clip_parent_bounds(const Player& p, uint32_t index) {
  const DisplayObject* o = p.live(index);
  if (!o) return std::nullopt;
  if (auto b = box_of(subtree(p, index, o->matrix))) return b;
  if (auto c = field_corners(p, index, o->matrix)) return ClipBox{(*c)[0].x, (*c)[0].y, (*c)[1].x, (*c)[1].y};
  return std::nullopt;
}

bool hit_test_point(const Player& p, uint32_t index, float x, float y, bool shape) {
  SwfMatrix w = index < p.objects.size() ? world_of(p, index) : SwfMatrix{};
  std::vector<Tri> tris = subtree(p, index, w);
  Point q{x, y};
  // A subtree without triangles, such as a text field, is tested by its bounds even when `shape`
  // is asked for.
  if (shape && !tris.empty()) {
    for (const Tri& t : tris) {
      float d0 = cross(t[0], t[1], q), d1 = cross(t[1], t[2], q), d2 = cross(t[2], t[0], q);
      // The point is inside when the three signs do not differ, whichever way the triangle winds.
      // For 0,0 10,0 0,10 the point 2,2 gives 20, 60, 20 and hits, while 10,10 gives 100 and -100
      // among its signs and misses.
      bool neg = d0 < 0 || d1 < 0 || d2 < 0, pos = d0 > 0 || d1 > 0 || d2 > 0;
      if (!(neg && pos)) return true;
    }
    return false;
  }
  auto b = clip_bounds(p, index);
  return b && x >= b->xmin && x <= b->xmax && y >= b->ymin && y <= b->ymax;
}

}  // namespace kq::assets::flash::avm1
