#include "kq-assets/flash/avm1/bounds.hpp"

#include <cmath>

#include "kq-assets/flash/draw_player.hpp"

namespace kq::assets::flash::avm1 {

namespace {

std::optional<ClipBox> box_of(const std::vector<DrawTriangle>& tris) {
  if (tris.empty()) return std::nullopt;
  ClipBox b{tris[0].positions[0].x, tris[0].positions[0].y, tris[0].positions[0].x,
            tris[0].positions[0].y};
  for (const DrawTriangle& t : tris)
    for (const Point& q : t.positions) {
      // A NaN coordinate never replaces a bound.
      if (q.x < b.xmin) b.xmin = q.x;
      if (q.y < b.ymin) b.ymin = q.y;
      if (q.x > b.xmax) b.xmax = q.x;
      if (q.y > b.ymax) b.ymax = q.y;
    }
  return b;
}

std::vector<DrawTriangle> subtree(const Player& p, uint32_t index, const SwfMatrix& base) {
  std::vector<DrawTriangle> out;
  if (p.live(index)) draw_display_object(p, index, base, p.font_library.get(), out);
  return out;
}

float cross(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

}  // namespace

SwfMatrix invert_matrix(const SwfMatrix& m) {
  double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  if (std::fabs(det) < 1e-12) return SwfMatrix{};
  double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  return SwfMatrix{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                   static_cast<float>(d), static_cast<float>(-(a * m.tx + c * m.ty)),
                   static_cast<float>(-(b * m.tx + d * m.ty))};
}

std::optional<ClipBox> clip_bounds(const Player& p, uint32_t index) {
  return box_of(subtree(p, index, SwfMatrix{}));
}

std::optional<ClipBox> clip_parent_bounds(const Player& p, uint32_t index) {
  const DisplayObject* o = p.live(index);
  if (!o) return std::nullopt;
  SwfMatrix base;
  if (o->link == LinkKind::Child && p.live(o->parent))
    base = invert_matrix(clip_world_matrix(p, o->parent));
  return box_of(subtree(p, index, base));
}

bool hit_test_point(const Player& p, uint32_t index, float x, float y, bool shape) {
  std::vector<DrawTriangle> tris = subtree(p, index, SwfMatrix{});
  Point q{x, y};
  if (!shape) {
    auto b = box_of(tris);
    return b && x >= b->xmin && x <= b->xmax && y >= b->ymin && y <= b->ymax;
  }
  for (const DrawTriangle& t : tris) {
    float d0 = cross(t.positions[0], t.positions[1], q);
    float d1 = cross(t.positions[1], t.positions[2], q);
    float d2 = cross(t.positions[2], t.positions[0], q);
    bool neg = d0 < 0 || d1 < 0 || d2 < 0, pos = d0 > 0 || d1 > 0 || d2 > 0;
    if (!(neg && pos)) return true;
  }
  return false;
}

}  // namespace kq::assets::flash::avm1
