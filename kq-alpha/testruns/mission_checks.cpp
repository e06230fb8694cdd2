/*
 * Carries out the mission run's checks tick by tick and logs what comes of them. Each check keeps
 * its progress in a state struct that the caller holds between ticks, and its clock grows by one
 * scenario step a call, so a second call in the same tick would make it run fast. The checks also
 * act on the game: they can move her, take an offered context, press jump or call the medevac. The
 * closing report only reads.
 */
#include "kq-alpha/testruns/mission_checks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-alpha/autoplay/status_report.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/game/use_action.hpp"
#include "kq-alpha/npc/people_reports.hpp"
#include "kq-alpha/traffic/combat_tally.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

std::array<float, 3> xyz(const Vec3& v) { return {v.x, v.y, v.z}; }

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Her position, or not-a-number components without her character.
Vec3 her_position(const game::Game& g) {
  // Without her the log then shows not-a-number instead of a believable place at the origin.
  return g.scene.hero ? g.scene.hero->body.position : Vec3(kNan, kNan, kNan);
}

// Exact comparison of floats works here because the stored values are the same literals that are
// later searched for.
bool logged(const std::vector<float>& list, float t) {
  return std::find(list.begin(), list.end(), t) != list.end();
}

using OfferedForm = std::optional<std::pair<std::uint32_t, std::string>>;
OfferedForm offered_form(const std::optional<game::OfferedContext>& o) {
  if (!o) return std::nullopt;
  return std::pair{o->guid, o->text};
}

}  // namespace

float seconds_since_contract(const MissionRun& run) {
  // Keeps a tick before the contract's end from going into the subtraction below.
  if (run.tick < run.contract_done_tick) return 0;
  return static_cast<float>(run.tick - run.contract_done_tick) * kScenarioStep;
}

// With steps of 1/60 s the tolerance is half a step: for the moment 1.0 the ticks at 0.983 and
// 1.017 both fail. It suits clocks that pass a moment once, since nothing here remembers a match.
bool at_moment(float clock, float moment) { return std::fabs(clock - moment) < kMomentTolerance; }

// Empty entries are kept: "a,,b" gives three entries, and an empty list gives one empty entry.
std::vector<std::string> context_entries(std::string_view list) {
  std::vector<std::string> out;
  for (;;) {
    const auto comma = list.find(',');
    out.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    list.remove_prefix(comma + 1);
  }
}

// Works through one entry at a time: she is put by the item, waits for its prompt, takes it, and
// is then followed for 10 s. Once the entries run out, calls do nothing.
void step_context_check(ContextCheck& c, const std::vector<std::string>& entries,
                        const FindHostItem& find, game::Game& g) {
  if (c.entry >= entries.size()) return;
  const std::string& entry = entries[c.entry];
  if (!c.taken) {
    const auto item = find(entry);
    // While no item of this name is found the clocks stand still, so there is no timeout and the
    // later entries wait too.
    if (!item) return;
    const Vec3 point(item->position[0], item->position[1], item->position[2]);
    if (!c.put) {
      if (g.scene.hero) {
        auto& body = g.scene.hero->body;
        const Vec3 across = combat::flat_direction(point, body.position);
        body.position = Vec3(point.x + kContextPutDistance * across.x, point.y,
                             point.z + kContextPutDistance * across.z);
        // Her earlier motion would otherwise carry her on from the new place.
        body.velocity_x = body.vertical_velocity = body.velocity_z = 0;
      }
      log_line(kq::format("context-check: {:?} offered at {:#x} ({:.1}): she is put by it", entry,
                          item->guid, xyz(point)));
      c.put = true;
      c.since_put = 0;
    } else {
      c.since_put += kScenarioStep;
      const auto& offered = g.offered_context;
      // The offer must be for this very item; a prompt for another one nearby is not taken. During
      // the first second after the put no offer is taken at all.
      if (offered && c.since_put >= 1.0f && offered->guid == item->guid) {
        log_line(kq::format("context-check: the prompt reads {:?}; she takes it", offered->text));
        g.taken_context = item->guid;
        c.taken_at = g.scene.hero ? g.scene.hero->body.position : point;
        c.taken = true;
        c.since_taken = 0;
      } else if (g.scene.hero && c.since_put >= 2.0f &&
                 glm::length(g.scene.hero->body.position - point) > 5.0f && c.retries < kContextRetries) {
        // She is more than 5 m off after 2 s, so clearing `put` makes the next tick put her there
        // again and restart the clock. Five retries allow six puts for an entry, and only after
        // them can the 10 s timeout be reached while she is far away.
        ++c.retries;
        c.put = false;
      } else if (c.since_put >= 10.0f && c.logged.empty()) {
        // The 0 marks "not offered" and lets the block at the end close the entry in this same
        // tick.
        c.logged.push_back(0);
        log_line(kq::format("context-check: not offered her in 10 s (she is at {:.1}; offered {:?})",
                            xyz(her_position(g)), offered_form(offered)));
      }
    }
  } else {
    c.since_taken += kScenarioStep;
    for (const float t : {1.0f, 4.0f, 10.0f}) {
      // Each moment is logged on the first tick at or past it, and the list keeps it from being
      // logged again.
      if (c.since_taken < t || logged(c.logged, t)) continue;
      c.logged.push_back(t);
      log_line(kq::format("context-check: {} s after taking {:?} (at {:.1}) she is at {:.1}", t, entry,
                          xyz(c.taken_at), xyz(her_position(g))));
    }
  }
  // Either the last moment or the timeout ends the entry. Everything that steers the next one is
  // reset here, except the two clocks, which restart at its put and its taking.
  if (logged(c.logged, 10.0f) || logged(c.logged, 0.0f)) {
    c.put = false;
    c.taken = false;
    c.logged.clear();
    c.retries = 0;
    ++c.entry;
  }
}

void step_held_lines(HeldLines& h, const MissionRun& run, const game::Game& g,
                     player::HeroControls& controls) {
  // Counted on the run's own ticks, not from the contract, so the first press can come anywhere up
  // to 240 ticks after it.
  if (run.after_contract && run.tick % kEnterTicks == 0) controls.jump = true;
  const bool held = g.scripts_hold_controls;
  // Times the present state, held or free, and restarts at one step when it changes. The first
  // held tick therefore reads one step, not zero.
  h.hold_time = held == h.held ? h.hold_time + kScenarioStep : kScenarioStep;
  if (held && h.hold_time <= kHeldLineSeconds && run.tick % kHeldLineTicks == 0 && g.scene.hero) {
    const auto& hero = *g.scene.hero;
    std::optional<std::uint32_t> driving;
    if (const auto index = game::vehicle_she_drives(g))
      driving = static_cast<std::uint32_t>(*index);
    log_line(kq::format(
        "held: {:.2} s into the hold she is at {:.2}, landed {}, grounded {}, falling {:.2} m/s, driving {:?}",
        h.hold_time, xyz(hero.body.position), game::hero_mode(g) == game::kOnFoot, hero.body.grounded,
        hero.body.vertical_velocity, driving));
  }
  // Stored last, because the comparison above needs the previous tick's value.
  h.held = held;
}

void step_medevac_check(MedevacCheck& m, float medevac_seconds, const MissionRun& run,
                        const MedevacSide& side, const game::Game& g) {
  if (!run.after_contract) return;
  if (!m.done && seconds_since_contract(run) >= medevac_seconds) {
    // Set before the answer is known, so a refusal or a missing answer is not asked about again.
    m.done = true;
    const auto answer = side.query();
    std::optional<std::pair<bool, std::int64_t>> form;
    if (answer) form = std::pair{answer->possible, answer->cost};
    const Vec3 at = view_point(g);
    log_line(kq::format("medevac-check: at {:.1} the scripts answer {:?} (can, cost); cash {}", xyz(at), form,
                        side.cash()));
    if (answer && answer->possible) {
      // Called after the line above is logged, so that line shows the cash before the call and the
      // later ones the cash after it.
      side.call();
      m.from = at;
      m.running = true;
      m.timer = 0;
    }
    // The timer starts on the next tick, which counts as one step after the call.
    return;
  }
  if (!m.running) return;
  m.timer += kScenarioStep;
  for (const float t : {1.0f, 10.0f, 30.0f})
    if (at_moment(m.timer, t))
      log_line(kq::format("medevac-check: {} s after (from {:.1}) she is at {:.1}, cash {}", t, xyz(m.from),
                          xyz(view_point(g)), side.cash()));
}

void after_contract_report(const MissionRun& run, const game::Game& g,
                           const std::vector<std::string>& objectives) {
  // The time is the run's own, counted from tick 0 and not from the contract; all three lines
  // carry it, so they can be matched.
  const float seconds = static_cast<float>(run.tick) * kScenarioStep;
  log_line(kq::format("after contract: {} s, she is at {:.1}, health {}, objectives {:?}", seconds,
                      xyz(view_point(g)), g.scene.combat.health, objectives));
  const combat::HeroCombat& c = g.scene.combat;
  log_line(kq::format("after contract tally {} s: {}; {}; {}", seconds,
                      traffic::describe_combat_tally(c.rifle_shots, c.tally), autoplay::soldier_seconds_text(g),
                      npc::people_combat_report(g.scene.people)));
  log_line(kq::format("after contract checks {} s: {}", seconds, autoplay::people_checks_text(g)));
}

}  // namespace kq::alpha::testruns
