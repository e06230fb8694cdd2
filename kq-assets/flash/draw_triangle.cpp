/*
 * Turns shapes, quads and masks into flat lists of DrawTriangle. Shape triangles get a colour and,
 * for bitmap fills, texture coordinates, are moved by the matrix and then go through
 * push_clipped_triangle, as do the two halves of a quad. The rectangle clip and clip_to_mask both
 * cut a convex polygon one half-plane at a time, interpolating position and texture coordinates
 * together, and hand what is left to emit_fan. Results are appended in input order, so the
 * caller's painter's order survives.
 */
#include "kq-assets/flash/draw_triangle.hpp"

#include <algorithm>
#include <cmath>

namespace kq::assets::flash {

namespace {

struct Vertex {
  float x, y, u, v;
};

Vertex lerp(const Vertex& a, const Vertex& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.u + (b.u - a.u) * t,
          a.v + (b.v - a.v) * t};
}

// Room for a triangle cut by four half-planes (3 + 4) or three mask edges (3 + 3), and more.
constexpr int kMaxPolygon = 9;

// Vertices in boundary order, the last joined to the first. Writers stop at kMaxPolygon, so n
// stays within the array.
struct Polygon {
  Vertex v[kMaxPolygon + 3];
  int n = 0;
};


// One half-plane of the rectangle: `axis` 0 for x, 1 for y; `keep_above` for x >= bound.
void clip_axis(Polygon& poly, int axis, float bound, bool keep_above) {
  // The result goes to a second polygon because each step still reads the next input vertex, and
  // the last one wraps round to the first.
  Polygon out;
  for (int i = 0; i < poly.n; ++i) {
    const Vertex& cur = poly.v[i];
    const Vertex& next = poly.v[(i + 1) % poly.n];
    float c = axis == 0 ? cur.x : cur.y;
    float nx = axis == 0 ? next.x : next.y;
    bool cin = keep_above ? c >= bound : c <= bound;
    bool nin = keep_above ? nx >= bound : nx <= bound;
    if (cin && out.n < kMaxPolygon) out.v[out.n++] = cur;
    // An edge that crosses the bound gets a new vertex there. Its ends lie on different sides, so
    // nx - c is not zero. With c = 2, nx = 6 and bound = 3, t is 0.25.
    if (cin != nin && out.n < kMaxPolygon) out.v[out.n++] = lerp(cur, next, (bound - c) / (nx - c));
  }
  poly = out;
}

// Twice the signed area of a, b, p. The sign tells on which side of the line a-b the point lies,
// and zero means on it. For (0,0), (4,0), (0,4) it is 4 * 4 - 0 * 0 = 16.
float edge(Point a, Point b, Point p) {
  return (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
}

// Only strictly opposite signs put p outside, so either winding works and a point on an edge
// counts as inside.
bool inside(const std::array<Point, 3>& t, Point p) {
  float e0 = edge(t[0], t[1], p), e1 = edge(t[1], t[2], p), e2 = edge(t[2], t[0], p);
  bool neg = e0 < 0 || e1 < 0 || e2 < 0;
  bool pos = e0 > 0 || e1 > 0 || e2 > 0;
  return !(neg && pos);
}

Bounds box_of(const std::array<Point, 3>& t) {
  Bounds b{t[0].x, t[0].y, t[0].x, t[0].y};
  for (int i = 1; i < 3; ++i) {
    b[0] = std::min(b[0], t[i].x);
    b[1] = std::min(b[1], t[i].y);
    b[2] = std::max(b[2], t[i].x);
    b[3] = std::max(b[3], t[i].y);
  }
  return b;
}

// The polygon must be convex, as a cut triangle is, for a fan from vertex 0 to cover it. Five
// vertices give (0,1,2), (0,2,3) and (0,3,4); fewer than three give nothing.
void emit_fan(std::vector<DrawTriangle>& out, const Polygon& poly, const DrawTriangle& like) {
  for (int i = 2; i < poly.n; ++i) {
    DrawTriangle t;
    t.texture = like.texture;
    t.colour = like.colour;
    t.flag = like.flag;
    const Vertex* vs[3] = {&poly.v[0], &poly.v[i - 1], &poly.v[i]};
    for (int k = 0; k < 3; ++k) {
      t.positions[k] = {vs[k]->x, vs[k]->y};
      t.uvs[k] = {vs[k]->u, vs[k]->v};
    }
    out.push_back(std::move(t));
  }
}

}  // namespace

void push_clipped_triangle(std::vector<DrawTriangle>& out, const std::array<Point, 3>& positions,
                           const std::array<Point, 3>& uvs, const Rgba& colour,
                           const std::optional<std::string>& texture, const ClipRect& clip) {
  if (!clip) {
    out.push_back(DrawTriangle{texture, positions, uvs, colour, 0});
    return;
  }
  Polygon poly;
  poly.n = 3;
  for (int i = 0; i < 3; ++i) poly.v[i] = {positions[i].x, positions[i].y, uvs[i].x, uvs[i].y};
  clip_axis(poly, 0, clip->xmin, true);
  // Each cut works on what the previous one left; below three vertices no area remains.
  if (poly.n < 3) return;
  clip_axis(poly, 0, clip->xmax, false);
  if (poly.n < 3) return;
  clip_axis(poly, 1, clip->ymin, true);
  if (poly.n < 3) return;
  clip_axis(poly, 1, clip->ymax, false);
  if (poly.n < 3) return;
  DrawTriangle like{texture, {}, {}, colour, 0};
  emit_fan(out, poly, like);
}

void push_textured_quad(std::vector<DrawTriangle>& out, const ClipRect& clip,
                        const SwfMatrix& m, float x0, float y0, float x1, float y1, float u0,
                        float v0, float u1, float v1, const Rgba& colour,
                        const std::optional<std::string>& texture) {
  // Corners are transformed first, so the clip rectangle is in output space. The two triangles
  // share the diagonal tl-br with equal texture coordinates at its ends, so the picture runs on
  // across it.
  Point tl = m.apply({x0, y0}), tr = m.apply({x1, y0}), br = m.apply({x1, y1}),
        bl = m.apply({x0, y1});
  push_clipped_triangle(out, {tl, tr, br}, {Point{u0, v0}, Point{u1, v0}, Point{u1, v1}}, colour,
                        texture, clip);
  push_clipped_triangle(out, {tl, br, bl}, {Point{u0, v0}, Point{u1, v1}, Point{u0, v1}}, colour,
                        texture, clip);
}

void draw_shape_triangles(std::vector<DrawTriangle>& out, std::span<const ShapeTriangle> triangles,
                          std::span<const FillStyle> fills, std::span<const LineStyle> lines,
                          const ImageTable& images, const SwfMatrix& m, const ColorTransform& cx,
                          const ClipRect& clip) {
  for (const ShapeTriangle& st : triangles) {
    Rgba colour;
    std::array<Point, 3> uvs{};
    std::optional<std::string> texture;
    if (st.kind == kFillTriangle) {
      if (st.style >= fills.size()) continue;
      const FillStyle& fill = fills[st.style];
      if (auto* s = std::get_if<SolidFill>(&fill)) {
        colour = s->colour;
      } else if (auto* g = std::get_if<GradientFill>(&fill)) {
        colour = g->colour;
      } else {
        const BitmapFill& b = std::get<BitmapFill>(fill);
        auto it = images.find(b.bitmap_id);
        const SwfMatrix& f = b.matrix;
        float det = f.a * f.d - f.b * f.c;
        // The negated comparison also rejects a NaN determinant, which a plain "less than" would
        // let through.
        if (it == images.end() || !(std::fabs(det) >= 1e-12f)) continue;
        const ImageEntry& img = it->second;
        // The fill matrix takes picture pixels to shape space, so its inverse takes a shape point
        // back to a pixel. For a plain scale of 20 with tx = 40, det is 400, ia 0.05 and itx -2: x
        // = 100 lands on pixel 3, and a width of 6 makes s 0.5.
        float ia = f.d / det, ib = -f.b / det, ic = -f.c / det, id = f.a / det;
        float itx = -(ia * f.tx + ic * f.ty), ity = -(ib * f.tx + id * f.ty);
        // At least 1, so that an entry of zero size cannot cause a division by zero.
        float w = std::max(img.width, 1.0f), h = std::max(img.height, 1.0f);
        for (int k = 0; k < 3; ++k) {
          Point p = st.points[k];
          float s = (ia * p.x + ic * p.y + itx) / w;
          float t = (ib * p.x + id * p.y + ity) / h;
          uvs[k] = {img.uv[0] + (img.uv[2] - img.uv[0]) * s, img.uv[1] + (img.uv[3] - img.uv[1]) * t};
        }
        // White leaves the picture's tint to the colour transform alone.
        colour = Rgba{1, 1, 1, 1};
        texture = img.name;
      }
    } else {
      // A stroke whose line index lies past the line list has no colour to draw with.
      if (st.style >= lines.size()) continue;
      colour = lines[st.style].colour;
    }
    colour = cx.apply(colour);
    // Tested after the transform, which can itself bring alpha to zero; a NaN alpha is dropped as
    // well.
    if (!(colour.a > 0)) continue;
    std::array<Point, 3> pos{m.apply(st.points[0]), m.apply(st.points[1]), m.apply(st.points[2])};
    push_clipped_triangle(out, pos, uvs, colour, texture, clip);
  }
}

std::vector<DrawTriangle> clip_to_mask(std::span<const DrawTriangle> triangles,
                                       std::span<const MaskTriangle> mask) {
  std::vector<DrawTriangle> out;
  if (mask.empty()) return out;
  std::vector<Bounds> boxes;
  boxes.reserve(mask.size());
  for (const MaskTriangle& k : mask) boxes.push_back(box_of(k));

  for (const DrawTriangle& t : triangles) {
    Bounds r = box_of(t.positions);
    for (size_t mi = 0; mi < mask.size(); ++mi) {
      const Bounds& kb = boxes[mi];
      // Boxes that do not even touch cannot overlap, which spares the exact tests below.
      if (!(kb[0] <= r[2] && r[0] <= kb[2] && kb[1] <= r[3] && r[1] <= kb[3])) continue;
      const MaskTriangle& k = mask[mi];
      // Wholly covered: the triangle is kept uncut, and the search ends so that later mask
      // triangles do not add it again.
      if (inside(k, t.positions[0]) && inside(k, t.positions[1]) && inside(k, t.positions[2])) {
        out.push_back(t);
        break;
      }
      // The mask triangle lies wholly within T, so the piece is the mask triangle itself. The loop
      // goes on, since other mask triangles may uncover other parts of T.
      if (inside(t.positions, k[0]) && inside(t.positions, k[1]) && inside(t.positions, k[2])) {
        DrawTriangle piece = t;
        piece.positions = k;
        const auto& p = t.positions;
        // Dividing by the signed area cancels the winding. For T = (0,0), (4,0), (0,4) the area
        // value is 16, and the mask vertex (1,2) gets the weights 4/16, 4/16 and 8/16, which add
        // up to 1.
        float area = edge(p[0], p[1], p[2]);
        for (int v = 0; v < 3; ++v) {
          if (area == 0) {
            piece.uvs[v] = t.uvs[0];
            continue;
          }
          // Barycentric weights of the mask vertex in T.
          float w0 = edge(p[1], p[2], k[v]) / area;
          float w1 = edge(p[2], p[0], k[v]) / area;
          float w2 = edge(p[0], p[1], k[v]) / area;
          piece.uvs[v] = {w0 * t.uvs[0].x + w1 * t.uvs[1].x + w2 * t.uvs[2].x,
                          w0 * t.uvs[0].y + w1 * t.uvs[1].y + w2 * t.uvs[2].y};
        }
        out.push_back(std::move(piece));
        continue;
      }
      float a2 = edge(k[0], k[1], k[2]);
      if (a2 == 0 || std::isnan(a2)) continue;
      // Multiplying by this sign makes the inner side of each mask edge positive for either
      // winding.
      float sign = a2 > 0 ? 1.0f : -1.0f;
      Polygon poly;
      poly.n = 3;
      for (int i = 0; i < 3; ++i) {
        poly.v[i] = {t.positions[i].x, t.positions[i].y, t.uvs[i].x, t.uvs[i].y};
      }
      for (int e = 0; e < 3 && poly.n >= 3; ++e) {
        Point ea = k[e], eb = k[(e + 1) % 3];
        Polygon next;
        for (int i = 0; i < poly.n; ++i) {
          const Vertex& cur = poly.v[i];
          const Vertex& nx = poly.v[(i + 1) % poly.n];
          float dc = edge(ea, eb, {cur.x, cur.y}) * sign;
          float dn = edge(ea, eb, {nx.x, nx.y}) * sign;
          bool cin = dc >= 0, nin = dn >= 0;
          if (cin && next.n < kMaxPolygon) next.v[next.n++] = cur;
          // One distance is negative and the other is not, so the divisor cannot be zero. With dc
          // = 3 and dn = -1 the cut lies at t = 0.75.
          if (cin != nin && next.n < kMaxPolygon) next.v[next.n++] = lerp(cur, nx, dc / (dc - dn));
        }
        poly = next;
      }
      if (poly.n >= 3) emit_fan(out, poly, t);
    }
  }
  return out;
}

bool triangle_contains(const std::array<Point, 3>& triangle, Point p) { return inside(triangle, p); }

Bounds extend_bounds(Bounds b, std::span<const DrawTriangle> triangles) {
  for (const DrawTriangle& t : triangles) {
    for (const Point& p : t.positions) {
      if (p.x < b[0]) b[0] = p.x;
      if (p.y < b[1]) b[1] = p.y;
      if (p.x > b[2]) b[2] = p.x;
      if (p.y > b[3]) b[3] = p.y;
    }
  }
  return b;
}

void debug_fmt(DebugFormatter& f, const DrawTriangle& v) {
  f.record("DrawTriangle")
      .field("texture", v.texture)
      .field("positions", v.positions)
      .field("uvs", v.uvs)
      .field("colour", v.colour)
      .field("flag", v.flag)
      .finish();
}

void debug_fmt(DebugFormatter& f, const ImageEntry& v) {
  f.record("ImageEntry")
      .field("name", v.name)
      .field("width", v.width)
      .field("height", v.height)
      .field("uv", v.uv)
      .finish();
}

}  // namespace kq::assets::flash
