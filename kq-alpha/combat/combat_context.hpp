#pragma once
// What the world step hands the combat step besides the combat record: the physics world, the
// player's character, the people, the vehicles in play, the weapon templates with the damage
// modifiers, the exploding props, and the weapon lookups the vehicles-in-play code answers.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-alpha/scene/explosive_props.hpp"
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

// The weapon lookups the vehicles-in-play code owns. Until it fills them every answer is none,
// and the shot code's fallbacks (muzzles at fixed heights) apply.
class WeaponLookup {
 public:
  virtual ~WeaponLookup() = default;
  // The weapon template a reference names (a template id; none for the current weapon),
  // falling back to the current and then the default template.
  virtual const engine::WeaponTemplate* weapon_template_for_ref(std::optional<std::uint32_t>) const {
    return nullptr;
  }
  // Where the weapon sits in a figure's hands, from the figure's world transform and pose.
  virtual std::optional<HeldItem> held_item_transform(const engine::WeaponTemplate&, const engine::Mat4&,
                                                      std::span<const engine::Mat4>) const {
    return std::nullopt;
  }
  virtual std::optional<WeaponRecord> weapon_record(std::uint32_t) const { return std::nullopt; }
};

struct CombatContext {
  engine::PhysicsWorld& physics;
  player::HeroCharacter& hero;
  std::vector<npc::PersonState>& people;
  std::vector<traffic::VehicleInPlay>& vehicles;
  std::vector<scene::ExplosiveProp>& explosive_props;
  const engine::WeaponTemplates* templates = nullptr;
  const engine::ModifierTable* modifiers = nullptr;
  const WeaponLookup* weapons = nullptr;  // none: every lookup answers none
  std::optional<std::uint32_t> throw_hand_bone;  // the bone the game keeps for her throws
};

}  // namespace kq::alpha::combat
