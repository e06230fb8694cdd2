#pragma once
// Building her weapons from the game's templates and the rules by which she takes a weapon
// into her hands with its rounds and gives up the one she held.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::combat {

// The fire kind of a template's rounds: homing, else bullets without any blast, else lobbed
// when they fall, else straight rockets.
FireKind fire_kind_of(const engine::WeaponTemplate& t);
// The ammunition's impact blast, else its timer blast; state 2 when it has neither.
Blast rounds_blast(const engine::ProjectileTemplate& p);
// Whether the template's ammunition record is a real one (read from an entity).
bool has_projectile(const engine::WeaponTemplate& t);

// A weapon's shot effects and sound from its template: its muzzle flash, the breech vent (the
// shell eject) and the sound key; the same for her weapons, the people's and a manned gun.
MuzzleRecord muzzle_record_of(const engine::WeaponTemplate& t);
HeroWeapon make_hero_weapon(const engine::WeaponTemplate& t);
// The rifle a hero template carries; a rate not above 0 counts as one round a minute.
HeroWeapon make_person_rifle(std::string name, const engine::WeaponStats& weapon);
ExplosiveSlot make_explosive_slot(const engine::ThrownTemplate& t);

void build_hero_weapons(HeroCombat& combat, const engine::WeaponTemplates& templates,
                        std::optional<engine::ModifierTable> modifiers);
HeroWeapon carried_weapon_or_new(const HeroCombat& combat, const engine::WeaponTemplate& t);
// The weapon she gave up and its rounds; rounds 0 takes the weapon's own full load.
std::optional<std::pair<HeroWeapon, std::uint32_t>> equip_hero_weapon(HeroCombat& combat, HeroWeapon weapon,
                                                                        std::uint32_t rounds);
// (the slot of the weapon given up or 255, its rounds).
std::pair<std::uint8_t, std::uint32_t> equip_from_slot(HeroCombat& combat, std::uint8_t slot, std::uint32_t rounds);
void reset_loadout(HeroCombat& combat);
// The two slots the drawing code shows on her back (255 for none).
std::array<std::uint8_t, 2> slung_weapon_slots(const HeroCombat& combat, bool weapon_in_hand);

}  // namespace kq::alpha::combat
