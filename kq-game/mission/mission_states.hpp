#pragma once
// The scripts' contracts as three sorted lists, read from their flow module, and the saved
// script text handed to the host before its boot.
#include <expected>
#include <string>
#include <vector>

#include "kq-game/host/script_host.hpp"

namespace kq::game {

struct MissionStates {
  std::vector<std::string> done;
  std::vector<std::string> active;
  std::vector<std::string> offered;
  friend bool operator==(const MissionStates&, const MissionStates&) = default;
};
// "<count> done [a b], active [c], on offer [d]"
void display_fmt(std::string& out, const MissionStates& s);

std::expected<MissionStates, std::string> read_mission_states(ScriptHost& host);
std::expected<MissionStates, std::string> script_mission_states(ScriptHost& host);

// A loaded save's script text, read back by the next boot; the old one is dropped.
void set_saved_script_text(ScriptHost& host, std::string text);

}  // namespace kq::game
