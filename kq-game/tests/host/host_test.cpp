/*
 * Tests setting up a host from a mission's scripts and layers, and the request runner that carries
 * out what scripts ask for. Scripts only queue work, such as layer loads, goals and deferred
 * imports; run_requests then works through it in rounds, changes the context, calls the Lua
 * callbacks and writes a block to the log. Many tests therefore queue something, run the requests
 * and compare whole log lines, whose order is part of what is checked. The last tests cover errors
 * in snippets and errors outside a protected call.
 */
#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::chunk;
using testing::Facts;
using testing::lua_number;
using testing::lua_string;
using testing::make_host;
using testing::mission;
using testing::run_lua;

// Lower-cases before hashing, so a script can be filed under the same hash whatever the case an
// import uses.
std::uint32_t hash(std::string_view name) { return assets::hash_name(kq::ascii_lower(name)); }

TEST(HostSetup, LogCountsModulesAndFailures) {
  MissionScripts m = mission();
  m.scripts.emplace_back(0x11, chunk("function Init() inited = true end", {.assigned = {"Init"}}));
  m.scripts.emplace_back(hash("Helper"), chunk("Value = 3"));
  m.scripts.emplace_back(0x22, chunk("import('Helper')", {.imports = {"Helper"}}));
  // The false marks the chunk as one the host does not run. It gives the single failure in the
  // counts below, and set-up goes on.
  m.scripts.emplace_back(0x00C0FFEE, chunk("", {}, false));
  m.scripts.emplace_back(0x33, chunk("Tq.LoadLayer('layers_extra')"));
  m.layers["layers_static_town"] = {LayerObject{.id = 5, .guid = 77, .name = "Depot"}};
  m.layers["layers_extra"] = {LayerObject{.id = 6, .guid = 78, .name = "Crate", .region = {{{0, 0}, {1, 0}, {0, 1}}}},
                              LayerObject{.id = 7, .name = "+2_x_lz_PlayerOne"}};
  m.region_shapes = 4;
  m.strings = {"a", "b"};
  auto host = setup_host(std::move(m), "Hero", {1, 2, 3});
  ASSERT_TRUE(host) << kq::display(host.error());
  auto& h = **host;
  ASSERT_GE(h.log.size(), 3u);
  // The one region is the three-point outline on Crate and the one landing zone is the second
  // entity of layers_extra. The 4 shapes are just the number set above.
  EXPECT_EQ(h.log[0], "5 scripts; 2 layers; 4 region shapes; 1 regions; 1 landing zones; 2 strings");
  EXPECT_EQ(h.log[1], "started: 2 modules, 1 failures");
  EXPECT_EQ(h.log[2], "script 00c0ffee: Lua 5.0 chunks are not run");
  EXPECT_EQ(h.log[3], "");
  EXPECT_EQ(h.log[4], "set-up (0 events pending):");
  EXPECT_EQ(h.log[5], "  command Layer { op: Load, name: \"layers_extra\" }");
  EXPECT_EQ(h.log[6], "  layer Load layers_extra: 2 entities");
  lua_State* L = h.L();
  // Keys are eight hex digits. Helper is missing because it was loaded as an imported module, and
  // 00c0ffee because it was refused. The keys are sorted since pairs gives no fixed order.
  EXPECT_EQ(lua_string(L, "local k = {} for key in pairs(Scripts) do k[#k + 1] = key end table.sort(k) return table.concat(k, ',')"),
            "00000011,00000022,00000033");
  EXPECT_EQ(lua_string(L, "return tostring(inited)"), "nil");  // Init is a member, not a global
  // The Init pass runs the Init of imported modules only; a library script's own Init is left
  // to its caller (the boot calls the boot script's).
  EXPECT_EQ(lua_string(L, "return tostring(Scripts['00000011'].inited)"), "nil");
  EXPECT_EQ(lua_number(L, "return helper.Value"), 3);
  EXPECT_EQ(h.context->objects.at(1).name, "hero");
  EXPECT_EQ(h.context->names.at("depot"), 77u);
  // The static layer is loaded by set-up itself with no request, while layers_extra came in
  // through the script's LoadLayer, the only request counted below.
  EXPECT_TRUE(h.context->loaded_layers.contains("layers_static_town"));
  EXPECT_TRUE(h.context->loaded_layers.contains("layers_extra"));
  EXPECT_EQ(h.context->names.at("crate"), 78u);
  // The name's leading +2 gives the inner key, and the value 7 is the entity's id.
  EXPECT_EQ(h.context->landing_zones, (std::map<std::int64_t, std::map<std::int64_t, std::uint32_t>>{{1, {{2, 7}}}}));
  EXPECT_EQ(h.requests.size(), 1u);
}

TEST(HostSetup, FailingImportIsALogLineAndSetUpGoesOn) {
  MissionScripts m = mission();
  m.scripts.emplace_back(hash("Broken"), chunk("Half = 1\nerror('bad module', 0)"));
  m.scripts.emplace_back(0x22, chunk("", {.imports = {"Broken"}}));
  auto host = setup_host(std::move(m), "Hero", {0, 0, 0});
  ASSERT_TRUE(host) << kq::display(host.error());
  auto& h = **host;
  // A failing import is counted and logged but does not fail setup_host. The script raises its
  // error at level 0, without a position, so the kq-modules:15 in front comes from the code that
  // loads the modules.
  EXPECT_EQ(h.log, (std::vector<std::string>{"2 scripts; 0 layers; 0 region shapes; 0 regions; 0 landing zones; 0 strings",
                                             "started: 2 modules, 1 failures",
                                             "module broken: kq-modules:15: bad module"}));
  // The failed module is not loaded a second time into `Scripts`.
  EXPECT_EQ(lua_string(h.L(), "local k = {} for key in pairs(Scripts) do k[#k + 1] = key end return table.concat(k, ',')"),
            "00000022");
}

TEST(HostSetup, PlayerIsGuidOneBeforeScriptsRun) {
  auto host = make_host({{0x1, chunk("seen = Sys_probe")}});
  ASSERT_TRUE(host);
  EXPECT_EQ(host->context->player_character, 1u);
  EXPECT_EQ(host->context->objects.at(1).health, 100);
}

TEST(RequestRunner, LogBlocks) {
  auto host = make_host();
  ASSERT_TRUE(host);
  run_requests(*host, "quiet");
  EXPECT_TRUE(host->log.empty());
  for (int i = 0; i < 61; ++i) host->context->prints.push_back(kq::format("p{}", i));
  // Only neighbouring equal notes are grouped, so Hud.Foo appears twice with Hud.Bar between. That
  // keeps the order of the calls readable.
  host->lua.shared->notes = {"Hud.Foo", "Hud.Foo", "Hud.Bar", "Hud.Foo", "Hud.Foo"};
  run_requests(*host, "busy");
  // A block is an empty line, a header, at most 60 prints and then the stub groups. The 61st print
  // is dropped, so p59 is the last, at index 61.
  ASSERT_EQ(host->log.size(), 2u + 60u + 3u);
  EXPECT_EQ(host->log[1], "busy (0 events pending):");
  EXPECT_EQ(host->log[61], "  print p59");
  EXPECT_EQ(host->log[62], "  stub Hud.Foo x2");
  EXPECT_EQ(host->log[63], "  stub Hud.Bar");
  EXPECT_EQ(host->log[64], "  stub Hud.Foo x2");
  host->log.clear();
  host->lua.shared->notes.clear();
  // 130 different notes make 130 groups; 120 are written, and one closing line gives the total.
  for (int i = 0; i < 130; ++i) host->lua.shared->notes.push_back(kq::format("n{}", i));
  run_requests(*host, "many");
  EXPECT_EQ(host->log.back(), "  ... 130 stub calls in all");
  EXPECT_EQ(host->log.size(), 2u + 120u + 1u);
  // With the stub-arguments switch on every group is written.
  host->log.clear();
  host->lua.shared->stub_args = true;
  // The notes are not cleared by hand first: the run above used them up, or more than 130 lines
  // would follow.
  for (int i = 0; i < 130; ++i) host->lua.shared->notes.push_back(kq::format("n{}", i));
  run_requests(*host, "all");
  EXPECT_EQ(host->log.size(), 2u + 130u);
  EXPECT_EQ(host->log.back(), "  stub n129");
}

TEST(RequestRunner, DeferredCallbackLayerInSameRun) {
  MissionScripts base;
  base.layers["layers_a"] = {LayerObject{.id = 1, .guid = 50, .name = "Thing"}};
  auto host = make_host({}, std::move(base));
  ASSERT_TRUE(host);
  // The layer is requested only once the deferred callback runs, that is, after run_requests has
  // begun. It must still be loaded within that run and not wait for the next.
  run_lua(host->L(), "dynamic_import('M', function() Tq.LoadLayer('Layers_A', function(...) done = {...} end, {9}) end)");
  run_requests(*host, "go");
  std::vector<std::string> want = {"",
                                   "go, 1 modules loaded (0 events pending):",
                                   "  command Layer { op: Load, name: \"layers_a\" }",
                                   "  layer Load layers_a: 1 entities"};
  ASSERT_GE(host->log.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(host->log.begin(), host->log.begin() + 4), want);
  // The caller's own argument 9 comes first, followed by the layer's name in lower case, nil and
  // true.
  EXPECT_EQ(lua_string(host->L(), "return tostring(done[1]) .. done[2] .. tostring(done[3]) .. tostring(done[4])"),
            "9layers_aniltrue");
  EXPECT_EQ(host->context->objects.at(50).name, "Thing");
}

TEST(RequestRunner, FloodStopsAfterFiftyRounds) {
  auto host = make_host();
  ASSERT_TRUE(host);
  // The callback queues itself again each time, so without a cap on the rounds this run would
  // never end.
  run_lua(host->L(), "function again() dynamic_import('M', again) end again()");
  run_requests(*host, "flood");
  EXPECT_EQ(host->log.back(), "  requests still coming after 50 rounds; carrying on");
}

TEST(RequestRunner, DeliveriesAndGoalCallbacks) {
  auto host = make_host();
  ASSERT_TRUE(host);
  auto& c = *host->context;
  c.objects[9] = new_object_record("heli", {});
  run_lua(host->L(), "function arrived(a, g, one) got = a .. ' ' .. tostring(one) end");
  lua_getglobal(host->L(), "arrived");
  LuaRef fn = LuaRef::at(host->L(), host->lua.state->anchor(), -1);
  lua_pop(host->L(), 1);
  run_lua(host->L(), "tmp = {'x'}");
  lua_getglobal(host->L(), "tmp");
  LuaRef arg = LuaRef::at(host->L(), host->lua.state->anchor(), -1);
  lua_pop(host->L(), 1);
  c.goal_callbacks.push_back({fn, 9, arg});
  // Neither goal counts as an arrival: the first has no location, and the second has one but is a
  // plain deliver. Only HeliLand with a location, pushed below, completes the delivery and runs
  // the goal callback.
  push_request(c, request::Goal{9, "Deliver", std::nullopt, std::nullopt, std::nullopt});
  push_request(c, request::Goal{9, "deliver", Position{1, 2, 3}, std::nullopt, std::nullopt});
  run_requests(*host, "a");
  for (const auto& line : host->log) EXPECT_EQ(line.find("arrived"), std::string::npos) << line;
  host->log.clear();
  push_request(c, request::Goal{9, "HeliLand", Position{1, 2, 3}, std::nullopt, std::nullopt});
  run_requests(*host, "b");
  EXPECT_EQ(host->log[3], "  delivery by 9 arrived at [1, 2, 3]");
  // The values in the table kept with the callback come first, so a is x, and the third parameter
  // is 1. The callback is removed once it has run.
  EXPECT_EQ(lua_string(host->L(), "return got"), "x 1");
  EXPECT_EQ(c.objects.at(9).position, (Position{1, 2, 3}));
  EXPECT_TRUE(c.goal_callbacks.empty());
}

TEST(RequestRunner, ReloadUnloadAndCallbackErrors) {
  MissionScripts base;
  base.layers["layers_a"] = {LayerObject{.id = 1, .guid = 50, .name = "Thing"}};
  auto host = make_host({}, std::move(base));
  ASSERT_TRUE(host);
  auto& c = *host->context;
  run_lua(host->L(), "Tq.LoadLayer('layers_a')");
  run_requests(*host, "load");
  ASSERT_TRUE(c.objects.contains(50));
  host->log.clear();
  run_lua(host->L(), "Tq.ReloadLayer('layers_a', function() error('cb', 0) end)"
                     " dynamic_import('M', function() error('late', 0) end)");
  run_requests(*host, "re");
  // The deferred import's callback runs before the layer is answered, although it was queued
  // second. Both callbacks fail, and neither failure stops the reload.
  std::vector<std::string> want = {"",
                                   "re (0 events pending):",
                                   "  command Layer { op: Reload, name: \"layers_a\" }",
                                   "  dynamic_import callback: late",
                                   "  layer Reload layers_a: 1 entities",
                                   "  layer callback: cb"};
  EXPECT_EQ(host->log, want);
  EXPECT_TRUE(c.objects.contains(50));
  EXPECT_EQ(c.names.at("thing"), 50u);
  EXPECT_TRUE(c.loaded_layers.contains("layers_a"));
  // Unloading must undo all three records of a load: the object, its lower-case name and the
  // layer's mark as loaded.
  run_lua(host->L(), "Tq.UnloadLayer('layers_a')");
  run_requests(*host, "out");
  EXPECT_FALSE(c.objects.contains(50));
  EXPECT_FALSE(c.names.contains("thing"));
  EXPECT_FALSE(c.loaded_layers.contains("layers_a"));
}

TEST(RequestRunner, DeliveryMovesTheVehicleAndFollowsUp) {
  auto host = make_host();
  ASSERT_TRUE(host);
  auto& c = *host->context;
  c.objects[8] = new_object_record("heli", {});
  c.objects[9] = new_object_record("pilot", {});
  c.objects[9].rides = 8;
  c.objects[10] = new_object_record("passenger", {});
  c.objects[10].rides = 8;
  run_lua(host->L(), "queue = function() Tq.LoadLayer('x') end fail = function() error('gone', 0) end");
  // Both callbacks wait for the same pilot. The first queues a layer load and the second fails,
  // which must not lose the request the first has made.
  for (const char* name : {"queue", "fail"}) {
    lua_getglobal(host->L(), name);
    c.goal_callbacks.push_back({LuaRef::at(host->L(), host->lua.state->anchor(), -1), 9, {}});
    lua_pop(host->L(), 1);
  }
  push_request(c, request::Goal{9, "HeliLand", Position{1, 2, 3}, std::nullopt, std::nullopt});
  run_requests(*host, "d");
  // What the arrival causes is not mixed into the first block: the vehicle's move and the
  // callback's layer load are carried out in a second one. The pilot and the passenger have no
  // move commands of their own but end at the same place.
  std::vector<std::string> want = {
      "",
      "d (0 events pending):",
      "  command Goal { guid: 9, goal: \"HeliLand\", location: Some([1.0, 2.0, 3.0]), target: None, haste: None }",
      "  delivery by 9 arrived at [1, 2, 3]",
      "  goal callback: gone",
      "",
      "d, deliveries done (0 events pending):",
      "  command Move { guid: 8, position: [1.0, 2.0, 3.0] }",  // the vehicle, riders aboard
      "  command Layer { op: Load, name: \"x\" }",
      "  layer Load x: part of layers_static"};
  EXPECT_EQ(host->log, want);
  for (std::uint32_t g : {8u, 9u, 10u}) EXPECT_EQ(c.objects.at(g).position, (Position{1, 2, 3})) << g;
}

// A layer the table lacks, the empty name among them, is still answered: its callback runs and
// does not wait for ever.
TEST(RequestRunner, UnknownAndEmptyLayerNamesRunTheirCallbacks) {
  auto host = make_host();
  ASSERT_TRUE(host);
  // The angle brackets make the empty name visible in the result.
  run_lua(host->L(), "got = {} local function note(name) got[#got + 1] = '<' .. name .. '>' end "
                     "Tq.LoadLayer('', note) Tq.UnloadLayer('nowhere', note)");
  run_requests(*host, "odd");
  std::vector<std::string> want = {"",
                                   "odd (0 events pending):",
                                   "  command Layer { op: Load, name: \"\" }",
                                   "  command Layer { op: Unload, name: \"nowhere\" }",
                                   "  layer Load : part of layers_static",
                                   "  layer Unload nowhere: part of layers_static"};
  EXPECT_EQ(host->log, want);
  EXPECT_EQ(lua_string(host->L(), "return table.concat(got, ' ')"), "<> <nowhere>");
  EXPECT_TRUE(host->context->pending_layers.empty());
}

TEST(RequestRunner, SnippetErrorsAreReturnedAfterRequests) {
  auto host = make_host();
  ASSERT_TRUE(host);
  auto r = run_snippet(*host, "Tq.LoadLayer('x')\nerror('bad')", "my snippet");
  ASSERT_FALSE(r);
  EXPECT_EQ(kq::display(r.error()), "script: my snippet:2: bad");
  EXPECT_EQ(host->log[1], "my snippet (0 events pending):");
  EXPECT_EQ(host->log[3], "  layer Load x: part of layers_static");
}

// Lua ends the process by itself on an error that no protected call catches; the host's
// states stop through the fatal path instead, with the error's text.
TEST(LuaStateDeathTest, AnErrorOutsideAnyProtectedCallStopsWithItsText) {
  // The state is created inside the statement because that runs in a child process, which is the
  // one that dies.
  EXPECT_DEATH(
      {
        LuaState state;
        lua_pushstring(state.get(), "the script's own words");
        lua_error(state.get());
      },
      "a Lua error outside any protected call: the script's own words");
  // An error value can be a table, which has no message to print, so a fixed text stands in. The
  // brackets are escaped because the expected text is a regular expression.
  EXPECT_DEATH(
      {
        LuaState state;
        lua_newtable(state.get());
        lua_error(state.get());
      },
      "a Lua error outside any protected call: \\(not a text\\)");
}

}  // namespace
}  // namespace kq::game
