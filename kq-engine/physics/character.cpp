// The kinematic character: a capsule moved by sweeps alone, so it never shoves bodies and has
// no object in the world.
#include <cmath>

#include "kq-engine/physics/ragdoll.hpp"

namespace kq::engine {

namespace {

constexpr int kMaxIterations = 20;
constexpr float kGravity = 9.81f;

struct Mover {
  const PhysicsWorld& world;
  const CharacterControllerSettings& s;
  float radius, half;

  float cos_climb() const { return std::cos(s.max_climb_slope); }

  bool grounded_at(const Vec3& centre) const {
    // Ground within 1.1 times the offset below, climbable.
    const auto hit = world.engine->capsule_sweep(radius, half, centre,
                                                 centre - Vec3(0, 1.1f * s.offset, 0), kQueryGroups);
    return hit && hit->normal.y >= cos_climb() - 1e-4f;
  }

  // Sweeps along d for len, keeping the offset; answers how far it got and the normal hit.
  struct Sweep {
    float advance;
    std::optional<Vec3> normal;
  };
  Sweep sweep(const Vec3& from, const Vec3& dir, float len) const {
    const auto hit =
        world.engine->capsule_sweep(radius, half, from, from + dir * (len + s.offset), kQueryGroups);
    if (!hit) return {len, std::nullopt};
    const float toi = hit->fraction * (len + s.offset);
    const float along = std::fabs(glm::dot(hit->normal, dir));
    const float keep = along > 1e-3f ? s.offset / along : s.offset;
    return {std::clamp(toi - keep, 0.0f, len), hit->normal};
  }

  // Up the step height, forward, then down onto a climbable top at least the step width deep.
  std::optional<Vec3> autostep(const Vec3& at, const Vec3& horizontal) const {
    const float len = glm::length(horizontal);
    if (!(len > 1e-6f)) return std::nullopt;
    const Vec3 dir = horizontal / len;
    const Sweep up = sweep(at, Vec3(0, 1, 0), s.max_step_height);
    const Vec3 top = at + Vec3(0, up.advance, 0);
    auto land = [&](float forward, bool flat) -> std::optional<Vec3> {
      const Sweep fw = sweep(top, dir, forward);
      if (fw.advance < forward - 1e-4f) return std::nullopt;
      const Vec3 over = top + dir * forward;
      const Sweep down = sweep(over, Vec3(0, -1, 0), up.advance);
      if (!down.normal || (flat && down.normal->y < cos_climb())) return std::nullopt;
      return over + Vec3(0, -down.advance, 0);
    };
    // The top must hold the capsule's lowest point for the minimum width past the edge; the
    // step itself puts that point onto the top in one move, so it never rests on the edge.
    if (!land(radius + s.min_step_width, true)) return std::nullopt;
    return land(std::max(len, radius + 2 * s.offset), true);
  }

  ShapeMove move(const Vec3& centre, const Vec3& translation) const {
    const bool grounded_start = grounded_at(centre);
    Vec3 pos = centre;
    Vec3 rest = translation;
    for (int i = 0; i < kMaxIterations; ++i) {
      const float len = glm::length(rest);
      if (!(len > 1e-6f)) break;
      const Vec3 dir = rest / len;
      const Sweep sw = sweep(pos, dir, len);
      pos += dir * sw.advance;
      if (!sw.normal) break;
      const Vec3 n = *sw.normal;
      pos += n * s.normal_nudge;
      rest -= dir * sw.advance;
      if (n.y >= cos_climb()) {
        rest -= n * glm::dot(rest, n);  // climbable: along the slope
        continue;
      }
      const Vec3 horizontal(rest.x, 0, rest.z);
      if (grounded_start && s.autostep && n.y < cos_climb()) {
        if (const auto stepped = autostep(pos, horizontal)) {
          pos = *stepped;
          rest = Vec3(0, std::min(rest.y, 0.0f), 0);
          continue;
        }
      }
      if (rest.y < 0 && n.y > 0 && n.y < std::cos(s.min_slide_slope) + 1e-6f && s.slide) {
        rest -= n * glm::dot(rest, n);  // slides down what is too steep
        continue;
      }
      // A wall, a ceiling or a slope too steep to climb: the horizontal part goes on along
      // the obstacle; rising stops, and so does sinking into something below.
      const Vec3 nh = normalize_or_zero(Vec3(n.x, 0, n.z));
      Vec3 h = horizontal;
      if (glm::dot(h, nh) < 0) h -= nh * glm::dot(h, nh);
      float y = rest.y;
      if (y > 0 || (y < 0 && n.y > 0)) y = 0;
      rest = s.slide ? Vec3(h.x, y, h.z) : Vec3(0, y, 0);
    }
    ShapeMove out;
    if (grounded_start && translation.y <= 0 && !grounded_at(pos)) {
      const Sweep snap = sweep(pos, Vec3(0, -1, 0), s.snap_to_ground);
      if (snap.normal && snap.normal->y >= cos_climb()) pos.y -= snap.advance;
    }
    out.grounded = grounded_at(pos);
    out.translation = pos - centre;
    return out;
  }
};

}  // namespace

ShapeMove move_capsule(const PhysicsWorld& world, float radius, float half_segment,
                       const Vec3& centre, const Vec3& translation) {
  return Mover{world, world.controller, radius, half_segment}.move(centre, translation);
}

void character_move(const PhysicsWorld& world, CharacterMotion& m, float wanted_x, float wanted_z,
                    bool jump, float jump_speed, float dt) {
  float w = m.grounded ? (jump ? jump_speed : 0.0f) : m.vertical_velocity;
  w -= kGravity * dt;
  const float half = std::max(m.height / 2 - m.radius, 0.0f);
  const Vec3 centre = m.position + Vec3(0, m.height / 2, 0);
  const Vec3 wanted(wanted_x * dt, w * dt, wanted_z * dt);
  const ShapeMove r = move_capsule(world, m.radius, half, centre, wanted);
  m.position += r.translation;
  m.velocity_x = dt > 0 ? r.translation.x / dt : 0;
  m.velocity_z = dt > 0 ? r.translation.z / dt : 0;
  m.grounded = r.grounded;
  if (m.grounded) {
    m.vertical_velocity = 0;
  } else {
    // Rising and stopped short: the head hit something.
    m.vertical_velocity = (w > 0 && r.translation.y < wanted.y / 2) ? 0 : w;
  }
}

}  // namespace kq::engine
