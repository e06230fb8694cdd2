#pragma once
// Small routines of the event watches that live with the missions code: parameter and name
// readers, the proximity test, objects near a point, handler calls with packed arguments, the
// scripts' report callback, the layer requests among a step's requests and two table readers.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-game/events/event_kinds.hpp"
#include "kq-game/events/event_world.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::game {

// `params[position]` of the table at `table_index` with ASCII letters lowered, when it is a
// string; none for anything else.
std::optional<std::string> param_text_lower(lua_State* L, int table_index, int position);

// "" matches only ""; "*" every name; "head**" a name whose part before its first "." is
// "head"; any other pattern the equal name. Letters compare without ASCII case.
bool name_matches(std::string_view pattern, std::string_view name);

// The guids of death-watch entries whose object was not yet dead, that `selected` holds;
// ascending, each once.
std::vector<std::uint32_t> alive_watched_guids(std::span<const EventEntry> entries,
                                               std::span<const std::uint32_t> selected);

// The proximity test: each guid with a position qualifies at the first target with a position
// for which "within the radius" differs from `outside`. The squared distance is formed in
// 32-bit floats (without the height when `flat`) and compared in double.
std::vector<std::uint32_t> guids_near_targets(std::span<const std::uint32_t> guids,
                                              std::span<const std::uint32_t> targets, const EventWorld& world,
                                              double radius, bool outside, bool flat);

// The objects (in table order) that exist, bear one of the names when names are given, carry a
// wanted faction and no unwanted one, and lie within `radius` of `point`.
std::vector<std::uint32_t> objects_near_point(const HostContext& host, const EventWorld& world,
                                              const std::vector<std::string>* names,
                                              std::span<const std::uint32_t> wanted,
                                              std::span<const std::uint32_t> unwanted, Position point,
                                              double radius);

// Calls `function` with the array values of `args` (when it is not empty) followed by what
// `extra` pushes; gives the count of results left on the stack, or the error (an error reading
// `args` comes before any call).
std::expected<int, std::string> call_with_packed_args(lua_State* L, const LuaRef& function, const LuaRef& args,
                                                      const std::function<int(lua_State*)>& extra = {});

struct DeferredHandler {
  std::uint32_t id = 0;
  LuaRef callable;
  LuaRef args;
  std::vector<LuaRef> extra;
};
struct HandlerOutcome {
  std::uint32_t id = 0;
  std::expected<void, std::string> result;
};
// Calls each entry whose callable is a function; the others are dropped.
std::vector<HandlerOutcome> call_deferred_handlers(lua_State* L, std::vector<DeferredHandler> entries);

// Calls the scripts' report function (from `Report.Init`) with the guid and the stage; without
// one, nothing happens.
std::expected<void, std::string> call_report_callback(ScriptHost& host, std::uint32_t guid, int kind);

// The `Layer` requests as (operation, name), in order; the others are dropped.
std::vector<std::pair<LayerOp, std::string>> layer_requests(std::vector<ScriptRequest> requests);

// Each key and value pair of the table at `index` as "key=value", in `pairs` order; pairs
// that are not strings or numbers are skipped.
std::vector<std::string> table_pairs_as_text(lua_State* L, int index);

struct MovieListEntry {
  std::optional<double> start;
  std::optional<std::string> text;
  std::optional<double> duration;
  bool flag = false;
};
// For each table of the array part of the table at `index`: positions 1 to 4.
std::vector<MovieListEntry> movie_list_entries(lua_State* L, int index);

}  // namespace kq::game
