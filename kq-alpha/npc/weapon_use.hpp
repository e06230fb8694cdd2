#pragma once
// What a person's burst fires, built from the weapon it comes from, and a person's accuracy
// from the AI block of its record.
#include <optional>

#include "kq-alpha/npc/person_template.hpp"
#include "kq-engine/templates/human_template.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::npc {

// A template's gun: its rate and AI values, the template itself as the weapon reference, and
// its round's damage, pellet count and damage class.
WeaponUse weapon_use_of(const engine::WeaponTemplate& gun);
// A placed record's own weapon record.
WeaponUse weapon_use_of(const engine::WeaponStats& weapon);
// The AI block's accuracy within 0 to 1; 0.5 without a block (or for a value that is no number).
float accuracy_of(const std::optional<engine::AiTemplate>& ai);

}  // namespace kq::alpha::npc
