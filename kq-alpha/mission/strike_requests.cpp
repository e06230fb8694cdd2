/*
 * Turns script strike requests into pending records, resolving template names against the world
 * tables as each request comes in. `launch_strikes` later drains both pending lists into the
 * flying objects. The request's guid travels the whole way, and model keys found on the way are
 * gathered in `classes`.
 */
#include "kq-alpha/mission/strike_requests.hpp"

#include <cmath>
#include <utility>

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::mission {
namespace {

// A name without an entry or a model gives none, yet the caller still queues its strike. Keys are
// appended without a check for duplicates.
std::optional<std::uint32_t> class_by_name(StrikeState& strikes, const engine::WorldTables& tables,
                                           std::string_view what) {
  auto entry = engine::lookup_name_entry(tables, what);
  if (!entry || entry->model_present == 0) return std::nullopt;
  strikes.classes.push_back(entry->model_key);
  return entry->model_key;
}

// Tests an inverse length: a zero vector gives infinity and a NaN stays NaN, and both fail here.
bool finite_positive(float r) { return std::isfinite(r) && r > 0; }

void flyby(StrikeState& strikes, const game::request::Flyby& r, const engine::WorldTables& tables) {
  PendingFlyby f;
  f.klass = class_by_name(strikes, tables, r.what);
  log_line(kq::format("strike: {} flies from {:.0} over {:.0} at {} m/s", r.what, r.from, r.to,
                      r.speed));
  const float dx = r.to[0] - r.from[0];
  const float dz = r.to[2] - r.from[2];
  // The heading is flat, whatever the height difference. From (0, 50, 0) to (30, 50, 40) the
  // inverse is 0.02 and the heading (0.6, 0, 0.8); with both points above one another it is +z.
  const float inv = 1.0f / std::sqrt(dx * dx + dz * dz);
  f.heading = finite_positive(inv) ? Position{dx * inv, 0, dz * inv} : Position{0, 0, 1};
  // At least 1 m/s; a NaN fails the comparison and becomes 1 too.
  f.speed = r.speed > 1.0f ? r.speed : 1.0f;
  f.guid = r.guid;
  f.from = r.from;
  f.to = r.to;
  strikes.flybys.push_back(f);
}

void ordnance(StrikeState& strikes, const game::request::Ordnance& r,
              const engine::WorldTables& tables) {
  PendingOrdnance o;
  o.entity = engine::entity_id_by_name(tables, r.what);
  const engine::ProjectileEntry* t = nullptr;
  if (o.entity) {
    if (auto it = tables.projectile_links.find(*o.entity); it != tables.projectile_links.end())
      t = &it->second;
  }
  // The projectile's own model comes first, and the name's entry is asked only when there is none.
  if (t && t->model) {
    strikes.classes.push_back(*t->model);
    o.klass = t->model;
  } else {
    o.klass = class_by_name(strikes, tables, r.what);
  }
  // Used only when the request gives a direction instead of a velocity.
  const float speed = t && t->velocity > 0 ? t->velocity : kDefaultLaunchSpeed;
  if (r.launch.kind == game::OrdnanceLaunch::Kind::Velocity) {
    o.velocity = r.launch.vector;
  } else {
    const Position& v = r.launch.vector;
    const float inv = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The vector is scaled to the launch speed: (0, -3, 4) at 80 becomes (0, -48, 64). One without
    // length drops straight down.
    o.velocity = finite_positive(inv)
                     ? Position{v[0] * inv * speed, v[1] * inv * speed, v[2] * inv * speed}
                     : Position{0, -speed, 0};
  }
  if (t) {
    o.template_pair = t->homing;
    // A template without a fuse leaves this empty, so that a named fuse's own value can count in
    // `round_of`.
    if (t->fuse.state != engine::kNoFuse) o.template_value = t->fuse.time;
    o.scale = t->gravity_scale;
  }
  if (r.target) {
    o.has_target = true;
    o.target_at = r.target->second;
  }
  o.fuse = r.fuse;
  o.guid = r.guid;
  o.at = r.at;
  strikes.ordnance.push_back(std::move(o));
}

}  // namespace

void apply_strike_request(StrikeState& strikes, const game::ScriptRequest& request,
                          const engine::WorldTables& tables) {
  if (const auto* f = std::get_if<game::request::Flyby>(&request)) {
    flyby(strikes, *f, tables);
  } else if (const auto* o = std::get_if<game::request::Ordnance>(&request)) {
    ordnance(strikes, *o, tables);
  }
}

namespace {

engine::Vec3 vec3(const Position& p) { return engine::Vec3(p[0], p[1], p[2]); }

alpha::game::Round round_of(const PendingOrdnance& o) {
  alpha::game::Round r;
  r.impact_key = o.guid;
  r.position = vec3(o.at);
  r.velocity = vec3(o.velocity);
  r.gravity_scale = o.scale;
  // Both are needed: a target without a turning template leaves the homing fields at their
  // defaults.
  if (o.has_target && o.template_pair) {
    r.homing = 1;
    r.homing_active = true;
    r.homing_target = vec3(o.target_at);
    r.turn_limits = {o.template_pair->turn, o.template_pair->max_angle};
  }
  // The template's time applies to every fuse kind, so an impact round may carry a timer too. A
  // named fuse's value is taken only when the template has none.
  std::optional<float> fuse_time = o.template_value;
  switch (o.fuse.kind) {
    case game::OrdnanceFuse::Kind::Impact:
      r.kind = alpha::game::kRoundPlain;
      break;
    case game::OrdnanceFuse::Kind::Obstructed:
      r.kind = alpha::game::kRoundProximity;
      r.distance = o.fuse.value;
      break;
    case game::OrdnanceFuse::Kind::Distance:
      r.kind = alpha::game::kRoundRangeLimited;
      r.distance = o.fuse.value;
      break;
    case game::OrdnanceFuse::Kind::Other:
      r.kind = 0;
      r.name = o.fuse.name;
      if (!fuse_time) fuse_time = o.fuse.other_value;
      break;
  }
  if (fuse_time) {
    r.fuse = 1;
    r.fuse_time = *fuse_time;
  }
  return r;
}

}  // namespace

void launch_strikes(StrikeState& strikes, alpha::game::FlyingObjects& flying) {
  // Each list is swapped for an empty one before its loop, so no strike is launched twice.
  for (const PendingFlyby& f : std::exchange(strikes.flybys, {})) {
    alpha::game::Flyover o;
    o.id = f.guid;
    o.position = vec3(f.from);
    o.heading = vec3(f.heading);
    o.speed = f.speed;
    o.target = vec3(f.to);
    flying.flyovers.push_back(o);
  }
  for (const PendingOrdnance& o : std::exchange(strikes.ordnance, {}))
    flying.rounds.push_back(round_of(o));
}

}  // namespace kq::alpha::mission
