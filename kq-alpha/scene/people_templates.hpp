#pragma once
// The animated body of the chosen hero and the shared rig of the island's people: her model
// and rig, her on-foot move clips from her animation groups and the game's on-foot table, her
// weapon animation sets and her gait speeds, handed to the hero record. Every choice is logged
// so that a run's log tells where each clip came from.
#include <cstdint>

#include "kq-alpha/scene/scene_state.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-engine/templates/human_template.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::scene {

// Rosalyn's model: the people's rig is always built from it, and a hero whose world object
// names no model takes it.
inline constexpr std::uint32_t kDefaultHeroModel = 0x15d89832;
inline constexpr float kDefaultWalkSpeed = 1.4f, kDefaultRunSpeed = 5.0f,
                       kDefaultSprintSpeed = 7.2f;

struct GaitSpeeds {
  float walk = kDefaultWalkSpeed;
  float run = kDefaultRunSpeed;
  float sprint = kDefaultSprintSpeed;
  friend bool operator==(const GaitSpeeds&, const GaitSpeeds&) = default;
};

// The defaults scaled by the hero's speed point over Rosalyn's, component by component (x
// walk, y run, z sprint); a component of hers that is not above 0 leaves that default.
GaitSpeeds scaled_gait_speeds(const engine::HumanPhysicsTemplate& hero,
                              const engine::HumanPhysicsTemplate& rosalyn);

// The hand-weapon models held at the holding bones of her skeleton, posed anew.
void pose_carried_weapon(SceneState& scene, const engine::Skeleton& skeleton);
// Her item-grip bones on her skeleton: the right hand (the lowest bone with its name) and the
// first grip bone, each none when the skeleton has no such bone.
std::array<std::optional<std::uint32_t>, 2> hero_item_grip_bones(const engine::Skeleton& skeleton);

// Without the scene's archive nothing is done; a failure is logged and the set-up goes on with
// what it has. The people's rig is built once and kept across calls.
void load_people_templates(SceneState& scene, render::Gpu& gpu, Hero hero);

}  // namespace kq::alpha::scene
