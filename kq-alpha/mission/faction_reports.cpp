// Infractions turned into reports to the scripts, the reporter who carries each, and the poll
// of the factions' attitudes towards her.
#include <array>
#include <limits>

#include "kq-alpha/mission/world_updates.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/mission_glue.hpp"

namespace kq::alpha::mission {
namespace {

// Queued infractions are passed to the scripts under the faction's name, and each may send one
// witness off to report her. Reporters live in a list shared across steps, where their seconds
// grow until they get through, are stopped, or the faction manager is done with them. Separately,
// a timed poll reads the factions' attitude labels and gives the world the set of hostile codes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFactionNames = {{
    {"All", "Allied"},
    {"Chi", "China"},
    {"Gur", "Guerilla"},
    {"Oil", "OC"},
    {"Pir", "Pirate"},
}};
constexpr std::array<std::string_view, 6> kAttitudeCodes = {"All", "Chi", "Gur",
                                                            "Oil", "Pir", "Vza"};
constexpr float kAttitudeEvery = 1.0f;

// Picks the nearest living person of the offended faction within kReporterReach of the infraction,
// leaving out the one it names. The strict comparison keeps the earlier person on a tie.
std::optional<Guid> choose_reporter(MissionWorld& world, const Infraction& inf) {
  std::optional<Guid> best;
  float nearest = std::numeric_limits<float>::infinity();
  for (const PersonRecord& p : world.people()) {
    if (!p.alive || !p.guid || p.guid == inf.left_out || p.faction != inf.faction) continue;
    const float d = distance(p.position, inf.at);
    if (d <= kReporterReach && d < nearest) {
      nearest = d;
      best = p.guid;
    }
  }
  return best;
}

bool alive_in_play(MissionWorld& world, Guid guid) {
  for (const PersonRecord& p : world.people())
    if (p.guid == guid && p.alive) return true;
  return false;
}

}  // namespace

std::string faction_name_of_code(std::string_view code) {
  for (const auto& [c, name] : kFactionNames)
    if (code == c) return std::string(name);
  // Vza has no row in the table, so it lands here, as does an unknown code.
  return "VZ";
}

void infractions_and_reporters(MissionSession&, game::ScriptHost& host, MissionWorld& world,
                               float step) {
  std::vector<Reporter>& reporters = world.lists().reporters;
  std::vector<Infraction> infractions = std::move(world.queues().infractions);
  world.queues().infractions.clear();
  for (const Infraction& inf : infractions) {
    const std::string faction = faction_name_of_code(inf.faction);
    game::report_infraction(host, faction, inf.text);
    if (inf.faction == "Vza") continue;
    // One reporter per faction at a time. Entries are added inside this loop, so a second
    // infraction of the same faction in the same step finds the first one's reporter. A refused
    // person adds no entry, which lets the next infraction try again.
    if (std::any_of(reporters.begin(), reporters.end(),
                    [&](const Reporter& r) { return r.faction == inf.faction; }))
      continue;
    auto reporter = choose_reporter(world, inf);
    if (!reporter) continue;
    if (game::may_report(host, *reporter, faction)) {
      log_line(
          kq::format("mission: {:#x} of {} goes to report her ({})", *reporter, faction, inf.text));
      reporters.push_back({inf.faction, *reporter, 0});
    } else {
      log_line(
          kq::format("mission: {:#x} of {} was turned down as a reporter", *reporter, faction));
    }
  }
  std::vector<Guid> through, stopped;
  for (Reporter& r : reporters) {
    const float before = r.seconds;
    r.seconds += step;
    if (alive_in_play(world, r.guid) && r.seconds < kReporterGiveUp) {
      // True only on the step that crosses kReportSeconds, so arrival is told once. The entry
      // stays in the list afterwards and still blocks another reporter for that faction.
      if (before < kReportSeconds && r.seconds >= kReportSeconds) through.push_back(r.guid);
    } else {
      // Collected here and erased later, since erasing now would invalidate the running loop.
      stopped.push_back(r.guid);
    }
  }
  for (Guid g : through) {
    log_line(kq::format("mission: reporter {:#x} got through", g));
    game::report_arrived(host, g);
  }
  for (Guid g : stopped) {
    log_line(kq::format("mission: reporter {:#x} was stopped before he reported", g));
    game::report_stopped(host, g);
    std::erase_if(reporters, [&](const Reporter& r) { return r.guid == g; });
  }
  for (const auto& [guid, reported] : game::take_finished_reporters(host)) {
    std::erase_if(reporters, [&](const Reporter& r) { return r.guid == guid; });
    log_line(kq::format("mission: the faction manager is done with reporter {:#x} (reported: {})",
                        guid, reported));
  }
}

void attitude_poll(MissionSession&, game::ScriptHost& host, MissionWorld& world, float step) {
  float& clock = world.lists().attitude_clock;
  clock -= step;
  if (clock > 0) return;
  // Restarts from the full second and drops the overshoot: with steps of 0.3 the clock goes 0.7,
  // 0.4, 0.1, -0.2, so a poll comes every fourth call.
  clock = kAttitudeEvery;
  // The snippet answers a table of the text labels it could read; anything else changes nothing.
  lua_State* L = host.L();
  // Restoring the saved top keeps a poll from leaving values on the Lua stack.
  const int top = lua_gettop(L);
  const auto labels = game::evaluate_attitudes(host);
  lua_settop(L, top);
  if (labels.empty()) return;
  std::set<std::string> hostile;
  for (std::string_view code : kAttitudeCodes) {
    auto it = labels.find(std::string(code));
    if (it != labels.end() && ascii_iequals(it->second, "hostile"))
      hostile.insert(std::string(code));
  }
  // The set is built afresh, so a code whose label is absent or not hostile is left out.
  world.set_hostile_factions(hostile);
}

}  // namespace kq::alpha::mission
