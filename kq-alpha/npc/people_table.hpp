#pragma once
// The people table's operations: making a person from a template, finding people by object
// id, the death every road of harm ends in, the scripts' removals and kills, rides in
// vehicles, and the killed ids a save keeps.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::npc {

// FNV-1a over the little-endian bytes of x, z and yaw.
std::uint32_t person_seed(float x, float z, float yaw);

// A person of the template at its spawn values: the body copied with gait 0, its idle move
// looping, its move slots, hand and grip bones and look (the given one, else one made for the
// object's name). Not yet in the list.
PersonState make_person(PeopleState& people, std::uint32_t template_index,
                        std::optional<std::vector<std::uint8_t>> look, std::string_view name);

// The first person with the object id.
PersonState* find_person(PeopleState& people, std::uint32_t id);

// The person dies: not alive nor fighting, marked just died, its flight, overlay and grip
// dropped, the push set, its death clip (when it has one) played once.
void person_dies(PersonState& person, const Vec3& push);

// The killed ids, then the ids of the dead records; ascending, each once.
std::vector<std::uint32_t> list_people_ids(const PeopleState& people);
// The scripts' Remove (`remove`) or Kill of an id; the id is killed either way.
void remove_people(PeopleState& people, engine::PhysicsWorld& world, std::uint32_t id, bool remove);
// Into a vehicle (`ride`): true when someone left the list. Out again: true when the id rode;
// it comes back into play at `at`.
bool despawn_person(PeopleState& people, engine::PhysicsWorld& world, std::uint32_t id, bool ride,
                    const Vec3& at);
// Every record with the id leaves the list with its body; `removed` tells whether one did.
void remove_person_by_id(std::vector<PersonState>& list, std::uint32_t id,
                         engine::PhysicsWorld& world, bool& removed);

}  // namespace kq::alpha::npc
