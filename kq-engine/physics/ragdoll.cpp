/*
 * Turns a posed skeleton into jointed rigid bodies and reads them back as bone matrices. Creation
 * gives bodies to some of the bones and records how the others follow: through their parent's
 * matrix, or at a fixed offset from the first bone with a body. It also records each joint as a
 * tether, which enforce_ragdoll_tethers later uses to pull separated bones back. Removal frees the
 * bodies but keeps the slot, since a ragdoll's id is its position in the world's list.
 */
#include "kq-engine/physics/ragdoll.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kq::engine {

namespace {

constexpr float kMinChildDistance = 0.07f;
constexpr float kMaxChildDistance = 0.7f;
constexpr float kDensity = 1000.0f;
constexpr float kTetherSlack = 0.02f;

// Both limits are included, and a NaN distance fails.
bool child_distance(float d) { return d >= kMinChildDistance && d <= kMaxChildDistance; }

// The rotation taking +y onto the unit vector d.
Quat rotation_from_y(const Vec3& d) {
  const Vec3 y(0, 1, 0);
  const float c = glm::dot(y, d);
  if (c > 0.999999f) return Quat(1, 0, 0, 0);
  // Opposite vectors have a zero cross product, which leaves the general formula nothing to
  // normalise, so a half turn about x is used.
  if (c < -0.999999f) return Quat(0, 1, 0, 0);
  // The scalar 1 + c with the cross product is a multiple of the half-angle quaternion. For d = +x
  // it is (1, 0, 0, -1), a quarter turn about -z once normalised.
  return glm::normalize(Quat(1 + c, glm::cross(y, d)));
}

}  // namespace

std::uint32_t add_ragdoll(PhysicsWorld& world, std::span<const std::optional<std::uint32_t>> bones,
                          std::span<const Mat4> pose, const Vec3& initial_velocity) {
  // The shorter input sets the bone count, and a parent index at or beyond it counts as no parent.
  const std::size_t n = std::min(bones.size(), pose.size());
  auto parent = [&](std::size_t k) -> std::optional<std::size_t> {
    if (k < bones.size() && bones[k] && *bones[k] < n) return std::size_t(*bones[k]);
    return std::nullopt;
  };
  std::vector<Vec3> pos(n);
  std::vector<Quat> rot(n);
  for (std::size_t k = 0; k < n; ++k) {
    const MatrixParts p = decompose_matrix(pose[k]);
    pos[k] = p.translation;
    // A pose without a usable rotation falls back to identity, so no NaN reaches the engine
    // through it.
    rot[k] = all_finite(p.rotation) && glm::length(p.rotation) > 0 ? glm::normalize(p.rotation)
                                                                    : Quat(1, 0, 0, 0);
  }
  std::vector<std::vector<std::size_t>> children(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Children too near or too far are left out of the list, so they do not shape their parent's
    // body.
    if (const auto p = parent(k); p && child_distance(glm::distance(pos[k], pos[*p]))) {
      children[*p].push_back(k);
    }
  }

  Ragdoll r;
  r.bones.assign(bones.begin(), bones.begin() + std::ptrdiff_t(n));
  r.bone_bodies.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto p = parent(k);
    // A bone without a parent gets no body; it is handled as a loose bone further down.
    if (!p) continue;
    // A bone with no listed children gets a body only if its parent already has one and lies
    // within the distance limits. Bodies are made in index order, so the parent must come earlier.
    if (children[k].empty() &&
        !(r.bone_bodies[*p].present && child_distance(glm::distance(pos[k], pos[*p])))) {
      continue;
    }
    const Quat inv = glm::conjugate(rot[k]);
    SharedShape shape;
    Isometry place;
    if (children[k].size() == 1) {
      const Vec3 to = inv * (pos[children[k][0]] - pos[k]);
      const float l = glm::length(to);
      // The capsule spans from the bone to its child, caps included. For l = 0.4, rc is 0.078, a
      // is 0.195 and b is 0.805, giving a half length of 0.122 centred halfway. Below about l =
      // 0.079 the caps overlap and the half length is clamped to 0. The child limits keep l away
      // from zero.
      const float rc = std::min(0.12f * l + 0.03f, 0.09f);
      const float a = rc / l, b = std::max(1 - rc / l, 0.0f);
      shape = make_capsule_shape(rc, std::max(b - a, 0.0f) * l / 2);
      place = Isometry{rotation_from_y(to / l), to * ((a + b) / 2)};
    } else if (children[k].size() > 1) {
      // Several children give no single axis, so a ball sits at their mean offset, in the bone's
      // own frame.
      Vec3 mean(0);
      for (std::size_t c : children[k]) mean += inv * (pos[c] - pos[k]);
      shape = make_ball_shape(0.11f);
      place.translation = mean / float(children[k].size());
    } else {
      shape = make_ball_shape(0.06f);
    }
    BodyDesc desc;
    desc.pose = Isometry{rot[k], pos[k]};
    desc.colliders.push_back({shape, place});
    desc.mass = shape_mass_properties(*shape, place, kDensity * shape_volume(*shape));
    desc.linear_velocity = initial_velocity;
    desc.linear_damping = 0.2f;
    desc.angular_damping = 2.0f;
    desc.friction = 0.9f;
    desc.groups = kRagdollGroups;
    const EngineHandle body = world.engine->add_body(desc);
    r.bone_bodies[k] = {1, body};

    // The carrier: up the parents to the first bone with a body, else the nearest earlier one.
    std::optional<std::size_t> carrier;
    std::optional<std::size_t> at = p;
    // The step limit ends the walk even if the parent indices form a loop.
    for (std::size_t step = 0; at && step < n; ++step) {
      if (r.bone_bodies[*at].present) {
        carrier = at;
        break;
      }
      at = parent(*at);
    }
    // Only bones before k can have bodies yet. The first body made finds no carrier, so it gets no
    // joint or tether.
    if (!carrier) {
      float best = std::numeric_limits<float>::infinity();
      for (std::size_t j = 0; j < k; ++j) {
        if (!r.bone_bodies[j].present) continue;
        const float d = glm::distance(pos[j], pos[k]);
        if (d < best) {
          best = d;
          carrier = j;
        }
      }
    }
    if (carrier) {
      const Isometry cpose = *world.engine->pose(r.bone_bodies[*carrier].body);
      // The anchor is the bone's origin in the carrier's frame, so the joint is already satisfied
      // in the starting pose. The tether keeps the same point.
      const Vec3 anchor = isometry_apply(isometry_inverse(cpose), pos[k]);
      r.tethers.push_back({std::uint32_t(k), std::uint32_t(*carrier), anchor});
      world.engine->add_ball_joint(r.bone_bodies[*carrier].body, body, anchor, Vec3(0));
    }
  }

  // Loose bones ride on the root. Without any body there is no root; they then follow the
  // stored pose.
  const auto root = std::find_if(r.bone_bodies.begin(), r.bone_bodies.end(),
                                 [](const BoneBody& b) { return b.present == 1; });
  if (root != r.bone_bodies.end()) {
    const std::size_t root_bone = std::size_t(root - r.bone_bodies.begin());
    const Mat4 inv_root = glm::inverse(pose[root_bone]);
    for (std::size_t k = 0; k < n; ++k) {
      // Bones that have a parent but no body are skipped, as they follow through their local
      // matrix.
      if (parent(k) || r.bone_bodies[k].present) continue;
      r.loose_bones.push_back({std::uint32_t(k), std::uint32_t(root_bone), inv_root * pose[k]});
    }
  }
  r.local_matrices.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto p = parent(k);
    // With no parent, the stored matrix is the full starting pose.
    r.local_matrices[k] = p ? glm::inverse(pose[*p]) * pose[k] : pose[k];
  }
  world.ragdolls.push_back(std::move(r));
  return std::uint32_t(world.ragdolls.size() - 1);
}

std::optional<std::vector<Mat4>> ragdoll_bone_matrices(const PhysicsWorld& world, std::uint32_t id) {
  const Ragdoll* r = find_ragdoll(world, id);
  if (!r) return std::nullopt;
  const std::size_t n = r->local_matrices.size();
  std::vector<Mat4> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (k < r->bone_bodies.size() && r->bone_bodies[k].present) {
      if (const auto m = body_matrix(world, r->bone_bodies[k].body)) {
        out[k] = *m;
        continue;
      }
    }
    const auto& p = r->bones[k];
    // Only an earlier parent already has its matrix in the output. This test also rejects stored
    // parent indices beyond the bone count.
    if (p && *p < k) {
      out[k] = out[*p] * r->local_matrices[k];
      continue;
    }
    const auto loose = std::find_if(r->loose_bones.begin(), r->loose_bones.end(),
                                    [&](const LooseBone& l) { return l.bone == k; });
    if (loose != r->loose_bones.end()) {
      if (const auto m = body_matrix(world, r->bone_bodies[loose->root].body)) {
        out[k] = *m * loose->offset;
        continue;
      }
    }
    out[k] = r->local_matrices[k];
  }
  return out;
}

// Adds the same velocity to each dynamic part whatever its mass, so the ragdoll is pushed as a
// whole.
void push_ragdoll(PhysicsWorld& world, std::uint32_t id, const Vec3& velocity_change) {
  Ragdoll* r = find_ragdoll(world, id);
  if (!r || velocity_change == Vec3(0)) return;
  for (const BoneBody& b : r->bone_bodies) {
    if (!b.present || !world.engine->is_dynamic(b.body)) continue;
    world.engine->set_linear_velocity(b.body, world.engine->linear_velocity(b.body) + velocity_change);
  }
}

void remove_ragdoll(PhysicsWorld& world, std::uint32_t id) {
  Ragdoll* r = find_ragdoll(world, id);
  if (!r) return;
  r->live = false;
  for (BoneBody& b : r->bone_bodies) {
    if (b.present) world.engine->remove(b.body);  // its joints go first
    b.present = 0;
  }
}

void enforce_ragdoll_tethers(PhysicsWorld& world) {
  RigidEngine& e = *world.engine;
  for (Ragdoll& r : world.ragdolls) {
    if (!r.live) continue;
    // Tethers are stored in bone order and a carrier always comes before its bone, so a correction
    // made to a carrier is seen by the bones hanging from it in the same pass.
    for (const Tether& t : r.tethers) {
      const BoneBody& bone = r.bone_bodies[t.bone];
      const BoneBody& carrier = r.bone_bodies[t.carrier];
      if (!bone.present || !carrier.present) continue;
      const auto bpose = e.pose(bone.body);
      const auto cpose = e.pose(carrier.body);
      if (!bpose || !cpose) continue;
      const Vec3 anchor = isometry_apply(*cpose, t.anchor);
      const float d = glm::distance(bpose->translation, anchor);
      // Written as a negation so that a NaN distance is skipped as well.
      if (!(d >= kTetherSlack)) continue;
      if (bpose->translation != anchor) {
        e.set_pose(bone.body, Isometry{bpose->rotation, anchor});
        e.wake(bone.body);
      }
      const Vec3 n = normalize_or_zero(bpose->translation - anchor);
      const Vec3 vb = e.linear_velocity(bone.body);
      const float away = glm::dot(vb - e.linear_velocity(carrier.body), n);
      // Removes only the part of the velocity that leads away from the anchor. With n = +x and a
      // resting carrier, (3, 1, 0) becomes (0, 1, 0); movement back towards the anchor is kept.
      if (away > 0) e.set_linear_velocity(bone.body, vb - n * away);
    }
  }
}

}  // namespace kq::engine
