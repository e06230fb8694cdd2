/*
 * Checks how the rows of a pickup are folded into one template and how the spawn, ammo and label
 * tables are gathered. One chosen row supplies the kind, the radius and the other single values,
 * while the ammo lists and the total run over all rows of the entity. The tests mix kinds, zeros
 * and short rows to show which of them affect the result.
 */
#include "kq-engine/templates/pickup_template.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::HandView;
using testing::TestDb;

TEST(PickupTemplates, ChosenRowAndAmmoLists) {
  // Rows of different lengths: the third lacks "Type" and "AmmoValue".
  HandView v;
  v.field(0xC867D0D0, 0);
  v.field(h("radius"), 4);
  v.field(0xA06B3FAA, 8);
  v.field(h("Type"), 12);
  v.field(0xB6D60154, 16);
  v.row(1, {5, f(1.0f), 30, 1, 0});
  v.row(1, {6, f(2.0f), 10, 0, 0});
  v.row(1, {7, f(3.0f)});
  // No row has type 2, so the first is chosen. The third row still grants ammo 7 with a value of
  // 0, and its missing type counts as kind 1, so the kind 0 total is just the 10 of the second
  // row.
  auto t = fold_pickup_weapon_rows(v.view, h("Type"));
  const PickupTemplate& p = t.at(1);
  EXPECT_EQ(p.kind, 1u);
  EXPECT_EQ(p.radius, 1.0f);
  EXPECT_EQ(p.ammo_guid, 5u);
  EXPECT_EQ(p.ammo_value, 30u);
  EXPECT_FALSE(p.marker_texture);
  EXPECT_EQ(p.ammo, (std::vector<AmmoGrant>{{5, 30}, {6, 10}, {7, 0}}));
  EXPECT_EQ(p.ammo_of_kind_1, (std::vector<AmmoGrant>{{5, 30}, {7, 0}}));
  EXPECT_EQ(p.kind_0_total, 10u);
}

TEST(PickupTemplates, TypeTwoRowIsChosenAndNeedsARadius) {
  // For entity 1 the first type 2 row wins over the earlier type 1 row and the later type 2 row.
  // For entity 2 the choice is made before the radius is tested, so the valid type 1 row does not
  // rescue it.
  TestDb db({{"Pickup", {"Type", "radius", 0xA06B3FAAu, 0x6235349Au},
              {{1, {1, f(1.0f), 0, 0}}, {1, {2, f(4.0f), 0, h("glow")}}, {1, {2, f(9.0f), 0, 0}},
               {2, {2, f(std::numeric_limits<float>::quiet_NaN()), 0, 0}}, {2, {1, f(1.0f), 0, 0}},
               {3, {0, f(1.0f), 0xFFFFFFFF, 0}}, {3, {0, f(1.0f), 2, 0}}}}});
  auto t = read_pickup_templates(db).pickups;
  EXPECT_EQ(t.at(1).kind, 2u);
  EXPECT_EQ(t.at(1).radius, 4.0f);
  EXPECT_EQ(t.at(1).pickup_effect, h("glow"));
  EXPECT_FALSE(t.contains(2));  // the chosen row's radius is NaN
  EXPECT_EQ(t.at(3).kind, 0u);
  EXPECT_EQ(t.at(3).kind_0_total, 1u);  // wraps at 32 bits
  EXPECT_FALSE(t.at(3).ammo_guid);
}

TEST(PickupTemplates, SpawnListsAmmoAndLabels) {
  // Zeros are skipped in spawn lists and weapon ammo, and an entity left with nothing gets no
  // entry. Labels keep their zeros.
  TestDb db({{"SpawnOnDeath", {0x7461C0CDu}, {{1, {0}}, {1, {0}}, {2, {8}}, {2, {0}}, {2, {9}}}},
             {"WeaponProjectileBase", {"AmmoTemplate"}, {{3, {0}}, {4, {77}}}},
             {"Label", {0xFD084CCEu}, {{5, {0}}, {5, {7}}}},
             {"Other", {"x"}, {{6, {1}}}}});
  const PickupTables t = read_pickup_templates(db);
  EXPECT_EQ(t.spawn_lists, (EntityMap<std::vector<std::uint32_t>>{{2, {8, 9}}}));
  EXPECT_EQ(t.weapon_ammo, (EntityMap<std::uint32_t>{{4, 77}}));
  EXPECT_EQ(t.labels, (EntityMap<std::vector<std::uint32_t>>{{5, {0, 7}}}));
  EXPECT_TRUE(t.pickups.empty());
  // A label class without its field still lists each entity, empty.
  TestDb bare({{"Label", {"x"}, {{5, {1}}}}});
  EXPECT_EQ(read_pickup_templates(bare).labels, (EntityMap<std::vector<std::uint32_t>>{{5, {}}}));
}

}  // namespace
}  // namespace kq::engine
