#pragma once
// The Lua glue of a mission session: snippets run once after the set-up that record the
// scripts' HUD, dialog and trespass calls in plain tables for the HUD snapshot and add the
// restored support items, two evaluated snippets (the spawn point and the attitudes), and the
// per-tick rewrap of dialog modules loaded later.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kq-game/host/script_host.hpp"

namespace kq::game {

inline constexpr std::size_t kHudCallsKept = 64;

// Runs "radar regions", "hud calls", "dialog boxes", "trespass" and "restored support" in that
// order; a failure is logged as "<label>: <error>" and the next one still runs.
void run_mission_glue(ScriptHost& host);
// Calls `__kq_wrap_dialogs` when it is a function; its errors are dropped.
void rewrap_dialogs(ScriptHost& host);
// The sequence number of the contract fanfare whose callback still waits.
std::optional<std::int64_t> pending_fanfare_callback(ScriptHost& host);
// The scripts' first spawn location name, if a string.
std::optional<std::string> evaluate_spawn_point(ScriptHost& host);
// The factions' attitude labels towards the player's faction (text answers only).
std::map<std::string, std::string> evaluate_attitudes(ScriptHost& host);

}  // namespace kq::game
