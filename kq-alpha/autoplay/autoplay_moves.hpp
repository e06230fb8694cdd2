#pragma once
// The self-play driver's moves: reading her from the game, walking and driving toward a point
// along a planned way, watching her headway with side jumps and hops, stopping a vehicle to
// get out, and the vehicle she takes for a long way.
#include <cstddef>
#include <optional>
#include <string>

#include "kq-alpha/autoplay/autoplay_state.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"

namespace kq::alpha::autoplay {

// Her character when it has a body in the world.
const player::HeroCharacter* her(const game::Game& game);
player::HeroCharacter* her(game::Game& game);
engine::PhysicsWorld* physics_of(game::Game& game);
const engine::PhysicsWorld* physics_of(const game::Game& game);
// The index of the vehicle in play she sits in, when it is in the list.
std::optional<std::size_t> seated_vehicle(const game::Game& game);
// A vehicle's world matrix, when it has a body in a physics world.
std::optional<engine::Mat4> vehicle_pose(const game::Game& game, std::size_t vehicle);
std::optional<Vec3> vehicle_position(const game::Game& game, std::size_t vehicle);
float vehicle_speed_of(const game::Game& game, std::size_t vehicle);
bool is_following(const npc::PersonState& person);

// Sets the arrival once, with its time.
void note_arrival(AutoplayState& state);
// The reset of the per-goal headway: closest, progress, the way.
void restart_headway(AutoplayState& state);

void go_to(AutoplayState& state, player::HeroControls& controls, game::Game& game, const Vec3& target, float step);
void walk_to(AutoplayState& state, player::HeroControls& controls, float radius, float step, game::Game& game,
             const Vec3& target);
// True when it hopped her; the caller then leaves the controls neutral.
bool note_headway(AutoplayState& state, game::Game& game, float distance_left, const Vec3& target);
void hop_ahead(AutoplayState& state, game::Game& game, float seconds, const Vec3& target);
void stop_and_get_out(player::HeroControls& controls, AutoplayState& state, float speed);

// The point to steer toward this tick, along a way planned round walls, water and slopes.
Vec3 plan_way(AutoplayState& state, game::Game& game, float speed, bool driving, std::optional<std::size_t> vehicle,
              const Vec3& start, const Vec3& goal);
// What the way's log line says of a new way ("goes round: …", "is not found: …"), or none when
// it is not worth a line: found and at most 1.15 times the straight distance.
std::optional<std::string> way_verdict(const traffic::Route& route, const Vec3& start, float straight);
// The planner's limits for her on foot or seated in a vehicle.
traffic::RouteParams planner_limits(const game::Game& game, bool driving, std::optional<std::size_t> vehicle);
// The sea level handed to the planner: the world's, but not below -36.
float planner_sea_level(const game::Game& game);

// True while reversing.
bool drive_to(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::size_t vehicle,
              const Vec3& target, float radius, float step);
void board_vehicle(player::HeroControls& controls, AutoplayState& state, game::Game& game, std::size_t vehicle,
                   float step);
bool vehicle_takeable(const game::Game& game, const AutoplayState& state, const Vec3& her_position,
                      std::size_t vehicle, float radius);
std::optional<std::size_t> vehicle_to_take(const game::Game& game, const AutoplayState& state,
                                           const Vec3& her_position);
bool ground_beside_boat_door(const engine::PhysicsWorld& physics, const traffic::VehicleInPlay& vehicle);
bool boat_at_shore(const game::Game& game, std::size_t vehicle);
bool vehicle_can_leave(const game::Game& game, std::size_t vehicle);
// The drive's state line for the vehicle she drives (empty without a body in a streamed world).
std::string drive_status(const game::Game& game, std::size_t vehicle, bool reversing);
// Her place, or the point `distance` from the target on her side (along +x when she stands on it).
Vec3 point_off(const Vec3& target, const Vec3& her_at, float distance);

}  // namespace kq::alpha::autoplay
