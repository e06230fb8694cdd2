/*
 * Changes functions inside the scripts' Lua modules by running short chunks, and logs how each
 * went. run_patch leaves a chunk's single result on the stack, and the calling function reads it
 * as a success flag or as text for the log. Errors end up as log lines, so a failed patch does not
 * stop the caller. The replaced functions stay in the Lua state after these calls return.
 */
#include "kq-game/mission/startup_patches.hpp"

#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/log_prefix.hpp"
#include "kq-game/mission/host_hooks.hpp"
#include "kq-game/mission/movie_queue.hpp"

namespace kq::game {

namespace {

// The skip mode answers false only while the teleport runs. The inner `pcall` makes sure the kept
// function goes back even when the teleport raises, and the error is then raised again with level
// 0, which adds no position to it.
constexpr std::string_view kTeleports = R"(
local util = rawget(_G, "ZuvUtil")
local cheat = rawget(_G, "ZuvCheatBootstrap")
if type(util) ~= "table" or type(cheat) ~= "table" then return false end
local tele = rawget(util, "TeleportHeroesToLocations")
if type(tele) ~= "function" then return false end
rawset(util, "TeleportHeroesToLocations", function(...)
  local kept = cheat.IsSkipModeEnabled
  cheat.IsSkipModeEnabled = function() return false end
  local ok, err = pcall(tele, ...)
  cheat.IsSkipModeEnabled = kept
  if not ok then error(err, 0) end
end)
return true
)";

// The scripts' own function returns to its place when it answers false or nil, or when there is
// mission skip data. Otherwise a function that answers false takes over. If the own function
// answers true and there is no skip data, the mode is off but the returned text is "true".
constexpr std::string_view kEndSkipMode = R"(
local cheat = rawget(_G, "ZuvCheatBootstrap")
if type(cheat) ~= "table" then return "no ZuvCheatBootstrap" end
local own = __kq_own_skip_mode
local said = "none"
local ok, on = false, nil
if type(own) == "function" then
  ok, on = pcall(own)
  if ok then said = tostring(on) else said = "error: " .. tostring(on) end
  local skipping = type(cheat.GetMissionSkipData) == "function" and cheat.GetMissionSkipData() ~= nil
  if ok and (on == false or on == nil or skipping) then
    cheat.IsSkipModeEnabled = own
    return said
  end
end
cheat.IsSkipModeEnabled = function() return false end
return said
)";

// The listener runs first, so an error in it keeps the scripts' function from running.
// `__kq_support` is captured here and must be set beforehand. Run this once per Lua state, because
// a second run wraps the wrapper and reports each item twice. The removal wrapper is installed
// even when the scripts have no such function.
constexpr std::string_view kFollowFreebies = R"(
local data, ears = ZuvSupportData, __kq_support
if type(data) ~= "table" or type(data.AddFreebie) ~= "function" then return false end
local add, remove = data.AddFreebie, data.RemoveFreebie
data.AddFreebie = function(...)
  ears.AddFreebie(...)
  return add(...)
end
data.RemoveFreebie = function(...)
  ears.RemoveFreebie(...)
  if type(remove) == "function" then return remove(...) end
end
return true
)";

// Runs a patch chunk for its one result, left on top of the stack.
std::expected<void, std::string> run_patch(lua_State* L, std::string_view code, std::string_view chunk_name) {
  // Takes no stack guard of its own, because the callers still read the result at -1 after it
  // returns.
  if (auto r = load_text_chunk(L, code, chunk_name); !r) return r;
  return pcall(L, 0, 1);
}

}  // namespace

void install_movie_hold_and_teleports(ScriptHost& host) {
  const std::string movies = hold_script_movies(host);
  lua_State* L = host.L();
  StackGuard guard(L);
  if (auto r = run_patch(L, kTeleports, "=teleports"); !r) {
    host.log.push_back("teleports: " + script_error_line(r.error()));
  } else if (!lua_toboolean(L, -1)) {
    host.log.push_back("teleports: no ZuvUtil.TeleportHeroesToLocations");
  }
  host.log.push_back(movies);
}

void end_skip_mode(ScriptHost& host) {
  lua_State* L = host.L();
  StackGuard guard(L);
  if (auto r = run_patch(L, kEndSkipMode, "=end skip mode"); !r) {
    host.log.push_back(std::string(kSkipModePrefix) + script_error_line(r.error()));
    return;
  }
  // A missing module is not an error here; the line then ends in "(the scripts' own: no
  // ZuvCheatBootstrap)".
  host.log.push_back(kq::format("{}off after the start (the scripts' own: {})", kSkipModePrefix,
                                read_string(L, -1).value_or("nil")));
}

void follow_freebies(ScriptHost& host) {
  lua_State* L = host.L();
  StackGuard guard(L);
  if (auto r = run_patch(L, kFollowFreebies, "=follow freebies"); !r) {
    host.log.push_back(std::string(kFreeSupportPrefix) + script_error_line(r.error()));
  } else if (lua_toboolean(L, -1)) {
    host.log.push_back(std::string(kFreeSupportPrefix) + "followed (ZuvSupportData.AddFreebie)");
  } else {
    host.log.push_back(std::string(kFreeSupportPrefix) + "no ZuvSupportData.AddFreebie to follow");
  }
}

}  // namespace kq::game
