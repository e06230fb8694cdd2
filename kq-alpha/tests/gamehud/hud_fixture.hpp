#pragma once
// A HUD state over a real GUI script host with stub GUI scripts, and small fakes of the Flash
// pass and the menu bridges that record what the turn asks of them.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-game/host/script_chunk.hpp"

namespace kq::alpha::gamehud::testing {

// A chunk compiled from Lua source by the linked Lua.
game::ScriptChunk source_chunk(std::string source);

// Runs Lua in the state; gives the error text, empty on success.
std::string lua_error_of(lua_State* L, const std::string& code);
void run_lua(lua_State* L, const std::string& code);
std::string lua_text(lua_State* L, const std::string& code);

// What the fakes saw, shared with the test (the HUD thread may write it).
struct Seen {
  std::mutex mutex;
  std::vector<double> flash_steps;
  std::vector<std::vector<HudKeyEvent>> flash_keys;
  std::vector<std::string> movie_calls;  // "widget:function"
  std::vector<std::string> shell_commands;
  std::vector<std::string> pause_events;  // "reset", "initial", command names
  std::vector<std::string> pause_commands;  // "command(argument)"
};

class FakeFlash final : public FlashPass {
 public:
  explicit FakeFlash(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
  // Movies (widget id, name) the pass makes on its first run.
  std::vector<std::pair<std::uint32_t, std::string>> movies;
  std::vector<FlashCommand> commands;  // raised on the next run
  std::map<std::string, std::uint8_t> variables;
  void run(HudState& state, std::vector<std::string>& log, double step) override;
  void call_function(HudState&, std::uint32_t widget, std::string_view name, const std::vector<FlashArg>&) override;
  void mouse_to_movie(HudState&, std::string_view, const HudMouseInput&) override {}
  std::optional<std::uint8_t> read_variable(HudState&, std::string_view, std::string_view variable) override;
  std::vector<std::string> clip_draw_rects(HudState&, std::string_view, float, float) override { return {}; }

 private:
  std::shared_ptr<Seen> seen_;
};

class FakeShell final : public ShellBridge {
 public:
  explicit FakeShell(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
  bool armed = true;
  void key_mapping_command(std::uint8_t, std::uint8_t) override {}
  std::vector<MenuCall> initial_calls(const Settings&) override;
  bool press_start_armed() const override { return armed; }
  void disarm_press_start() override { armed = false; }
  bool handle_shell_command(std::string_view command, std::string_view) override;
  bool handle_options_command(std::string_view name, std::string_view, const Video&,
                              const std::vector<Mode>&) override {
    return name == "LTIVideoSetVSync";
  }
  void set_wide_choice(std::uint8_t w) override { wide = w; }
  HudUpdate take_update() override { return std::exchange(update, {}); }
  std::vector<std::string> apply_game_state_requests(lua_State*, std::vector<game::ScriptRequest>, std::string&) override {
    return {};
  }
  std::optional<std::string> take_new_game_choice(lua_State*) override { return std::nullopt; }
  std::optional<std::uint8_t> wide;
  HudUpdate update;
  bool initial_sent = false;

 private:
  std::shared_ptr<Seen> seen_;
};

class FakePause final : public PauseBridge {
 public:
  explicit FakePause(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
  void reset() override;
  void key_mapping_command(std::uint8_t, std::uint8_t) override {}
  std::vector<MenuCall> initial_calls(const Settings&) override;
  bool handle_command(std::string_view command, std::string_view argument) override;
  bool handle_options_command(std::string_view, std::string_view) override { return false; }
  void set_wide_choice(std::uint8_t) override {}
  HudUpdate take_update() override { return std::exchange(update, {}); }
  HudUpdate update;
  bool initialised = false;

 private:
  std::shared_ptr<Seen> seen_;
};

// A GUI host with the stub scripts run in it (the scripts the turn's snippets talk to).
std::unique_ptr<game::ScriptHost> gui_host(const std::string& stub_scripts = "");

struct Fixture {
  HudState state;
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  FakeFlash* flash = nullptr;
  FakeShell* shell = nullptr;
  FakePause* pause = nullptr;
  lua_State* L() const { return state.host->L(); }
};
// A state in the given mode over `gui_host(stubs)`, with the fakes as its services.
std::unique_ptr<Fixture> make_fixture(std::uint8_t mode, const std::string& stubs = "");

// A request as a steady frame would send it.
HudRequest plain_request(double frame_time = 0.016);

}  // namespace kq::alpha::gamehud::testing
