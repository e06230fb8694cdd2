#pragma once
// The game's weapon lookups for combat: weapon templates by reference from the island's
// templates, the weapon models the scene holds (their grip frame in a figure's hands and their
// barrel tip), and a weapon fitted to a person's hands.
#include <cstdint>
#include <optional>
#include <span>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/traffic/weapon_holding.hpp"
#include "kq-engine/templates/entity_map.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::game {

class GameWeapons final : public combat::WeaponLookup {
 public:
  // `current` is the template of the weapon in her hands, the first stand-in for a reference
  // that names none; the template with the lowest id is the default after it.
  GameWeapons(const engine::EntityMap<engine::WeaponTemplate>* templates,
              const traffic::WeaponHolding& holding, std::optional<std::uint32_t> current);

  const engine::WeaponTemplate* weapon_template_for_ref(
      std::optional<std::uint32_t> ref) const override;
  // None when the weapon's model is not loaded or has no barrel tip: the shot code's fallback
  // heights then apply.
  std::optional<combat::HeldItem> held_item_transform(
      const engine::WeaponTemplate& weapon, const engine::Mat4& world,
      std::span<const engine::Mat4> pose, const npc::PersonBody* body,
      std::optional<std::uint32_t> own_aim) const override;
  std::optional<combat::WeaponRecord> weapon_record(std::uint32_t model) const override;

 private:
  const engine::WeaponTemplate* find(std::optional<std::uint32_t> id) const;

  const engine::EntityMap<engine::WeaponTemplate>* templates_;
  const traffic::WeaponHolding& holding_;
  std::optional<std::uint32_t> current_;
};

// The weapon's own axis in its model: from its grip toward its barrel tip, else +z.
engine::Vec3 weapon_axis(const traffic::WeaponModel& model);

// The lookups over the game's island templates, held models and her current weapon.
GameWeapons game_weapons(const Game& game);

}  // namespace kq::alpha::game
