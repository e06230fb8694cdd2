#pragma once
// The character held during a hijack: the vehicle posed by its hijack clip, the camera held on
// the scene, and in stage 1 her place and heading taken from the vehicle and her clip's root
// motion. Also the test runs' report of where she stands against the vehicle.
#include <array>
#include <optional>
#include <span>
#include <string>

#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"

namespace kq::alpha::hijack {

// The camera held on a point at a distance, over the character's own camera.
struct CameraOverride {
  bool on = false;
  Vec3 target{0, 0, 0};
  float distance = 0;
};

inline constexpr float kHijackCameraDistance = 2.8f;

// q v q^-1 of a unit quaternion (x, y, z, w).
Vec3 rotate_vec_by_quat(const engine::QuatXyzw& q, Vec3 v);

// The pelvis bone's model-space height in the local pose; the default without a pelvis.
float pelvis_height(std::span<const engine::BoneTransform> pose, const engine::Skeleton& skeleton,
                    std::optional<std::uint32_t> pelvis, float fallback);

// Once a tick before the hijack driver; `script_clock` is the running scripts' clock (none
// while they do not run).
void pin_hero_in_hijack(HijackState& state, scene::SceneState& scene, CameraOverride& camera,
                        std::optional<double> script_clock);

struct HijackStandReport {
  traffic::ModelBox box;
  Vec3 in_vehicle{0, 0, 0};  // her position in the vehicle's frame
  std::string text;
};
std::optional<HijackStandReport> hijack_stand_report(const HijackState& state,
                                                     const scene::SceneState& scene);

}  // namespace kq::alpha::hijack
