/*
 * Turns the two animation tables into clip indices for each weapon kind. An action name gives a
 * Handle through the action table, the Handle gives an on-foot row chosen for the hero and the
 * kind, and the row's clip name gives an index on the rig. A look-up that finds nothing leaves its
 * entry out, so readers of the maps must expect missing keys. The last function re-keys one
 * finished set for the hero's weapon switching.
 */
#include "kq-alpha/scene/hero_weapon_sets.hpp"

#include <string>

#include "kq-alpha/npc/move_table.hpp"
#include "kq-alpha/scene/hero_anim_table.hpp"
#include "kq-alpha/scene/hero_moves.hpp"
#include "kq-assets/table/animation_table.hpp"

namespace kq::alpha::scene {

namespace {

constexpr std::array<std::string_view, 2> kSides{"Right", "Left"};
constexpr std::array<std::string_view, 2> kSideGaits{"Idle", "Run"};

// Holds the tables and the rig by reference, so it must not outlive them.
struct Lookups {
  const assets::TypedTable& on_foot;
  const assets::TypedTable& actions;
  std::uint32_t gender = 0;
  std::uint32_t character = 0;
  const npc::PersonBody& rig;

  // The clip of the row the on-foot table gives a Handle for the kind, when the rig may play it.
  std::optional<std::uint32_t> clip_for(std::uint32_t handle, std::uint32_t kind) const {
    const auto pick = select_hero_row(on_foot, handle, gender, character, kind, rig);
    if (!pick.found()) return std::nullopt;
    return usable_clip(rig, pick.animation);
  }
  std::optional<std::uint32_t> action_clip(std::string_view action, std::uint32_t kind) const {
    const auto handle = assets::vehicle_animation_row(actions, "Upright", action);
    if (!handle) return std::nullopt;
    return clip_for(*handle, kind);
  }
};

// The builder's named rows for the moves it does not look up by Handle, from the same chooser.
npc::MoveAnimTable named_rows(const npc::MoveLookup& chooser) {
  // The rows carry what the chooser returns, a clip's name hash and not its index; a move the
  // chooser finds nothing for gets no row.
  npc::MoveAnimTable rows;
  for (const std::string_view move : {"ready", "jump", "land", "throw", "bash", "low bash"}) {
    for (const HeroMove& m : kHeroMoves) {
      if (m.name != move) continue;
      if (const auto clip = chooser(m.handle)) rows.rows.push_back({std::string(move), *clip});
    }
  }
  return rows;
}

}  // namespace

WeaponAnimSets hero_weapon_sets(
    const assets::TypedTable& on_foot, const assets::TypedTable& actions, std::uint32_t gender,
    std::uint32_t character, const npc::PersonBody& rig, const npc::PersonAnims& moves,
    const GaitClipList& rifle_gaits,
    std::span<const std::pair<std::uint8_t, std::uint32_t>> gait_handles) {
  const Lookups look{on_foot, actions, gender, character, rig};
  WeaponAnimSets out;
  for (const std::string_view name : kWeaponKindNames) {
    WeaponAnimSet set;
    set.kind = assets::hash_name(name);
    // The rifle's moves and gaits come ready-made from the caller; its reload, stow and take-up
    // clips are still looked up below.
    if (set.kind == kRifleClass) {
      set.moves = moves;
      set.gaits = rifle_gaits;
    } else {
      // Stops at the row's clip name hash, where Lookups::clip_for goes on to an index on the rig.
      const npc::MoveLookup chooser = [&](std::uint32_t handle) -> std::optional<std::uint32_t> {
        const auto pick = select_hero_row(on_foot, handle, gender, character, set.kind, rig);
        if (!pick.found()) return std::nullopt;
        return pick.animation;
      };
      set.moves = npc::build_move_anim_table(moves, rig, named_rows(chooser), chooser).table;
      for (const auto& [gait, handle] : gait_handles) {
        // A gait without a usable clip is skipped, so this list can be shorter than gait_handles.
        if (const auto clip = look.clip_for(handle, set.kind)) set.gaits.emplace_back(gait, *clip);
      }
    }
    if (const auto c = look.action_clip("ReloadIdle", set.kind)) set.reload[0] = *c;
    if (const auto c = look.action_clip("ReloadRun", set.kind)) set.reload[1] = *c;
    for (std::uint8_t side = 0; side < kSides.size(); ++side) {
      for (std::uint8_t gait = 0; gait < kSideGaits.size(); ++gait) {
        // Side 0 and gait 1 give "RightRun", so the actions asked for are "StowRightRun" and
        // "EquipRightRun", both stored under {0, 1}.
        const std::string suffix = std::string(kSides[side]) + std::string(kSideGaits[gait]);
        if (const auto c = look.action_clip("Stow" + suffix, set.kind)) set.stow[{side, gait}] = *c;
        if (const auto c = look.action_clip("Equip" + suffix, set.kind))
          set.take_up[{side, gait}] = *c;
      }
    }
    out.sets.push_back(std::move(set));
  }
  // Looked up once, with the rifle's class, and kept outside the sets.
  out.pickup = look.action_clip("PickupWeapon", kRifleClass);
  return out;
}

player::WeaponPoseSet weapon_pose_set(const WeaponAnimSet& set) {
  player::WeaponPoseSet pose;
  pose.weapon = set.kind;
  const auto hand = [](std::uint8_t side) {
    return side == 0 ? player::Hand::Right : player::Hand::Left;
  };
  // Key {1, 0} becomes {Left, false}: the left hand, not moving.
  for (const auto& [key, clip] : set.stow) pose.stow[{hand(key.first), key.second == 1}] = clip;
  for (const auto& [key, clip] : set.take_up)
    pose.take_up[{hand(key.first), key.second == 1}] = clip;
  for (const auto& [key, clip] : set.reload) pose.reload[key == 1] = clip;
  return pose;
}

}  // namespace kq::alpha::scene
