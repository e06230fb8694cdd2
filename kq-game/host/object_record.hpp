#pragma once
// The host's cached record of an object the scripts may name, keyed by guid.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-game/host/script_request.hpp"

namespace kq::game {

struct ObjectRecord {
  std::optional<std::uint32_t> rides;  // the vehicle it sits in
  std::optional<std::uint32_t> faction_hash;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> identity;  // a layer object's pair
  std::string name;
  std::vector<std::string> labels;
  std::vector<std::uint32_t> label_hashes;  // its names and tags as name hashes
  Position position{};
  float yaw = 0;
  float health = 100;
  float max_health = 100;
  float fuel = 100;
  bool alive = true;
  bool seated = false;
  bool player_controlled = false;
  bool awake = true;
  bool hidden = false;
  // The host core's own flags.
  bool ready = false;
  bool seat_flag = false;  // selects the letters "i"/"o" of the seat events
  bool person = false;
  bool moving = false;
  std::uint32_t motion_counter = 0;
  bool vehicle_flag = false;
  std::uint32_t vehicle_value = 0;
  bool changed = false;
  bool member = false;  // a layer object's member, made by the host
};

ObjectRecord new_object_record(std::string name, Position position);

}  // namespace kq::game
