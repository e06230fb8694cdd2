#pragma once
// The player's and the world's parts of a save: built from the running game for writing, and
// put back into it after loading.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::game {

// What a save carries of the player and the world besides the company and the scripts.
struct SaveRecord {
  PlayerSave player;
  std::vector<VehicleSave> vehicles;
  std::vector<std::uint32_t> killed;
  friend bool operator==(const SaveRecord&, const SaveRecord&) = default;
};

// The launcher kind a save without one reads as.
std::string default_save_launcher();

// Puts a loaded save into the running world; false, with the game untouched, without a
// streamed world, with no hero placed, or when the saved place, angles or health are not
// finite numbers.
bool apply_save(Game& game, SaveRecord save);

// The record for writing; none without a streamed world or a placed hero.
std::optional<SaveRecord> save_player_weapons(const Game& game);

// The vehicles in play that stand with a body, then the saved spots not placed yet.
std::vector<VehicleSave> collect_vehicle_saves(std::span<const traffic::VehicleInPlay> vehicles,
                                                         std::span<const SavedSpot> saved,
                                                         const engine::PhysicsWorld& physics);

// Every person in play dropped; the killed ones are not spawned again.
void restore_people(npc::PeopleState& people, std::vector<std::uint32_t> killed);

}  // namespace kq::alpha::game
