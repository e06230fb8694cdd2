#pragma once
// What the game tells the mission scripts, and asks of them, by running a labelled snippet or
// calling a script module between steps: her death, the shop, support items, resources,
// hijacks, designators, strikes and deliveries. Every failure is a log line; nothing raises.
#include <cstdint>
#include <string>
#include <string_view>

#include "kq-game/host/script_host.hpp"

namespace kq::game {

// A Lua failure's one-line text: "script: " and the error, its lines joined by " | ".
std::string script_error_line(std::string_view lua_error);

void notify_hero_died(ScriptHost& host);
void close_script_shop(ScriptHost& host);
bool open_script_shop(ScriptHost& host, std::string_view faction);
bool call_in_support(ScriptHost& host, std::string_view key);
// The key and the numbers reach the scripts as the snippet's arguments.
void stock_support(ScriptHost& host, std::string_view key, std::int32_t count, double cash, double fuel);
void give_resources(ScriptHost& host, double cash, double fuel, std::string_view reason);
bool start_hijack_script(ScriptHost& host, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t id);

// A designator the game made: a new object from the host's one counter, owned by `owner`,
// announced to `ZuvSupportManager.OnActivate`. Gives its guid.
std::uint32_t designator_activated(ScriptHost& host, std::uint32_t owner, std::string_view name, Position position);
void designator_timer(ScriptHost& host, std::uint32_t guid, Position position);
void flyby_arrived(ScriptHost& host, std::uint32_t guid, Position position);
void ordnance_burst(ScriptHost& host, std::uint32_t guid, Position position);
void delivery_arrived(ScriptHost& host, std::uint32_t guid, std::string_view goal);

}  // namespace kq::game
