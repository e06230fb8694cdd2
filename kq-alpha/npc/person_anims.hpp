#pragma once
// A person's move slots, resolved from its body's animation groups by handle (a group whose
// handle the body excludes counts as missing), and the search of groups by event name ordered
// by how near their pose is to a reference group.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "kq-alpha/npc/person_template.hpp"

namespace kq::alpha::npc {

// A group that carries an event of a name, the event's time and its pose distance.
struct ClipMatch {
  std::uint32_t group = 0;
  float time = 0;
  float distance = 0;
  friend bool operator==(const ClipMatch&, const ClipMatch&) = default;
};

// The body's animation groups: its figure's clips (an empty list without any).
std::span<const engine::AnimClip> body_groups(const PersonBody& body);
bool group_usable(const PersonBody& body, std::uint32_t group);
// The first usable group with the handle.
std::optional<std::uint32_t> find_group(const PersonBody& body, std::uint32_t handle);
// The time of the group's first event of that name (letter case ignored).
std::optional<float> group_event_time(const PersonBody& body, std::uint32_t group,
                                      std::string_view name);

// a before b when a's pose is nearer the reference's (in the floats' total order); without a
// reference every group is as near as any other.
bool by_pose_distance(const PersonBody& body, std::optional<std::uint32_t> reference,
                      std::uint32_t a, std::uint32_t b);
// Every usable group with an event of that name, nearest first (a stable order).
std::vector<ClipMatch> find_character_clip(const PersonBody& body, std::string_view event,
                                           std::optional<std::uint32_t> reference);

PersonAnims build_person_anims(const PersonBody& body);

// The move table with the slots it does not keep refilled from the body's own groups by each
// slot's test, nearest in pose to `ready`; unchanged while the body keeps no handles.
PersonAnims complete_move_table(PersonAnims table, const PersonBody& body,
                                const std::set<std::uint32_t>& keep);

// A vehicle rider's clip bound to the rider's skeleton: strictly, else leniently (80 % of its
// tracks on bones); logs a clip whose tracks do not all find a bone.
std::optional<engine::AnimClip> bind_rider_skeleton(std::uint32_t handle,
                                                    const engine::DecodedClip& clip,
                                                    const engine::Skeleton& skeleton,
                                                    std::string_view rider);

// The widest the hands come apart over the group's frames, over its hip height; none without
// both hand bones or a positive hip height.
std::optional<float> fit_person_weapon_pose(const PersonBody& body, std::uint32_t group);
// The sprint (gait 3) when it holds the rifle closer than the two-handed run and the run gait
// part, else the two-handed run; logs the verdict.
std::optional<std::uint32_t> choose_person_hold(const PersonBody& body,
                                                std::optional<std::uint32_t> two_handed_run);

}  // namespace kq::alpha::npc
