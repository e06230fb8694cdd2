#pragma once
// The hero's weapon animation sets from the game's two animation tables: per weapon kind she
// holds (rifle, pistol, rocket) her moves, gaits, reloads and the clips for stowing and taking
// up the weapon, and the one clip for picking a weapon up. The action table turns a stance and
// an action into a Handle, the on-foot table a Handle into one of her rig's clips.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/npc/person_template.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-assets/table/typed_table.hpp"

namespace kq::alpha::scene {

inline constexpr std::array<std::string_view, 3> kWeaponKindNames{"rifle", "pistol", "rocket"};

using GaitClipList = std::vector<std::pair<std::uint8_t, std::uint32_t>>;  // (gait, clip index)

struct WeaponAnimSet {
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> stow;     // (side, gait) -> clip
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> take_up;  // (side, gait) -> clip
  std::map<std::uint8_t, std::uint32_t> reload;                            // 0 standing, 1 running
  npc::PersonAnims moves;
  GaitClipList gaits;
  std::uint32_t kind = 0;  // the kind's equipment hash
};

struct WeaponAnimSets {
  std::optional<std::uint32_t> pickup;
  std::vector<WeaponAnimSet> sets;  // rifle, pistol, rocket
};

WeaponAnimSets hero_weapon_sets(
    const assets::TypedTable& on_foot, const assets::TypedTable& actions, std::uint32_t gender,
    std::uint32_t character, const npc::PersonBody& rig, const npc::PersonAnims& moves,
    const GaitClipList& rifle_gaits,
    std::span<const std::pair<std::uint8_t, std::uint32_t>> gait_handles);

// A set's stow, take-up and reload clips as the hero record switches weapons with them: side 0
// is her right hand, gait 1 is moving, reload key 1 is running.
player::WeaponPoseSet weapon_pose_set(const WeaponAnimSet& set);

}  // namespace kq::alpha::scene
