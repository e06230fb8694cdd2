#pragma once
// The part of the host context that the mission hooks keep: the registered layer objects and
// their members, the labels known by name, the people's current states, the objects the game
// spawned for the scripts and what the music plays.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kq::game {

// A layer object's member entry: a first text and the member's name.
using MemberEntry = std::pair<std::string, std::string>;

// An object the game spawned for the scripts, by its two keys, and whether it is ready.
struct SpawnedObject {
  std::array<float, 3> position{};
  bool ready = false;
  friend bool operator==(const SpawnedObject&, const SpawnedObject&) = default;
};

struct MissionHostState {
  // Registered layer objects: guid -> a copy of the member entries.
  std::map<std::uint32_t, std::vector<MemberEntry>> layer_objects;
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> pairs;
  std::map<std::uint32_t, std::uint32_t> member_owners;  // member guid -> layer object guid
  std::map<std::string, std::vector<std::uint32_t>> labels_by_name;  // lower-case name
  std::map<std::uint32_t, std::string> human_states;  // guid -> current state text
  std::map<std::pair<std::uint32_t, std::uint32_t>, SpawnedObject> spawned;
  std::optional<std::uint32_t> player_owner;  // handed to the scripts as `__kq_owner`
  std::set<std::uint32_t> visible;  // the objects the game currently sees
  std::optional<std::string> music_name;  // what the music or a radio plays
  std::string score_name;
};

}  // namespace kq::game
