#pragma once
// The moving window of the island's placed people around her: respawns of dead placed people,
// people taken out of play far away or with their layer, warnings about unloaded static
// layers, mission targets, and the nearest waiting records brought into play within budgets.
//
// The world's placed-person record is its `Walker`: object id `entity`, layer id `layer_key`,
// respawn delay `seconds_per_cycle`, model key flag and key `model_flag` / `model_key`, the
// object's name `name` (its display name too), the class name `template_name`, weighted units
// `population`, patrol points `route`, AI tuning `ai`, gun `weapon_template`, `position` and
// `rotation`.
#include <span>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-core/random.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::alpha::npc {

inline constexpr std::uint32_t kLayerCap = 48;
inline constexpr std::uint32_t kSpawnerCap = 24;

bool is_spawner_id(std::uint32_t id);

// Whether a placement stands as nobody: a person in a model of its own that neither fights nor
// is a story character.
bool is_model_extra(const engine::Walker& record, bool is_target);

// The people step's placement stages, in order.
void place_people(PeopleState& people, engine::PhysicsWorld& world,
                  std::span<const engine::Walker> placed, const Vec3& her, Xorshift64& rng,
                  float dt);

// The story template of a model name and key, asked for once when it is not yet built.
std::optional<std::uint32_t> story_template_index(PeopleState& people, std::string_view name,
                                                  std::uint32_t key);

}  // namespace kq::alpha::npc
