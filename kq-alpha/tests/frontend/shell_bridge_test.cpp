// The front end's script stand-ins and hand-overs, in a bare Lua state.
#include "kq-alpha/frontend/shell_bridge.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/frontend/front_end.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::frontend {
namespace {

struct Lua {
  lua_State* L = luaL_newstate();
  Lua() { luaL_openlibs(L); }
  ~Lua() { lua_close(L); }
  void run(std::string_view code) {
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=test") || lua_pcall(L, 0, 0, 0), 0)
        << lua_tostring(L, -1);
  }
  std::string eval(const char* expr) {
    lua_settop(L, 0);
    run(std::string("__r = tostring(") + expr + ")");
    lua_getglobal(L, "__r");
    std::string out = lua_tostring(L, -1);
    lua_settop(L, 0);
    return out;
  }
};

// The host's tables as the snippet finds them: a player table behind a metatable that refuses
// plain assignments, and a bootstrap module whose entry points are recorded.
constexpr const char* kHostStubs = R"(
  calls = {}
  Sys = { StringToGuid = function(s) return "guid " .. s end }
  Player = setmetatable({}, { __newindex = function() error("read only") end })
  function import(name) calls[#calls + 1] = "import " .. name end
  ZuvGuiShellBootstrap = {
    Init = function() calls[#calls + 1] = "Init" end,
    EnterShell = function() calls[#calls + 1] = "EnterShell" end,
  }
)";

TEST(ShellStandIns, PlayerLibraryAndNewGame) {
  Lua lua;
  lua.run(kHostStubs);
  lua.run(shell_stand_ins_snippet());
  EXPECT_EQ(lua.eval("table.concat(calls, ', ')"), "import ZuvGuiShellBootstrap, Init, EnterShell");
  EXPECT_EQ(lua.eval("Player.GetLocalPlayer()"), "guid 0x1");
  EXPECT_EQ(lua.eval("Player.GetAllPlayers()[1]"), "guid 0x1");
  EXPECT_EQ(lua.eval("LTILibName.FirstRun()"), "false");
  lua.run("LTILibName.SetVolume(40); LTILibName.Reset()");
  EXPECT_EQ(lua.eval("__kq_lti[1][1] .. '=' .. __kq_lti[1][2] .. ' ' .. __kq_lti[2][1] .. '=' .. __kq_lti[2][2]"),
            "SetVolume=40 Reset=");
  EXPECT_EQ(lua.eval("Sys.GetMasterScriptName()"), "");
  // No GetSelectedCharacter: the empty choice, which names no hero.
  lua.run("Sys.StartSingleplayer()");
  const auto choice = take_new_game_choice(lua.L);
  EXPECT_EQ(choice, "");
  EXPECT_EQ(take_new_game_choice(lua.L), std::nullopt);  // taken once
  kq::ScopedLogCapture log;
  EXPECT_EQ(hero_from_choice(*choice), std::nullopt);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"front end: the character  names no hero"}));
  lua.run("ZuvGuiShellBootstrap.GetSelectedCharacter = function() return 'Dario' end; Sys.StartSingleplayer()");
  EXPECT_EQ(hero_from_choice(*take_new_game_choice(lua.L)), Hero::Dario);
  // A value that is not text stays where it is.
  lua.run("__kq_new_game = {}");
  EXPECT_EQ(take_new_game_choice(lua.L), std::nullopt);
  EXPECT_EQ(lua.eval("type(__kq_new_game)"), "table");
}

TEST(ShellStandIns, AMasterScriptNameOfTheHostIsKept) {
  Lua lua;
  lua.run(kHostStubs);
  lua.run("Sys.GetMasterScriptName = function() return 'master' end");
  lua.run(shell_stand_ins_snippet());
  EXPECT_EQ(lua.eval("Sys.GetMasterScriptName()"), "master");
}

TEST(GameStateRequests, EachStateExitsTheOneBefore) {
  Lua lua;
  lua.run(R"(
    fired = {}
    Event = { __kq_fire = function(name, state, event)
      fired[#fired + 1] = name .. " " .. state .. " " .. event
      if state == "B" and event == "Enter" then error("boom") end
      return 2
    end })");
  std::optional<std::string> slot;
  const std::vector<game::ScriptRequest> requests = {game::request::GameState{"A"}, game::request::Music{},
                                                     game::request::GameState{"B"}};
  const auto lines = apply_game_state_requests(lua.L, requests, slot);
  EXPECT_EQ(lua.eval("table.concat(fired, ', ')"),
            "GuiGameStateChange A Enter, GuiGameStateChange A Exit, GuiGameStateChange B Enter");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "shell: game state A Enter (2 handlers)");
  EXPECT_TRUE(lines[2].starts_with("shell: game state B Enter: ")) << lines[2];
  EXPECT_EQ(slot, "B");
}

// The HUD thread the front end starts, and the one in play, hold both menus' bridges: without
// the shell's, the front end's new game would never reach the scripts with her name.
TEST(MenuHudServices, BothMenusBridgesAndTheFlashPass) {
  const gamehud::HudServices s = menu_hud_services();
  EXPECT_TRUE(s.flash);
  EXPECT_TRUE(s.shell);
  EXPECT_TRUE(s.pause);
  const gamehud::HudThreadInputs in = front_end_thread_inputs("data");
  ASSERT_TRUE(in.make_services);
  const gamehud::HudServices made = in.make_services();
  EXPECT_TRUE(made.shell);
  EXPECT_TRUE(made.pause);
}

}  // namespace
}  // namespace kq::alpha::frontend
