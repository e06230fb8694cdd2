/*
 * Turns one minimap paint item into quads and picture hashes on a HudDrawList. radar_pass derives
 * a Radar from the item's rectangle, range, rotation and position, and the drawing helpers share
 * it to map world points to the screen. Frame, terrain, paths, regions, blips and the centre
 * marker are appended in that order. Paths and region outlines are trimmed by cut_to_circle, while
 * region fills are split by even_odd_trapezoids and then trimmed by clip_to_convex. Nothing is
 * kept between calls.
 */
#include "kq-alpha/gamehud/radar_pass.hpp"

#include <algorithm>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::gamehud {
namespace {

constexpr float kFrameScale = 1.54f;
// Segments times kSegmentDegrees must stay 360 (48 * 7.5), or the terrain fan and the clip rim no
// longer close.
constexpr int kDiscSegments = 48;
constexpr float kSegmentDegrees = 7.5f;
constexpr float kMapHalf = 4000.0f;
constexpr float kMapExtent = 8000.0f;
constexpr float kPavedWidth = 0.075f;
constexpr float kUnpavedWidth = 0.045f;
constexpr std::array<float, 4> kPathColour = {0.52549f, 0.486275f, 0.145098f, 1.0f};
// Paved strokes use this u at both ends, so the picture does not vary along the road.
constexpr float kSolidU = 0.109375f;
// World units along the road: 27 drawn, then a gap of 18. Each full dash spans u from 0 to kDashU.
constexpr float kDashPeriod = 45.0f;
constexpr float kDashLength = 27.0f;
constexpr float kDashU = 0.25f;
constexpr float kShortSegment = 0.001f;
constexpr float kInvertRing = 1.01f;
constexpr float kBandMerge = 0.001f;
constexpr float kBlipHalf = 0.16f;
constexpr float kMarkerSide = 0.07f;
constexpr std::array<float, 4> kWhite = {1, 1, 1, 1};

float cross(Corner a, Corner b) { return a[0] * b[1] - a[1] * b[0]; }
Corner sub(Corner a, Corner b) { return {a[0] - b[0], a[1] - b[1]}; }
Corner add_scaled(Corner p, Corner d, float t) { return {p[0] + d[0] * t, p[1] + d[1] * t}; }

// The world-to-screen transform: centre cx, cy and radius R on the screen, the player at x, z in
// the world, r the heading in radians, and k = R / range in screen units per world unit.
struct Radar {
  float cx, cy, R, range, k, r, x, z;

  // At r = 0, +z points up and +x points left. At 90 degrees +x points up, so the heading
  // direction is the one at the top.
  Corner project(WorldXZ w) const {
    const float dx = w[0] - x;
    const float dz = w[1] - z;
    return {cx + k * (dz * std::sin(r) - dx * std::cos(r)), cy - k * (dz * std::cos(r) + dx * std::sin(r))};
  }
  // Both axes are flipped: world 4000 maps to 0, 2000 to 0.25 and -4000 to 1.
  static Corner map_uv(float wx, float wz) { return {(kMapHalf - wx) / kMapExtent, (kMapHalf - wz) / kMapExtent}; }
  // Degrees run clockwise from the top: 0 gives (cx, cy - R) and 90 gives (cx + R, cy).
  Corner rim(float degrees, float scale = 1.0f) const {
    const float a = degrees * kRadiansPerDegree;
    return {cx + R * scale * std::sin(a), cy - R * scale * std::cos(a)};
  }
};

// A stroke quad along [a, b] with the side offset n: one side at v 0, the other at v 1.
HudQuad stroke_quad(std::uint32_t picture, Corner a, Corner b, Corner n, float u0, float u1,
                    const std::array<float, 4>& colour) {
  return picture_quad(picture,
                      {Corner{a[0] + n[0], a[1] + n[1]}, Corner{b[0] + n[0], b[1] + n[1]},
                       Corner{b[0] - n[0], b[1] - n[1]}, Corner{a[0] - n[0], a[1] - n[1]}},
                      {Corner{u0, 0}, Corner{u1, 0}, Corner{u1, 1}, Corner{u0, 1}}, colour);
}

void draw_frame(const Radar& g, HudDrawList& out) {
  const std::uint32_t pic = assets::hash_name("global_gui_hud_radar");
  out.pictures.push_back(pic);
  const float h = kFrameScale * g.R;
  std::array<Corner, 4> off = {Corner{-h, -h}, Corner{h, -h}, Corner{h, h}, Corner{-h, h}};
  std::array<Corner, 4> c{};
  for (int i = 0; i < 4; ++i) {
    auto [ox, oy] = off[i];
    // The frame turns about the centre by the same angle as the projected world, so the two stay
    // aligned.
    if (g.r != 0) {
      const float cr = std::cos(g.r), sr = std::sin(g.r);
      c[i] = {g.cx + ox * cr - oy * sr, g.cy + ox * sr + oy * cr};
    } else {
      c[i] = {g.cx + ox, g.cy + oy};
    }
  }
  out.quads.push_back(picture_quad(pic, c, {Corner{0, 0}, Corner{1, 0}, Corner{1, 1}, Corner{0, 1}}, kWhite));
}

void draw_terrain(const Radar& g, HudDrawList& out) {
  const std::uint32_t pic = assets::hash_name("vz_lrterrain");
  out.pictures.push_back(pic);
  const Corner centre_uv = Radar::map_uv(g.x, g.z);
  // The inverse of project for a rim point: projecting this world position gives g.rim(degrees)
  // again. The a - g.r term keeps the texture in step with the paths and blips.
  auto rim_uv = [&](float degrees) {
    const float a = degrees * kRadiansPerDegree;
    return Radar::map_uv(g.x - g.range * std::sin(a - g.r), g.z + g.range * std::cos(a - g.r));
  };
  for (int i = 0; i < kDiscSegments; ++i) {
    const float a0 = static_cast<float>(i) * kSegmentDegrees;
    const float a1 = static_cast<float>(i + 1) * kSegmentDegrees;
    out.quads.push_back(triangle_quad(true, pic, {Corner{g.cx, g.cy}, g.rim(a0), g.rim(a1)},
                                      {centre_uv, rim_uv(a0), rim_uv(a1)}, kWhite));
  }
}

void draw_path(const Radar& g, const RadarPath& path, std::uint32_t pic, HudDrawList& out) {
  // Skips paths whose bounding box, widened by the range, does not hold the player. Paths that
  // pass may still lie outside the disc and are cut per segment.
  if (!(path.min_x - g.range <= g.x && g.x <= path.max_x + g.range && path.min_z - g.range <= g.z &&
        g.z <= path.max_z + g.range)) {
    return;
  }
  // Width as a fraction of R. Kind 1 takes a world width and scales with the range: 20 at range
  // 200 gives 0.1, a stroke 10 wide when R is 100. Other kinds keep the same screen width at any
  // range.
  const float w = path.width_kind == 1 ? path.width / std::max(g.range, 1.0f) : path.paved ? kPavedWidth : kUnpavedWidth;
  if (path.points.size() < 2) return;
  const float t = w * g.R / 2;
  float s = 0;
  for (std::size_t i = 0; i + 1 < path.points.size(); ++i) {
    const WorldXZ A = path.points[i];
    const WorldXZ B = path.points[i + 1];
    const float L = std::hypot(B[0] - A[0], B[1] - A[1]);
    const float s_start = s;
    // Advanced before any segment is skipped, so the dash pattern stays continuous past segments
    // outside the disc.
    s += L;
    const Corner P = g.project(A);
    const Corner Q = g.project(B);
    const Corner D = sub(Q, P);
    const float dlen = std::hypot(D[0], D[1]);
    auto kept = cut_to_circle(P, D, {g.cx, g.cy}, g.R, false);
    // The length checks keep the divisions by dlen and L away from zero. Written negated, they
    // also reject NaN.
    if (!kept || !(L >= kShortSegment) || !(dlen >= kShortSegment)) continue;
    const auto [t0, t1] = *kept;
    const Corner n = {-D[1] / dlen * t, D[0] / dlen * t};
    if (path.paved) {
      out.quads.push_back(stroke_quad(pic, add_scaled(P, D, t0), add_scaled(P, D, t1), n, kSolidU, kSolidU, kPathColour));
      continue;
    }
    // Dashes are fixed to the distance along the road, so they stay put as the player moves.
    const float s0 = s_start + t0 * L;
    const float s1 = s_start + t1 * L;
    // With s0 = 30 and s1 = 100, the period at 0 ends at 27 and is skipped, the next gives 45 to
    // 72, and the one at 90 is cut to 90 to 100. The cut dash ends at u 10 / 27 * 0.25, so its
    // texture is clipped and not squeezed.
    for (float period = std::floor(s0 / kDashPeriod); kDashPeriod * period < s1; period += 1) {
      const float base = kDashPeriod * period;
      const float d0 = std::max(base, s0);
      const float d1 = std::min(base + kDashLength, s1);
      if (!(d1 > d0)) continue;
      out.quads.push_back(stroke_quad(pic, add_scaled(P, D, (d0 - s_start) / L), add_scaled(P, D, (d1 - s_start) / L), n,
                                      (d0 - base) / kDashLength * kDashU, (d1 - base) / kDashLength * kDashU,
                                      kPathColour));
    }
  }
}

void draw_region(const Radar& g, const RadarRegion& region, std::span<const Corner> rim, HudDrawList& out) {
  if (region.points.size() < 3) return;
  std::vector<std::vector<Corner>> contours(1);
  for (const auto& p : region.points) contours[0].push_back(g.project(p));
  // With the ring as a second contour, the even-odd rule fills the disc outside the polygon. The
  // ring lies just beyond the rim, so the clip below sets the visible edge.
  if (region.invert) {
    std::vector<Corner> ring;
    for (int i = 0; i < kDiscSegments; ++i) ring.push_back(g.rim(static_cast<float>(i) * kSegmentDegrees, kInvertRing));
    contours.push_back(std::move(ring));
  }
  const Corner centre = {g.cx, g.cy};
  for (const auto& trap : even_odd_trapezoids(contours, g.cy - g.R, g.cy + g.R)) {
    auto piece = clip_to_convex(std::vector<Corner>(trap.begin(), trap.end()), rim, centre);
    // A trapezoid clipped by a convex rim stays convex, so a fan from its first corner covers it.
    // Fewer than three corners give no triangle.
    for (std::size_t i = 2; i < piece.size(); ++i) {
      out.quads.push_back(triangle_quad(false, 0, {piece[0], piece[i - 1], piece[i]}, {}, region.fill));
    }
  }
  // Half the outline width, which is R / 128 but at least 1: R = 100 gives 0.5 and R = 256 gives
  // 1.
  const float half = std::max(2 * g.R / 256, 1.0f) / 2;
  // Only the region's own polygon is outlined, not the ring added for inverted regions.
  const auto& poly = contours[0];
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Corner P = poly[i];
    const Corner D = sub(poly[(i + 1) % poly.size()], P);
    const float len2 = D[0] * D[0] + D[1] * D[1];
    if (len2 < 1e-9f) continue;
    auto kept = cut_to_circle(P, D, centre, g.R, true);
    if (!kept) continue;
    const float len = std::sqrt(len2);
    const Corner n = {-D[1] / len * half, D[0] / len * half};
    const Corner a = add_scaled(P, D, (*kept)[0]);
    const Corner b = add_scaled(P, D, (*kept)[1]);
    out.quads.push_back(solid_quad({Corner{a[0] + n[0], a[1] + n[1]}, Corner{b[0] + n[0], b[1] + n[1]},
                                    Corner{b[0] - n[0], b[1] - n[1]}, Corner{a[0] - n[0], a[1] - n[1]}},
                                   region.outline));
  }
}

void draw_blip(const Radar& g, const RadarBlip& blip, HudDrawList& out) {
  Corner p = g.project({blip.x, blip.z});
  const float dist = std::hypot(blip.x - g.x, blip.z - g.z);
  // A blip out of range is pulled back to the rim in its own direction: at twice the range f is
  // 0.5. The 0.001 floor avoids dividing by zero.
  if (!(dist <= g.range)) {
    const Corner d = {p[0] - g.cx, p[1] - g.cy};
    const float f = g.R / std::max(std::hypot(d[0], d[1]), 0.001f);
    p = {g.cx + d[0] * f, g.cy + d[1] * f};
  }
  const std::uint32_t pic = assets::hash_name(blip.icon);
  out.pictures.push_back(pic);
  const float h = kBlipHalf * g.R;
  const std::array<float, 4> colour = {blip.colour[0] / 255.0f, blip.colour[1] / 255.0f, blip.colour[2] / 255.0f,
                                       blip.colour[3] / 255.0f};
  out.quads.push_back(picture_quad(pic, rect_corners({p[0] - h, p[1] - h, p[0] + h, p[1] + h}, 0),
                                   {Corner{0, 0}, Corner{1, 0}, Corner{1, 1}, Corner{0, 1}}, colour));
}

}  // namespace

// A zero, negative or NaN range falls back to the default, which matters because radar_pass
// divides by the result.
float radar_range(const game::gui::PaintMinimap& item) {
  if (item.has_range && item.range > 0) return item.range;
  return kDefaultRadarRange;
}

// Solves |p + t * d - centre| = radius and gives the part of t in 0..1 inside the circle. From
// (-10, 0) with d = (20, 0) and radius 5 about the origin, the roots are 0.25 and 0.75. A segment
// of almost no length is kept whole if its start is inside or on the circle.
std::optional<std::array<float, 2>> cut_to_circle(Corner p, Corner d, Corner centre, float radius, bool strict) {
  const Corner f = sub(p, centre);
  const float a = d[0] * d[0] + d[1] * d[1];
  const float b = 2 * (f[0] * d[0] + f[1] * d[1]);
  const float c = f[0] * f[0] + f[1] * f[1] - radius * radius;
  if (a < 1e-12f) {
    if (c <= 0) return std::array<float, 2>{0, 1};
    return std::nullopt;
  }
  const float disc = b * b - 4 * a * c;
  if (!(disc >= 0) || (strict && disc == 0)) return std::nullopt;
  const float root = std::sqrt(disc);
  const float t0 = std::max((-b - root) / (2 * a), 0.0f);
  const float t1 = std::min((-b + root) / (2 * a), 1.0f);
  if (!(t1 > t0)) return std::nullopt;
  return std::array<float, 2>{t0, t1};
}

// Cuts the polygon by one clip edge after another. The clip polygon must be convex and hold the
// point inside, whose side of each edge decides what is kept, so either winding works. The result
// is empty when nothing overlaps.
std::vector<Corner> clip_to_convex(std::vector<Corner> poly, std::span<const Corner> clip, Corner inside) {
  for (std::size_t e = 0; e < clip.size() && !poly.empty(); ++e) {
    const Corner e0 = clip[e];
    const Corner edge = sub(clip[(e + 1) % clip.size()], e0);
    const float sign = cross(edge, sub(inside, e0)) >= 0 ? 1.0f : -1.0f;
    auto side = [&](Corner p) { return sign * cross(edge, sub(p, e0)); };
    std::vector<Corner> next;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Corner cur = poly[i];
      const Corner prev = poly[(i + poly.size() - 1) % poly.size()];
      const float sc = side(cur), sp = side(prev);
      if (sc >= 0) {
        // Coming back in, the crossing goes before the current corner to keep the outline's order.
        // Sides of -1 and 3 put it a quarter of the way from prev to cur.
        if (sp < 0) next.push_back(add_scaled(prev, sub(cur, prev), sp / (sp - sc)));
        next.push_back(cur);
      } else if (sp >= 0) {
        next.push_back(add_scaled(prev, sub(cur, prev), sp / (sp - sc)));
      }
    }
    poly = std::move(next);
  }
  return poly;
}

// Cuts the area between top and bottom into bands at each vertex and edge crossing, so the edges
// keep their left-to-right order within a band. Each band is then filled between pairs of edges.
// Edges are compared pairwise, so the cost grows with the square of their number.
std::vector<std::array<Corner, 4>> even_odd_trapezoids(std::span<const std::vector<Corner>> contours, float top,
                                                       float bottom) {
  std::vector<std::array<Corner, 2>> edges;
  for (const auto& c : contours) {
    for (std::size_t i = 0; i < c.size(); ++i) edges.push_back({c[i], c[(i + 1) % c.size()]});
  }
  std::vector<float> ys = {top, bottom};
  for (const auto& e : edges) ys.push_back(e[0][1]);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const Corner r = sub(edges[i][1], edges[i][0]);
      const Corner s = sub(edges[j][1], edges[j][0]);
      const float denom = cross(r, s);
      // Parallel and zero-length edges have no single crossing point and would divide by almost
      // zero.
      if (!(std::fabs(denom) >= 1e-9f)) continue;
      const Corner qp = sub(edges[j][0], edges[i][0]);
      const float t = cross(qp, s) / denom;
      const float u = cross(qp, r) / denom;
      if (t >= 0 && t <= 1 && u >= 0 && u <= 1) ys.push_back(edges[i][0][1] + t * r[1]);
    }
  }
  std::erase_if(ys, [&](float y) { return !(y >= top && y <= bottom); });
  std::sort(ys.begin(), ys.end());
  std::vector<float> bands;
  for (float y : ys) {
    // Near-equal heights collapse into the first one: 10, 10.0004 and 12 leave the single band 10
    // to 12.
    if (bands.empty() || y - bands.back() >= kBandMerge) bands.push_back(y);
  }
  std::vector<std::array<Corner, 4>> out;
  struct Crossing {
    float mid, at0, at1;
  };
  for (std::size_t b = 0; b + 1 < bands.size(); ++b) {
    const float y0 = bands[b], y1 = bands[b + 1];
    const float mid = (y0 + y1) / 2;
    std::vector<Crossing> xs;
    for (const auto& e : edges) {
      const Corner lo = e[0][1] <= e[1][1] ? e[0] : e[1];
      const Corner hi = e[0][1] <= e[1][1] ? e[1] : e[0];
      // Including only the lower end counts a shared vertex once. Horizontal edges never pass, so
      // x_at does not divide by zero.
      if (!(lo[1] <= mid && mid < hi[1])) continue;
      auto x_at = [&](float y) { return lo[0] + (y - lo[1]) * (hi[0] - lo[0]) / (hi[1] - lo[1]); };
      xs.push_back({x_at(mid), x_at(y0), x_at(y1)});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& c) { return a.mid < c.mid; });
    // Even-odd pairing: crossings at 10, 30, 60 and 90 fill 10 to 30 and 60 to 90, leaving the
    // middle open.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      out.push_back({Corner{xs[i].at0, y0}, Corner{xs[i + 1].at0, y0}, Corner{xs[i + 1].at1, y1},
                     Corner{xs[i].at1, y1}});
    }
  }
  return out;
}

void radar_pass(const game::gui::PaintMinimap& item, std::span<const RadarRegion> regions,
                std::span<const RadarPath> paths, std::span<const RadarBlip> blips, HudDrawList& out) {
  // Without a position nothing is drawn, not even the frame.
  if (!item.has_position) return;
  Radar g{};
  g.cx = (item.rect[0] + item.rect[2]) / 2;
  g.cy = (item.rect[1] + item.rect[3]) / 2;
  // The radius comes from the width alone, so a rectangle that is not square still gets a round
  // disc.
  g.R = (item.rect[2] - item.rect[0]) / 2;
  g.range = radar_range(item);
  g.k = g.R / g.range;
  g.r = item.rotation * kRadiansPerDegree;
  g.x = item.position[0];
  g.z = item.position[2];

  draw_frame(g, out);
  draw_terrain(g, out);
  const std::uint32_t path_pic = assets::hash_name("global_radar_path");
  out.pictures.push_back(path_pic);
  for (const auto& p : paths) draw_path(g, p, path_pic, out);
  // Built once and shared as the clip polygon for all regions.
  std::vector<Corner> rim;
  for (int i = 0; i < kDiscSegments; ++i) rim.push_back(g.rim(static_cast<float>(i) * kSegmentDegrees));
  for (const auto& r : regions) draw_region(g, r, rim, out);
  for (const auto& b : blips) draw_blip(g, b, out);
  const float m = kMarkerSide * g.R / 2;
  out.quads.push_back(solid_quad(rect_corners({g.cx - m, g.cy - m, g.cx + m, g.cy + m}, 0), kWhite));
}

}  // namespace kq::alpha::gamehud
