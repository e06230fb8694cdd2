/*
 * Decides once per call whether the hero takes a loose pickup lying near her. It finds the first
 * one in reach, has it weighed against the rest of the list, then classifies the winner and counts
 * the rounds it would give her. The winner is then logged as left, passed over, or removed from
 * the flights list and paid out, with its prop dropped last. mission_pickup_rules serves the same
 * classifier to other callers, so both judge a pickup alike.
 */
#include "kq-alpha/game/walk_over_pickups.hpp"

#include <cmath>
#include <span>

#include "kq-alpha/game/interaction_prompts.hpp"
#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-alpha/game/take_pickup.hpp"
#include "kq-alpha/game/weapon_pickups.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::game {
namespace {

constexpr float kHeightReach = 2.0f;

std::string recorded_name(const engine::WorldTables& tables, std::uint32_t id) {
  auto it = tables.name_by_id.find(id);
  return it == tables.name_by_id.end() ? std::string("?") : it->second;
}

std::array<float, 3> shown(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

}  // namespace

PickupRules mission_pickup_rules(const Game& game) {
  const auto& stream = game.scene.stream_world;
  if (!stream || !stream->world) return {};
  const engine::WorldTables* tables = &stream->world->tables;
  PickupRules rules;
  // Her combat state is read at each call, but the tables pointer is fixed now, so rules made for
  // one streamed world must not be used after that world is gone.
  rules.classify = [&game, tables](const traffic::LoosePickup& p) {
    return mission::classify_loose_pickup(*tables, game.scene.combat, p);
  };
  rules.ammo_plan = [&game, tables](const traffic::LoosePickup& p) {
    return combat::count_pickup_rounds(game.scene.combat, pickup_items(*tables, p),
                                       mission::slot_matches(*tables));
  };
  // The classifier is captured by value; a reference to the local `rules` would dangle once this
  // function returns.
  rules.usable = [classify = rules.classify](const traffic::LoosePickup& p) {
    return classify(p) != PickupMode::Walk;
  };
  return rules;
}

void walk_over_pickups(Game& g, bool use_left_to_pickups) {
  auto& scene = g.scene;
  if (!scene.stream_world || !scene.stream_world->world || !scene.hero) return;
  player::HeroCharacter& hero = *scene.hero;
  combat::HeroCombat& combat = scene.combat;
  if (hero.seat || combat.manned) return;
  const engine::WorldTables& tables = scene.stream_world->world->tables;
  const std::vector<traffic::LoosePickup>& list = scene.flights.pickups;
  const engine::Vec3 her = hero.body.position;

  std::optional<std::size_t> first;
  float first_distance = 0;
  // A tick with nothing in reach ends after this plain scan, before the matcher and classifier are
  // built.
  for (std::size_t i = 0; i < list.size() && !first; ++i) {
    const float dx = list[i].position.x - her.x, dz = list[i].position.z - her.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // Reach is a flat circle with a separate height limit: for a reach of 2, an offset of 1.2 by
    // 0.9 is 1.5 away and counts, unless the pickup lies 2 m or more above or below her.
    if (d <= list[i].leaves.reach && std::fabs(list[i].position.y - her.y) < kHeightReach) {
      first = i;
      first_distance = d;
    }
  }
  if (!first) return;

  const combat::SlotMatches matches = mission::slot_matches(tables);
  const ClassifyPickup classify = mission_pickup_rules(g).classify;
  const PickupRank rank = [&](const traffic::LoosePickup& p) -> std::uint8_t {
    return pickup_unwanted(tables, combat, p, matches, classify) ? 1 : 0;
  };
  std::optional<PickupChoice> best =
      PickupChoice{&list[*first], rank(list[*first]), first_distance};
  // The search is seeded with the first hit and starts just after it, so no pickup is weighed
  // twice. The dereference below counts on getting that seed back when nothing beats it.
  best = best_pickup_in_reach(std::span(list).subspan(*first + 1), her, her.y, rank, best);
  // This is a copy because `p` is still read after take_pickup_at has been given the list to
  // change.
  const traffic::LoosePickup p = *best->pickup;

  const combat::PickupRounds refill =
      combat::count_pickup_rounds(combat, pickup_items(tables, p), matches);
  const bool money = p.leaves.cash != 0 || p.leaves.fuel != 0;
  const bool wanted = money || combat::hero_can_take(combat, refill, p.leaves.health);
  const PickupMode mode = classify(p);
  const std::uint32_t key = p.leaves.template_key;

  // A gun she could equip is exempt, since a press of `use` may take it even when its rounds and
  // health are of no use to her.
  if (!money && !wanted && mode != PickupMode::Equip) {
    // The insert tells whether this source and key are new, so standing over a pickup logs one
    // line and not one each tick.
    if (g.logged_pickups.insert({p.source, key}).second) {
      log_line(
          kq::format("pickup: she leaves {} ({:#x}) at {:.1} lying ({:?}): {}",
                     recorded_name(tables, key), key, shown(p.position), mode,
                     mission::weapon_pickup_plan(tables, combat, mission::dropped_record_of(p))));
    }
    return;
  }
  // Walk needs only that she wants it, TakeAmmo needs that and the press, and the remaining case
  // goes by the press alone.
  const bool take = mode == PickupMode::Walk       ? wanted
                    : mode == PickupMode::TakeAmmo ? wanted && use_left_to_pickups
                                                   : use_left_to_pickups;
  if (!take) return;
  // The pickup is asked for by source and key; if it does not come back, nothing is paid out and
  // its prop stays.
  auto taken = traffic::take_pickup_at(scene.flights, p.source, key);
  if (!taken) return;
  if (money) {
    log_line(kq::format("pickup: she takes {} ({:#x}) at {:.1}: cash {}, fuel {}",
                        recorded_name(tables, key), key, shown(taken->position), taken->leaves.cash,
                        taken->leaves.fuel));
    // Money is only queued here as a cash and fuel pair; her combat state is not touched.
    g.cash_taken.push_back({taken->leaves.cash, taken->leaves.fuel});
  } else {
    // Launcher rounds with nowhere to go are not kept between ticks.
    std::uint32_t extra_launcher_rounds = 0;
    TakingContext ctx{tables, scene.flights, combat, hero, matches, extra_launcher_rounds};
    take_pickup(ctx, *taken, mode != PickupMode::Equip);
  }
  // A placed pickup's prop goes with it.
  drop_taken_pickup_prop(g.placed.registry, p.source, scene.props, scene.stream_world->physics);
}

}  // namespace kq::alpha::game
