/*
 * Checks the helpers that pick out watched objects by name, distance, faction and life, and the
 * ones that pass values between C++ and Lua. Tests on plain data fill a HostContext or a list by
 * hand and compare the returned guids, order included. The others make a scripted host, set Lua
 * globals, and then look at what a routine returned, left on the Lua stack or stored in a global.
 * No host or context is shared between tests.
 */
#include "kq-game/mission/watch_routines.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_string;
using testing::make_host;
using testing::run_lua;

TEST(WatchRoutines, NamePatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Case is ignored and the whole name has to match, so "Gate" takes "gATE" but not "gates". A
  // trailing "**" takes the bare name or the name followed by a dot and more, which is why
  // "veh_jeepx.a" fails. An empty pattern matches only an empty name, while "*" matches that too.
  const std::vector<Case> cases = {
      {"veh_jeep**", "veh_jeep.body", true}, {"veh_jeep**", "VEH_JEEP", true},
      {"veh_jeep**", "veh_jeepx.a", false},  {"*", "anything", true},
      {"*", "", true},                       {"", "", true},
      {"", "a", false},                      {"Gate", "gATE", true},
      {"Gate", "gates", false},
  };
  for (const auto& c : cases) EXPECT_EQ(name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(WatchRoutines, ProximityInTheGroundPlaneOrNot) {
  HostContext c;
  c.objects[1] = new_object_record("target", {0, 0, 0});
  // The second coordinate is height. This object is 6 from the target on the ground, but sqrt(36 +
  // 81), about 10.8, in space, so the flat flag alone decides whether a radius of 10 reaches it.
  c.objects[2] = new_object_record("side 6 up 9", {6, 9, 0});
  c.objects[3] = new_object_record("side 6 up 8", {6, 8, 0});
  c.objects[4] = new_object_record("on it", {0, 0, 0});
  ContextEventWorld world(c);
  // Guid 99 has no object, and it must stay out of the results even when the objects outside the
  // radius are asked for.
  const std::vector<std::uint32_t> guids = {2, 3, 4, 99};
  const std::vector<std::uint32_t> target = {98, 1};  // a target without a position is passed over
  struct Case {
    double radius;
    bool outside, flat;
    std::vector<std::uint32_t> want;
  };
  const std::vector<Case> cases = {
      {10, false, true, {2, 3, 4}},  // ground distance 6
      {10, false, false, {3, 4}},    // 10.8 is beyond; exactly 10 is within
      {10, true, false, {2}},
      {10, true, true, {}},
      {0, false, false, {4}},  // no radius: only at the very position
  };
  for (const auto& k : cases) {
    EXPECT_EQ(guids_near_targets(guids, target, world, k.radius, k.outside, k.flat), k.want)
        << k.radius << k.outside << k.flat;
  }
  // With no targets there is nothing to be near, so the result is empty.
  EXPECT_TRUE(guids_near_targets(guids, {}, world, 10, false, true).empty());
}

TEST(WatchRoutines, ProximityEventsUseTheRoutine) {
  auto host = make_host();
  auto& c = *host->context;
  // With the target at the origin the drone is 6 away on the ground and about 10.8 in space. Only
  // the event whose sixth argument is true measures on the ground, so it alone fires for "< 10".
  c.objects[1].position = {0, 0, 0};
  c.objects[2] = new_object_record("drone", {6, 9, 0});
  run_lua(host->L(), R"(
fired = {}
Event.Create('ObjectProximity', { 2, 'hero', '<', 10, nil, true }, function(g) fired[#fired + 1] = 'flat' end)
Event.Create('ObjectProximity', { 2, 'hero', '<', 10 }, function(g) fired[#fired + 1] = 'full' end)
)");
  update_host(*host, 0.1);
  EXPECT_EQ(lua_string(host->L(), "return table.concat(fired, ' ')"), "flat");
}

TEST(WatchRoutines, AliveWatchedGuids) {
  auto entry = [](std::uint32_t guid, bool dead) {
    EventEntry e;
    e.guid = guid;
    e.condition = dead;
    return e;
  };
  // Guid 9 is watched twice but must come out once, 3 is dropped because its condition is set, and
  // 7 is alive but not among the guids asked for. The result is in ascending order, not in the
  // order of either input.
  const std::vector<EventEntry> entries = {entry(9, false), entry(3, true), entry(5, false), entry(9, false),
                                           entry(7, false)};
  EXPECT_EQ(alive_watched_guids(entries, std::vector<std::uint32_t>{9, 3, 5}), (std::vector<std::uint32_t>{5, 9}));
}

TEST(WatchRoutines, ObjectsNearAPoint) {
  HostContext c;
  auto put = [&](std::uint32_t g, std::string name, float x, std::optional<std::uint32_t> faction, bool alive = true) {
    c.objects[g] = new_object_record(std::move(name), {x, 0, 0});
    c.objects[g].faction_hash = faction;
    c.objects[g].alive = alive;
  };
  put(10, "guard", 1, 100);
  put(11, "guard", 1, 200);   // unwanted faction
  put(12, "guard", 50, 100);  // too far
  put(13, "cook", 1, 100);    // another name
  put(14, "guard", 1, 100, false);  // removed
  put(15, "guard", 2, std::nullopt);
  ContextEventWorld world(c);
  const std::vector<std::string> names = {"guard"};
  // Faction 200 is in both lists, so guard 11 shows that unwanted beats wanted. Guard 15 has no
  // faction and therefore cannot be in the wanted list.
  const std::vector<std::uint32_t> wanted = {100, 200}, unwanted = {200};
  EXPECT_EQ(objects_near_point(c, world, &names, wanted, unwanted, {0, 0, 0}, 5), (std::vector<std::uint32_t>{10}));
  // A null name list turns the name filter off, which lets the cook in; the faction, distance and
  // alive filters still hold.
  EXPECT_EQ(objects_near_point(c, world, nullptr, wanted, unwanted, {0, 0, 0}, 5),
            (std::vector<std::uint32_t>{10, 13}));
}

TEST(WatchRoutines, PackedCallsAndReportCallback) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, R"(
function join(...) return table.concat({...}, ',') end
function boom() error('boom', 0) end
args = { 'a', 'b' }
bad_args = setmetatable({}, { __index = function() error('unreadable', 0) end })
)");
  auto function = testing::global_ref(*host, "join");
  {
    // The call leaves its results on the Lua stack for the caller to read, so each block has its
    // own guard.
    StackGuard guard(L);
    // The function given last pushes further arguments after those unpacked from the table and
    // returns how many it pushed: 'a' and 'b' from args, then 'c'.
    auto r = call_with_packed_args(L, function, testing::global_ref(*host, "args"), [](lua_State* S) {
      lua_pushstring(S, "c");
      return 1;
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 1);
    EXPECT_EQ(read_string(L, -1), "a,b,c");
  }
  {
    StackGuard guard(L);
    // Both the function and the argument table would raise. Getting "unreadable" and not "boom"
    // proves that the arguments are read first.
    auto r = call_with_packed_args(L, testing::global_ref(*host, "boom"), testing::global_ref(*host, "bad_args"));
    EXPECT_EQ(r.error(), "unreadable");  // before any call
  }
  // Handler 2 has no function and yields no outcome at all, so outcomes[1] belongs to handler 3.
  // Its error is kept in its own outcome.
  auto outcomes = call_deferred_handlers(L, {{1, function, {}, {}}, {2, {}, {}, {}}, {3, testing::global_ref(*host, "boom"), {}, {}}});
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].id, 1u);
  EXPECT_TRUE(outcomes[0].result);
  EXPECT_EQ(outcomes[1].result.error(), "boom");

  // Having no callback counts as success.
  EXPECT_TRUE(call_report_callback(*host, 5, 0));  // none registered
  run_lua(L, "Report.Init({ Callback = function(g, k) got = type(g) .. k end })");
  EXPECT_TRUE(call_report_callback(*host, 5, 2));
  EXPECT_EQ(lua_string(L, "return got"), "userdata2");
}

TEST(WatchRoutines, ReadersOfScriptTables) {
  std::vector<ScriptRequest> requests = {request::Layer{LayerOp::Load, "town"}, request::GameState{"Game"},
                                         request::Layer{LayerOp::Unload, ""}, request::Layer{LayerOp::Reload, "dock"}};
  // Requests of other kinds are dropped, the order is kept, and a layer request with an empty name
  // still counts.
  EXPECT_EQ(layer_requests(std::move(requests)),
            (std::vector<std::pair<LayerOp, std::string>>{
                {LayerOp::Load, "town"}, {LayerOp::Unload, ""}, {LayerOp::Reload, "dock"}}));

  auto host = make_host();
  lua_State* L = host->L();
  StackGuard guard(L);
  run_lua(L, "t = { 'Mixed', Key = 5, [2] = true, [{}] = 'x' }");
  lua_getglobal(L, "t");
  auto pairs = table_pairs_as_text(L, -1);
  // Lua gives no fixed order when walking a table, so the pairs are sorted before comparing. The
  // boolean value at 2 and the entry keyed by a table have no text form here and are left out.
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<std::string>{"1=Mixed", "Key=5"}));
  EXPECT_EQ(param_text_lower(L, lua_gettop(L), 1), "mixed");
  EXPECT_EQ(param_text_lower(L, lua_gettop(L), 2), std::nullopt);

  run_lua(L, "movies = { { 1.5, 'hello', 3, true }, 'skip', { 'x', nil, nil, 1 } }");
  lua_getglobal(L, "movies");
  auto entries = movie_list_entries(L, -1);
  // The plain string 'skip' is not a table and makes no entry, so entries[1] comes from the third
  // element.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].start, 1.5);
  EXPECT_EQ(entries[0].text, "hello");
  EXPECT_EQ(entries[0].duration, 3.0);
  EXPECT_TRUE(entries[0].flag);
  EXPECT_EQ(entries[1].start, std::nullopt);
  EXPECT_EQ(entries[1].text, std::nullopt);
  // The number 1 does not count as true for this flag, although Lua itself would treat it so.
  EXPECT_FALSE(entries[1].flag);
}

}  // namespace
}  // namespace kq::game
