/*
 * Turns the self-play state and the game's running counts into three text lines, changing neither.
 * status_report_lines calls one helper per line: the first tells where she is and how her goal
 * goes, the second how the shooting adds up, the third how people behave. The tally and checks
 * lines wrap two public text functions, so the same wording can be printed elsewhere without the
 * clock in front. Nothing here resets a count, so consecutive lines are to be compared with each
 * other, not added up.
 */
#include "kq-alpha/autoplay/status_report.hpp"

#include <map>
#include <string_view>
#include <utility>

#include "kq-alpha/autoplay/autoplay_moves.hpp"
#include "kq-alpha/autoplay/step_autoplay.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/npc/people_reports.hpp"
#include "kq-alpha/traffic/combat_tally.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::autoplay {

namespace {

constexpr std::string_view kImpactPrefix = "global_particle_impact_";

std::string status_line(const AutoplayState& state, const game::Game& game) {
  const auto seated = seated_vehicle(game);
  // A missing hero gives the origin. When she is seated the vehicle's position replaces hers if it
  // has one; otherwise her own body's position stands.
  Vec3 at = game.scene.hero ? game.scene.hero->body.position : Vec3(0);
  if (seated) {
    if (const auto p = vehicle_position(game, *seated)) at = *p;
  }
  const std::string riding = seated ? kq::format("driving the {}", game.scene.vehicles[*seated].name) : "on foot";
  // Seconds since the noted progress, or since the closest approach when there is no progress
  // record: at clock 50 with progress at 46.5 this is 3.5.
  const float since = state.clock - (state.progress ? state.progress->time : state.closest_at);
  std::string suffix;
  if (state.arrived) suffix += kq::format("; there {} s", state.clock - state.arrived_at);
  if (!std::holds_alternative<player::designator::Idle>(game.designator.state) || game.designator.pda_open) {
    suffix += kq::format("; support {}", support_state_name(game));
  }
  return kq::format("autoplay {:.1} s: at {:.1}, {}, health {}, {}; closest {} m, {} s ago; {} hops{}; {}", state.clock,
                    xyz(at), riding, game.scene.combat.health, state.goal_label, state.closest, since,
                    state.hops.size(), suffix, npc::people_combat_report(game.scene.people));
}

template <class Map, class Entry>
std::string joined(const Map& map, std::string_view empty, Entry entry) {
  // An empty map gives the caller's placeholder; otherwise entries come in the map's own order
  // with commas between them. The separator depends on out already holding text, so entry has to
  // return something non-empty.
  if (map.empty()) return std::string(empty);
  std::string out;
  for (const auto& [key, value] : map) {
    if (!out.empty()) out += ", ";
    out += entry(key, value);
  }
  return out;
}

std::string tally_line(const AutoplayState& state, const game::Game& game) {
  const combat::HeroCombat& c = game.scene.combat;
  const combat::ShotTallies& t = c.shot_tallies;
  // Her shots by (sound set, hers): the combat record keys them by whether a soldier fired.
  std::map<std::pair<std::uint32_t, bool>, std::uint32_t> shots;
  // The flag is flipped so that true means hers in the new key. Within one sound set false sorts
  // before true, so the soldiers' count is printed ahead of the one marked (hero).
  for (const auto& [key, count] : t.shots) shots[{key.first, !key.second}] += count;
  std::map<std::uint32_t, std::uint32_t> others;
  // Counts the soldiers recorded under a sound set, not their shots.
  for (const auto& [sound, soldiers] : t.soldiers_by_sound) others[sound] = static_cast<std::uint32_t>(soldiers.size());
  const std::string shot_list = joined(shots, "none", [](const auto& key, std::uint32_t n) {
    return kq::format("{:08x}{} {}", key.first, key.second ? " (hero)" : "", n);
  });
  const std::string other_list =
      joined(others, "none", [](std::uint32_t sound, std::uint32_t n) { return kq::format("{:08x} {}", sound, n); });
  // A name with the common prefix is shortened: global_particle_impact_dirt with 7 hits shows as
  // "dirt 7", while other names are printed whole. The placeholder is empty because the line's
  // format already puts parentheses round the list.
  const std::string impact_list = joined(t.impacts_by_effect, "", [](const std::string& name, std::uint32_t n) {
    const std::string_view shown = std::string_view(name).starts_with(kImpactPrefix)
                                       ? std::string_view(name).substr(kImpactPrefix.size())
                                       : std::string_view(name);
    return kq::format("{} {}", shown, n);
  });
  return kq::format(
      "autoplay tally {:.1} s: {}; {}; shots by sound set: {} (others firing: {}); flashes: "
      "{} the game's, {} the alpha's own; cases {}; impacts {} by surface, {} generic ({})",
      state.clock, traffic::describe_combat_tally(c.rifle_shots, c.tally), soldier_seconds_text(game), shot_list,
      other_list, t.muzzle_effects, t.muzzle_flashes, t.breech_effects, t.impacts_known, t.impacts_unknown,
      impact_list);
}

std::string checks_line(const AutoplayState& state, const game::Game& game) {
  return kq::format("autoplay checks {:.1} s: {}", state.clock, people_checks_text(game));
}

}  // namespace

std::string soldier_seconds_text(const game::Game& game) {
  const npc::SoldierSeconds& s = game.scene.people.soldier_seconds;
  return kq::format(
      "soldier-seconds near her: {} fighting ({} shooting, {} moving, {} still with her in sight, {} still "
      "without); {} calm with her in sight",
      s.fighting, s.shooting, s.moving, s.still_in_sight, s.still_unseen, s.calm_in_sight);
}

std::string people_checks_text(const game::Game& game) {
  const npc::PeopleChecks& k = game.scene.people.checks;
  return kq::format(
      "people checks: spinning {:.1} s ({} people), aiming behind {:.1} s ({} people), in water {:.1} s ({} "
      "people), swimming {:.1} s ({} people); runners {} sent, {} at their route's end, {} stuck on the way",
      k.spin_seconds, k.spinning.size(), k.behind_seconds, k.aiming_behind.size(), k.sea_seconds, k.in_sea.size(),
      k.swim_seconds, k.swimming.size(), k.runners.size(), k.at_route_end.size(), k.stuck.size());
}

std::array<std::string, 3> status_report_lines(const AutoplayState& state, const game::Game& game) {
  return {status_line(state, game), tally_line(state, game), checks_line(state, game)};
}

}  // namespace kq::alpha::autoplay
