#pragma once
// Small operations through which the game reads and writes a script host between steps.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kq-game/host/script_host.hpp"

namespace kq::game {

bool buy_through_shop(ScriptHost& host, std::string_view item, double number);
void set_key_held(ScriptHost& host, std::uint32_t control, bool held, std::optional<double> time);
void clear_motion_flags(ScriptHost& host, std::uint32_t guid);
std::optional<std::uint32_t> find_layer_object_guid(const ScriptHost& host, std::uint32_t id);
void post_named_script_event(ScriptHost& host, std::string_view name);
void set_player_vehicle_state(ScriptHost& host, bool flag, std::uint32_t value);
std::optional<std::uint32_t> guid_by_object_name(const ScriptHost& host, std::string_view name);
template <class V>
std::optional<V> guid_by_exact_name(const std::map<std::string, V>& names, std::string_view name) {
  auto it = names.find(std::string(name));
  if (it == names.end()) return std::nullopt;
  return it->second;
}
void update_object_pose(ScriptHost& host, std::uint32_t guid, Position position, float heading);
void push_controller_input(ScriptHost& host, std::uint32_t value);
// Calls `Tq.Spawn(what, x, y, z, 0)` with the name passed as a Lua string and gives the guid.
std::optional<std::uint32_t> spawn_through_scripts(ScriptHost& host, std::string_view what, float x,
                                                   float y, float z);

}  // namespace kq::game
