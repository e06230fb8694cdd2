#pragma once
// One script host: a Lua state with its natives, preludes, fallbacks and the game's script
// library loaded and initialised, with the context its natives read and write. Used only on the
// thread that built it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-game/events/events.hpp"
#include "kq-game/host/host_context.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/mission/mission_data.hpp"
#include "kq-game/host/modules.hpp"
#include "kq-game/host/script_library.hpp"

namespace kq::game {

struct SetupArchiveError {
  std::string text;
};
struct SetupModuleError {
  ModuleLoadError error;
};
struct SetupLuaError {
  std::string text;
};
using ScriptSetupError = std::variant<SetupArchiveError, SetupModuleError, SetupLuaError>;
void display_fmt(std::string& out, const ScriptSetupError& e);

// The registrations that the native API tables and the other hosts' users plug in. Each runs
// with the Lua state and the host's shared context; a failure ends the set-up.
using NativeRegistration =
    std::function<std::expected<void, std::string>(LuaParts&, std::shared_ptr<HostContext>)>;
struct HostRegistrations {
  NativeRegistration faction_zone;
  MinigameHandler minigame;  // empty: the hijack minigames' own judge
};

struct HostWait {
  std::uint32_t flag = 0;
  double since = 0;
};

// Hooks of the missions side that the host core calls at fixed points; each may be empty.
struct HostHooks {
  std::function<void(struct ScriptHost&)> check_player_boundaries;
  std::function<void(struct ScriptHost&)> follow_free_support_items;
};

struct ScriptHost {
  HostWait wait;
  LuaParts lua;
  // The fade bridge's function, compiled on its first step and run every step after.
  LuaRef fade_bridge;
  double clock = 0;
  std::vector<std::string> log;
  std::vector<ScriptRequest> requests;
  std::shared_ptr<EventState> events;
  std::shared_ptr<HostContext> context;
  std::map<std::string, std::vector<LayerObject>> layers;
  float fade = 0;
  bool skip_deliveries = false;
  std::shared_ptr<ScriptLibrary> library;
  MinigameHandler minigame;
  HostHooks hooks;
  bool movie_in_progress = false;  // the game plays a movie the scripts queued

  lua_State* L() const { return lua.L(); }
  ~ScriptHost();
};

// The known script class names (lower-cased) with their name hashes.
std::map<std::string, std::uint32_t> known_class_names();

std::expected<std::unique_ptr<ScriptHost>, ScriptSetupError> setup_host(
    MissionScripts mission, std::string_view player_name, Position player_position,
    HostRegistrations registrations = {});

// The request runner and snippets.
std::vector<ScriptRequest> drain_host_queue(ScriptHost& host, std::string_view label);
void run_requests(ScriptHost& host, std::string_view label);
// Runs Lua source under a label (chunk "=" + label) with optional pushed arguments.
// `push_args` pushes the chunk's arguments and gives their count: values reach the snippet as
// arguments, never spliced into its text.
std::expected<void, ScriptSetupError> run_snippet(ScriptHost& host, std::string_view code,
                                                  std::string_view label,
                                                  const std::function<int(lua_State*)>& push_args = {});

// One script step of `dt` seconds.
void update_host(ScriptHost& host, double dt);
// The fade bridge: the fade level from 0 (clear) to 1 (black).
std::expected<double, std::string> run_fade_bridge(ScriptHost& host, double dt, double wipe);

// Starts the game in the scripts the way the front end would, reading back the saved data.
void boot_scripts(ScriptHost& host);
// The bounds on reading the scripts' save text back. A table constructor needs a small part of
// each; a crafted save that loops, compares long strings or builds large ones meets them.
struct SaveTextLimits {
  std::size_t text_bytes = 4u << 20;            // refused before compiling
  std::size_t memory_bytes = 64u << 20;         // what compiling and running may allocate
  std::chrono::milliseconds deadline{1000};     // checked every thousand instructions
  std::uint64_t instructions = 10'000'000;
};
// Evaluates the scripts' save text as data only and pushes the value it describes. A value
// holding a function, thread or userdata is refused, so nothing from a save runs later.
std::expected<void, std::string> evaluate_save_text(lua_State* L, std::string_view text,
                                                    const SaveTextLimits& limits = {});
// The scripts' save data as Lua constructor text: `GenerateSaveData()` of `Scripts[key]`.
std::expected<std::string, std::string> write_save_text(ScriptHost& host, std::uint32_t key);
std::expected<std::string, std::string> script_save_text(ScriptHost& host);

// The layer natives and their completion.
std::expected<void, std::string> register_layer_natives(LuaParts& parts,
                                                        std::shared_ptr<HostContext> host);
std::vector<std::string> finish_layer_request(ScriptHost& host, std::string_view name, bool success);

// Runs the goal callbacks registered for the guid; gives their errors.
std::vector<std::string> run_goal_callbacks(ScriptHost& host, std::uint32_t guid);

}  // namespace kq::game
