#pragma once
// The pictures of the mission run: while self-play plays, each delivery as its helicopter
// hovers and once its load is down, the start's boat and her ashore after it, what each crate
// leaves, her PDA as she opens it, the satellite's view as each timing wheel comes up and her
// view after each bomb; with --support her view 2 s and 6 s after the first ordnance goes off.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha::mission {
struct MissionPlay;
}

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kDownPictureTicks = 360;
inline constexpr std::uint32_t kPickupPictureTicks = 120;
inline constexpr std::uint32_t kBoatPictureTicks = 1200;
inline constexpr float kBoatPictureSpeed = 12.0f;  // m/s
inline constexpr std::uint32_t kAshorePictureTicks = 180;
inline constexpr std::uint32_t kBombPictureTicks = 120, kBombLatePictureTicks = 480;
inline constexpr std::uint32_t kStrikePictureTicks = 120, kStrikeLatePictureTicks = 360;
inline constexpr float kLookBack = 30.0f, kLookRaise = 6.0f;  // the eye behind a subject, m
inline constexpr float kEyeAboveGround = 2.0f;

// One frame with the overlay's HUD layer (a fresh overlay, no HUD thread), written to path.
std::optional<Error> picture_with_hud(ScenarioInputs& in, mission::MissionPlay* play,
                                      const std::filesystem::path& path);

// A picture from `eye` (else 30 m from subject toward her point and 6 m up, at least 2 m over
// the ground there) looking at target; the camera is put back after. Gives the eye.
std::expected<engine::Vec3, Error> look_at_picture(ScenarioInputs& in, const engine::Vec3& subject,
                                                   const engine::Vec3& target,
                                                   std::optional<engine::Vec3> eye,
                                                   const std::filesystem::path& path);

struct DownPicture {
  std::uint32_t due = 0, n = 0;
  engine::Vec3 eye{0, 0, 0}, hover{0, 0, 0};
};
struct PickupPicture {
  std::uint32_t crate = 0, pickup = 0, due = 0, n = 0;
};
struct BombPicture {
  std::uint32_t due = 0, n = 0, seconds = 0;
  float x = 0, z = 0;
};

struct MissionPictures {
  std::set<std::uint32_t> deliveries;
  std::vector<DownPicture> down;
  std::set<std::pair<std::uint32_t, std::uint32_t>> pickup_pairs;
  std::vector<PickupPicture> pickups;
  bool boat_seen = false;
  std::uint32_t seated_tick = 0;
  bool boat_marked = false;
  std::uint32_t marked_tick = 0;
  bool in_boat = false;  // she drove the boat last tick
  bool ashore_armed = false;
  std::uint32_t ashore_tick = 0;
  std::uint32_t satellites = 0, pdas = 0;
  bool was_timing = false, pda_was_open = false;
  std::uint32_t bombs = 0;
  std::vector<BombPicture> bomb_pictures;
  bool first_blast = false;
  std::uint32_t first_blast_tick = 0;
};

// Every tick with self-play, after the tick's frame; a picture's error ends the run.
std::optional<Error> self_play_pictures(MissionPictures& pictures, std::uint32_t tick, ScenarioInputs& in,
                                        mission::MissionPlay* play);

// Every tick with --support items.
std::optional<Error> strike_pictures(MissionPictures& pictures, std::uint32_t tick, ScenarioInputs& in,
                                     mission::MissionPlay* play);

}  // namespace kq::alpha::testruns
