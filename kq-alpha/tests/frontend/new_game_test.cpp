// The front end's new game: the menus' "LTIStartNewGame" handed to the scripts' callbacks with
// the chosen character, the Flash pass routing it in the front end, and the bridge starting a
// game no callback took.
#include <gtest/gtest.h>

#include "kq-alpha/frontend/shell_bridge.hpp"
#include "kq-alpha/gamehud/flash_gui.hpp"
#include "kq-alpha/tests/gamehud/fake_asset_source.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace kq::alpha::frontend {
namespace {

namespace gt = gamehud::testing;
namespace kf = assets::testing::flash;
using game::gui::WidgetKind;

struct Gui {
  std::unique_ptr<gt::Fixture> f;
  std::shared_ptr<game::gui::GuiRuntime> rt;
  explicit Gui(std::uint8_t mode = 1)
      : f(gt::make_fixture(mode)), rt(game::gui::gui_runtime_of(f->L())) {}
  lua_State* L() const { return f->L(); }
  std::uint32_t widget() { return game::gui::create_widget(*rt, WidgetKind::Flash, "w"); }
  // Binds `body` (a Lua function of the argument) to the command on the widget.
  void bind(std::uint32_t widget, const std::string& command, const std::string& body) {
    ASSERT_EQ(luaL_dostring(L(), ("return " + body).c_str()), 0) << lua_tostring(L(), -1);
    auto number = game::gui::register_callback(*rt, L(), -1, 0);
    lua_pop(L(), 1);
    ASSERT_TRUE(number && *number);
    game::gui::find_widget(*rt, widget)->fscommand_callbacks[command] = **number;
  }
};

TEST(StartNewGame, TheCharacterReachesTheFirstBoundCallback) {
  struct Case {
    std::vector<std::string> bound;  // commands with a callback that records "command:argument"
    std::string character;
    bool took;
    std::string heard;
  };
  const Case cases[] = {
      {{"LTIStartNewGame", "newGame"}, "rosalyn", true, "LTIStartNewGame:rosalyn"},
      {{"newGame"}, "dario", true, "newGame:dario"},
      {{"sayHi"}, "torben", false, "nil"},
      {{}, "", false, "nil"},
  };
  for (const Case& c : cases) {
    Gui g;
    g.widget();  // a widget without callbacks comes first
    const auto w = g.widget();
    for (const auto& command : c.bound)
      g.bind(w, command, "function(a) __heard = '" + command + ":' .. a end");
    const auto took = handle_start_new_game(g.L(), *g.rt, c.character);
    ASSERT_TRUE(took) << took.error();
    EXPECT_EQ(*took, c.took) << c.character;
    EXPECT_EQ(gt::lua_text(g.L(), "return tostring(__heard)"), c.heard);
    EXPECT_EQ(gt::lua_text(g.L(), "return sCharacter"), c.character);
  }
}

TEST(StartNewGame, ARaisingCallbackOrGlobalsGiveTheError) {
  Gui g;
  const auto w = g.widget();
  g.bind(w, "newGame", "function() error('no game') end");
  auto took = handle_start_new_game(g.L(), *g.rt, "dario");
  ASSERT_FALSE(took);
  EXPECT_NE(took.error().find("no game"), std::string::npos) << took.error();

  gt::run_lua(g.L(), "setmetatable(_G, { __newindex = function() error('read only') end })");
  gt::run_lua(g.L(), "sCharacter = nil");  // a global not yet set goes through __newindex
  took = handle_start_new_game(g.L(), *g.rt, "dario");
  ASSERT_FALSE(took);
  EXPECT_NE(took.error().find("read only"), std::string::npos) << took.error();
  EXPECT_EQ(lua_gettop(g.L()), 0);
}

// A movie that asks for a new game as Rosalyn on its first frame.
std::vector<std::uint8_t> new_game_movie() {
  return kf::wrap_movie(kf::build_movie(
      {.tags = {
           kf::do_action(kf::seq({kf::get_url("FSCommand:LTIStartNewGame", "Rosalyn"), kf::op(0)})),
           kf::show_frame()}}));
}

TEST(StartNewGame, TheFlashPassOfTheFrontEndSetsTheCharacterFirst) {
  for (const std::uint8_t mode : {1, 0}) {
    Gui g(mode);
    // The front end's bridge, as the program's HUD services hold it.
    g.f->state.services.shell = make_shell_bridge();
    auto source = std::make_unique<gt::FakeAssetSource>();
    source->members[{gamehud::kMovieAssetType, assets::hash_name("shell")}] = new_game_movie();
    gamehud::HudFlashPass pass(std::move(source));
    const auto w = g.widget();
    game::gui::find_widget(*g.rt, w)->swf_file = "shell.swf";
    // The scripts' own handler reads the character the engine set.
    g.bind(w, "newGame", "function(a) __heard = sCharacter .. '/' .. a end");
    std::vector<std::string> log;
    pass.run(g.f->state, log, 0.02);
    if (mode == 1) {
      EXPECT_EQ(gt::lua_text(g.L(), "return tostring(__heard)"), "Rosalyn/Rosalyn");
      EXPECT_TRUE(g.f->state.flash_commands.empty());
    } else {  // in play the command is only passed on
      EXPECT_EQ(gt::lua_text(g.L(), "return tostring(__heard)"), "nil");
      EXPECT_EQ(g.f->state.flash_commands,
                (std::vector<gamehud::FlashCommand>{{"LTIStartNewGame", "Rosalyn", w}}));
    }
  }
}

TEST(StartNewGame, TheBridgeStartsAGameNoCallbackTook) {
  Gui g;
  auto bridge = make_shell_bridge();
  // Neither a character nor a profile: nothing to start.
  EXPECT_FALSE(bridge->handle_shell_command("newGame", " "));
  EXPECT_EQ(bridge->take_new_game_choice(g.L()), std::nullopt);
  EXPECT_TRUE(bridge->handle_shell_command("LTIStartNewGame", "dario"));
  EXPECT_EQ(bridge->take_new_game_choice(g.L()), "dario");
  EXPECT_EQ(bridge->take_new_game_choice(g.L()), std::nullopt);  // taken once
  // The profile's character stands in for a missing one.
  ASSERT_TRUE(bridge->handle_shell_command("onlineSetParameters", "profileCharacter, 3"));
  EXPECT_TRUE(bridge->handle_shell_command("newGame", ""));
  // The scripts' own choice comes first; the bridge's waits for the next turn.
  gt::run_lua(g.L(), "__kq_new_game = 'torben'");
  EXPECT_EQ(bridge->take_new_game_choice(g.L()), "torben");
  EXPECT_EQ(bridge->take_new_game_choice(g.L()), "rosalyn");
}

}  // namespace
}  // namespace kq::alpha::frontend
