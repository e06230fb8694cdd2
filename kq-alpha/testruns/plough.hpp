#pragma once
// --plough with the drive run: her vehicle is parked a fixed distance short of the nearest
// object of the asked kind (fence, lamp, plant, box, any crashable), of another vehicle
// ("car") or of a state layer's prop by its id ("prop:" and the id), facing it, so that the
// drive, which does not steer while ploughing, runs straight through it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::testruns {

inline constexpr float kPloughSearch = 150.0f;     // m around her vehicle
inline constexpr float kShortOfObject = 12.0f;     // m
inline constexpr float kShortOfVehicle = 14.0f;    // m
inline constexpr float kParkGroundAbove = 200.0f;  // m above the target the ground is looked for
inline constexpr float kParkGroundReach = 400.0f;  // m down
inline constexpr float kParkLift = 1.0f;           // m above the ground

// Where a vehicle parks `short_by` metres from `target` along the ground-plane direction
// (dx, dz), facing the target; a zero or broken direction counts as +x.
struct ParkingSpot {
  engine::Vec3 position{0, 0, 0};
  float yaw = 0;  // radians; the vehicle faces (sin yaw, 0, cos yaw)
  friend bool operator==(const ParkingSpot&, const ParkingSpot&) = default;
};
ParkingSpot parking_spot(const engine::PhysicsWorld& physics, const engine::Vec3& target, float dx,
                         float dz, float short_by);

// The id of a "prop:" form, which parks before a state layer's prop: the rest without its
// leading "0x"s, in hexadecimal; none when it is not one (the word is then a kind word).
std::optional<std::uint32_t> plough_prop_id(std::string_view word);

// The set-up; true when her vehicle was parked for a plough (the drive then does not steer).
// Every case that finds nothing logs its one line and leaves the vehicle where it was.
bool set_up_plough(game::Game& game, std::string_view word);

}  // namespace kq::alpha::testruns
