#include <gtest/gtest.h>

#include "kq-game/api/api_natives.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

int set_state(lua_State* L, HostContext& host) {
  auto name = read_string(L, 1);
  if (!name) return native_fail(L, "Sys.RequestGameState: the state must be a string");
  host.game_state = *name;
  push_request(host, request::GameState{*name});
  return native_ok(L, 0);
}

int health_of(lua_State* L, HostContext& host) {
  auto guid = read_guid(L, 1);
  auto it = guid ? host.objects.find(*guid) : host.objects.end();
  if (it == host.objects.end()) return native_ok(L, 0);
  lua_pushnumber(L, it->second.health);
  return native_ok(L, 1);
}

TEST(ApiNatives, TablesAndWrapping) {
  auto host = testing::make_host();
  const NativeEntry sys[] = {{"RequestGameState", set_state}};
  const NativeEntry atmosphere[] = {{"Health", health_of}};
  ASSERT_TRUE(register_native_table(host->lua, host->context, "Sys", sys));
  ASSERT_TRUE(register_native_table(host->lua, host->context, "Graphics.Atmosphere", atmosphere));
  lua_State* L = host->L();
  testing::run_lua(L, "Sys.RequestGameState('Menu')");
  EXPECT_EQ(host->context->game_state, "Menu");
  EXPECT_EQ(testing::lua_error_of(L, "\nSys.RequestGameState(1)"),
            "test:2: Sys.RequestGameState: the state must be a string");
  EXPECT_EQ(testing::lua_number(L, "return Graphics.Atmosphere.Health(1)"), 100);
  EXPECT_EQ(testing::lua_string(L, "return tostring(select('#', Graphics.Atmosphere.Health(5)))"), "0");
  run_requests(*host, "api");
  EXPECT_EQ(host->log[2], "  command GameState(\"Menu\")");
}

TEST(SoundCueNatives, QueueTheirCuePlacedOrNot) {
  using request::CueSound;
  using request::StopSound;
  struct Case {
    const char* code;
    std::vector<ScriptRequest> queued;
  };
  const Case cases[] = {
      {"Sound.CueSound(nil, 'click')", {CueSound{std::nullopt, "click"}}},
      {"Sound.CueSound(0, 'click')", {CueSound{std::nullopt, "click"}}},
      {"Sound.CueSound(12, 'boom')", {CueSound{12u, "boom"}}},
      {"Sound.CueSound('x', 'boom')", {CueSound{std::nullopt, "boom"}}},
      {"Sound.StopSound(12, 'boom')", {StopSound{12u, "boom"}}},
      {"Sound.CueSound(12, 5)", {}},
      {"Sound.CueSound('boom')", {}},
      {"Sound.StopSound(nil)", {}},
  };
  auto host = testing::make_host();
  for (const auto& c : cases) {
    testing::run_lua(host->L(), c.code);
    EXPECT_EQ(take_requests(*host->context), c.queued) << c.code;
  }
  EXPECT_EQ(kq::debug(ScriptRequest{CueSound{12u, "boom"}}), "CueSound { at: Some(12), cue: \"boom\" }");
}

}  // namespace
}  // namespace kq::game
