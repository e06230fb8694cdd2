#pragma once
// Vehicles in play that have no body yet get one: island vehicles at their recorded spots,
// vehicles a save brought back at their saved spots, and the rest parked on level ground in
// front of her by a grid search every half second. Vehicles far from the focus are parked in
// the physics world and woken again as she nears; idle vehicles are held still.
#include <cstdint>
#include <vector>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

inline constexpr std::uint32_t kParkingAttempts = 40;

// With a world and a hero placed: every vehicle without a body at a recorded spot.
void place_recorded_vehicles(Game& game);

inline constexpr float kIslandVehicleInterval = 1.0f;
inline constexpr std::size_t kIslandVehicleLimit = 12;
// With a world and a hero placed, once a second while she stands: the island's parked
// vehicles near her that are not in play yet, nearest first, up to twelve island vehicles in
// play, each asked for once; their models load on threads of their own (`start`) and come
// back as vehicles at their recorded spots.
void choose_island_vehicles(Game& game, float dt, const traffic::StartVehicleLoad& start);
void choose_island_vehicles(Game& game, float dt);
// With a world and her in control: vehicles matched by model key to the saved spots.
void give_saved_spots(Game& game);
// With a world and her in control: the grid search for the vehicles that have no spot.
void park_waiting_vehicles(Game& game, float dt);
// With a world: park and wake by the distance from the focus, and hold the idle vehicles.
void keep_simulation_range(Game& game, float dt);

inline constexpr float kBoatSprayInterval = 0.05f;
// With a world, every 0.05 s while it has a sea: each boat that runs at 4 m/s or more on the
// water (within 1.5 m of the sea level) throws spray up on both sides of its bow and leaves
// foam at its stern, the more the faster it goes (full at 16 m/s).
void raise_boat_spray(Game& game, float dt);

inline constexpr float kRotorSpeed = 30.0f;  // rad/s
// A vehicle's rotor angle after a tick: her helicopter, unless wrecked, turns at 30 rad/s, any
// other kind by the distance its body rolls forward; another's helicopter keeps its angle.
void advance_rotor_angle(traffic::VehicleInPlay& vehicle, const engine::PhysicsWorld& physics,
                         bool hers, float dt);

// The points the search tries on its `attempt`th try (from 1), nearest the centre 14 m in
// front of her first: a square of 4 m steps, 2 (12 + attempt / 2) + 1 on a side, leaving out
// the points within 6 m of her.
std::vector<engine::Vec3> parking_candidates(const engine::Vec3& her, float facing,
                                             std::uint32_t attempt);

// How far above or below her the ground at a candidate may lie: it grows with the horizontal
// distance and stops at 8 m (and the ground test allows 2 m more).
float parking_tolerance(float distance);

}  // namespace kq::alpha::game
