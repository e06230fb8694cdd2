#pragma once
// What the world step hands the combat step besides the combat record: the physics world, the
// player's character, the people, the vehicles in play, the exploding props, the damage
// modifiers and the weapon lookups.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-alpha/props/explosive_props.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/templates/modifier_table.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::combat {

using Vec3 = engine::Vec3;

// A weapon held in a figure's hands: the weapon's world frame, and its muzzle (and, for a
// weapon that has one, its second point) in that frame.
struct HeldItem {
  engine::Mat4 frame{1.0f};
  engine::Vec3 muzzle{0, 0, 0};
  std::optional<engine::Vec3> second;
};

// The weapon model record kept under a model key: its breech flag, grip and muzzle points.
struct WeaponRecord {
  bool breech = false;
  engine::Vec3 grip{0, 0, 0};
  engine::Vec3 muzzle{0, 0, 0};
};

// The weapon lookups over the game's weapon templates and the weapon models it holds. The
// world step, the strikes and the picture runs pass the game's own; without one (a test of a
// single stage) every answer is none and the shot code's fallbacks apply.
class WeaponLookup {
 public:
  virtual ~WeaponLookup() = default;
  // The weapon template a reference names (a template id; none for the current weapon),
  // falling back to the current and then the default template.
  virtual const engine::WeaponTemplate* weapon_template_for_ref(
      std::optional<std::uint32_t> ref) const = 0;
  // Where the weapon sits in a figure's hands, from the figure's world transform and pose; a
  // person's body (with its own aim group) is fitted to the weapon first.
  virtual std::optional<HeldItem> held_item_transform(
      const engine::WeaponTemplate& weapon, const engine::Mat4& world,
      std::span<const engine::Mat4> pose, const npc::PersonBody* body,
      std::optional<std::uint32_t> own_aim) const = 0;
  virtual std::optional<WeaponRecord> weapon_record(std::uint32_t model) const = 0;
};

struct CombatContext {
  engine::PhysicsWorld& physics;
  player::HeroCharacter& hero;
  std::vector<npc::PersonState>& people;
  std::vector<traffic::VehicleInPlay>& vehicles;
  std::vector<scene::ExplosiveProp>& explosive_props;
  const engine::ModifierTable* modifiers = nullptr;
  const WeaponLookup* weapons = nullptr;  // none: every lookup answers none
  std::optional<std::uint32_t> throw_hand_bone;  // the bone the game keeps for her throws
};

}  // namespace kq::alpha::combat
