/*
 * Finds weapon and thrown templates by name and does the arithmetic of a shot: damage over
 * distance, spread and aim assist. The functions are pure, working only on their arguments, and
 * the random inputs for spread come from the caller. Directions passed in are expected to have
 * unit length, as nothing here normalises the aim itself.
 */
#include "kq-engine/templates/weapon_lookup.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-render/math.hpp"

namespace kq::engine {

namespace {

// Ignores ASCII case and scans the whole map, since a later match may have a smaller id. The
// pointer refers into the map and is null when no name matches.
template <class T>
const T* find_by_name(const EntityMap<T>& map, std::string_view name) {
  const T* best = nullptr;
  for (const auto& [id, t] : map) {
    if (!ascii_iequals(t.name, name)) continue;
    // The smallest entity id, whatever the map's order.
    if (best == nullptr || t.entity < best->entity) best = &t;
  }
  return best;
}

// NaN-safe clamp: a NaN value stays NaN for the callers' fallbacks to catch.
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A zero vector makes r infinite, an overflowing length makes it 0 and NaN fails the comparison;
// all three give no result.
std::optional<Vec3f> normalised(Vec3f v) {
  const float r = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(r > 0.0f) || !std::isfinite(r)) return std::nullopt;
  return Vec3f{v[0] * r, v[1] * r, v[2] * r};
}

using render::cross;
using render::dot;

struct Axes {
  Vec3f side;
  Vec3f up;
};

// Builds two axes across the aim, with side kept horizontal. Aiming straight up or down leaves no
// horizontal part, so side falls back to the x axis.
Axes aim_axes(Vec3f a) {
  const Vec3f side = normalised({-a[2], 0.0f, a[0]}).value_or(Vec3f{1.0f, 0.0f, 0.0f});
  const Vec3f up = normalised(cross(side, a)).value_or(Vec3f{0.0f, 1.0f, 0.0f});
  return {side, up};
}

// NaN counts as 0.
float max0(float v) { return v > 0.0f ? v : 0.0f; }

}  // namespace

const WeaponTemplate* find_weapon_template(const WeaponTemplates& t, std::string_view name) {
  return find_by_name(t.weapons, name);
}

const ThrownTemplate* find_thrown_template(const WeaponTemplates& t, std::string_view name) {
  return find_by_name(t.thrown, name);
}

// Damage 100, fraction 0.5 and falloff from 10 to 50 give 75 at distance 30: t is 0.5, so a
// quarter is lost.
float damage_at_distance(const ProjectileTemplate& p, float x) {
  const float d = p.damage, m = p.min_damage, a = p.falloff_start, b = p.falloff_end;
  if (x <= a) return d;
  // An empty or reversed range means no falloff, and keeps the division below off zero.
  if (a >= b) return d;
  const float t = clamp01((x - a) / (b - a));
  const float f = clamp01(p.falloff_fraction);
  const float reduced = d * (1.0f - f * t);
  // The floor is capped at the full damage, so a larger minimum cannot raise the result.
  const float lo = std::min(m, d);
  const float floor = std::isnan(lo) ? m : lo;
  const float result = std::max(reduced, floor);
  return std::isnan(result) ? reduced : result;
}

// Linear from damage at the centre to min_damage at the edge, then 0 beyond it. The 0.01 minimum
// avoids dividing by a zero radius.
float blast_value_at(const BlastTemplate& b, float x) {
  if (x > b.radius) return 0.0f;
  const float r = std::isnan(b.radius) ? 0.01f : std::max(b.radius, 0.01f);
  const float t = clamp01(x / r);
  return b.damage + (b.min_damage - b.damage) * t;
}

// Interpolates between three points given in ascending position and holds the end values outside
// them. Coinciding points use k = 1, the later value.
float falloff_value_at(const ThrownTemplate& t, float x) {
  const auto& [p0, s0] = t.throw_curve[0];
  const auto& [p1, s1] = t.throw_curve[1];
  const auto& [p2, s2] = t.throw_curve[2];
  if (x <= p1) {
    const float k = p1 > p0 ? (x - p0) / (p1 - p0) : 1.0f;
    return s0 + (s1 - s0) * clamp01(k);
  }
  const float k = p2 > p1 ? (x - p1) / (p2 - p1) : 1.0f;
  return s1 + (s2 - s1) * clamp01(k);
}

ShotSpread shot_spread(float speed, float accuracy, float extra_spread_degrees) {
  // Accuracy 0.4 gives 1; perfect accuracy would give 0 but is held at 0.2, so some spread
  // remains.
  const float k = clampf((1.0f - accuracy) / 0.6f, 0.2f, 2.0f);
  const float base = (max0(speed) * 0.004f + 0.02f) * 0.75f * k;
  const float extra = max0(extra_spread_degrees) * kRadiansPerDegree;
  return {2.0f * base + extra, base + extra};
}

Vec3f spread_direction(Vec3f a, float cone_degrees, float u, float v) {
  const float h = max0(cone_degrees) * kRadiansPerDegree * 0.5f;
  if (!(h > 0.0f)) return a;
  // The square root spreads hits evenly over the disc instead of crowding the centre. u and v run
  // from -0.5 to 0.5.
  const float r = h * std::sqrt(clamp01(u + 0.5f));
  const float theta = (0.5f + v) * 6.2831855f;
  const double td = static_cast<double>(theta);
  const float c = static_cast<float>(std::cos(td));
  const float s = static_cast<float>(std::sin(td));
  const Axes ax = aim_axes(a);
  const float rc = r * c, rs = r * s;
  const Vec3f w{a[0] + ax.side[0] * rc + ax.up[0] * rs, a[1] + ax.side[1] * rc + ax.up[1] * rs,
                a[2] + ax.side[2] * rc + ax.up[2] * rs};
  return normalised(w).value_or(a);
}

// Returns the direction of w when it lies inside the assist cone, else the aim unchanged.
Vec3f aim_assist_direction(const AimAssist& assist, Vec3f a, Vec3f w) {
  if (assist.enabled == 0) return a;
  auto d = normalised(w);
  if (!d) return a;
  const float len = std::sqrt(dot(w, w));
  const float along = dot(*d, a);
  if (!(along > 0.0f)) return a;
  const Axes ax = aim_axes(a);
  const double da = static_cast<double>(along);
  const float horizontal =
      static_cast<float>(std::fabs(std::atan2(static_cast<double>(dot(*d, ax.side)), da))) *
      kDegreesPerRadian;
  const float vertical =
      static_cast<float>(std::fabs(std::atan2(static_cast<double>(dot(*d, ax.up)), da))) *
      kDegreesPerRadian;
  // The cone blends from close to far between lengths 10 and 100: at 55, widths of 4 and 2 degrees
  // give 3.
  const float t = clamp01((len - 10.0f) / 90.0f);
  const float cone_h =
      max0(assist.horizontal_close + (assist.horizontal_far - assist.horizontal_close) * t);
  const float cone_v =
      max0(assist.vertical_close + (assist.vertical_far - assist.vertical_close) * t);
  if (horizontal > cone_h || vertical > cone_v) return a;
  return *d;
}

}  // namespace kq::engine
