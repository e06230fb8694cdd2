/*
 * Builds the state the HUD tests run on: a script host with a Lua state, stub scripts run in it,
 * and fake Flash, shell and pause services. The fakes hand queued input to the HUD code and write
 * what they were asked to do into one shared record under its mutex, which tests read afterwards.
 * The Lua helpers compile and run snippets and turn errors into text or test failures.
 */
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"

#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::gamehud::testing {

namespace {

// lua_dump calls this for each piece of bytecode; returning 0 tells it to go on.
int write_bytes(lua_State*, const void* p, size_t sz, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
  return 0;
}

// Compiles Lua source to bytecode on request, so a test can supply a script as text where the host
// expects a chunk.
class SourceCode final : public game::ChunkCode {
 public:
  explicit SourceCode(std::string source) : source_(std::move(source)) {}
  std::optional<std::string> emit_lua51(std::string_view source_name) const override {
    // A throwaway Lua state does the compiling, so the host's state is not touched. The error text
    // lives in this state and must be read before lua_close.
    lua_State* L = luaL_newstate();
    std::string name(source_name);
    std::optional<std::string> out;
    if (luaL_loadbuffer(L, source_.data(), source_.size(), name.c_str()) == 0) {
      std::string bytes;
      lua_dump(L, write_bytes, &bytes);
      out = std::move(bytes);
    } else {
      ADD_FAILURE() << lua_tostring(L, -1);
    }
    lua_close(L);
    return out;
  }

 private:
  std::string source_;
};

}  // namespace

game::ScriptChunk source_chunk(std::string source) {
  game::ScriptChunk c;
  c.code = std::make_shared<SourceCode>(std::move(source));
  return c;
}

// Returns an empty string on success, otherwise the compile or runtime error. The guard puts the
// stack back on each way out.
std::string lua_error_of(lua_State* L, const std::string& code) {
  game::StackGuard guard(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0) return lua_tostring(L, -1);
  if (lua_pcall(L, 0, 0, 0) != 0) return lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
  return {};
}

// A failed ASSERT leaves only this function; the calling test carries on.
void run_lua(lua_State* L, const std::string& code) { ASSERT_EQ(lua_error_of(L, code), "") << code; }

std::string lua_text(lua_State* L, const std::string& code) {
  game::StackGuard guard(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    ADD_FAILURE() << lua_tostring(L, -1);
    return {};
  }
  size_t len = 0;
  // The text belongs to Lua and is sure to last only while the value is on the stack, so it is
  // copied before the guard clears it. Numbers are converted to text as well.
  const char* s = lua_tolstring(L, -1, &len);
  return s ? std::string(s, len) : std::string("<not a string>");
}

// Movies and commands set by a test are handed over once and then cleared, so a later pass does
// not repeat them.
void FakeFlash::run(HudState& state, std::vector<std::string>&, double step) {
  for (auto& [id, name] : movies) state.movies[id] = named_movie(name);
  movies.clear();
  for (auto& c : commands) state.flash_commands.push_back(c);
  commands.clear();
  std::lock_guard lock(seen_->mutex);
  seen_->flash_steps.push_back(step);
  // Takes the keys out of the state while recording them, so the next pass sees only new ones.
  seen_->flash_keys.push_back(std::exchange(state.key_queue, {}));
}

void FakeFlash::call_function(HudState&, std::uint32_t widget, std::string_view name, const std::vector<FlashArg>&) {
  std::lock_guard lock(seen_->mutex);
  seen_->movie_calls.push_back(kq::format("{}:{}", widget, name));
}

std::optional<std::uint8_t> FakeFlash::read_variable(HudState&, std::string_view, std::string_view variable) {
  if (auto it = variables.find(std::string(variable)); it != variables.end()) return it->second;
  return std::nullopt;
}

// The calls are given out once; later calls return an empty list.
std::vector<MenuCall> FakeShell::initial_calls(const Settings&) {
  if (initial_sent) return {};
  initial_sent = true;
  return {{"setRegion", {std::string("US")}}};
}

bool FakeShell::handle_shell_command(std::string_view command, std::string_view) {
  std::lock_guard lock(seen_->mutex);
  seen_->shell_commands.emplace_back(command);
  return command != "unknownCommand";
}

// Clearing the flag makes initial_calls send its list again, as for a newly opened menu.
void FakePause::reset() {
  initialised = false;
  std::lock_guard lock(seen_->mutex);
  seen_->pause_events.push_back("reset");
}

std::vector<MenuCall> FakePause::initial_calls(const Settings&) {
  if (initialised) return {};
  initialised = true;
  std::lock_guard lock(seen_->mutex);
  seen_->pause_events.push_back("initial");
  return {{"setVolumes", {1.0, 2.0}}};
}

bool FakePause::handle_command(std::string_view command, std::string_view argument) {
  std::lock_guard lock(seen_->mutex);
  seen_->pause_events.emplace_back(command);
  seen_->pause_commands.push_back(kq::format("{}({})", command, argument));
  return true;
}

std::unique_ptr<game::ScriptHost> gui_host(const std::string& stub_scripts) {
  auto host = game::setup_host({}, "Torben", {0, 0, 0});
  if (!host) {
    ADD_FAILURE() << kq::display(host.error());
    return nullptr;
  }
  // Stubs run before the host's log and requests are cleared, so a test sees only what happens
  // afterwards.
  if (!stub_scripts.empty()) {
    std::string e = lua_error_of((*host)->L(), stub_scripts);
    EXPECT_EQ(e, "") << stub_scripts;
  }
  (*host)->log.clear();
  (*host)->requests.clear();
  return std::move(*host);
}

std::unique_ptr<Fixture> make_fixture(std::uint8_t mode, const std::string& stubs) {
  auto f = std::make_unique<Fixture>();
  f->state.mode = mode;
  f->state.host = gui_host(stubs);
  auto flash = std::make_unique<FakeFlash>(f->seen);
  auto shell = std::make_unique<FakeShell>(f->seen);
  auto pause = std::make_unique<FakePause>(f->seen);
  // The plain pointers are taken before the fakes are moved into the services, which own them from
  // then on.
  f->flash = flash.get();
  f->shell = shell.get();
  f->pause = pause.get();
  // This replaces the whole set of services, so it has to come before the three fakes are put in.
  f->state.services = null_hud_services();
  f->state.services.flash = std::move(flash);
  f->state.services.shell = std::move(shell);
  f->state.services.pause = std::move(pause);
  return f;
}

HudRequest plain_request(double frame_time) {
  HudRequest r;
  r.frame_time = frame_time;
  r.screen_width = 1280;
  r.screen_height = 720;
  return r;
}

}  // namespace kq::alpha::gamehud::testing
