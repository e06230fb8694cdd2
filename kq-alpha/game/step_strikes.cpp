#include "kq-alpha/game/step_strikes.hpp"

#include <array>

#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/blast_throws.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kRayRise = 600.0f, kRayReach = 1200.0f;
constexpr float kThrowRadius = 20.0f;
constexpr std::uint32_t kStrikeLanded = 0;

}  // namespace

float strike_height(const engine::PhysicsWorld& physics, float x, float z, float her_height) {
  const auto hit = engine::ray_cast(physics, engine::Vec3(x, her_height + kRayRise, z),
                                    engine::Vec3(0, -1, 0), kRayReach);
  return hit ? her_height + kRayRise - hit->distance : her_height;
}

destruct::LayerBlast strike_blast(const engine::WorldTables& tables, std::string_view name,
                                  const destruct::Vec3& point, float radius, float damage) {
  const std::array names{name};
  if (const auto t = destruct::first_explosive_template(tables, names))
    return {point, t->radius, t->damage, t->min_damage, t->damage_key};
  return {point, radius, damage, 0.0f, 0};
}

void land_strikes(Game& g) {
  if (!g.scene.stream_world || hero_mode(g) == kNoHeroPlaced || g.designator.expired.empty())
    return;
  auto& world = *g.scene.stream_world;
  auto& scene = g.scene;
  const auto strikes = g.designator.expired;
  const float her_height = scene.hero->body.position.y;
  for (const auto& strike : strikes) {
    if (strike.kind != kStrikeLanded) continue;
    const engine::Vec3 point(strike.at.x,
                             strike_height(world.physics, strike.at.x, strike.at.z, her_height),
                             strike.at.z);
    log_line(kq::format("support: the bomb lands at {:.1}", std::array{point.x, point.y, point.z}));
    combat::CombatContext ctx{world.physics,
                              *scene.hero,
                              scene.people.people,
                              scene.vehicles,
                              scene.explosives,
                              nullptr,
                              scene.combat.modifiers ? &*scene.combat.modifiers : nullptr,
                              nullptr,
                              {}};
    combat::land_airstrike_bomb(scene.combat, ctx, point);
    const std::array<float, 3> at{point.x, point.y, point.z};
    throw_from_blasts(scene.props, world, kThrowRadius, std::span(&at, 1), true);
    if (g.prop_source && world.world) {
      destruct::blast_layer_objects(
          g.destruction, world, scene.props, g.prop_source,
          strike_blast(world.world->tables, "Explosion (Airstike Bomb)", at, 20, 100));
      destruct::blast_layer_objects(
          g.destruction, world, scene.props, g.prop_source,
          strike_blast(world.world->tables, "Explosion (Airstrike Frag)", at, 50, 300));
    }
    for (const auto& e : scene.explosives) {
      if (e.set_off) world.removed.insert(e.object);
    }
  }
}

}  // namespace kq::alpha::game
