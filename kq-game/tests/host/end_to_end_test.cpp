// A small module library run end to end: set-up, boot, script steps with events, a layer
// loaded on request, and the save data written and read back by a second host.
#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::chunk;
using testing::lua_string;
using testing::run_lua;

MissionScripts library() {
  MissionScripts m;
  // The name is hashed in lower case here, while the boot script imports it as ZuvUtil and calls
  // it by that spelling.
  m.scripts.emplace_back(assets::hash_name("zuvutil"), chunk(R"(
function Twice(x) return x * 2 end
)", {.assigned = {"Twice"}}));
  // Init only registers the events; the work happens later, in the timer's callback. From progress
  // 6 on, each firing asks for the layer.
  m.scripts.emplace_back(0xB4420059u, chunk(R"(
import('ZuvUtil')
progress = 0
function Init()
  Event.CreatePersistent('TimerRelative', {0.5}, function()
    progress = ZuvUtil.Twice(progress + 1)
    if progress >= 6 then Tq.LoadLayer('layers_base', function(name, _, ok) loaded = name end) end
  end)
  Event.Create('ScriptEvent', {'Hello'}, function(data) greeted = data end)
end
function LoadSingleton(t) progress = t.progress restored = true end
function GenerateSaveData() return {progress = progress, who = Player.GetCharacter(1)} end
)", {.assigned = {"Init", "LoadSingleton", "GenerateSaveData"}, .imports = {"ZuvUtil"}}));
  m.layers["layers_base"] = {LayerObject{.id = 1, .guid = 500, .name = "Gate"}};
  return m;
}

void set_front_end(lua_State* L) {
  run_lua(L, R"(
ZuvCheatBootstrap = { IsSkipModeEnabled = function() return false end }
ZuvBootstrap = { _GuiLoaded = function() end }
Hero = { OnActivate = function() end }
)");
  lua_newtable(L);
  // Gives a real guid value and not a number, so the who field of the save data takes the writer's
  // guid path.
  lua_pushcfunction(L, [](lua_State* L) {
    push_guid(L, static_cast<Guid>(lua_tonumber(L, 1)));
    return 1;
  });
  lua_setfield(L, -2, "GetCharacter");
  lua_setglobal(L, "Player");
}

TEST(EndToEnd, LibraryRunsAndSavesAndRestores) {
  auto made = setup_host(library(), "Her", {0, 0, 0});
  ASSERT_TRUE(made) << kq::display(made.error());
  ScriptHost& host = **made;
  EXPECT_EQ(host.log[1], "started: 2 modules, 0 failures");  // ZuvUtil and FactionZone
  // The stubs must be in place before the boot, which calls them, and each host needs its own set.
  set_front_end(host.L());
  boot_scripts(host);
  post_script_event(*host.events, "Hello", {});
  for (int i = 0; i < 8; ++i) update_host(host, 0.25);
  lua_State* L = host.L();
  // Eight steps of 0.25 make 2 seconds, so the 0.5 second timer fires four times: (0 + 1) * 2 = 2,
  // then 6, 14 and 30.
  EXPECT_EQ(lua_string(L, "local m = Scripts['b4420059'] return tostring(m.progress) .. ' ' .. tostring(m.loaded)"),
            "30 layers_base");
  EXPECT_EQ(host.context->objects.at(500).name, "Gate");
  bool layer_line = false;
  for (const auto& l : host.log) layer_line |= l == "  layer Load layers_base: 1 entities";
  EXPECT_TRUE(layer_line);

  auto saved = script_save_text(host);
  ASSERT_TRUE(saved) << saved.error();
  auto second = setup_host(library(), "Her", {0, 0, 0});
  ASSERT_TRUE(second);
  set_front_end((*second)->L());
  (*second)->context->saved = *saved;
  boot_scripts(**second);
  // The second host is never stepped, so its 30 can only come from the save; the script itself
  // starts at 0.
  EXPECT_EQ(lua_string((*second)->L(), "local m = Scripts['b4420059'] return tostring(m.restored) .. ' ' .. m.progress"),
            "true 30");
}

}  // namespace
}  // namespace kq::game
