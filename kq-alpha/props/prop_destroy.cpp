/*
 * Ends a prop's standing life and throws its remains about. destroy_prop removes the body and then
 * picks one of two ends. A built template whose intact and wrecked looks hide different nodes
 * collapses: it is marked wrecked, given a sinking record and sheds debris bodies. Other props
 * shatter through shatter_prop, or vanish when they have no shape to shatter. Chance comes from
 * prop_rand, a hash of ids and piece numbers, so the same blow on the same prop draws the same
 * values.
 */
#include "kq-alpha/props/prop_destroy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kq-alpha/props/prop_breaking.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::props {

namespace {

constexpr float kDegree = kRadiansPerDegree;
constexpr float kMaxLift = 4.0f;
// A hit this far or farther from the middle of the pieces throws no debris.
constexpr float kDebrisReach = 45.0f;

Vec3 corners_centre(const Corners& c) {
  Vec3 sum{0, 0, 0};
  for (const Vec3& p : c) sum = add(sum, p);
  return scale(sum, 1.0f / 8.0f);
}

// The unit vector of (x, z) in the x-z plane, or `fallback` when its length is unusable.
std::array<float, 2> flat_unit(float x, float z, std::array<float, 2> fallback) {
  const float len = std::sqrt(x * x + z * z);
  if (!usable_length(len)) return fallback;
  return {x / len, z / len};
}

// +1 or -1 by the sign of `d`; within 0.3 of 0 a repeatable coin decides (0.5 gives +1).
float side_of(float d, std::uint32_t key, std::uint32_t stream) {
  // A NaN fails both comparisons and so falls to the coin as well.
  if (d > 0.3f) return 1.0f;
  if (d < -0.3f) return -1.0f;
  return prop_rand(key, stream) < 0.5f ? -1.0f : 1.0f;
}

bool lists_differ(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  return a != b;
}

bool any_set(const std::vector<std::uint8_t>& v) {
  return std::any_of(v.begin(), v.end(), [](std::uint8_t b) { return b != 0; });
}

bool shatter_end(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                 const PropShove& shove) {
  // Pieces already lie about for this id, so it counts as done without a second set.
  if (props.pieces.contains(id)) return true;
  // These values stay for a hit that has no origin: straight up, without spin.
  Vec3 linear{0, 2, 0}, angular{0, 0, 0};
  if (const auto* push = std::get_if<PropShove::Push>(&shove.v)) {
    linear = push->linear;
    angular = push->angular;
  } else if (const auto& hit = std::get<PropShove::Hit>(shove.v); hit.from) {
    const Vec3& p = props.placed.at(id).position;
    // Thrown flat away from the hit. If that direction is (1, 0), the push is (5, 4, 0) and the
    // spin (0, 0, -3), so the top tips away from the hit too.
    const auto u = flat_unit(p[0] - (*hit.from)[0], p[2] - (*hit.from)[2], {1, 0});
    linear = {5 * u[0], 4, 5 * u[1]};
    angular = {3 * u[1], 0, -3 * u[0]};
  }
  // Without a shape there is nothing to throw, so the prop is dropped from the placements and the
  // counters tell readers of the change.
  if (!shatter_prop(props, physics, id, linear, angular)) {
    props.placed.erase(id);
    ++props.generation;
    ++props.generation2;
  }
  return true;
}

PropCollapse collapse_record(std::uint32_t id, const BuiltTemplate& t, const Mat4& m,
                             const PropShove& shove) {
  const auto* hit = std::get_if<PropShove::Hit>(&shove.v);
  if (!hit || !hit->from || !any_set(wall_nodes(t))) {
    // An infinite elapsed time makes sink_depth return the full height at once, so a prop that was
    // pushed, or has no wall nodes to show, skips the sinking.
    return PropCollapse{std::numeric_limits<float>::infinity(), 0.0f, {1, 0, 0}};
  }
  const Vec3 c = transform_point(m, midpoint(t.box_min, t.box_max));
  const Vec3 z{m[8], m[9], m[10]};
  // The sign tells on which side of the prop's own z axis the hit lies, and so which way the walls
  // lean.
  const float s = side_of(dot3(sub(c, *hit->from), z), id, 0);
  // Between 8 and 10 degrees, fixed for each id; a draw of 0.5 gives 9.
  const float lean = (8.0f + 2.0f * prop_rand(id, 0x85EBCA6B)) * kDegree;
  return PropCollapse{0.0f, lean, {s, 0, 0}};
}

std::string walls_text(const BuiltTemplate& t, const PropCollapse& c) {
  const float h = std::max(t.box_max[1] - t.box_min[1], 0.0f);
  if (sink_depth(c.elapsed, h) >= h) return "gone at once (no collapse animation)";
  return kq::format("sinking {:.1} deg over", c.lean * kDegreesPerRadian);
}

Mat4 lifted(const Mat4& m, float lift) {
  return render::mul(render::translation_matrix(0, lift, 0), m);
}

// The caller must have found the placement, as `at` throws without one. The wrecked mark and the
// collapse record are set before the early returns, so they hold even when no debris is spawned.
void collapse_end(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                  const PropShove& shove, const BuiltTemplate& t) {
  PropPlacement& placement = props.placed.at(id);
  placement.wrecked = true;
  const Mat4 m = prop_transform(placement);
  const PropCollapse record = collapse_record(id, t, m, shove);
  props.collapsing[id] = record;
  if (!t.piece_colliders || props.pieces.contains(id)) return;
  std::optional<PropPartSet> weighed;
  if (const auto v = props.part_values.find(id); v != props.part_values.end()) {
    // Weighs a copy, since the template's set serves other props as well.
    weighed = pieces_with_part_mass(*t.piece_colliders, v->second);
  }
  const PropPartSet& set = weighed ? *weighed : *t.piece_colliders;
  const std::vector<Mat4> matrices = engine::part_world_matrices(set.parts, m);
  const std::size_t count = std::min(set.parts.parts.size(), matrices.size());
  std::vector<Corners> corners;
  for (std::size_t i = 0; i < count; ++i)
    corners.push_back(piece_corners(matrices[i], set.parts.parts[i]));
  std::vector<std::uint32_t> bodies;
  // Under a push the pieces share one velocity and spin; after a hit each piece gets its own from
  // debris_launch.
  if (const auto* push = std::get_if<PropShove::Push>(&shove.v)) {
    for (std::size_t i = 0; i < count; ++i) {
      const float lift = debris_ground_lift(physics, corners[i]);
      bodies.push_back(engine::spawn_debris_body(physics, piece_shape_of(set.parts.parts[i]),
                                                 to_glm(lifted(matrices[i], lift)),
                                                 to_glm(push->linear), to_glm(push->angular)));
    }
    log_line(kq::format(
        "props: {:#x} ({:08x}) breaks apart into {} pieces ({:.0} kg) under a vehicle, knocked on "
        "at "
        "{:.1} m/s",
        id, placement.template_key, bodies.size(), set.parts.total_share, length3(push->linear)));
  } else {
    const auto& hit = std::get<PropShove::Hit>(shove.v);
    Vec3 centroid{0, 0, 0};
    for (const Corners& c : corners) centroid = add(centroid, corners_centre(c));
    // The floor of 1 avoids dividing by zero when there are no pieces.
    centroid = scale(centroid, 1.0f / static_cast<float>(std::max<std::size_t>(count, 1)));
    if (!hit.from || length3(sub(*hit.from, centroid)) >= kDebrisReach) return;
    Vec3 facing{m[8], 0, m[10]};
    const float flen = length3(facing);
    // A prop whose z axis points straight up has no flat facing, so +z stands in.
    facing = usable_length(flen) ? scale(facing, 1.0f / flen) : Vec3{0, 0, 1};
    for (std::size_t i = 0; i < count; ++i) {
      const float lift = debris_ground_lift(physics, corners[i]);
      const auto [linear, angular] = debris_launch(static_cast<std::uint32_t>(i), corners[i],
                                                   centroid, facing, *hit.from, hit.force);
      bodies.push_back(engine::spawn_debris_body(physics, piece_shape_of(set.parts.parts[i]),
                                                 to_glm(lifted(matrices[i], lift)), to_glm(linear),
                                                 to_glm(angular)));
    }
    log_line(kq::format(
        "props: {:#x} ({:08x}) breaks apart into {} pieces, away from {:.1}, burning at {} points, "
        "intact walls {}",
        id, placement.template_key, bodies.size(), *hit.from, set.burn_points.size(),
        walls_text(t, record)));
  }
  props.debris[id] = std::move(bodies);
}

}  // namespace

// The multiplications wrap at 32 bits by design of unsigned arithmetic. The low 16 bits divided by
// 65535 give 0 to 1, both ends included; key 0 with stream 0 gives exactly 0.
float prop_rand(std::uint32_t key, std::uint32_t stream) {
  std::uint32_t h = key * 0x9E3779B9u;
  h ^= stream;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

// At a height of 3, elapsed 1 gives 1.25, and elapsed 2 gives 5, held to 3. A NaN counts as fully
// sunk.
float sink_depth(float elapsed, float height) {
  const float d = 1.25f * elapsed * elapsed;
  if (std::isnan(d)) return height;
  return std::min(d, height);
}

// False for an id that is not placed or already wrecked, so a collapsed prop cannot be destroyed
// twice. A template still unbuilt takes the shatter path.
bool destroy_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                  const PropShove& shove) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end() || p->second.wrecked) return false;
  engine::remove_object_body(physics, prop_owner(id));
  props.destroyed.push_back(id);
  props.part_states.erase(id);
  const auto t = props.templates.find(p->second.template_key);
  if (t != props.templates.end() && t->second.built &&
      lists_differ(intact_hidden(*t->second.built), wrecked_hidden(*t->second.built))) {
    collapse_end(props, physics, id, shove, *t->second.built);
    return true;
  }
  return shatter_end(props, physics, id, shove);
}

Corners piece_corners(const Mat4& matrix, const engine::ColliderPart& part) {
  const engine::Vec3 c = engine::shape_aabb_center(part.shape);
  const engine::Vec3 s = engine::shape_aabb_size(part.shape);
  const Vec3 lo{c.x - s.x / 2, c.y - s.y / 2, c.z - s.z / 2};
  const Vec3 hi{c.x + s.x / 2, c.y + s.y / 2, c.z + s.z / 2};
  Corners out;
  // Bits 0, 1 and 2 of the index choose the high x, y and z, so corner 5 is high x, low y, high z.
  // Corners 0 and 7 are opposite, and debris_launch relies on that for the diagonal.
  for (int i = 0; i < 8; ++i) {
    out[i] = transform_point(
        matrix, {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
  }
  return out;
}

float debris_ground_lift(const engine::PhysicsWorld& physics, const Corners& corners) {
  float min_y = corners[0][1], max_y = corners[0][1];
  for (const Vec3& c : corners) {
    min_y = std::min(min_y, c[1]);
    max_y = std::max(max_y, c[1]);
  }
  Corners sorted = corners;
  // A total order keeps the sort well defined even if a height is NaN.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Vec3& a, const Vec3& b) { return kq::total_cmp(a[1], b[1]) < 0; });
  std::array<Vec3, 5> probes{sorted[0], sorted[1], sorted[2], sorted[3], corners_centre(corners)};
  float lift = 0.0f;
  for (const Vec3& p : probes) {
    // Each probe starts 1 above the piece's top and ends 5 below its bottom.
    const auto g = engine::ground_height_below(physics, engine::Vec3(p[0], max_y + 1.0f, p[2]),
                                               (max_y - min_y) + 6.0f);
    if (!g) continue;
    // With the bottom at 10 and ground at 10.8 the piece rises 0.8. Ground below the bottom gives
    // a negative rise, which the starting 0 outweighs, so pieces are not lowered.
    const float rise = *g - min_y;
    if (!std::isnan(rise)) lift = std::max(lift, rise);
  }
  return std::min(lift, kMaxLift);
}

std::pair<Vec3, Vec3> debris_launch(std::uint32_t i, const Corners& corners, const Vec3& centroid,
                                    const Vec3& f, const Vec3& from, float force) {
  const Vec3 p = corners_centre(corners);
  const float s = side_of(dot3(sub(p, centroid), f), i, 0x9D9AF417);
  const auto away = flat_unit(p[0] - from[0], p[2] - from[2], {1, 0});
  const Vec3 a{0.5f * away[0], 0, 0.5f * away[1]};
  // The side of the facing that the piece lies on counts double against the direction away from
  // the hit.
  const Vec3 sum = add(scale(f, s), a);
  const auto fall = flat_unit(sum[0], sum[2], {s * f[0], s * f[2]});
  const Vec3 u{fall[0], 0, fall[1]};
  float min_y = corners[0][1], max_y = corners[0][1];
  float min_u = dot3(corners[0], u), max_u = min_u;
  for (const Vec3& c : corners) {
    min_y = std::min(min_y, c[1]);
    max_y = std::max(max_y, c[1]);
    min_u = std::min(min_u, dot3(c, u));
    max_u = std::max(max_u, dot3(c, u));
  }
  // The floors keep a flat or thin piece from bringing the divisor below to zero. `e` is the
  // height and `b` the breadth along the fall.
  const float e = std::max(max_y - min_y, 0.05f);
  const float b = std::max(max_u - min_u, 0.05f);
  const float half_e = e / 2, half_b = b / 2;
  const float dist = length3(sub(p, from));
  const float size = std::max(length3(sub(corners[7], corners[0])), 0.5f);
  // The hypot term is how far the centre rises when the box tips onto its edge: height 4 and
  // breadth 3 give 2.5 - 2 = 0.5, and omega is about 1.41. The clamp keeps the full spin up to
  // distance 6, half at 15.5 and none from 25 on.
  const float omega = 1.3f *
                      std::sqrt(58.86f * (std::hypot(half_e, half_b) - half_e) / (e * e + b * b)) *
                      std::clamp((25.0f - dist) / 19.0f, 0.0f, 1.0f);
  // Force 1 on a piece of size 3 or less gives 7.5 up to distance 6 and about 0.94 at 24. Force 4
  // close by would give 30 and is held to 20.
  const float v = std::min(force * 7.5f * std::pow(3.0f / std::max(size, 3.0f), 0.75f) *
                               std::pow(6.0f / std::max(dist, 6.0f), 1.5f),
                           20.0f);
  const float fa = 1.0f + 0.3f * (prop_rand(i, 0) - 0.5f);
  const float fb = 0.7f + 0.3f * (prop_rand(i, 0x85EBCA6B) - 0.5f);
  // The omega terms are the speed of the centre as the piece turns about its lower edge, so push
  // and spin describe one tipping motion.
  const Vec3 linear{v * fa * u[0] + omega * half_e * u[0], v * fb + omega * half_b,
                    v * fa * u[2] + omega * half_e * u[2]};
  // Bigger pieces tumble less, and each axis gets at most half of `w` either way.
  const float w = 0.3f * v / size;
  const Vec3 angular{omega * u[2] + w * (prop_rand(i, 0x0BD794D6) - 0.5f),
                     w * (prop_rand(i, 0x91C35F41) - 0.5f),
                     -omega * u[0] + w * (prop_rand(i, 0x17AF29AC) - 0.5f)};
  return {linear, angular};
}

}  // namespace kq::alpha::props
