/*
 * Looks up the bomb bay of a drivable rig in small hand-made world tables: the tilt-rotor gets the
 * bomb's id, blast, offset and interval, and the other cases get the id -1.
 */
#include "kq-alpha/scene/bomb_bay.hpp"

#include <gtest/gtest.h>

#include "kq-core/ascii.hpp"
#include "kq-engine/osprey/osprey.hpp"

namespace kq::alpha::scene {
namespace {

// Id 3 is the key of the name, the projectile link and the blast template alike, so all must
// change together. The key of entry_by_name is lower-cased, while name_by_id keeps the capitals.
engine::WorldTables with_dumb_bomb() {
  engine::WorldTables t;
  t.entry_by_id[3] = {};
  t.entry_by_name.try_emplace(kq::ascii_lower("Dumb Bomb Projectile"), engine::NameEntry{});
  t.name_by_id[3] = "Dumb Bomb Projectile";
  t.projectile_links[3] = engine::ProjectileEntry{};
  engine::ExplosiveEntry e;
  e.radius = 8, e.damage = 300, e.min_damage = 30, e.max_force = 2000;
  t.projectile_templates[3] = e;
  return t;
}

engine::DrivableRig rig_on(std::uint32_t model) {
  engine::DrivableRig rig;
  rig.model_key = model;
  return rig;
}

TEST(BombBay, TheTiltRotorCarriesTheDumbBombUnderItsBelly) {
  const engine::WorldTables tables = with_dumb_bomb();
  const traffic::BombBay bay = bomb_bay_for(&tables, rig_on(engine::kOspreyModelKey));
  EXPECT_EQ(bay.bomb, 3);
  EXPECT_EQ(bay.blast.state, 0u);
  EXPECT_EQ(bay.blast.entity, 3u);
  EXPECT_EQ(bay.blast.radius, 8.0f);
  EXPECT_EQ(bay.blast.damage, 300.0f);
  EXPECT_EQ(bay.blast.min_damage, 30.0f);
  EXPECT_EQ(bay.blast.max_force, 2000.0f);
  EXPECT_EQ(bay.offset, engine::build_osprey_data().spawn_offset);
  EXPECT_EQ(bay.interval, 1.0f);
}

TEST(BombBay, NoneForOtherVehiclesOrWithoutTheBomb) {
  const engine::WorldTables tables = with_dumb_bomb();
  // Here the bomb exists but the model is another; the next two cases have the right model with
  // empty tables and with no tables at all.
  EXPECT_EQ(bomb_bay_for(&tables, rig_on(0x1234)).bomb, -1);
  const engine::WorldTables none;
  EXPECT_EQ(bomb_bay_for(&none, rig_on(engine::kOspreyModelKey)).bomb, -1);
  EXPECT_EQ(bomb_bay_for(nullptr, rig_on(engine::kOspreyModelKey)).bomb, -1);
}

}  // namespace
}  // namespace kq::alpha::scene
