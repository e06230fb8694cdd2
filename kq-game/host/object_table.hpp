#pragma once
// The script object table's shared operations: guids for new objects, spawning with drivers
// and crews, the virtual objects that stand for names, name and position look-ups, labels,
// moves with riders and the held weapons' names.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-game/host/host_context.hpp"

namespace kq::game {

// The next guid of an object the host makes: the counter's value plus 0x40000001, then the
// counter grows by one.
std::uint32_t take_spawn_guid(HostContext& host);

// Registers a spawned object (with its driver and, for a "(full)" template, its crew) and
// queues their `Spawn` and `EnterVehicle` requests. Gives the object's guid.
std::uint32_t spawn_script_object(HostContext& host, std::string_view what, Position position, float yaw);

// The virtual object of a name (compared in ASCII lower case), made on first use.
std::uint32_t virtual_object_by_name(HostContext& host, std::string_view name);
bool is_virtual_guid(std::uint32_t guid);

// The smallest guid of a record named so (ASCII case ignored), held weapons skipped.
std::optional<std::uint32_t> world_guid_by_name(const HostContext& host, std::string_view name);
// The record's position, else the host's second position for the guid.
std::optional<Position> object_position_by_guid(const HostContext& host, std::uint32_t guid);

// The name hashes of the record's labels, then its label hashes from the game's data.
std::vector<std::uint32_t> object_label_hashes(const ObjectRecord& record);
struct LabelMatchTerm {
  std::uint32_t hash = 0;
  bool negated = false;
};
bool record_matches_labels(const ObjectRecord& record, std::span<const LabelMatchTerm> terms);

// Moves the object (or the vehicle it rides) and everyone aboard, and queues the moved object's
// `Move`. Gives the guid of the object moved.
std::uint32_t move_object_with_riders(HostContext& host, std::uint32_t guid, Position position);

// The name of a held weapon's listed object; none when it is not held or has no record.
std::optional<std::string> held_weapon_name(const HostContext& host, std::uint32_t weapon);
// The first of the owner's weapons named exactly so; 0 when none.
std::uint32_t owner_weapon_by_name(const HostContext& host, std::uint32_t owner, std::string_view name);
// False for a weapon without a name or one whose lower-case name is a gun name.
bool weapon_in_name_set(const HostContext& host, std::uint32_t weapon);

// The short text of a script argument for log lines: "nil", an integer's digits, a quoted
// string, otherwise the kind's name.
std::string lua_value_text(lua_State* L, int index);

}  // namespace kq::game
