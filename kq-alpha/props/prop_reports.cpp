/*
 * Writes one-line text reports on how a prop is breaking up, for reading by a person.
 * prop_collapse_report describes the prop as a whole, with pieces_part counting its bodies and
 * drawn parts, while prop_pieces_report lists each debris piece with its size and motion. Both
 * compare the current body matrices with the start matrices from part_world_matrices, matched by
 * index, so the body list must keep the order of the part set.
 */
#include "kq-alpha/props/prop_reports.hpp"

#include <algorithm>
#include <vector>

#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::props {

namespace {

// A piece that has moved less than this from its start counts as not having left.
constexpr float kStillThere = 0.5f;

// An index past the end counts as not flagged, so a list shorter than the node table is fine.
bool flagged(const std::vector<std::uint8_t>& list, std::size_t k) {
  return k < list.size() && list[k] != 0;
}

std::string pieces_part(const engine::PhysicsWorld& physics, const PropPlacement& p,
                        const BuiltTemplate& t, const std::vector<std::uint32_t>& bodies,
                        const PropPartSet* set) {
  std::vector<std::optional<Mat4>> now;
  for (std::uint32_t b : bodies) {
    const auto m = engine::prop_body_matrix(physics, b);
    // A missing body keeps an empty slot, otherwise later bodies would be compared with the wrong
    // start matrix.
    now.push_back(m ? std::optional<Mat4>(from_glm(*m)) : std::nullopt);
  }
  const auto placed =
      std::count_if(now.begin(), now.end(), [](const auto& m) { return m.has_value(); });
  std::string out = kq::format(", {} of {} pieces placed", placed, bodies.size());
  if (set) {
    const std::vector<Mat4> starts = engine::part_world_matrices(set->parts, prop_transform(p));
    std::uint32_t still = 0;
    for (std::size_t i = 0; i < now.size() && i < starts.size(); ++i) {
      if (now[i] && length3(sub(translation_of(*now[i]), translation_of(starts[i]))) < kStillThere)
        ++still;
    }
    out += kq::format(" ({} still where they started)", still);
  }
  // The same choice of look as in draw_broken, so the counts follow the state the pieces are drawn
  // in.
  const bool look = (set && set->parts.has_switched_groups) || p.wrecked;
  const std::vector<std::uint8_t>& hidden = look ? wrecked_hidden(t) : intact_hidden(t);
  std::uint32_t rest = 0, flying = 0, skinned = 0;
  for (const engine::MeshPart& part : t.render.parts) {
    // The node mask is tested before the hidden list, so a flying part counts even where the look
    // hides it. Hidden parts skip the skin test; the skinned count covers both resting and flying
    // parts.
    if (set && flagged(set->parts.node_mask, part.node)) {
      ++flying;
    } else if (flagged(hidden, part.node)) {
      continue;
    } else {
      ++rest;
    }
    if (!part.palette.empty()) ++skinned;
  }
  return out + kq::format("; drawn: {} parts with the rest, {} flying, {} of them skinned", rest,
                          flying, skinned);
}

}  // namespace

// Empty only when the prop is not placed. Without a built template the text stops after id,
// template key and position, since everything further needs the model.
std::optional<std::string> prop_collapse_report(const PropsState& props,
                                                const engine::PhysicsWorld& physics,
                                                std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end()) return std::nullopt;
  std::string out =
      kq::format("{:#x} ({:08x}) at {:.1}", id, p->second.template_key, p->second.position);
  const BuiltTemplate* t = built_template_of(props, id);
  if (!t) return out + ", its model not loaded";
  if (p->second.wrecked) out += ", wrecked";
  if (const auto d = props.debris.find(id); d != props.debris.end()) {
    out += pieces_part(physics, p->second, *t, d->second, t->piece_colliders.get());
  } else if (const auto s = props.pieces.find(id); s != props.pieces.end()) {
    const SharedPartSet shape = prop_template_of(props, id);
    out += pieces_part(physics, p->second, *t, s->second, shape.get());
  }
  if (const auto c = props.collapsing.find(id); c != props.collapsing.end()) {
    const float h = t->box_max[1] - t->box_min[1];
    // The sink is worked out with the height held at 0 or more, while the text prints the raw
    // height. Walls 4 m high after 2 s would be down 5 m, are capped at 4 and reported as under.
    const float floor = std::max(h, 0.0f);
    const float d = sink_depth(c->second.elapsed, floor);
    out += kq::format("; intact walls sunk {:.1} of {:.1} m after {:.1} s{}", d, h,
                      c->second.elapsed, d >= floor ? ", under" : "");
  }
  return out;
}

// Needs a placed prop in debris whose template has piece colliders; shards in props.pieces are not
// covered.
std::optional<std::string> prop_pieces_report(const PropsState& props,
                                              const engine::PhysicsWorld& physics,
                                              std::uint32_t id) {
  const auto p = props.placed.find(id);
  const BuiltTemplate* t = built_template_of(props, id);
  const auto debris = props.debris.find(id);
  if (p == props.placed.end() || !t || !t->piece_colliders || debris == props.debris.end())
    return std::nullopt;
  const Mat4 m = prop_transform(p->second);
  // Brings world corners back into the prop's own frame, so sizes and centres do not depend on
  // where the prop stands or how it is turned.
  const Mat4 inverse = render::inverse(m).value_or(render::identity_matrix());
  const PropPartSet& set = *t->piece_colliders;
  const std::vector<Mat4> starts = engine::part_world_matrices(set.parts, m);
  // The three lists are read by the same index, so the shortest one sets the end.
  const std::size_t count =
      std::min({set.parts.parts.size(), starts.size(), debris->second.size()});
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Size and centre come from the start pose and say nothing about where the piece is now; the
    // motion values below do.
    const Corners corners = piece_corners(starts[i], set.parts.parts[i]);
    Vec3 lo = transform_point(inverse, corners[0]), hi = lo;
    for (const Vec3& c : corners) {
      const Vec3 local = transform_point(inverse, c);
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], local[a]);
        hi[a] = std::max(hi[a], local[a]);
      }
    }
    const Vec3 size = sub(hi, lo);
    const Vec3 centre = midpoint(lo, hi);
    const std::uint32_t body = debris->second[i];
    // These stay 0 when the body has no matrix or velocity, so zeros can mean a missing body as
    // well as a resting one.
    float lift = 0, v = 0, up = 0, spin = 0;
    // Column 3, row 1 of the physics matrix and element 13 of the flat one are both the height, so
    // the lift is the rise since the start and turns negative for a piece that fell.
    if (const auto now = engine::prop_body_matrix(physics, body))
      lift = (*now)[3][1] - starts[i][13];
    if (const auto vel = engine::prop_body_velocity(physics, body)) {
      v = glm::length(vel->first);
      up = vel->first.y;
      spin = glm::length(vel->second);
    }
    const auto& node = set.parts.parts[i].node;
    // A part without a node shows as -1, which keeps it apart from node 0.
    const long long n = node ? static_cast<long long>(*node) : -1;
    if (i) out += "; ";
    out += kq::format(
        "n{} {:.1}x{:.1}x{:.1} at {:.1},{:.1},{:.1} lift {:.1} v {:.1} up {:.1} spin {:.1}", n,
        size[0], size[1], size[2], centre[0], centre[1], centre[2], lift, v, up, spin);
  }
  return out;
}

}  // namespace kq::alpha::props
