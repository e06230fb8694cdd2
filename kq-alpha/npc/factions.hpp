#pragma once
// Which people fight her: the faction codes, the unit names and the scripts' faction words
// that give them, the hostility rule, and the faction operations of the mission driver.
#include <optional>
#include <set>
#include <string_view>

#include "kq-alpha/npc/people_state.hpp"

namespace kq::alpha::npc {

// From a unit or object name: its beginning, trailing blank included ("vz soldier" is "Vza",
// "vz_hum_soldier" has none).
std::optional<FactionCode> faction_code_of_unit_name(std::string_view name);
// From the faction word of the scripts' Pursuit request; the whole word must match.
std::optional<FactionCode> faction_code_for_script(std::string_view word);

// Hostile now (the set, or "Vza" alone while there is none), or pursuing her.
bool faction_is_hostile(const PeopleState& people, std::string_view code);
// Recomputes `hostile` of every person with a faction code; one that stops being hostile
// stops fighting.
void update_hostile_flags(PeopleState& people);

void set_hostile_factions(PeopleState& people, const std::set<FactionCode>& codes);
// The Pursuit request; no seconds mean for good.
void make_faction_hostile(PeopleState& people, std::string_view code, std::optional<float> seconds);
// The PursuitClear request: only the pursuits set for good end.
void expire_faction_hostility(PeopleState& people);

}  // namespace kq::alpha::npc
