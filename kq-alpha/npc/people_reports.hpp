#pragma once
// What the scenario runs print of the people: the fighting soldiers by combat state, and the
// role a placement plays.
#include <string>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::alpha::npc {

// "in cover", "chasing", "stepping" or "shooting": the combat state of a fighting person.
std::string_view combat_state_word(const PersonState& person);
// "no soldier fighting", or "soldiers 3 shooting, 1 chasing" in first-seen order.
std::string people_combat_report(const PeopleState& people);

// The role a placement plays: the person it stands as, or why nobody or who is waited for.
// `spawner_templates` is the number of templates of the placement's spawner.
std::string describe_people_roles(const PeopleState& people, const engine::Walker& placement,
                                  std::uint32_t spawner_templates);

}  // namespace kq::alpha::npc
