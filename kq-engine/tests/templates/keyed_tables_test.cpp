/*
 * Covers the readers that reduce a class to a table of keys, values or lists by entity, and the
 * damage lookups in a modifier table. The readers run on small databases whose zero words and
 * repeated rows show what each table leaves out, which differs between them. The lookups use
 * hand-built tables of row keys, column keys and values stored row by row; shortening those lists
 * reaches the fallbacks.
 */
#include "kq-engine/templates/keyed_tables.hpp"

#include <gtest/gtest.h>

#include "kq-engine/templates/modifier_table.hpp"
#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::TestDb;

TEST(KeyedTables, SingleKeysAndTheZeroRule) {
  TestDb db({{"SoundKey", {"SoundKey"}, {{1, {0}}, {2, {44}}}},
             {"DamageKey", {"DamageKey"}, {{1, {7}}, {3, {0}}}},
             {"ModifierKey", {"ModifierKey"}, {{1, {0}}, {4, {9}}}}});
  EXPECT_EQ(read_sound_key_table(db), (EntityMap<std::uint32_t>{{2, 44}}));
  EXPECT_EQ(read_damage_key_table(db), (EntityMap<std::uint32_t>{{1, 7}}));
  // A modifier key of 0 is kept.
  EXPECT_EQ(read_modifier_keys(db), (EntityMap<std::uint32_t>{{1, 0}, {4, 9}}));
}

TEST(KeyedTables, ModifierKeysWithoutTheFieldGiveNothing) {
  // A missing field is not read as 0, which this table would keep; the entity is left out instead.
  // The database has no "SoundKey" class at all, and that gives an empty table too.
  TestDb db({{"ModifierKey", {"Other"}, {{1, {3}}}}});
  EXPECT_TRUE(read_modifier_keys(db).empty());
  EXPECT_TRUE(read_sound_key_table(db).empty());
}

TEST(KeyedTables, CrashPropertiesAndTheFirstValue) {
  // Rows with a name of 0 are left out of the named table, so entity 2 vanishes from it and entity
  // 1 keeps only its second row. There -3.0 becomes 0.0 and the 7 becomes 0.
  TestDb db({{"PhysicsPropertyCrashable", {"Name", 0x6B54D7A7u, 0xAF54061Bu},
              {{1, {0, f(5.0f), 2}},
               {1, {h("glass"), f(-3.0f), 7}},
               {2, {0, f(1.0f), 1}},
               {3, {h("metal"), f(4.0f), 1}}}}});
  EXPECT_EQ(read_crashable_table(db),
            (EntityMap<std::vector<CrashableProperty>>{{1, {{h("glass"), 0.0f, 0}}},
                                                       {3, {{h("metal"), 4.0f, 1}}}}));
  // The first row of every entity, with no name test.
  EXPECT_EQ(read_crashable_set(db),
            (EntityMap<CrashableValue>{{1, {5.0f, 2}}, {2, {1.0f, 1}}, {3, {4.0f, 1}}}));
}

TEST(KeyedTables, LinkAndEffectLists) {
  // Zero links are dropped, yet entity 1 stays with an empty list. The effect reader treats zeros
  // differently and leaves out an entity that has nothing else.
  TestDb db({{"EquipmentLink", {0x54704554u}, {{1, {0}}, {1, {0}}, {2, {5}}, {2, {0}}, {2, {6}}}},
             {"RedEffectComponent", {"Name"}, {{1, {0}}, {2, {h("smoke")}}}}});
  EXPECT_EQ(read_equipment_links(db),
            (EntityMap<std::vector<std::uint32_t>>{{1, {}}, {2, {5, 6}}}));
  EXPECT_EQ(read_red_effect_components(db),
            (EntityMap<std::vector<std::uint32_t>>{{2, {h("smoke")}}}));
}

TEST(ModifiedDamage, FactorLookupAndFallbacks) {
  const std::uint32_t human = h("Human"), tank = h("Tank"), bullet = h("Bullet"),
                      fire = h("Fire");
  // A value sits at row * 2 + column. Tank with Bullet is index 0, so 2000 * 3 * 0.5 / 200 = 15;
  // the Human row gives index 2 and 1000 * 0.25 / 200 = 1.25.
  const ModifierTable table{{tank, human}, {bullet, fire}, {0.5f, 2.0f, 0.25f, 4.0f}};
  EXPECT_FLOAT_EQ(modified_damage(table, tank, bullet, 2000.0f, 3.0f), 15.0f);
  // An unknown row falls back to the "Human" row.
  EXPECT_FLOAT_EQ(modified_damage(table, h("Boat"), bullet, 1000.0f, 1.0f), 1.25f);
  // A known row without the column falls back to "Human" too, not to 1.0.
  const ModifierTable partial{{tank, human}, {bullet, fire}, {0.5f, 2.0f, 0.25f}};
  // The Human row has no "Blast" column either, so the factor ends as 1.0 and 1000 / 200 = 5.
  EXPECT_FLOAT_EQ(modified_damage(partial, tank, h("Blast"), 1000.0f, 1.0f), 5.0f);
  EXPECT_FLOAT_EQ(modified_damage(partial, h("Boat"), fire, 1000.0f, 1.0f), 5.0f);  // index 3 missing
  EXPECT_FLOAT_EQ(modified_damage(ModifierTable{}, tank, bullet, 1000.0f, 1.0f), 5.0f);
}

TEST(ModifiedDamage, BulletFactorsNeedBothColumns) {
  const std::uint32_t jeep = h("Jeep");
  // The row key appears twice and the first match counts, giving 0.3 and 0.6 rather than the two
  // nines.
  const ModifierTable table{{jeep, jeep}, {h("Bullet"), h("BulletLarge")}, {0.3f, 0.6f, 9, 9}};
  EXPECT_EQ(modifier_bullet_factors(table, jeep), (std::pair{0.3f, 0.6f}));
  EXPECT_FALSE(modifier_bullet_factors(table, h("Tank")));
  // Both columns exist, but the second would be index 1 in a list of one value, so neither factor
  // is returned.
  const ModifierTable short_values{{jeep}, {h("Bullet"), h("BulletLarge")}, {0.3f}};
  EXPECT_FALSE(modifier_bullet_factors(short_values, jeep));
  const ModifierTable no_large{{jeep}, {h("Bullet")}, {0.3f}};
  EXPECT_FALSE(modifier_bullet_factors(no_large, jeep));
  EXPECT_FALSE(modifier_bullet_factors(ModifierTable{{jeep}, {}, {}}, jeep));
}

}  // namespace
}  // namespace kq::engine
