#pragma once
// The offscreen picture run's fixed values and the pure rules it runs by: the picture names
// beside the output path, the tick counts its options give, the waits' decisions, the order in
// which the scenarios run and the --plough target.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/settings/launch_options.hpp"

namespace kq::alpha {

// The waits' caps, in s of the game's time (the ticks stepped): a busy machine steps as many.
inline constexpr double kLoadWaitCap = 180.0;    // s
inline constexpr double kRidersWaitCap = 30.0;   // s
inline constexpr double kPropsWaitCap = 120.0;   // s
inline constexpr double kSettleWaitCap = 300.0;  // s
inline constexpr std::uint32_t kMeasuredFrames = 60;
inline constexpr std::uint32_t kDefaultLeadTicks = 12;
inline constexpr std::uint32_t kDefaultWalkTicks = 180;
inline constexpr double kDefaultHudSeconds = 2.0;
inline constexpr double kHitFromHudSeconds = 0.5;
inline constexpr double kLoadingStepsPerSecond = 30.0;
inline constexpr float kSpawnUpdateStep = 0.4f;
inline constexpr std::uint32_t kStartCounterReady = 40;

// The file stem of the picture path, "shot" when it has none: the picture runs' and the
// front-end probe's pictures alike.
std::string picture_stem(const std::filesystem::path& screenshot);
// "{stem}-{name}.ppm" in the output path's folder.
std::filesystem::path picture_beside(const std::filesystem::path& out, std::string_view name);
// The output path with its extension replaced by "{name}.ppm".
std::filesystem::path picture_in_place_of_extension(const std::filesystem::path& out,
                                                    std::string_view name);
// The picture without the HUD's cover and the n-th wipe frame (from 1).
std::filesystem::path nocover_picture(const std::filesystem::path& out);
std::filesystem::path wipe_frame_picture(const std::filesystem::path& out, std::uint32_t frame);

// Ticks before the end of the walk at which the one-off actions fire: the seconds times 60,
// rounded, within 1 to 179; 12 without --lead.
std::uint32_t lead_ticks(std::optional<float> seconds);
// The walk's ticks: the seconds times 60, rounded (none below 0); 180 without --walk-seconds.
std::uint32_t walk_ticks(std::optional<float> seconds);
// --hud-seconds, else 0.5 s with --hit-from, else 2 s.
double hud_seconds(const LaunchOptions& options);
// Steps of the loading screen for s seconds: s times 30, rounded, at least 0.
std::uint32_t loading_steps(double seconds);
// KQ_LOADING_HINT as the hint index: an unsigned decimal number, else none.
std::optional<std::uint32_t> loading_hint_index(const std::optional<std::string>& value);

// What the load wait sees after each step.
struct LoadFacts {
  std::uint32_t pending = 0;  // the world's loads still out
  bool on_foot = false;       // she has a hero and stands on foot
  bool landed = false;
  double elapsed = 0;  // s since the wait began
};
// True while the load wait steps on.
bool load_wait_steps_on(const LoadFacts& facts);

struct SettleFacts {
  bool waiting_for_layers = false;  // the start-up layers answer has not come
  bool on_foot = false;
  bool landed = false;
  std::uint32_t start_counter = 0;
  bool vehicle_without_loads = false;  // a vehicle in play has none of its three loads
  std::uint32_t riders_seated = 0;
  std::uint32_t riders_expected = 0;
  bool props_settled = false;
  double elapsed = 0;
};
bool settle_wait_steps_on(const SettleFacts& facts);

// The scenarios in the order the run calls them.
enum class Scenario : std::uint8_t {
  Traffic,
  Riders,
  Probe,
  Mission,
  Gates,
  Satellite,
  Fight,
  Demolish,
  Blast,
  Drive,
  Closeup,
  HandPose,
  HitFrom,
  Behind,
  MissionLook,
  LookPickup
};
struct ScenarioConditions {
  bool install = false;
  bool hero_on_foot = false;  // her character present with the focus, not the free camera
  bool hero = false;          // her character present
  bool mission_running = false;
};
// Each asked scenario whose condition holds, in order; of the satellite, fight, demolish, blast
// and drive runs only the first asked.
std::vector<Scenario> scenarios_to_run(const LaunchOptions& options,
                                       const ScenarioConditions& conditions);
// The runs with her on foot (satellite to drive), played in place of her walk.
bool scenario_is_action(Scenario scenario);
// The views (close-up to the pickup look), which come after her walk.
bool scenario_is_view(Scenario scenario);
// The option that asks for a scenario, as the command line writes it.
std::string_view scenario_option(Scenario scenario);

// A placed object near the drive with its distance.
using PloughCandidate = std::pair<std::uint32_t, float>;
// The kind the streamed world's kind table gives an object's model (fence 0, lamp 1, plant 2).
using ObjectKind = std::function<std::optional<std::uint8_t>(std::uint32_t index)>;
using ObjectHasBody = std::function<bool(std::uint32_t index)>;
// The nearest candidate that matches the --plough word; the earliest among equal distances.
std::optional<PloughCandidate> plough_target(std::span<const PloughCandidate> candidates,
                                             std::string_view word, const ObjectKind& kind_of,
                                             const ObjectHasBody& has_body);

}  // namespace kq::alpha
