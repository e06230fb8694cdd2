/*
 * Bends a figure's drawn pose toward the direction it aims in. set_figure_aim stores that
 * direction in the figure's own frame; pose_aiming_figure later samples the player's pose,
 * measures the miss with aim_upper_body and turns bones in two passes, yaw first and pitch second.
 * The miss is taken along the line between the two AimRig bones, which figure_aim_rig works out on
 * first use and keeps in the figure. Measuring happens in model space while poses hold bones
 * relative to their parents, so aim_bone_rotation converts between the two.
 */
#include "kq-alpha/figure/figure_aim.hpp"

#include <algorithm>
#include <cmath>

namespace kq::alpha::scene {

namespace {

constexpr float kTwoPi = 6.2831855f;

engine::Vec3 bone_position(const engine::Mat4& m) { return engine::Vec3(m[3]); }

std::optional<std::uint32_t> clip_with_id(const Figure& f, std::uint32_t id) {
  for (std::uint32_t i = 0; i < f.clips->size(); ++i) {
    if ((*f.clips)[i].clip_id == id) return i;
  }
  return std::nullopt;
}

std::optional<AimRig> compute_aim_rig(const Figure& f) {
  const auto bones = aim_bones(*f.skeleton);
  if (!bones) return std::nullopt;
  // Lower bone index first: the answer when there is no reference clip, and when both bones lie
  // equally far forward.
  const AimRig in_order{std::min(bones->first, bones->second),
                        std::max(bones->first, bones->second)};
  std::optional<std::uint32_t> reference = f.aim_reference_clip;
  // A stored index past the clip list counts as unset, so the lookup by id below still gets its
  // turn.
  if (reference && *reference >= f.clips->size()) reference.reset();
  if (!reference) reference = clip_with_id(f, kReadyAimedClip);
  if (!reference) return in_order;

  const engine::AnimClip& clip = (*f.clips)[*reference];
  const auto pose = engine::sample_clip_at(clip, *f.skeleton, clip.length / 2.0f);
  const auto model = engine::pose_to_model_space(*f.skeleton, pose);
  const engine::ClipVec2 fwd = f.gait_table ? f.gait_table->forward : engine::ClipVec2{0.0f, 1.0f};
  // Dot product with the forward in the ground plane; height plays no part. With forward (0, 1) it
  // is the bone's z.
  const auto along = [&](std::uint32_t bone) {
    const engine::Vec3 p = bone_position(model[bone]);
    return p.x * fwd[0] + p.z * fwd[1];
  };
  const float a = along(bones->first), b = along(bones->second);
  if (b > a) return AimRig{bones->first, bones->second};
  if (a > b) return AimRig{bones->second, bones->first};
  return in_order;
}

// Quaternions carry half the angle: a quarter turn gives about (0, 0.707, 0, 0.707).
engine::QuatXyzw about_y(float angle) {
  return {0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f)};
}

// The matrix's rotation with its axes normalised (glm's trace method).
engine::Quat rotation_of(const engine::Mat4& m) {
  glm::mat3 r(m);
  for (int i = 0; i < 3; ++i) r[i] = glm::normalize(r[i]);
  return glm::quat_cast(r);
}

}  // namespace

// A missing rig is cached too. Changing the reference clip, gait table or skeleton afterwards has
// no effect until aim_rig is reset.
std::optional<AimRig> figure_aim_rig(Figure& figure) {
  if (!figure.aim_rig) figure.aim_rig = compute_aim_rig(figure);
  return *figure.aim_rig;
}

void set_figure_aim(Figure& figure, float yaw, std::optional<engine::Vec3> direction) {
  if (!direction) {
    figure.aim.reset();
    return;
  }
  const float facing =
      figure.gait_table ? std::atan2(figure.gait_table->forward[0], figure.gait_table->forward[1])
                        : 0.0f;
  // Example without a gait table: yaw pi/2 and direction (1, 0, 0) give turn -pi/2, c 0 and s -1,
  // so the stored aim is (0, 0, 1), straight ahead.
  const float turn = facing - yaw;
  const float c = std::cos(turn), s = std::sin(turn);
  const engine::Vec3 v = *direction;
  figure.aim = engine::Vec3{c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

std::optional<std::pair<float, float>> aim_upper_body(Figure& figure,
                                                      std::span<const engine::BoneTransform> pose,
                                                      const engine::Vec3& aim) {
  const auto rig = figure_aim_rig(figure);
  if (!rig) return std::nullopt;
  const auto model = engine::pose_to_model_space(*figure.skeleton, pose);
  const engine::Vec3 d =
      engine::normalize_or_zero(bone_position(model[rig->to]) - bone_position(model[rig->from]));
  const engine::Vec3 a = engine::normalize_or_zero(aim);
  const engine::Vec3 zero{0.0f, 0.0f, 0.0f};
  // A single zero direction is let through and counts as yaw 0, pitch 0.
  if (d == zero && a == zero) return std::nullopt;
  // fmod keeps the sign, so negative results are lifted by a full turn first. Angles -3.0 and 3.0
  // differ by -6.0, which becomes about 0.283, the short way round.
  float yaw = std::fmod(std::atan2(a.x, a.z) - std::atan2(d.x, d.z), kTwoPi);
  if (yaw < 0.0f) yaw += kTwoPi;
  if (yaw > 3.14159265f) yaw -= kTwoPi;
  const float pitch =
      std::asin(std::clamp(a.y, -1.0f, 1.0f)) - std::asin(std::clamp(d.y, -1.0f, 1.0f));
  return std::pair{yaw, pitch};
}

std::optional<std::uint32_t> aim_mask_root(const Figure& figure) {
  if (!figure.aim_mask || !*figure.aim_mask) return std::nullopt;
  const auto& mask = **figure.aim_mask;
  const auto& parents = figure.skeleton->parents;
  for (std::uint32_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    const auto parent = i < parents.size() ? parents[i] : std::nullopt;
    if (!parent || *parent >= mask.size() || !mask[*parent]) return i;
  }
  return std::nullopt;
}

std::optional<std::vector<engine::BoneTransform>> pose_aiming_figure(Figure& figure) {
  // None tells figure_bone_matrices to use the player's plain pose; past this point a pose is
  // returned even if it could not be bent.
  if (!figure.aim || !figure.gait_override_active || !figure.aim_enabled) return std::nullopt;
  std::vector<engine::BoneTransform> pose =
      engine::anim_player_pose(figure.player, *figure.skeleton, *figure.clips);
  const engine::Vec3 aim = *figure.aim;
  const auto first = aim_upper_body(figure, pose, aim);
  if (!first) return pose;
  const auto mask_root = aim_mask_root(figure);

  const float yaw = first->first;
  // With no overlay the whole body turns, without a yaw limit. The root's translation is turned as
  // well, so the body swings about the figure's origin and not about the root bone.
  if (figure.player.overlay_mode == engine::OverlayMode::None) {
    const std::uint32_t root = engine::skeleton_root(*figure.skeleton);
    if (root < pose.size()) {
      const engine::Quat q = engine::to_glm(about_y(yaw));
      engine::BoneTransform& t = pose[root];
      t.rotation = engine::quat_normalised_or_identity(engine::from_glm(q * engine::to_glm(t.rotation)));
      const engine::Vec3 moved =
          q * engine::Vec3{t.translation[0], t.translation[1], t.translation[2]};
      t.translation = {moved.x, moved.y, moved.z};
    }
  } else if (mask_root) {
    // Only the masked part turns here, so the yaw is limited: an error of 2.0 turns it by 1.3 and
    // leaves the rest.
    aim_bone_rotation(*figure.skeleton, pose, *mask_root,
                      about_y(std::clamp(yaw, -kUpperBodyYawLimit, kUpperBodyYawLimit)));
  }

  // Measured again on the turned pose; only the pitch is used from this pass, and it needs a mask
  // root.
  const auto second = aim_upper_body(figure, pose, aim);
  if (second && mask_root) {
    const float p = std::clamp(second->second, -kUpperBodyPitchLimit, kUpperBodyPitchLimit);
    const float h = std::sqrt(aim.x * aim.x + aim.z * aim.z);
    engine::Vec3 axis{-1.0f, 0.0f, 0.0f};
    // The axis is level and at right angles to the aim, so a positive angle raises it. For aim (0,
    // 0, 1) it is (-1, 0, 0), which is also the fallback for a vertical aim.
    if (h > 0.0f && std::isfinite(h)) axis = engine::Vec3{-aim.z / h, 0.0f, aim.x / h};
    const float s = std::sin(p / 2.0f);
    aim_bone_rotation(*figure.skeleton, pose, *mask_root,
                      {axis.x * s, axis.y * s, axis.z * s, std::cos(p / 2.0f)});
  }
  return pose;
}

// Only this bone's local rotation is written; its children follow because theirs are relative to
// it. Model space is rebuilt on each call, so earlier turns count. A bone without a parent uses
// the identity for P.
void aim_bone_rotation(const engine::Skeleton& skeleton, std::vector<engine::BoneTransform>& pose,
                       std::uint32_t bone, const engine::QuatXyzw& q) {
  if (bone >= pose.size()) return;
  const auto model = engine::pose_to_model_space(skeleton, pose);
  const auto parent = bone < skeleton.parents.size() ? skeleton.parents[bone] : std::nullopt;
  const engine::Quat p = parent && *parent < model.size() ? rotation_of(model[*parent])
                                                          : engine::Quat(1, 0, 0, 0);
  const engine::Quat turned = glm::inverse(p) * engine::to_glm(q) * p *
                              engine::to_glm(pose[bone].rotation);
  pose[bone].rotation = engine::quat_normalised_or_identity(engine::from_glm(turned));
}

}  // namespace kq::alpha::scene
