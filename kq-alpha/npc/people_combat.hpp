#pragma once
// The fighting side of the people's step: provocation and pursuits, noticing her and keeping
// her in sight, the fight's moves (cover, steps and flanking, chases with detours), its shots,
// guns and grenades, the spotters' callouts, and the soldier statistics.
#include <map>
#include <optional>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-core/random.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::npc {

// Her target record: whether she can be targeted, and her aim point (her position raised by
// 1.2 m).
struct HeroTarget {
  bool targetable = false;
  Vec3 aim{0, 0, 0};
};

// The default rifle values of people without weapon-use values.
engine::AiWeaponUse default_weapon_use();
// The weapon-use values a person fights with, and its shot interval.
engine::AiWeaponUse fighting_values(const PersonState& person);
float shot_interval(const PersonState& person);

// The room along a direction from chest height (0.9 m), a miss counting as the full reach.
float room_along(const engine::PhysicsWorld& world, const PersonState& person, const Vec3& dir,
                 float reach);

// Every pursuit loses dt; one at 0 or below gives up (logged) and is listed.
void tick_pursuit_timers(std::map<FactionCode, float>& pursuits, float dt,
                         std::vector<FactionCode>& ended);

// Damage marks become script events and provoked factions pursue her for 120 s.
void provoke_people(PeopleState& people);

// The sight test from the eye (1.6 m up) to her aim point: in range, in the field of view
// when asked, and nothing in between.
bool sees_her(const engine::PhysicsWorld& world, const PersonState& person, const Vec3& aim,
              bool field_of_view);

// A hostile person that is not fighting looks for her every 0.2 s.
void notice_her(PersonState& person, const engine::PhysicsWorld& world, const HeroTarget& target,
                float dt);

// One tick of the fight; false when the person lost her (it goes back to its activity).
bool fight(PersonState& person, const engine::PhysicsWorld& world, const HeroTarget& target,
           Xorshift64& rng, float dt);
// Drops the fight and its manoeuvres.
void stop_fighting(PersonState& person);

// The hidden spot near the person nearest to it, on the first ring that has one.
std::optional<Vec3> find_cover(const PersonState& person, const engine::PhysicsWorld& world,
                               const Vec3& threat);

// The spotters' callouts bring the hostile people near them into the fight.
void call_out(PeopleState& people, const std::vector<Vec3>& callouts, const HeroTarget& target);

void count_soldier_seconds(PeopleState& people, const PersonState& person,
                           const engine::PhysicsWorld& world, const HeroTarget& target, float dt);

}  // namespace kq::alpha::npc
