#pragma once
// Starting a mission session (its script reader thread and its log) and the small calls
// through which the HUD, the front end, the movie player and the test launches reach the
// running scripts. Each view gives its empty value unless the scripts run.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/mission/mission_session.hpp"
#include "kq-game/mission/host_queries.hpp"
#include "kq-game/mission/subtitle_track.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

inline constexpr std::string_view kMissionLogName = "kq-alpha-mission.log";

// The `--mission-driver` texts as the session runs them, each under its own label
// ("--mission-driver 1", ...) so that a failing one is told apart in the log.
std::vector<Snippet> mission_driver_snippets(const std::vector<std::string>& texts);

// Reads the archive on the reader thread: the mission objects and the script library.
using ScriptsReader = std::function<ScriptsMessage(const std::filesystem::path& archive)>;
ScriptsMessage read_scripts_archive(const std::filesystem::path& archive);

// The archive is the data folder's "vz.wad", its name matched without case; the log goes to
// `log_path` (the data-file path of the log's name when none is given).
MissionSession start_mission_session(const std::filesystem::path& data_folder,
                                     std::vector<Snippet> extra_snippets,
                                     std::optional<std::filesystem::path> log_path = std::nullopt,
                                     ScriptsReader reader = read_scripts_archive);

void answer_hud_choice(MissionSession& session, std::int64_t key, std::int64_t option);
void run_hud_callback(MissionSession& session, std::int64_t key);
bool scripts_dialog_pending(MissionSession& session);
// The next movie the scripts wait on (one at a time) with its subtitle rows, none when it has
// no subtitle table.
std::optional<std::pair<std::string, std::optional<std::vector<game::SubtitleRow>>>>
next_script_movie(MissionSession& session);
// The movie is done: the scripts' callback runs and the host's lines go to the mission log.
void finish_script_movie(MissionSession& session);
// A whole number at least 0 (truncated, at most 4294967295); none for anything else.
std::optional<std::uint32_t> read_script_global(MissionSession& session, std::string_view name);
void set_current_music_name(MissionSession& session, std::optional<std::string> name);
std::optional<game::MapItem> find_host_item_by_name(MissionSession& session, std::string_view name);

// An objective marker: the reference (a text, a number or none), the label and the object.
using ObjectiveReference = std::variant<std::monostate, std::string, std::int64_t>;
struct ObjectiveMarker {
  ObjectiveReference reference;
  std::string label;
  std::string name;
  Guid guid = 0;
  Position position{};
  bool alive = true;
  friend bool operator==(const ObjectiveMarker&, const ObjectiveMarker&) = default;
};
// None when the guid is not in the table; without a reference, the `number_b` of the PDA
// objective on that guid.
std::optional<ObjectiveMarker> objective_marker_of(const game::HostContext& host, Guid guid,
                                                   std::string label,
                                                   std::optional<std::string> reference);
std::vector<ObjectiveMarker> visible_objective_texts(MissionSession& session);

// The key with every leading "HUD_objective_" removed.
std::string strip_objective_prefix(std::string_view key);

}  // namespace kq::alpha::mission
