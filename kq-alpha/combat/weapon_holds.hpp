#pragma once
// Fitting a weapon to a body's hands: which two hand bones hold it and which is the back
// hand, a hand's grip point, and the aim and rest holds kept in the weapon template.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "kq-alpha/npc/person_template.hpp"
#include "kq-alpha/weapons/weapon_hold.hpp"
#include "kq-engine/anim/skeleton.hpp"

namespace kq::alpha::combat {

inline constexpr std::uint32_t kRightHandBone = 0xD34F7713, kLeftHandBone = 0xEB6F1B2D;
inline constexpr std::uint32_t kFirstGripBone = 0xF450ED0D, kSecondGripBone = 0xFA761573;
inline constexpr std::uint32_t kAimGroup = 0x0163F2AA;

// (right hand, left hand): the first bone bearing each hash; none unless both exist.
std::optional<std::pair<std::uint32_t, std::uint32_t>> hand_bone_pair(std::span<const std::uint32_t> bone_ids);
// The body's aim group: its own index when in range, else the first unexcluded aim group.
std::optional<std::uint32_t> aim_group_of(const npc::PersonBody& body, std::optional<std::uint32_t> own_aim);
// (back hand, front hand): the hand less far forward in the aim pose is the back hand (the
// left hand on equal reach). Worked out once per body.
HandPair ordered_hand_pair(const npc::PersonBody& body, std::optional<std::uint32_t> own_aim);
engine::Vec3 hand_grip_point(const engine::Skeleton& skeleton, std::span<const engine::Mat4> pose,
                             std::uint32_t hand);
// Rewrites both holds (all but the axis) for the body.
void fit_weapon_hold(WeaponHold& hold, const npc::PersonBody& body, std::optional<std::uint32_t> own_aim);

}  // namespace kq::alpha::combat
