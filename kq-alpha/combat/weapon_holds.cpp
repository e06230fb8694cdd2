/*
 * Works out how a weapon sits in a body's hands, from poses sampled half way through its clips.
 * fit_weapon_hold makes two independent fits: the aim hold, laid from the back hand to the front
 * hand and stored relative to the back hand, and the rest hold, a downward slant built from the
 * idle pose. Each has a flag that is cleared first and set only once its fit succeeds, so readers
 * must check the flag before using the values.
 */
#include "kq-alpha/combat/weapon_holds.hpp"

#include <cmath>

#include "kq-alpha/weapons/aim_rotation.hpp"
#include "kq-engine/anim/anim_clip.hpp"

namespace kq::alpha::combat {

namespace {

using engine::Mat4;
using engine::Vec3;

std::optional<std::uint32_t> first_with(std::span<const std::uint32_t> ids, std::uint32_t hash) {
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == hash) return i;
  }
  return std::nullopt;
}

Vec3 position(const Mat4& m) { return Vec3(m[3]); }

// The group's pose in model space, sampled at half its length.
std::vector<Mat4> half_way_pose(const npc::PersonBody& body, std::uint32_t group) {
  // Nothing is checked here: callers must have passed has_rig and hold a group index within the
  // clips.
  const engine::AnimClip& clip = (*body.figure.clips)[group];
  return engine::pose_to_model_space(*body.figure.skeleton,
                                     engine::sample_clip_at(clip, *body.figure.skeleton, 0.5f * clip.length));
}

bool has_rig(const npc::PersonBody& body) { return body.figure.skeleton && body.figure.clips; }

// The root (the first bone without a parent, else bone 0) and its child highest in the rest pose,
// the later one on equal heights.
std::optional<std::uint32_t> highest_root_child(const engine::Skeleton& s) {
  if (s.bone_count() == 0) return std::nullopt;
  std::uint32_t root = 0;
  for (std::uint32_t i = 0; i < s.bone_count(); ++i) {
    if (!s.parents[i]) {
      root = i;
      break;
    }
  }
  const std::vector<Mat4> rest = engine::pose_to_model_space(s, s.rest);
  std::optional<std::uint32_t> best;
  for (std::uint32_t i = 0; i < s.bone_count(); ++i) {
    if (s.parents[i] != root || i == root) continue;
    if (!best || rest[i][3].y >= rest[*best][3].y) best = i;
  }
  return best;
}

Vec3 unit_or(const Vec3& v, const Vec3& fallback) {
  const float inv = 1.0f / std::sqrt(glm::dot(v, v));
  // A zero vector makes the inverse length infinite, an overflowing one makes it 0, and NaN stays
  // NaN; all three fail this test and give the fallback.
  if (!(std::isfinite(inv) && inv > 0.0f)) return fallback;
  return v * inv;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> hand_bone_pair(std::span<const std::uint32_t> ids) {
  const auto right = first_with(ids, kRightHandBone);
  const auto left = first_with(ids, kLeftHandBone);
  if (!right || !left) return std::nullopt;
  return std::pair{*right, *left};
}

std::optional<std::uint32_t> aim_group_of(const npc::PersonBody& body, std::optional<std::uint32_t> own_aim) {
  if (!body.figure.clips) return std::nullopt;
  const auto& clips = *body.figure.clips;
  // An index of the body's own that is out of range gives no group instead of starting the search,
  // and the excluded handles are not consulted for it.
  if (own_aim) return *own_aim < clips.size() ? own_aim : std::nullopt;
  for (std::uint32_t i = 0; i < clips.size(); ++i) {
    if (clips[i].clip_id == kAimGroup && !(body.excluded_handles && body.excluded_handles->contains(kAimGroup))) {
      return i;
    }
  }
  return std::nullopt;
}

HandPair ordered_hand_pair(const npc::PersonBody& body, std::optional<std::uint32_t> own_aim) {
  // The stored answer is shared by all later calls for this body, so the own_aim of the first call
  // decides it.
  return body.hand_pair.get([&]() -> HandPair {
    if (!has_rig(body)) return std::nullopt;
    const auto pair = hand_bone_pair(body.figure.skeleton->bone_ids);
    if (!pair) return std::nullopt;
    const auto aim = aim_group_of(body, own_aim);
    // Without an aim pose there is no reach to compare, so the pair stays right hand, left hand.
    if (!aim) return pair;
    std::array<float, 2> f{0, 1};
    if (body.figure.gait_table) f = {body.figure.gait_table->forward[0], body.figure.gait_table->forward[1]};
    const std::vector<Mat4> pose = half_way_pose(body, *aim);
    const auto [i, j] = *pair;
    // Reach is the hand's position measured along the body's forward direction on the ground, +Z
    // without a gait table. With the right hand at 0.3 and the left at 0.5, the right is the back
    // hand.
    const float ai = pose[i][3].x * f[0] + pose[i][3].z * f[1];
    const float aj = pose[j][3].x * f[0] + pose[j][3].z * f[1];
    return ai < aj ? std::pair{i, j} : std::pair{j, i};
  });
}

Vec3 hand_grip_point(const engine::Skeleton& s, std::span<const Mat4> pose, std::uint32_t hand) {
  for (const std::uint32_t grip : {kFirstGripBone, kSecondGripBone}) {
    // A grip bone counts only when it hangs directly from this hand, so the other hand's grip is
    // not taken by mistake.
    if (const auto b = first_with(s.bone_ids, grip); b && s.parents[*b] == hand) return position(pose[*b]);
  }
  for (std::uint32_t b = 0; b < s.bone_count(); ++b) {
    if (s.parents[b] == hand) {
      // The weight 1 - 0.6 taken in single precision, 0.39999998.
      const float rest = 1.0f - 0.6f;
      // Without a grip bone, the point lies 60% of the way from the hand to its first child: a
      // child 0.10 away puts the grip 0.06 from the hand.
      return 0.6f * position(pose[b]) + rest * position(pose[hand]);
    }
  }
  return position(pose[hand]);
}

// Values other than the flags and the aim matrix can survive from an earlier body when a fit
// fails; the axis is read but not written.
void fit_weapon_hold(WeaponHold& hold, const npc::PersonBody& body, std::optional<std::uint32_t> own_aim) {
  hold.aim_fitted = false;
  hold.aim_matrix = Mat4(1.0f);
  const HandPair pair = ordered_hand_pair(body, own_aim);
  const auto aim = aim_group_of(body, own_aim);
  if (pair && aim && has_rig(body)) {
    const engine::Skeleton& s = *body.figure.skeleton;
    const std::vector<Mat4> m = half_way_pose(body, *aim);
    const auto [back, front] = *pair;
    if (back < m.size() && front < m.size()) {
      const Vec3 v = position(m[front]) - position(m[back]);
      const Vec3 g = hand_grip_point(s, m, back);
      if (const auto q = rotation_between(hold.axis, v)) {
        Mat4 h = glm::mat4_cast(*q);
        h[3] = glm::vec4(g, 1.0f);
        const Mat4 inv = glm::inverse(m[back]);
        // Taking the back hand's matrix out leaves the hold in that hand's space, so multiplying
        // by the hand's matrix in any later pose carries the weapon along with it.
        hold.aim_matrix = inv * h;
        hold.aim_grip = Vec3(inv * glm::vec4(g, 1.0f));
        hold.aim_fitted = true;
        hold.back_hand = back;
        hold.front_hand = front;
      }
    }
  }

  hold.rest_fitted = false;
  if (!has_rig(body) || !body.figure.gait_table) return;
  const auto idle = body.moves.find(0);
  if (idle == body.moves.end() || idle->second >= body.figure.clips->size()) return;
  const engine::Skeleton& s = *body.figure.skeleton;
  const auto right = first_with(s.bone_ids, kRightHandBone);
  // The left hand only has to exist; the rest hold is worked out from the right hand alone.
  if (!right || !first_with(s.bone_ids, kLeftHandBone)) return;
  const std::vector<Mat4> m = half_way_pose(body, idle->second);
  const std::uint32_t h = *right;
  const Vec3 g = hand_grip_point(s, m, h);
  hold.rest_grip = Vec3(glm::inverse(m[h]) * glm::vec4(g, 1.0f));
  const auto& fw = body.figure.gait_table->forward;
  const Vec3 f = unit_or({fw[0], 0, fw[1]}, {0, 0, 1});
  const auto k = highest_root_child(s);
  const Vec3 l = k ? Vec3(m[*k][3].x, 0, m[*k][3].z) : Vec3(0);
  const Vec3 q = Vec3(m[h][3].x, 0, m[h][3].z) - l;
  // Removing the forward part of the hand's offset from the body leaves which side the hand is on.
  // If the hand lies exactly on the forward line, the side is zero and the weapon points straight
  // ahead.
  const Vec3 side_dir = q - glm::dot(f, q) * f;
  const Vec3 side = unit_or(side_dir, Vec3(0)) * 0.16918235f;
  const Vec3 d = unit_or(f * 0.9855848f + side, f);
  // The two factors form a unit vector with the level direction D, pointing about 54 degrees below
  // the horizontal. D itself leans about 10 degrees from forward toward the hand's side.
  const Vec3 resting{d.x * 0.5816831f, -0.8134155f, d.z * 0.5816831f};
  if (const auto r = rotation_between(hold.axis, resting)) {
    // Unlike the aim matrix, this rotation stays in model space; only rest_grip is relative to the
    // hand.
    hold.rest_rotation = *r;
    hold.rest_fitted = true;
  }
}

}  // namespace kq::alpha::combat
