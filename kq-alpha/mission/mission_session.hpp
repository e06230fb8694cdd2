#pragma once
// The mission session: the game-side half of the mission scripts, owned by the game and run
// once per tick. Nothing in it is saved but what the scripts save themselves.
#include <cstdint>
#include <expected>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/input/action.hpp"
#include "kq-alpha/mission/mission_world.hpp"
#include "kq-alpha/platform/mission_log.hpp"
#include "kq-assets/table/strings.hpp"
#include "kq-core/channel.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/mission_objects.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

using ScriptsMessage = std::expected<game::MissionObjects, std::string>;

struct ScriptsLoading {
  kq::Receiver<ScriptsMessage> receiver;
};
struct ScriptsRunning {
  std::unique_ptr<game::ScriptHost> host;
};
struct ScriptsFailed {
  std::string text;
};
using ScriptSlot = std::variant<ScriptsLoading, ScriptsRunning, ScriptsFailed>;

struct MusicRegionNeverLooked {};
struct MusicRegionNone {};
using MusicRegionState = std::variant<MusicRegionNeverLooked, MusicRegionNone, std::uint32_t>;

struct SkipTo {
  std::string contract;
  bool briefing = false;
};

struct Caption {
  std::int64_t number = 0;
  std::string first;
  std::string second;
  std::string display;
};

struct VoiceLineCue {
  std::uint32_t id = 0;
  std::string cue;
  bool found = false;
  Position at{};
};
struct SoundCue {
  std::string name;
  bool stop = false;
  friend bool operator==(const SoundCue&, const SoundCue&) = default;
};
enum class SoundChangeKind : std::uint8_t { Fade, Pitch };
struct SoundCategoryChange {
  SoundChangeKind kind = SoundChangeKind::Fade;
  std::string bus;
  float value = 0;
  float seconds = 0;
};
struct Beacon {
  std::uint32_t id = 0;
  Position at{};
  double expires = 0;  // on the host clock
};

// The seat and target watches the scene commands set and the driver follows.
struct SeatWatches {
  std::optional<Guid> told_vehicle;
  std::optional<Guid> pending_seat;
  std::set<Guid> loading_vehicles;
  std::set<Guid> ended_vehicle_loads;  // in play or failed: not asked for again
  std::set<Guid> carried_by_flights;
  std::map<Guid, double> pose_hold;
  std::optional<std::pair<Guid, Position>> sent_to;
  std::uint32_t vehicle_poll_countdown = 0;
  std::uint32_t seat_wait = 0;
  // Her seat asked for before the game knew its vehicle templates: carried out as soon as it
  // does, or as it stands once `held_seat_wait` ticks have gone by without them.
  std::optional<::kq::game::request::EnterVehicle> held_seat;
  std::uint32_t held_seat_wait = 0;
};

// The key hints' source and the extra snippets of `--mission-driver`.
using Snippet = std::pair<std::string, std::string>;

inline constexpr std::size_t kMissionLogBuffer = 8192;

// A delivery's goal: the guid whose goal it is and the goal's name.
struct DeliveryGoal {
  Guid guid = 0;
  std::string goal;
};

struct MissionSession {
  std::optional<std::pair<float, float>> scripts_cash_fuel;
  bool load_report_pending = false;
  float load_report_clock = 0;
  SeatWatches watches;
  bool contract_done = false;
  float contract_done_clock = 0;
  MusicRegionState music_region = MusicRegionNeverLooked{};
  std::optional<SkipTo> skip_to;
  std::optional<std::string> scripts_score;
  std::uint32_t radio_guid = 0;
  std::optional<std::string> radio_track;
  std::uint32_t radio_turns = 0;
  std::optional<Caption> caption;
  float caption_age = 0;
  std::map<Guid, Position> live_positions;
  std::optional<game::ReverbPreset> reverb;
  std::map<Guid, std::string> human_states;
  std::map<Guid, bool> visible;
  std::set<Guid> heli_land_targets;
  // The flights the game flies for the scripts, by carrier, for the scripts' callbacks when
  // the flight releases its load.
  std::map<Guid, DeliveryGoal> delivery_goals;
  std::int64_t resources_cash = 0;
  std::int64_t resources_fuel = 0;
  std::vector<Snippet> extra_snippets;
  std::vector<Position> blast_points;
  std::vector<Position> impact_points;
  std::vector<VoiceLineCue> voice_lines;
  std::vector<std::uint32_t> hushes;
  std::vector<SoundCue> sound_cues;
  std::vector<SoundCategoryChange> sound_category_changes;
  std::vector<std::string> save_requests;
  std::vector<std::string> support_to_call;
  std::vector<Beacon> beacons;
  LogHold log_hold;  // this run's hold on its log, given up after the file closes
  std::unique_ptr<char[]> log_buffer;  // before the file, so it outlives the file's last flush
  std::unique_ptr<std::ofstream> log;
  ScriptSlot scripts = ScriptsFailed{"the session was not started"};
  std::optional<std::string> current_music;
  float step_clock = 0;
  std::uint32_t spawn_poll = 0;
  std::optional<std::string> pending_restore;
  // A loaded save's cash, fuel and stocked support items, handed to the scripts once they run.
  struct SavedResources {
    double cash = 0;
    double fuel = 0;
    std::vector<std::pair<std::string, std::int64_t>> stock;
  };
  std::optional<SavedResources> pending_resources;
  std::uint32_t ashore_watch = 0;
  float riders_out_clock = 0;
  std::uint32_t contracts_completed = 0;
  float vehicle_speed_peak = 0;
  float support_delay = 0;
  std::uint32_t support_refresh = 0;
  std::uint32_t deliveries = 0;
  std::uint32_t flyby_reports = 0;
  std::uint32_t ordnance_reports = 0;
  bool movies = false;
  bool end_skip_mode = false;
  bool subtitles = true;
  bool tutorials = true;
  input::Bindings key_bindings = input::default_key_bindings();
  std::optional<std::string> tutorial_line;

  // Kept beside the record's own fields: the string table the objective texts are read with,
  // the hero the scripts play, the lines the host queued during a call, the last context
  // offered and the count of open screens last seen.
  assets::StringTable strings;
  std::string hero_name = "Rosalyn";
  std::vector<std::string> pending_log;
  std::optional<std::string> context_offered;
  std::size_t open_screens_seen = 0;
  std::set<Guid> wrecks_reported;
  std::map<Guid, std::vector<Position>> paths;  // the path objects' points, by guid
  bool was_alive = true;
};

// The running host, or none.
game::ScriptHost* running_host(MissionSession& session);

// The mission log (kq-alpha-mission.log): each line followed by a line end and a flush;
// without an open log the lines vanish. Write errors are dropped.
void write_mission_log_line(MissionSession& session, std::string_view line);
void write_mission_log(MissionSession& session, const std::vector<std::string>& lines);
// Moves the host's queued log lines to the mission log.
void flush_host_log(MissionSession& session);

// A text as the HUD shows it: each line through the objectives formatter with the session's
// string table, joined with line breaks.
std::string format_objectives_text(const MissionSession& session, std::string_view text);

}  // namespace kq::alpha::mission
