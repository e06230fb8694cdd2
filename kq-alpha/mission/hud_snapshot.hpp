#pragma once
// The mission's part of each HUD frame: status, caption, objectives, markers, key hints,
// tutorial line, contract banner and fanfare, radar regions, recorded HUD calls, PDA missions,
// trespass and disguise states and the screen fade. The frame driver copies it into the HUD
// thread's request.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-alpha/mission/mission_session.hpp"
#include "kq-game/gui/hud_value.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

inline constexpr float kCaptionSeconds = 6.0f;
inline constexpr float kContractBannerSeconds = 10.0f;

struct SnapshotCaption {
  bool ends_cpl = false;
  std::string display;
  std::int64_t number = 0;
  std::string first;
  std::string second;
  friend bool operator==(const SnapshotCaption&, const SnapshotCaption&) = default;
};
struct BlipEntry {
  std::string label;
  Position position{};
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  float value_9 = 0, value_10 = 0, value_3 = 0;
  friend bool operator==(const BlipEntry&, const BlipEntry&) = default;
};
struct DiscEntry {
  Position position{};
  float radius = 0;
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const DiscEntry&, const DiscEntry&) = default;
};
struct RadarRegionEntry {
  std::string name;
  std::optional<double> red, green, blue, alpha;
  bool invert = false;
  friend bool operator==(const RadarRegionEntry&, const RadarRegionEntry&) = default;
};
struct HudCallEntry {
  double seq = 0;
  std::string group;
  std::string method;
  game::gui::HudValue data;
  bool callback = false;
  friend bool operator==(const HudCallEntry&, const HudCallEntry&) = default;
};
struct TrespassState {
  bool trespassing = false;
  std::optional<std::string> faction;
  friend bool operator==(const TrespassState&, const TrespassState&) = default;
};
// Unknown, or the game's flag with the float kept beside it.
using DisguiseState = std::optional<std::pair<bool, float>>;

struct MissionHudSnapshot {
  std::optional<std::string> status;
  std::optional<std::pair<float, float>> cash_fuel;
  std::optional<SnapshotCaption> caption;
  std::vector<std::string> objectives;
  std::vector<BlipEntry> blip_markers;
  std::vector<DiscEntry> disc_markers;
  std::vector<std::pair<std::string, std::string>> key_hints;
  std::optional<std::pair<std::string, std::string>> tutorial;
  bool contract_banner = false;
  bool fanfare = false;
  std::vector<RadarRegionEntry> radar_regions;
  std::vector<HudCallEntry> hud_calls;
  std::vector<std::pair<std::string, std::string>> pda_missions;
  // The contract the scripts play now, named as the PDA keeps its objectives (empty: none).
  std::string contract_name;
  TrespassState trespass;
  DisguiseState disguise;
  bool vehicle_disguise = false;
  float screen_fade = 0;
  friend bool operator==(const MissionHudSnapshot&, const MissionHudSnapshot&) = default;
};

MissionHudSnapshot mission_hud_snapshot(MissionSession& session);

// Two fields of the snapshot alone, as it gives them, for the readers that want only them each
// tick: the objectives' texts, and the tutorial line (the text with its keys put in, then the
// text as the scripts set it). Both are empty while the scripts are not running.
std::vector<std::string> mission_hud_objectives(MissionSession& session);
std::optional<std::pair<std::string, std::string>> mission_hud_tutorial(MissionSession& session);

// The frame's copy of the snapshot into the HUD thread's request: the scripts' cash, the
// trespass and disguise states, the radar line regions, the recorded HUD calls (a call with a
// mission callback carries its number as the callback's handle too) and the contract's name
// with its PDA objectives.
void copy_mission_snapshot(const MissionHudSnapshot& snapshot, gamehud::HudRequest& request);

}  // namespace kq::alpha::mission
