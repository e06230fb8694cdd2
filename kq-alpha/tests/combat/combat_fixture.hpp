#pragma once
// A small Bullet island for the combat tests, written in code: flat ground, walls, soldiers
// and civilians, a jeep with a real vehicle body, barrels, and a damage-modifier table with
// the rows "Hero", "Car" and "Explosion" the tests set.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::alpha::combat::testing {

using engine::Quat;
using engine::Vec3;

inline engine::VehicleRigView jeep_view() {
  engine::VehicleRigView r;
  r.drivable_kind = "car";
  r.hull_box = {Vec3(-0.9f, 0, -2.0f), Vec3(0.9f, 1.4f, 2.0f)};
  r.wheels = {{Vec3(0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1},
              {Vec3(-0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1},
              {Vec3(0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0},
              {Vec3(-0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0}};
  r.mass = 1400;
  return r;
}

// A table of rows by columns, every cell given.
inline engine::ModifierTable modifier_table(std::vector<std::string> rows, std::vector<std::string> columns,
                                            std::vector<float> values) {
  engine::ModifierTable t;
  for (const auto& r : rows) t.rows.push_back(assets::hash_name(r));
  for (const auto& c : columns) t.columns.push_back(assets::hash_name(c));
  t.values = std::move(values);
  return t;
}

struct CombatIsland {
  CombatIsland() {
    engine::add_object_body(physics, engine::testing::owner(0, 1), engine::testing::flat_ground(0, 500), Vec3(0),
                            Quat(1, 0, 0, 0));
    hero.body.position = Vec3(0);
    hero.placed = true;
    hero.yaw = 0;
    hero.pitch = 0;
  }

  CombatContext ctx() {
    return CombatContext{physics, hero, people, vehicles, props, table ? &*table : nullptr,
                         nullptr, {}};
  }

  // A building wall (owner kind 1) centred at `at`.
  void add_wall(std::uint32_t id, Vec3 at, Vec3 half) {
    engine::add_object_body(physics, engine::testing::owner(1, id), engine::testing::box_collision(half), at,
                            Quat(1, 0, 0, 0));
  }

  npc::PersonState& add_person(Vec3 at, bool hostile = true) {
    npc::PersonState p;
    p.position = at;
    p.landed = 1;
    p.alive = 1;
    p.hostile = hostile ? 1 : 0;
    if (hostile) p.faction = "Vza";
    people.push_back(std::move(p));
    return people.back();
  }

  traffic::VehicleInPlay& add_jeep(Vec3 at, float yaw = 0) {
    traffic::VehicleInPlay v;
    v.name = "jeep";
    v.kind = "car";
    v.mass = 1400;
    v.body = engine::spawn_vehicle_body(physics, jeep_view(), at, yaw);
    v.model_box = {{-0.9f, 0, -2.0f}, {0.9f, 1.4f, 2.0f}};
    traffic::enter_play(v);
    vehicles.push_back(std::move(v));
    return vehicles.back();
  }

  scene::ExplosiveProp& add_barrel(Vec3 at, float radius = 0.5f) {
    props.push_back({static_cast<std::uint32_t>(props.size()), {at.x, at.y, at.z}, radius, 100.0f, false});
    return props.back();
  }

  engine::PhysicsWorld physics = engine::new_physics_world();
  player::HeroCharacter hero;
  std::vector<npc::PersonState> people;
  std::vector<traffic::VehicleInPlay> vehicles;
  std::vector<scene::ExplosiveProp> props;
  std::optional<engine::ModifierTable> table;
  HeroCombat combat = new_combat_state();
};

// The kinds of the queued visuals, in order.
inline std::vector<EffectKind> effect_kinds(const HeroCombat& c) {
  std::vector<EffectKind> k;
  for (const auto& e : c.effects) k.push_back(e.kind);
  return k;
}

}  // namespace kq::alpha::combat::testing
