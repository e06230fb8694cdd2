/*
 * Steers the hero through two timed checks, one on a bash target and one on the extraction
 * helicopter. step_bash_target keeps no state of its own: it compares the seconds since the
 * contract with moments around the option's time and acts at each. step_call_extraction instead
 * moves an ExtractionCheck from phase to phase, pressing buttons through the controls and reading
 * the designator's state to see what they led to. Both place her with put_her_by.
 */
#include "kq-alpha/testruns/mission_verify.hpp"

#include <cmath>
#include <limits>

#include "kq-alpha/combat/bash.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/player/support_menu.hpp"
#include "kq-alpha/testruns/mission_checks.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

std::array<float, 3> xyz(const Vec3& v) { return {v.x, v.y, v.z}; }

// A target the scripts name stands alone; the HUD's marker guids are used only when there is none.
std::vector<std::uint32_t> targets(const VerifySide& side) {
  if (auto named = side.test_target()) return {*named};
  return side.marker_guids();
}

npc::PersonState* person_with(game::Game& g, std::uint32_t guid) {
  for (npc::PersonState& p : g.scene.people.people)
    if (p.object_id == guid) return &p;
  return nullptr;
}

}  // namespace

// Only the ground-plane part of the direction is used: for a point at (10, 0, 0), a distance of 2
// and across at (1, 0, 0), she is put at (12, 0, 0). Earlier velocity is cleared, or it would
// carry her off the spot.
void put_her_by(game::Game& g, const Vec3& point, float distance) {
  if (!g.scene.hero) return;
  auto& body = g.scene.hero->body;
  const Vec3 across = combat::flat_direction(point, body.position);
  body.position = Vec3(point.x + distance * across.x, point.y, point.z + distance * across.z);
  body.velocity_x = body.vertical_velocity = body.velocity_z = 0;
  body.grounded = false;
}

// With seconds at 30 the steps fall at 10, 20, 30 and 31 s. The targets are looked up afresh at 30
// and at 31, so a target named in between is taken up by the last step.
void step_bash_target(const BashTarget& o, float since, const VerifySide& side, game::Game& g,
                      player::HeroControls& controls) {
  const float s = o.seconds;
  if (at_moment(since, s - 20) && g.scene.hero && g.scene.hero->body.position.y > kHeadquartersHeight) {
    auto& body = g.scene.hero->body;
    body.position = Vec3(2362.0f, 0.0f, -1150.0f);
    body.velocity_x = body.vertical_velocity = body.velocity_z = 0;
    body.grounded = false;
    log_line("verify-check: out of the HQ, onto the villa's grounds");
  }
  if (at_moment(since, s - 10) && !side.test_target() && g.scene.hero) {
    const Vec3 her = g.scene.hero->body.position;
    const npc::PersonState* nearest = nullptr;
    float nearest_d = 0;
    for (const npc::PersonState& p : g.scene.people.people) {
      // People of the world's placed records, not the scripts' own.
      if (!p.alive || p.spawner_tag != npc::kFromSpawner || p.story || !p.object_id ||
          *p.object_id >= kScriptGuidLimit)
        continue;
      const float d = glm::length(p.position - her);
      if (!nearest || d < nearest_d) nearest = &p, nearest_d = d;
    }
    if (nearest) {
      log_line(kq::format("verify-check: names {:#x} ({} m off) the test target", *nearest->object_id, nearest_d));
      side.name_test_target(*nearest->object_id);
    } else {
      log_line("verify-check: nobody placed near her to name");
    }
  }
  if (at_moment(since, s)) {
    const std::vector<std::uint32_t> list = targets(side);
    npc::PersonState* found = nullptr;
    for (const std::uint32_t guid : list)
      if ((found = person_with(g, guid))) break;
    if (found && g.scene.hero) {
      put_her_by(g, found->position, kBashDistance);
      auto& hero = *g.scene.hero;
      const Vec3 to = found->position - hero.body.position;
      // atan2(x, z) gives 0 for a target along +z and about 1.57 for one along +x. Facing and yaw
      // get the same angle, so body and view both turn to the target.
      hero.facing = hero.yaw = std::atan2(to.x, to.z);
      log_line(kq::format("verify-check: put 1.2 m from {:#x} at {:.1}", *found->object_id, xyz(found->position)));
    } else {
      // With no target found, the log lists the guids from kScriptGuidLimit up, the range that the
      // naming step above leaves out.
      std::vector<std::uint32_t> guids;
      for (const npc::PersonState& p : g.scene.people.people)
        if (p.object_id && *p.object_id >= kScriptGuidLimit) guids.push_back(*p.object_id);
      log_line(kq::format("verify-check: none of {:x?} is a person here (people's guids: {:x?})", list, guids));
    }
  }
  if (at_moment(since, s + 1)) {
    // Kill is tested before knock below, so it wins when both options are set.
    if (o.kill || o.knock) {
      const std::vector<std::uint32_t> list = targets(side);
      for (npc::PersonState& p : g.scene.people.people) {
        if (!p.alive || !p.object_id || std::find(list.begin(), list.end(), *p.object_id) == list.end()) continue;
        if (o.kill) {
          log_line(kq::format("verify-check: {:?} is killed", p.object_id));
          player::hit_person(p, std::numeric_limits<float>::infinity(), Vec3(0));
        } else {
          log_line(kq::format("verify-check: {:?} is knocked down", p.object_id));
          combat::knock_over(p);
        }
        break;
      }
    } else {
      log_line("verify-check: she bashes");
      if (g.scene.hero) g.scene.hero->weapons_put_away = false;
      controls.melee = true;
    }
  }
}

void step_call_extraction(ExtractionCheck& c, float e, float since, const ExtractionHelicopters& helicopters,
                          game::Game& g, player::HeroControls& controls) {
  namespace d = player::designator;
  switch (c.phase) {
    case ExtractionPhase::Waiting: {
      if (since < e) return;
      const auto rows = player::menu_rows(g.designator);
      for (std::uint32_t i = 0; i < rows.size(); ++i) {
        if (rows[i].strike || rows[i].index >= g.designator.items.size()) continue;
        const std::string& key = g.designator.items[rows[i].index].display_name;
        if (key.size() < 10 || !key.starts_with("Extraction")) continue;
        log_line("verify-check: she calls in the extraction helicopter");
        controls.support = true;
        // The selection counts menu rows, so it takes i and not rows[i].index.
        g.designator.selection = i;
        c.phase = ExtractionPhase::Called;
        return;
      }
      log_line("verify-check: no extraction helicopter in the support menu");
      c.phase = ExtractionPhase::GivenUp;
      return;
    }
    case ExtractionPhase::Called:
      // Each tick adds one step to the timer; when neither the menu nor the PDA is open and a
      // second has built up, the support button is pressed again.
      c.timer += kScenarioStep;
      if (std::holds_alternative<d::Menu>(g.designator.state)) {
        controls.use = true;
        c.phase = ExtractionPhase::Confirming;
        c.timer = 0;
      } else if (g.designator.pda_open) {
        // Flipping presses the button on every other tick, so that each press is followed by a
        // release.
        c.flip = !c.flip;
        controls.pda = c.flip;
      } else if (c.timer >= 1.0f) {
        log_line(kq::format("verify-check: the support menu is {:?}; asked again", g.designator.state));
        controls.support = true;
        c.timer = 0;
      }
      return;
    case ExtractionPhase::Confirming: {
      if (g.scene.combat.free_flare) controls.throw_ = true;  // a marker the scripts handed her
      if (const auto* aiming = std::get_if<d::Designating>(&g.designator.state)) {
        c.flip = !c.flip;
        // Alternates fire until a hold has registered, then keeps it down for as long as held
        // stays above 0.
        controls.fire = aiming->held > 0 || c.flip;
      }
      const auto found = helicopters();
      if (found.empty()) return;
      // Counts only the ticks on which a helicopter is found, so the 45 s begin with its
      // appearance and not with the call.
      c.timer += kScenarioStep;
      if (c.timer >= 45.0f && g.scene.hero) {
        put_her_by(g, found[0].second, 5.0f);
        log_line(kq::format("verify-check: put 5 m from the extraction helicopter {:#x} at {:.1}", found[0].first,
                            xyz(found[0].second)));
        c.phase = ExtractionPhase::Placed;
      }
      return;
    }
    case ExtractionPhase::Placed:
    case ExtractionPhase::GivenUp:
      return;
  }
}

}  // namespace kq::alpha::testruns
