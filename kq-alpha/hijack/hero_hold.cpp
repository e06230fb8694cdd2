/*
 * Poses the vehicle from the script clock, then points the camera override at the stored target,
 * and in stage one pins the hero to the vehicle by her sampled clip. The steps run in that order
 * and stop at the first missing piece, so the vehicle can be posed without a hero and the camera
 * taken without a pin. The report samples her clip the same way but changes nothing.
 */
#include "kq-alpha/hijack/hero_hold.hpp"

#include <cmath>

#include "kq-alpha/hijack/hijack_model_data.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::hijack {

namespace {

constexpr float kCameraOverPelvis = 0.35f;
constexpr float kSideStep = 0.3f;   // her root this far off the clip's centre line
constexpr float kFrontLean = 0.6f;  // how far her side view turns toward the front

engine::Mat4 to_engine(const assets::Mat4& m) {
  engine::Mat4 out(1.0f);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = m[i][j];
  }
  return out;
}

// Her current hijack clip, its time and its sampled pose: what stage 1 pins her by.
struct HeldClip {
  const engine::AnimClip* clip = nullptr;
  float time = 0;
  std::vector<engine::BoneTransform> pose;
  Vec3 root{0, 0, 0};
};

// The time comes from the player only while it plays this very clip; otherwise the pose is sampled
// at 0.
std::optional<HeldClip> held_clip(const scene::Figure& f, std::uint32_t index) {
  if (!f.clips || !f.skeleton || index >= f.clips->size()) return std::nullopt;
  HeldClip out;
  out.clip = &(*f.clips)[index];
  float t = f.player.current && f.player.current->clip == index ? f.player.current->time : 0.0f;
  // Past its end the clip holds there: time 3.2 in a 2.5 s clip samples at 2.5. fmin ignores a
  // lone NaN, so a NaN time becomes the length as well.
  const float capped = std::fmin(t, out.clip->length);
  out.time = std::isnan(capped) ? t : capped;
  out.pose = engine::sample_clip_at(*out.clip, *f.skeleton, out.time);
  const std::uint32_t root = engine::skeleton_root(*f.skeleton);
  if (root < out.pose.size()) {
    const auto& tr = out.pose[root].translation;
    out.root = Vec3(tr[0], tr[1], tr[2]);
  }
  return out;
}

}  // namespace

// The quaternion must have unit length, or the result is scaled by its squared length.
Vec3 rotate_vec_by_quat(const engine::QuatXyzw& q, Vec3 v) {
  const Vec3 u(q[0], q[1], q[2]);
  const float w = q[3];
  return 2.0f * glm::dot(u, v) * u + (w * w - glm::dot(u, u)) * v + 2.0f * w * glm::cross(u, v);
}

float pelvis_height(std::span<const engine::BoneTransform> pose, const engine::Skeleton& skeleton,
                    std::optional<std::uint32_t> pelvis, float fallback) {
  if (!pelvis) return fallback;
  const auto model = engine::pose_to_model_space(skeleton, pose);
  if (*pelvis >= model.size()) return fallback;
  // Column 3 of the bone's matrix is its translation, and row 1 of that is the height.
  return model[*pelvis][3][1];
}

void pin_hero_in_hijack(HijackState& state, scene::SceneState& scene, CameraOverride& camera,
                        std::optional<double> script_clock) {
  if (!state.stage) return;
  const bool vehicle_known = state.vehicle < scene.vehicles.size();
  // Runs in any stage; without a script clock the previous pose stays in place.
  if (script_clock && state.vehicle_clip && state.vehicle_skeleton && vehicle_known) {
    const auto t = static_cast<float>(*script_clock - state.started_at);
    auto& posed = state.vehicle_pose;
    posed.clear();
    for (const auto& [node, m] : pose_vehicle(*state.vehicle_skeleton, *state.vehicle_clip, t)) {
      posed.emplace_back(node, to_engine(m));
    }
  }
  if (!scene.stream_world || !scene.hero) return;
  // In stage one a completed pin replaces this target with one above her pelvis.
  camera = {true, state.camera_target, kHijackCameraDistance};
  if (*state.stage != HijackStage::One) return;

  // A vehicle gone from the list ends the pinning, as every other hijack step skips it.
  if (!vehicle_known) return;
  const traffic::VehicleInPlay& v = scene.vehicles[state.vehicle];
  if (!v.body) return;
  const auto m = engine::vehicle_matrix(scene.stream_world->physics, *v.body);
  player::HeroCharacter& hero = *scene.hero;
  if (!m || !hero.figure) return;
  const auto held = held_clip(*hero.figure, state.hero_clip);
  if (!held) return;

  const Vec3 root_start(held->clip->start_root[0], 0, held->clip->start_root[1]);
  // Heading of the vehicle's local z axis on the ground plane: an axis of (1, 0, 0) gives a
  // quarter turn.
  const float yaw = std::atan2((*m)[2][0], (*m)[2][2]);
  // The player keeps no root heading of its own: her clip faces straight ahead.
  hero.facing = yaw;
  // Her root's travel since the clip's start, turned by the heading alone so that a tilted vehicle
  // does not tilt it. Root x 1.2 with start 0.2 is 1 along x, which a quarter turn makes 1 along
  // -z.
  const Vec3 offset =
      rotate_vec_by_quat({0, std::sin(yaw / 2), 0, std::cos(yaw / 2)},
                         Vec3(held->root.x - root_start.x, 0, held->root.z - root_start.z));
  // The lift clip itself gets no extra lift; any other clip gets the stored one, or 0 when unset.
  const bool on_lift_clip = state.lift_clip && *state.lift_clip == state.hero_clip;
  const float lift = on_lift_clip ? 0.0f : state.lift.value_or(0.0f);
  hero.body.position = Vec3((*m)[3]) + offset + Vec3(0, lift, 0);

  const float pelvis = pelvis_height(held->pose, *hero.figure->skeleton,
                                     engine::root_top_child(*hero.figure->skeleton), held->root.y);
  camera.target = hero.body.position + Vec3(0, pelvis + kCameraOverPelvis, 0);

  // Nearer the centre line her yaw is left as it was. Root x 0.5 in an unrotated vehicle gives d =
  // (1, 0, 0.6), and the yaw is taken from d negated.
  if (std::fabs(held->root.x) > kSideStep) {
    const float s = held->root.x > 0 ? 1.0f : -1.0f;
    const Vec3 d = s * Vec3((*m)[0]) + kFrontLean * Vec3((*m)[2]);
    // A zero or non-finite length cannot be normalised, so the yaw for direction (1, 0, 0) is
    // used.
    const float len = glm::length(d);
    hero.yaw = len > 0 && std::isfinite(len) ? std::atan2(-d.x / len, -d.z / len)
                                             : std::atan2(-1.0f, -0.0f);
  }
  hero.body.velocity_x = hero.body.vertical_velocity = hero.body.velocity_z = 0;
}

std::optional<HijackStandReport> hijack_stand_report(const HijackState& state,
                                                     const scene::SceneState& scene) {
  if (!state.stage || state.vehicle >= scene.vehicles.size() || !scene.stream_world ||
      !scene.hero) {
    return std::nullopt;
  }
  const traffic::VehicleInPlay& v = scene.vehicles[state.vehicle];
  if (!v.body) return std::nullopt;
  const auto m = engine::vehicle_matrix(scene.stream_world->physics, *v.body);
  if (!m) return std::nullopt;
  HijackStandReport report{v.model_box,
                           Vec3(glm::inverse(*m) * glm::vec4(scene.hero->body.position, 1.0f)), ""};
  const auto& figure = scene.hero->figure;
  if (!figure || !figure->player.current) return report;
  // Samples the clip her player is on now, which may differ from the state's hero clip used for
  // pinning.
  const auto held = held_clip(*figure, figure->player.current->clip);
  if (!held) return report;
  const std::array<float, 3> root{held->root.x, held->root.y, held->root.z};
  // The pin offset before the vehicle's heading is applied, so it reads in the clip's own axes.
  const std::array<float, 3> pin{held->root.x - held->clip->start_root[0], 0,
                                 held->root.z - held->clip->start_root[1]};
  const float pelvis = pelvis_height(held->pose, *figure->skeleton,
                                     engine::root_top_child(*figure->skeleton), held->root.y);
  report.text = kq::format("clip {:08x} t {:.2}/{:.2} root {:.2} pin {:.2} pelvis {:.2}",
                           held->clip->clip_id, held->time, held->clip->length, root, pin, pelvis);
  return report;
}

}  // namespace kq::alpha::hijack
