/*
 * Brings support strikes and scripted ordnance down on the world. Both paths turn their source's
 * list into landings, run the combat blasts on people, vehicles and the hero, throw nearby props,
 * and then take the explosives that were set off out of the world. Designator strikes arrive as x
 * and z and get their height from a ray; flying objects bring a full target point and take their
 * blasts from the linked entities. The landing functions leave early without a world or a placed
 * hero, because the combat context dereferences both.
 */
#include "kq-alpha/game/step_strikes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/flying_objects.hpp"
#include "kq-alpha/game/weapon_lookups.hpp"
#include "kq-alpha/props/blast_throws.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/world/builtin_templates.hpp"

namespace kq::alpha::game {

namespace {

// The ray covers 600 m above to 600 m below her height, so ground further from her level than that
// is not found.
constexpr float kStrikeRayRise = 600.0f, kStrikeRayReach = 1200.0f;
constexpr float kThrowRadius = 20.0f;
constexpr std::uint32_t kStrikeLanded = 0;
// A blast this wide throws everything in its reach, not only what blasts move.
constexpr float kThrowAllRadius = 20.0f;

// Dereferences the stream world and the hero unchecked, so callers must test both first. The
// context refers to the game's own lists and to `weapons`, which therefore has to outlive it.
combat::CombatContext combat_context(Game& g, const GameWeapons& weapons) {
  auto& scene = g.scene;
  return {g.scene.stream_world->physics,
          *scene.hero,
          scene.people.people,
          scene.vehicles,
          scene.explosives,
          scene.combat.modifiers ? &*scene.combat.modifiers : nullptr,
          &weapons,
          {}};
}

void remove_spent_explosives(Game& g) {
  for (const auto& e : g.scene.explosives) {
    if (e.set_off) g.scene.stream_world->removed.insert(e.object);
  }
}

}  // namespace

float strike_height(const engine::PhysicsWorld& physics, float x, float z, float her_height) {
  // With her at 10 m the ray starts at 610 m; a hit after 605 m puts the ground at 5 m. Without a
  // hit the strike lands at 10 m.
  const auto hit = engine::ray_cast(physics, engine::Vec3(x, her_height + kStrikeRayRise, z),
                                    engine::Vec3(0, -1, 0), kStrikeRayReach);
  return hit ? her_height + kStrikeRayRise - hit->distance : her_height;
}

destruct::LayerBlast strike_blast(const engine::WorldTables& tables, std::string_view name,
                                  const destruct::Vec3& point, float radius, float damage) {
  const std::array names{name};
  // The island's own template wins with all its values; the caller's radius and damage serve only
  // when the name is not found, and then with no minimum damage and key 0.
  if (const auto t = destruct::first_explosive_template(tables, names))
    return {point, t->radius, t->damage, t->min_damage, t->damage_key};
  return {point, radius, damage, 0.0f, 0};
}

std::vector<LandingStrike> designator_strikes(const player::Designator& d) {
  std::vector<LandingStrike> out;
  for (const player::ExpiredStrike& e : d.expired)
    if (e.kind == kStrikeLanded) out.push_back({kStrikeBomb, e.at.x, e.at.z});
  return out;
}

void land_strikes(Game& g, std::span<const LandingStrike> strikes) {
  if (!g.scene.stream_world || hero_mode(g) == kNoHeroPlaced || strikes.empty()) return;
  auto& world = *g.scene.stream_world;
  auto& scene = g.scene;
  const float her_height = scene.hero->body.position.y;
  for (const LandingStrike& strike : strikes) {
    // Tested before the kind check, so the end marker is neither counted nor logged as a refused
    // strike.
    if (strike.kind == kStrikesEnd) break;
    const bool known = strike.kind == kStrikeBomb || strike.kind == kStrikeLarge;
    // A point that is not finite must not reach the ray cast or the blasts.
    if (!known || !std::isfinite(strike.x) || !std::isfinite(strike.z)) {
      if (g.list_drops.refused_strikes++ == 0)
        log_line(kq::format("support: a strike of kind {} at {:?} lands nowhere; such strikes are "
                            "counted",
                            strike.kind, std::array{strike.x, strike.z}));
      continue;
    }
    const engine::Vec3 point(strike.x, strike_height(world.physics, strike.x, strike.z, her_height),
                             strike.z);
    const GameWeapons weapons = game_weapons(g);
    combat::CombatContext ctx = combat_context(g, weapons);
    // The large explosion ends here: it skips the prop throw and the layer object blasts that
    // follow for a bomb.
    if (strike.kind == kStrikeLarge) {
      combat::blast_explosion_large(scene.combat, ctx, point);
      remove_spent_explosives(g);
      continue;
    }
    log_line(kq::format("support: the bomb lands at {:.1}", std::array{point.x, point.y, point.z}));
    combat::land_airstrike_bomb(scene.combat, ctx, point);
    const std::array<float, 3> at{point.x, point.y, point.z};
    // The last argument makes the blast throw everything in its 20 m, not only the props that
    // blasts move.
    throw_from_blasts(scene.props, world, kThrowRadius, std::span(&at, 1), true);
    // Breaking layer objects needs both the prop source and the loaded island, whose tables hold
    // the templates. The two blasts are applied one after the other at the same point, each with
    // its own radius and damage.
    if (g.prop_source && world.world) {
      destruct::blast_layer_objects(
          g.destruction, world, scene.props, g.prop_source,
          strike_blast(world.world->tables, "Explosion (Airstike Bomb)", at, 20, 100));
      destruct::blast_layer_objects(
          g.destruction, world, scene.props, g.prop_source,
          strike_blast(world.world->tables, "Explosion (Airstrike Frag)", at, 50, 300));
    }
    remove_spent_explosives(g);
  }
}

void land_strikes(Game& g) { land_strikes(g, designator_strikes(g.designator)); }

std::vector<std::pair<float, float>> arrival_blasts(const engine::World& world,
                                                    std::uint32_t entity) {
  std::vector<std::pair<float, float>> out;
  for (const std::uint32_t id : engine::linked_entity_chain({}, world.destruction_links, entity)) {
    // Links without an explosive template are passed over, so a chain of three entities with one
    // explosive among them gives one pair.
    const auto it = world.tables.explosive_templates.find(id);
    if (it != world.tables.explosive_templates.end())
      out.emplace_back(it->second.radius, it->second.damage);
  }
  return out;
}

void land_arrivals(Game& g, std::span<const OrdnanceArrival> arrivals) {
  if (!g.scene.stream_world || hero_mode(g) == kNoHeroPlaced) return;
  auto& world = *g.scene.stream_world;
  for (const OrdnanceArrival& a : arrivals) {
    if (a.tag == kArrivalsEnd) break;
    // An arrival without an entity has no chain to follow, and one whose chain holds no explosive
    // does nothing either.
    if ((a.tag & kArrivalHasEntity) == 0 || !world.world) continue;
    const auto blasts = arrival_blasts(*world.world, a.entity);
    if (blasts.empty()) continue;
    const GameWeapons weapons = game_weapons(g);
    combat::CombatContext ctx = combat_context(g, weapons);
    combat::HeroCombat& combat = g.scene.combat;
    // The chain's order matters: its first blast is the one that goes through bomb_blast. The list
    // was checked for empty above, so front() is valid.
    combat::bomb_blast(combat, ctx, a.point, blasts.front().first, blasts.front().second);
    float largest = blasts.front().first;
    for (std::size_t i = 1; i < blasts.size(); ++i) {
      combat::apply_blast(combat, ctx, blasts[i].first, blasts[i].second, a.point, false,
                          {"BulletLarge", combat.damage_scales.bullet_large});
      largest = std::max(largest, blasts[i].first);
    }
    const std::array<float, 3> at{a.point.x, a.point.y, a.point.z};
    // Chain radii of 12 and 25 throw everything within 25 m; radii of 12 and 8 stay under the 20 m
    // limit and throw only what blasts move.
    throw_from_blasts(g.scene.props, world, largest, std::span(&at, 1), largest >= kThrowAllRadius);
    remove_spent_explosives(g);
  }
}

void land_ordnance(Game& g, float dt) {
  if (!g.scene.stream_world || hero_mode(g) == kNoHeroPlaced) return;
  // The arrivals list keeps earlier entries, so its length before the step marks where this tick's
  // begin: with 3 noted and 5 afterwards, entries 3 and 4 blow up. Landing the whole list would
  // set off old arrivals again.
  const std::size_t noted = g.flying.arrivals.size();
  step_flyovers(g.flying, g.scene.stream_world->physics, dt);
  std::vector<OrdnanceArrival> fresh;
  for (std::size_t i = noted; i < g.flying.arrivals.size(); ++i) {
    const FlyoverArrival& a = g.flying.arrivals[i];
    fresh.push_back({kArrivalHasEntity, a.id, 0, a.target});
  }
  land_arrivals(g, fresh);
}

}  // namespace kq::alpha::game
