#pragma once
// Figure aiming: the controller states the aim each tick in world terms; when the figure is
// drawn its pose is bent toward the aim, the upper body (or the whole body when nothing else
// drives it) turned by how far the line between the two aim bones misses the aim.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-alpha/figure/figure.hpp"

namespace kq::alpha::scene {

inline constexpr float kUpperBodyYawLimit = 1.3f;
inline constexpr float kUpperBodyPitchLimit = 0.9f;

// Computed once per figure: the aim bones ordered so that in the middle of the reference clip
// (the figure's own, else its ready-and-aimed clip) aim-to lies further along the forward; in
// bone order without such a clip. None when the skeleton lacks either bone.
std::optional<AimRig> figure_aim_rig(Figure& figure);

// The world direction expressed in the figure's frame: the body's yaw undone and the clips'
// forward restored. No direction clears the aim.
void set_figure_aim(Figure& figure, float yaw, std::optional<engine::Vec3> direction);

// (yaw error, pitch error) in radians, the yaw error in (-pi, pi]; none when the figure cannot
// aim or both directions are zero.
std::optional<std::pair<float, float>> aim_upper_body(Figure& figure,
                                                      std::span<const engine::BoneTransform> pose,
                                                      const engine::Vec3& aim);

// The first masked bone whose parent is absent or unmasked.
std::optional<std::uint32_t> aim_mask_root(const Figure& figure);

std::optional<std::vector<engine::BoneTransform>> pose_aiming_figure(Figure& figure);

// Turns the bone by q in model space, its children following: its local rotation L becomes
// normalise(P^-1 q P L), P the parent's model-space rotation.
void aim_bone_rotation(const engine::Skeleton& skeleton, std::vector<engine::BoneTransform>& pose,
                       std::uint32_t bone, const engine::QuatXyzw& q);

}  // namespace kq::alpha::scene
