#pragma once
// The controller of the player's character on foot or in the water: the look, the wait for a
// floor under her, the water's hysteresis, the swim, the ground move with its jump and
// landing, her heading and gait, her one-shot animations and weapon switch, and the boom.
#include <optional>

#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::player {

void step_hero(HeroCharacter& hero, const engine::PhysicsWorld& world, const HeroControls& controls,
               float dt);

// The stow or take-up clip of a pose set for (hand, moving), else for (hand, not moving).
std::optional<std::uint32_t> switch_clip_for(const WeaponPoseSet* set,
                                             const SwitchClips WeaponPoseSet::*map, Hand hand,
                                             bool moving);
// The pose set of a weapon, else none.
const WeaponPoseSet* pose_set_for(const HeroCharacter& hero, std::uint32_t weapon);

// Makes (weapon, hand) the pose shown; when the weapon (a rocket launcher counting as the
// rifle) or else the rifle has a pose set, starts her gait loop again in it.
void set_hero_weapon_pose(HeroCharacter& hero, std::uint32_t weapon, Hand hand);
// Her figure shows the pistol pose: the weapon shown is the pistol.
bool hero_pistol_pose(const HeroCharacter& hero);

// `from` turned toward `to` the short way, by at most `step`.
float turn_toward(float from, float to, float step);

}  // namespace kq::alpha::player
