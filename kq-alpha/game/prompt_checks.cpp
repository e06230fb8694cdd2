/*
 * Drives the world step with neutral controls to find out what a placed pickup does for her, and
 * decides which prop templates a check should count. The pickup check empties her stores, sets her
 * down at the pickup, waits for a prompt, then presses use and looks whether the pickup has left
 * the list. It changes the game it is given and does not restore it.
 */
#include "kq-alpha/game/prompt_checks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/game/interaction_prompts_hud.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kPromptSeconds = 2.0f, kLandingSeconds = 20.0f;
constexpr std::uint32_t kLandingTicksAtLeast = 11, kUseTicks = 10;

const traffic::LoosePickup* find_pickup(const Game& game, std::uint32_t source,
                                        std::uint32_t template_key) {
  for (const traffic::LoosePickup& p : game.scene.flights.pickups) {
    if (p.source == source && p.leaves.template_key == template_key) return &p;
  }
  return nullptr;
}

void neutral_tick(Game& game, float dt) {
  player::HeroControls controls = neutral_controls();
  step_world(game, controls, dt);
}

}  // namespace

std::string wait_for_prompt(Game& game, float dt, const PickupRules* rules) {
  // The time is turned into whole ticks: a dt of 0.25 s gives 8 rounds here, and 80 in the landing
  // wait below.
  const auto rounds = kq::sat_cast<std::uint32_t>(std::floor(kPromptSeconds / dt));
  for (std::uint32_t i = 0; i < rounds; ++i) {
    HudFrame frame;
    offer_interaction_prompts(frame, game, nullptr, rules);
    if (frame.prompt) return *frame.prompt;
    neutral_tick(game, dt);
  }
  return {};
}

std::optional<PickupCheck> check_placed_pickup(Game& game, std::uint32_t source,
                                               std::uint32_t template_key, float dt,
                                               const PickupRules* rules) {
  const traffic::LoosePickup* found = find_pickup(game, source, template_key);
  if (!found) return std::nullopt;
  const traffic::LoosePickup pickup = *found;  // the list changes while the world steps

  combat::HeroCombat& c = game.scene.combat;
  // The smallest positive normal float, not the most negative one: she lacks almost all her
  // health, yet it stays above 0.
  c.health = std::numeric_limits<float>::min();
  c.rifle_rounds.stored = 0;
  if (c.launcher_rounds) c.launcher_rounds->stored = 0;
  c.grenades = 0;
  // The passes that count these timers down run once they are no longer above 0, so at 0 they are
  // due at their next call.
  game.island_vehicle_timer = game.parking_timer = game.boat_spray_timer =
      game.placed_objects_timer = 0;

  PickupCheck out;
  if (game.scene.stream_world) {
    // Asked after her stores are emptied and before any tick; the answer decides below whether use
    // is pressed at all.
    out.usable = rules && rules->usable && rules->usable(pickup);
    if (hero_mode(game) != kNoHeroPlaced) put_down_to_land(*game.scene.hero, pickup.position);
  }

  const auto landing = kq::sat_cast<std::uint32_t>(std::floor(kLandingSeconds / dt));
  for (std::uint32_t tick = 1; tick <= landing; ++tick) {
    neutral_tick(game, dt);
    // Ten ticks pass before the ground contact counts, so a grounded flag left from before she was
    // put down cannot end the wait.
    if (tick >= kLandingTicksAtLeast && game.scene.hero && game.scene.hero->body.grounded) break;
  }
  out.prompt = wait_for_prompt(game, dt, rules);
  for (std::uint32_t tick = 0; tick < kUseTicks; ++tick) {
    player::HeroControls controls = neutral_controls();
    controls.use = out.usable;
    step_world(game, controls, dt);
  }
  // Taken means that no pickup with this pair is left in the list, so the search is made afresh
  // after the ticks.
  out.taken = find_pickup(game, source, template_key) == nullptr;
  return out;
}

bool prop_counts_for_check(const engine::WorldTables& tables, const PropsCheckContext& context,
                           std::uint32_t entity) {
  const destruct::TemplateDamage f = destruct::template_damage_factors(tables, entity);
  if (context.hit == PropsCheckHit::Tank) {
    if (!f.crashable && !f.physics && !(f.health && f.car > 0.0f)) return false;
  } else if (!f.physics && (!f.crashable || f.crashable->kind == 2)) {
    // A crashable of kind 2 counts here as no crashable. A vehicle still passes when the template
    // has 2 placed props, but not with 1.
    if (context.hit != PropsCheckHit::Vehicle) return false;
    const auto n = context.counts.find(entity);
    if (n == context.counts.end() || n->second < 2) return false;
  }
  if (usable_kind(tables, entity) != UsableKind::Nothing) return false;
  const auto name = tables.name_by_id.find(entity);
  // A template without a recorded name cannot be named for cash, so it counts.
  return name == tables.name_by_id.end() || !destruct::is_cash_name(name->second);
}

}  // namespace kq::alpha::game
