/*
 * Joins the menu code to the HUD thread and to the Lua scripts behind the front end. Two bridge
 * classes each own one menu's state, pass commands on to free functions, and hand results over
 * through `take_update`, which empties the slots it reads. A new game travels by two roads: the
 * scripts leave a name in the global `__kq_new_game`, or the shell bridge keeps a choice of its
 * own, which is asked for second. Game-state requests become exit and enter events whose order
 * depends on a remembered last state. Calls into Lua keep the stack level and turn errors into
 * returned text.
 */
#include "kq-alpha/frontend/shell_bridge.hpp"

#include "kq-alpha/frontend/shell_menu.hpp"
#include "kq-alpha/pause/pause_menu.hpp"
#include "kq-alpha/settings/front_end_names.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/gui/gui_runtime.hpp"
#include "kq-game/mission/script_events.hpp"

namespace kq::alpha::frontend {

namespace {

// The console platform the game's front-end scripts expect: one local player, the menus'
// settings library (its calls queued for the HUD loop) and the way into a new game.
constexpr std::string_view kShellSnippet = R"lua(
local player = Sys.StringToGuid("0x1")
rawset(Player, "GetLocalPlayer", function() return player end)
rawset(Player, "GetPrimaryPlayer", function() return player end)
rawset(Player, "GetAllPlayers", function() return { player } end)
__kq_lti = {}
LTILibName = setmetatable({ FirstRun = function() return false end }, {
  __index = function(_, name)
    return function(arg)
      table.insert(__kq_lti, { tostring(name), arg == nil and "" or tostring(arg) })
    end
  end,
})
Sys.StartSingleplayer = function()
  local choice
  if ZuvGuiShellBootstrap ~= nil and ZuvGuiShellBootstrap.GetSelectedCharacter ~= nil then
    choice = ZuvGuiShellBootstrap.GetSelectedCharacter()
  end
  __kq_new_game = choice == nil and "" or tostring(choice)
end
if Sys.GetMasterScriptName == nil then
  Sys.GetMasterScriptName = function() return "" end
end
import("ZuvGuiShellBootstrap")
ZuvGuiShellBootstrap.Init()
ZuvGuiShellBootstrap.EnterShell()
)lua";

// Runs inside `lua_cpcall`, which passes its pointer argument as light userdata at index 1. The
// pointer is to the caller's string view, so that view must outlive the call. The length goes
// along because a view need not end in a zero byte.
int set_character(lua_State* L) {
  const auto* text = static_cast<const std::string_view*>(lua_touserdata(L, 1));
  lua_pushlstring(L, text->data(), text->size());
  lua_setglobal(L, "sCharacter");
  return 0;
}

// The first widget, in id order, with a callback bound for the command.
std::optional<std::uint32_t> widget_hearing(const game::gui::GuiRuntime& rt, std::string_view command) {
  for (const auto& [id, w] : rt.widgets) {
    if (w.fscommand_callbacks.contains(std::string(command))) return id;
  }
  return std::nullopt;
}

// Adds the key-map part that both bridges share to an update under construction. The requests are
// reset once read, so a changed key map is handed over a single time.
gamehud::HudUpdate take_keymap(pause::KeymapRequests& r, gamehud::HudUpdate u) {
  u.keys = std::move(r.keys_to_apply);
  u.key_capture = r.key_capture;
  r = {};
  return u;
}

// Holds the shell menu's state for as long as the bridge lives. Calls written with `frontend::`
// reach the free functions; without the qualifier the member of the same name would hide them.
class MenuShellBridge final : public gamehud::ShellBridge {
 public:
  void key_mapping_command(std::uint8_t kind, std::uint8_t code) override {
    pause::handle_key_mapping_command(m_.keymap, kind, code, m_.queued, m_.keymap_requests);
  }
  std::vector<MenuCall> initial_calls(const Settings& settings) override { return initial_shell_calls(m_, settings); }
  bool press_start_armed() const override { return m_.press_start; }
  void disarm_press_start() override { m_.press_start = false; }
  bool handle_shell_command(std::string_view command, std::string_view argument) override {
    if (frontend::handle_shell_command(m_, command, argument)) return true;
    // A new game that no script callback took: the front end starts it itself, with the
    // character given, else the profile's.
    if (command != "newGame" && command != "LTIStartNewGame") return false;
    // An argument of nothing but spaces trims to empty and so falls back to the profile's
    // character. If that is missing or empty too, the command is reported as not handled and no
    // choice is stored.
    std::string_view character = kq::trim_ascii_space(argument);
    if (character.empty() && m_.profile_character) character = *m_.profile_character;
    if (character.empty()) return false;
    // Copied into a string because the view points into the caller's argument or the profile, and
    // the choice is read in a later call.
    own_choice_ = std::string(character);
    return true;
  }
  bool handle_options_command(std::string_view name, std::string_view argument, const Video& video,
                              const std::vector<Mode>& modes) override {
    return frontend::handle_options_command(m_, name, argument, video, modes);
  }
  // The movie's "videoWidescreen" as the working copy's widescreen mode.
  void set_wide_choice(std::uint8_t wide) override { m_.working.wide = wide != 0; }
  gamehud::HudUpdate take_update() override {
    // Settings and video have slots of their own in the menu state. They are assigned after the
    // general update is taken, so they replace whatever that update held in those two fields, even
    // when the slots are empty.
    auto u = std::exchange(m_.update, {});
    u.settings = std::exchange(m_.settings_to_apply, std::nullopt);
    u.video = std::exchange(m_.video_to_apply, std::nullopt);
    return take_keymap(m_.keymap_requests, std::move(u));
  }
  std::vector<std::string> apply_game_state_requests(lua_State* L, std::vector<game::ScriptRequest> requests,
                                                     std::string& game_state) override {
    // The HUD state keeps the last state as text; empty stands for none.
    std::optional<std::string> slot;
    // Bridges two ways of saying "no state": an empty string on the HUD side, an empty optional in
    // the free function. The result is written back the same way, so the next batch knows which
    // state to exit.
    if (!game_state.empty()) slot = game_state;
    auto lines = frontend::apply_game_state_requests(L, requests, slot);
    game_state = slot.value_or("");
    return lines;
  }
  std::optional<std::string> take_new_game_choice(lua_State* L) override {
    // The scripts' choice wins. When both exist, the bridge's own one stays stored and comes out
    // at a later call that finds nothing from the scripts.
    if (auto choice = frontend::take_new_game_choice(L)) return choice;
    return std::exchange(own_choice_, std::nullopt);
  }
  std::expected<bool, std::string> handle_start_new_game(lua_State* L, game::gui::GuiRuntime& rt,
                                                         std::string_view character) override {
    return frontend::handle_start_new_game(L, rt, character);
  }

 private:
  ShellMenu m_;
  std::optional<std::string> own_choice_;
};

// The pause menu's counterpart of the shell bridge. Unlike the shell's, its state can be put back
// with `reset`.
class MenuPauseBridge final : public gamehud::PauseBridge {
 public:
  void reset() override { pause::reset_pause_menu(m_); }
  void key_mapping_command(std::uint8_t kind, std::uint8_t code) override {
    pause::handle_key_mapping_command(m_.keymap, kind, code, m_.queued, m_.keymap_requests);
  }
  std::vector<MenuCall> initial_calls(const Settings& settings) override {
    return pause::initial_pause_calls(m_, settings);
  }
  bool handle_command(std::string_view command, std::string_view argument) override {
    return pause::handle_pause_command(m_, command, argument);
  }
  bool handle_options_command(std::string_view name, std::string_view argument) override {
    return pause::handle_pause_options_command(m_, name, argument);
  }
  void set_wide_choice(std::uint8_t wide) override { m_.wide_choice = wide; }
  gamehud::HudUpdate take_update() override {
    // Starts from an empty update and fills it slot by slot. Each `std::exchange` leaves the slot
    // empty, so a save, a load or a sound asked for once is not repeated at the next take.
    gamehud::HudUpdate u;
    u.volumes_preview = std::exchange(m_.volumes_preview, std::nullopt);
    u.save_slot = std::exchange(m_.save_request, std::nullopt);
    u.load_slot = std::exchange(m_.load_request, std::nullopt);
    u.settings = std::exchange(m_.settings_to_apply, std::nullopt);
    u.video = std::exchange(m_.video_to_apply, std::nullopt);
    u.sounds_to_play = std::exchange(m_.sounds_to_play, {});
    u.sounds_to_stop = std::exchange(m_.sounds_to_stop, {});
    u.changed_variables = std::exchange(m_.changed_variables, {});
    u.medevac = std::exchange(m_.medevac, false);
    return take_keymap(m_.keymap_requests, std::move(u));
  }

 private:
  pause::PauseMenu m_;
};

}  // namespace

std::unique_ptr<gamehud::ShellBridge> make_shell_bridge() { return std::make_unique<MenuShellBridge>(); }
std::unique_ptr<gamehud::PauseBridge> make_pause_bridge() { return std::make_unique<MenuPauseBridge>(); }

gamehud::HudServices menu_hud_services() {
  // Starts from the Flash services and sets the two menu bridges on top. Each call makes new
  // bridges, so menu state is not shared between two results.
  gamehud::HudServices s = gamehud::flash_hud_services();
  s.shell = make_shell_bridge();
  s.pause = make_pause_bridge();
  return s;
}

std::string_view shell_stand_ins_snippet() { return kShellSnippet; }

std::expected<void, std::string> install_shell_stand_ins(game::ScriptHost& host) {
  // A failing snippet returns before the ticks, since they would run a GUI whose shell was not
  // entered.
  if (auto r = game::run_snippet(host, kShellSnippet, "kq shell"); !r) return std::unexpected(kq::display(r.error()));
  game::gui::tick_gui_runtime(host.L(), 0);
  game::gui::tick_gui_runtime(host.L(), 0);
  return {};
}

std::optional<std::string> take_new_game_choice(lua_State* L) {
  const int top = lua_gettop(L);
  lua_getglobal(L, "__kq_new_game");
  std::optional<std::string> out;
  // Only strings and numbers are taken; any other value stays in the global. An empty string still
  // counts as a choice, so callers must tell it apart from no result.
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    // The copy must come before the stack is cut back, because Lua owns the characters and may
    // free them once nothing refers to the string.
    out = std::string(s, len);
    lua_pushnil(L);
    lua_setglobal(L, "__kq_new_game");
  }
  lua_settop(L, top);
  return out;
}

std::expected<bool, std::string> handle_start_new_game(lua_State* L, game::gui::GuiRuntime& rt,
                                                       std::string_view character) {
  // A raising `__newindex` on the globals must not unwind through the HUD turn.
  if (lua_cpcall(L, set_character, &character) != 0) {
    // The error value may be a table or nil, for which `lua_tostring` gives a null pointer that
    // must not reach `std::string`. The pop then removes the error that `lua_cpcall` left on the
    // stack.
    std::string error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error object is not a string";
    lua_pop(L, 1);
    return std::unexpected(std::move(error));
  }
  // The order matters: "newGame" is tried only when no widget is bound for "LTIStartNewGame". A
  // callback that fails ends the search with its error. When neither is bound the result is false,
  // yet `sCharacter` stays set.
  for (std::string_view command : {std::string_view("LTIStartNewGame"), std::string_view("newGame")}) {
    const auto id = widget_hearing(rt, command);
    if (!id) continue;
    auto heard = game::gui::dispatch_flash_callback(rt, L, *id, command, character);
    if (!heard) return std::unexpected(std::move(heard.error()));
    return true;
  }
  return false;
}

std::optional<Hero> hero_from_choice(std::string_view choice) {
  auto h = parse_hero_name(choice);
  if (!h) log_line(kq::format("front end: the character {} names no hero", choice));
  return h;
}

void post_game_state_change(std::vector<std::string>& log, lua_State* L, std::string_view state,
                            std::string_view event) {
  // The lambda pushes the event's two arguments and returns their count. A failure becomes a log
  // line and goes no further, so the transitions after it still run.
  auto fired = game::fire_script_event(L, "GuiGameStateChange", [&](lua_State* S) {
    lua_pushlstring(S, state.data(), state.size());
    lua_pushlstring(S, event.data(), event.size());
    return 2;
  });
  if (fired) log.push_back(kq::format("shell: game state {} {} ({} handlers)", state, event, *fired));
  else log.push_back(kq::format("shell: game state {} {}: {}", state, event, fired.error()));
}

std::vector<std::string> apply_game_state_requests(lua_State* L, const std::vector<game::ScriptRequest>& requests,
                                                   std::optional<std::string>& last_state) {
  std::vector<std::string> log;
  for (const auto& r : requests) {
    const auto* gs = std::get_if<game::request::GameState>(&r);
    if (!gs) continue;
    // With "A" remembered and requests for "B" then "C", the events are A Exit, B Enter, B Exit, C
    // Enter, and "C" is remembered. With nothing remembered the first Exit is left out. A request
    // for the current state exits and enters it again.
    if (auto previous = std::exchange(last_state, std::nullopt)) post_game_state_change(log, L, *previous, "Exit");
    post_game_state_change(log, L, gs->name, "Enter");
    last_state = gs->name;
  }
  return log;
}

}  // namespace kq::alpha::frontend
