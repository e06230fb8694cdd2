/*
 * Starting a session sends the slow archive read to a loader thread and leaves the session holding
 * the receiving end of a channel, then opens the mission log. The other calls that take a session
 * first ask `running_host` for the host and do nothing, or give an empty result, when there is
 * none. HUD answers go into Lua as short chunks that look a key up in the global
 * `__kq_hud_callbacks`. The marker functions instead read the host's context directly and merge
 * its blips and objectives into one list, one source after another.
 */
#include "kq-alpha/mission/session_start.hpp"

#include <cerrno>
#include <cstring>

#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/platform/mission_log.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/movie_queue.hpp"

namespace kq::alpha::mission {
namespace {

// The entry is taken out of the table before its function runs, so a second answer to the same key
// finds nil and does nothing, and the function may store a new entry under that key. The data is
// copied to a fresh list so that appending the option leaves the scripts' own table alone. Data
// {a, b} with option 2 calls fCallback(a, b, 2); data that is not a table is dropped and the
// option goes alone.
constexpr std::string_view kHudChoice = R"lua(local key, option = ...
local t = __kq_hud_callbacks[key]
__kq_hud_callbacks[key] = nil
if t ~= nil and type(t.fCallback) == "function" then
  local list = {}
  if type(t.tCallbackData) == "table" then
    for i = 1, table.getn(t.tCallbackData) do list[i] = t.tCallbackData[i] end
  end
  list[table.getn(list) + 1] = option
  t.fCallback(unpack(list, 1, table.getn(list)))
end
)lua";

// Takes the entry out before calling, as the choice chunk does, but passes the data on without an
// option.
constexpr std::string_view kHudCallback = R"lua(local key = ...
local t = __kq_hud_callbacks[key]
__kq_hud_callbacks[key] = nil
if t ~= nil then ZuvUtil.CallWithOptionalArgs(t.fCallback, t.tCallbackData) end
)lua";

// The `or {}` keeps `pairs` from raising an error while the scripts have no callback table yet.
constexpr std::string_view kDialogPending = R"lua(for _, t in pairs(__kq_hud_callbacks or {}) do
  if type(t) == "table" and t.dialog then return true end
end
return false
)lua";

// Runs `code` as a chunk with one result left on the stack; false (and nothing left) on error.
bool evaluate(lua_State* L, std::string_view code, std::string_view chunk) {
  // On success the result stays on the stack, so the caller needs a StackGuard or a pop of its
  // own.
  if (!game::load_text_chunk(L, code, chunk)) return false;
  return game::pcall(L, 0, 1).has_value();
}

std::string error_text(const game::ScriptSetupError& e) { return kq::display(e); }

}  // namespace

// An archive that cannot be opened gives its error as the message, so the failure reaches the
// session through the same channel as the scripts would.
ScriptsMessage read_scripts_archive(const std::filesystem::path& archive) {
  auto opened = scene::open_wad_with_message(archive);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return scene::read_mission_objects(std::move(*opened));
}

// The reader thread is started before the log is tried, so neither log failure stops the scripts:
// each returns a session that is still loading and has a null `log`.
MissionSession start_mission_session(const std::filesystem::path& data_folder,
                                     std::vector<Snippet> extra_snippets,
                                     std::optional<std::filesystem::path> log_path,
                                     ScriptsReader reader) {
  // With no matching entry the plain path is passed on, and the failure to open it is left to the
  // reader to tell.
  const std::filesystem::path archive =
      engine::find_entry(data_folder, "vz.wad").value_or(data_folder / "vz.wad");
  auto [tx, rx] = kq::unbounded_channel<ScriptsMessage>();
  // The thread owns its sender, its reader and its copy of the path, as this function's locals are
  // gone while it still works.
  scene::spawn_loader("mission scripts", [tx = std::move(tx), archive, reader = std::move(reader)]() mutable {
    scene::send_or_drop(tx, reader(archive));
  });
  MissionSession session;
  session.scripts = ScriptsLoading{std::move(rx)};
  session.extra_snippets = std::move(extra_snippets);
  const std::filesystem::path wanted = log_path.value_or(data_file_path(kMissionLogName));
  auto held = hold_run_log(wanted);
  if (!held) {
    log_line(kq::format("no mission log ({}): {}", wanted.string(), held.error()));
    return session;
  }
  // The path opened is the one the hold gives back, not `wanted`.
  const std::filesystem::path path = held->path;
  session.log_hold = std::move(held->hold);
  auto file = std::make_unique<std::ofstream>();
  // The buffer is set before the file is opened, since a standard library may ignore one set
  // later. The stream writes through this memory until it closes, so the session owns it and must
  // keep it at least as long as the stream. Being on the heap, it keeps its address when the
  // session is moved.
  session.log_buffer = std::make_unique<char[]>(kMissionLogBuffer);
  file->rdbuf()->pubsetbuf(session.log_buffer.get(), kMissionLogBuffer);
  // Binary, so that the log's lines end in LF on Windows too and read alike on both.
  file->open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (file->is_open()) {
    log_line(kq::format("mission log: {}", path.string()));
    session.log = std::move(file);
  } else {
    log_line(kq::format("no mission log ({}): {}", path.string(), std::strerror(errno)));
    // Without an open file the hold has no use, so it is given up at once.
    session.log_hold = {};
  }
  return session;
}

void answer_hud_choice(MissionSession& session, std::int64_t key, std::int64_t option) {
  game::ScriptHost* host = running_host(session);
  if (!host) return;
  auto ran = game::run_snippet(*host, kHudChoice, "hud choice", [&](lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(key));
    lua_pushnumber(L, static_cast<lua_Number>(option));
    // The number of arguments pushed, in the order the chunk's `local key, option = ...` takes
    // them.
    return 2;
  });
  log_line(kq::format("mission: dialog box {}: option {} picked", key, option));
  write_mission_log_line(session,
                         ran ? kq::format("hud choice {}: option {}", key, option)
                             : kq::format("hud choice {}: {}", key, error_text(ran.error())));
}

void run_hud_callback(MissionSession& session, std::int64_t key) {
  game::ScriptHost* host = running_host(session);
  if (!host) return;
  auto ran = game::run_snippet(*host, kHudCallback, "hud callback", [&](lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(key));
    return 1;
  });
  write_mission_log_line(session,
                         ran ? kq::format("hud callback {}", key)
                             : kq::format("hud callback {}: {}", key, error_text(ran.error())));
}

// A chunk that fails counts as no dialog. The guard restores the stack on each way out after it.
bool scripts_dialog_pending(MissionSession& session) {
  game::ScriptHost* host = running_host(session);
  if (!host) return false;
  lua_State* L = host->L();
  game::StackGuard guard(L);
  if (!evaluate(L, kDialogPending, "=dialog pending")) return false;
  return lua_isboolean(L, -1) && lua_toboolean(L, -1);
}

std::optional<std::pair<std::string, std::optional<std::vector<game::SubtitleRow>>>>
next_script_movie(MissionSession& session) {
  game::ScriptHost* host = running_host(session);
  if (!host) return std::nullopt;
  auto movie = game::take_next_script_movie(*host);
  // An empty outer result means no movie; a movie with empty rows has no subtitles. The log is
  // flushed before the empty return, so lines the host wrote while looking are kept as well.
  std::optional<std::vector<game::SubtitleRow>> rows;
  if (movie) rows = game::script_movie_subtitles(*host);
  flush_host_log(session);
  if (!movie) return std::nullopt;
  return std::pair{std::move(*movie), std::move(rows)};
}

void finish_script_movie(MissionSession& session) {
  game::ScriptHost* host = running_host(session);
  if (!host) return;
  game::finish_script_movie(*host);
  flush_host_log(session);
}

std::optional<std::uint32_t> read_script_global(MissionSession& session, std::string_view name) {
  game::ScriptHost* host = running_host(session);
  if (!host) return std::nullopt;
  lua_State* L = host->L();
  game::StackGuard guard(L);
  // The length is passed along, so `name` need not end in a zero byte. The raw read skips
  // metamethods: one on the globals table could raise an error here, outside any protected call.
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, LUA_GLOBALSINDEX);
  // The scripts hold guids as light userdata (what Sys.StringToGuid gives) and counts as numbers.
  return game::read_guid(L, -1);
}

void set_current_music_name(MissionSession& session, std::optional<std::string> name) {
  // The session keeps its own copy even when no host runs; only then is the name moved on to the
  // host.
  session.current_music = name;
  if (game::ScriptHost* host = running_host(session))
    game::set_current_music_name(*host, std::move(name));
}

std::optional<game::MapItem> find_host_item_by_name(MissionSession& session,
                                                    std::string_view name) {
  game::ScriptHost* host = running_host(session);
  if (!host) return std::nullopt;
  // Both sides are lowered, so case does not matter, and the first of several equal names wins.
  const std::string wanted = ascii_lower(name);
  for (game::MapItem& item : game::host_map_items(*host))
    if (ascii_lower(item.text) == wanted) return std::move(item);
  return std::nullopt;
}

// "HUD_objective_HUD_objective_Gate" gives "Gate", and a key that is just the prefix gives an
// empty string.
std::string strip_objective_prefix(std::string_view key) {
  constexpr std::string_view kPrefix = "HUD_objective_";
  while (key.starts_with(kPrefix)) key.remove_prefix(kPrefix.size());
  return std::string(key);
}

std::optional<ObjectiveMarker> objective_marker_of(const game::HostContext& host, Guid guid,
                                                   std::string label,
                                                   std::optional<std::string> reference) {
  auto it = host.objects.find(guid);
  if (it == host.objects.end()) return std::nullopt;
  ObjectiveMarker out;
  if (reference) {
    out.reference = std::move(*reference);
  } else {
    // The first PDA objective on the guid supplies the number; with none, the reference stays
    // empty.
    for (const auto& [key, objective] : host.hud.pda_objectives) {
      if (objective.guid == guid) {
        out.reference = objective.number_b;
        break;
      }
    }
  }
  out.label = std::move(label);
  out.name = it->second.name;
  out.guid = guid;
  out.position = it->second.position;
  // A dead object still gives a marker, with `alive` false.
  out.alive = it->second.alive;
  return out;
}

// Blips come first, then PDA objectives, then radar ones, and the later two skip a guid already
// listed, so the blip's label wins. Blips are not checked against each other: two on one object
// give two markers.
std::vector<ObjectiveMarker> visible_objective_texts(MissionSession& session) {
  std::vector<ObjectiveMarker> out;
  game::ScriptHost* host = running_host(session);
  if (!host) return out;
  const game::HostContext& c = *host->context;
  auto listed = [&](Guid g) {
    return std::any_of(out.begin(), out.end(),
                       [&](const ObjectiveMarker& m) { return m.guid == g; });
  };
  for (const auto& [id, blip] : c.hud.blips) {
    if (!blip.guid) continue;
    std::optional<std::string> reference;
    // The text "nil" stands for no reference, which lets the marker fall back to the PDA number.
    if (blip.name_12 != "nil") reference = blip.name_12;
    if (auto m = objective_marker_of(c, *blip.guid, strip_objective_prefix(blip.label), reference))
      out.push_back(std::move(*m));
  }
  for (const auto& [key, objective] : c.hud.pda_objectives) {
    if (key.ends_with("_PreMission") || !objective.guid || listed(*objective.guid)) continue;
    if (auto m = objective_marker_of(c, *objective.guid, "objective", std::nullopt))
      out.push_back(std::move(*m));
  }
  for (const auto& [key, objective] : c.hud.radar_objectives) {
    if (!objective.guid || listed(*objective.guid)) continue;
    if (auto m = objective_marker_of(c, *objective.guid, "radar", std::nullopt))
      out.push_back(std::move(*m));
  }
  return out;
}

std::vector<Snippet> mission_driver_snippets(const std::vector<std::string>& texts) {
  std::vector<Snippet> out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    out.emplace_back(kq::format("--mission-driver {}", i + 1), texts[i]);
  return out;
}

}  // namespace kq::alpha::mission
