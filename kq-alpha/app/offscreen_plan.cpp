/*
 * Turns the options and the observed state of an offscreen picture run into plain decisions: where
 * pictures go, how many ticks are stepped, whether a wait goes on and which scenarios run. The
 * functions keep no state between calls, so a wait asks again with fresh facts. The declaration
 * order of `Scenario` matters here: the list is built in that order, and the action and view tests
 * compare against it.
 */
#include "kq-alpha/app/offscreen_plan.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

std::string picture_stem(const std::filesystem::path& screenshot) {
  const std::string stem = screenshot.stem().string();
  return stem.empty() ? std::string("shot") : stem;
}

std::filesystem::path picture_beside(const std::filesystem::path& out, std::string_view name) {
  return out.parent_path() / kq::format("{}-{}.ppm", picture_stem(out), name);
}

std::filesystem::path picture_in_place_of_extension(const std::filesystem::path& out,
                                                    std::string_view name) {
  std::filesystem::path p = out;
  // The replacement has no leading dot, so replace_extension puts one in: run.png with "nocover"
  // becomes run.nocover.ppm.
  p.replace_extension(kq::format("{}.ppm", name));
  return p;
}

std::filesystem::path nocover_picture(const std::filesystem::path& out) {
  return picture_in_place_of_extension(out, "nocover");
}

std::filesystem::path wipe_frame_picture(const std::filesystem::path& out, std::uint32_t frame) {
  return picture_in_place_of_extension(out, kq::format("f{:03}", frame));
}

std::uint32_t lead_ticks(std::optional<float> seconds) {
  if (!seconds) return kDefaultLeadTicks;
  const auto ticks = kq::sat_cast<std::uint32_t>(kq::round_half_away(*seconds * 60.0f));
  // 0.5 s gives 30 ticks, 0 s is raised to 1, and 4 s (240 ticks) is cut to 179.
  return std::clamp<std::uint32_t>(ticks, 1, kDefaultWalkTicks - 1);
}

std::uint32_t walk_ticks(std::optional<float> seconds) {
  if (!seconds) return kDefaultWalkTicks;
  return kq::sat_cast<std::uint32_t>(kq::round_half_away(*seconds * 60.0f));
}

double hud_seconds(const LaunchOptions& options) {
  if (options.hud_seconds) return *options.hud_seconds;
  return options.hit_from.empty() ? kDefaultHudSeconds : kHitFromHudSeconds;
}

std::uint32_t loading_steps(double seconds) {
  return kq::sat_cast<std::uint32_t>(kq::round_half_away(seconds * kLoadingStepsPerSecond));
}

std::optional<std::uint32_t> loading_hint_index(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return kq::parse_int<std::uint32_t>(*value);
}

// With no loads pending the wait still goes on for a hero on foot until she has landed; off foot,
// the loads alone decide.
bool load_wait_steps_on(const LoadFacts& f) {
  if (f.elapsed >= kLoadWaitCap) return false;
  return f.pending > 0 || (f.on_foot && !f.landed);
}

// The conditions give up at different times: missing riders hold the wait for 30 s, unsettled
// props for 120 s, and the layers answer or a start counter below 40 up to the overall 300 s.
bool settle_wait_steps_on(const SettleFacts& f) {
  if (f.elapsed >= kSettleWaitCap) return false;
  if (f.waiting_for_layers) return true;
  if (f.on_foot && f.landed && f.start_counter < kStartCounterReady && f.vehicle_without_loads)
    return true;
  if (f.riders_seated < f.riders_expected && f.elapsed < kRidersWaitCap) return true;
  return !f.props_settled && f.elapsed < kPropsWaitCap;
}

std::vector<Scenario> scenarios_to_run(const LaunchOptions& o, const ScenarioConditions& c) {
  std::vector<Scenario> out;
  if (o.traffic) out.push_back(Scenario::Traffic);
  if (o.riders && c.install) out.push_back(Scenario::Riders);
  if (o.probe) out.push_back(Scenario::Probe);
  if (o.mission && c.install) out.push_back(Scenario::Mission);
  if (o.gates) out.push_back(Scenario::Gates);
  // The else-if chain lets one action through at most: with both satellite and drive asked,
  // Satellite runs and Drive is dropped.
  if (c.hero_on_foot) {
    if (o.satellite)
      out.push_back(Scenario::Satellite);
    else if (o.fight)
      out.push_back(Scenario::Fight);
    else if (o.demolish)
      out.push_back(Scenario::Demolish);
    else if (o.blast)
      out.push_back(Scenario::Blast);
    else if (o.drive)
      out.push_back(Scenario::Drive);
  }
  if (o.closeup && c.hero) out.push_back(Scenario::Closeup);
  if (o.aim) out.push_back(Scenario::HandPose);
  if (!o.hit_from.empty()) out.push_back(Scenario::HitFrom);
  if (o.behind && c.hero) out.push_back(Scenario::Behind);
  if (o.mission_look && c.mission_running) out.push_back(Scenario::MissionLook);
  if (o.look_pickup) out.push_back(Scenario::LookPickup);
  return out;
}

// This is a range test on the enum's values, so a new action must be declared between Satellite
// and Drive, and a new view from Closeup on.
bool scenario_is_action(Scenario s) { return s >= Scenario::Satellite && s <= Scenario::Drive; }
bool scenario_is_view(Scenario s) { return s >= Scenario::Closeup; }

std::string_view scenario_option(Scenario s) {
  switch (s) {
    case Scenario::Traffic:
      return "--traffic";
    case Scenario::Riders:
      return "--riders";
    case Scenario::Probe:
      return "--probe";
    case Scenario::Mission:
      return "--mission";
    case Scenario::Gates:
      return "--gates";
    case Scenario::Satellite:
      return "--satellite";
    case Scenario::Fight:
      return "--fight";
    case Scenario::Demolish:
      return "--demolish";
    case Scenario::Blast:
      return "--blast";
    case Scenario::Drive:
      return "--drive";
    case Scenario::Closeup:
      return "--closeup";
    case Scenario::HandPose:
      return "--aim";
    case Scenario::HitFrom:
      return "--hit-from";
    case Scenario::Behind:
      return "--behind";
    case Scenario::MissionLook:
      return "--mission-look";
    case Scenario::LookPickup:
      return "--look-pickup";
  }
  return "?";
}

std::optional<PloughCandidate> plough_target(std::span<const PloughCandidate> candidates,
                                             std::string_view word, const ObjectKind& kind_of,
                                             const ObjectHasBody& has_body) {
  const auto matches = [&](std::uint32_t index) {
    const std::optional<std::uint8_t> kind = kind_of(index);
    // A box is an object that the kind table does not know but that has a body.
    if (word == "box") return !kind && has_body(index);
    if (word == "fence") return kind == std::uint8_t{0};
    if (word == "lamp") return kind == std::uint8_t{1};
    if (word == "plant") return kind == std::uint8_t{2};
    // A word other than the four above accepts an object of whatever kind, as long as it has one.
    return kind.has_value();
  };
  std::optional<PloughCandidate> best;
  for (const auto& c : candidates) {
    if (!matches(c.first)) continue;
    // Strictly less is needed to keep the earlier candidate on a tie: of two at 3.0 the first
    // stays.
    if (!best || kq::total_cmp(c.second, best->second) == std::strong_ordering::less) best = c;
  }
  return best;
}

}  // namespace kq::alpha
