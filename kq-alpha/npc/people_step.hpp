#pragma once
// The island's people in one tick: the damage marks turned into script events, the pursuits
// and hostility kept current, people taken out of and brought into play, and every person's
// turn (ambient clips, water, the fight, the peaceful activities with their guarded moves,
// facing, gait and animation, the push onto its body), then the spotters' callouts.
#include <span>
#include <string_view>

#include "kq-alpha/npc/people_combat.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::alpha::npc {

// The world's placed-person records are its `Walker`s.
void step_people(PeopleState& people, engine::PhysicsWorld& world,
                 std::span<const engine::Walker> placed, const Vec3& her, const HeroTarget& target,
                 float dt);

// The report name of a person's state: "dead", "landing", "fighting", "fleeing", ...
std::string_view person_state_name(const PersonState& person);

// One person's turn of the step (also run by the tests on their own people).
void person_turn(PeopleState& people, PersonState& person, engine::PhysicsWorld& world,
                 const HeroTarget& target, Xorshift64& rng, std::vector<Vec3>& callouts, float dt);

// The people's random state as a generator (a zero state starts again from the seed), and
// its words stored back.
Xorshift64 people_random(const PeopleState& people);
void keep_random(PeopleState& people, const Xorshift64& rng);

}  // namespace kq::alpha::npc
