/*
 * Checks how prop, health, debris and chunk-hardpoint records are gathered from small in-memory
 * class tables. A TestDb entry gives a class name, its fields, and rows made of an entity id and
 * one 32-bit word per field; h() yields a name hash and f() the bits of a float, so a bare integer
 * is stored as it stands. The readers turn these rows into maps keyed by entity, which the tests
 * compare exactly. The last test skips the database and hands single rows of a HandView to its
 * reader.
 */
#include "kq-engine/templates/prop_template.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-engine/templates/chunk_template.hpp"
#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::HandView;
using testing::TestDb;

const float kNan = std::numeric_limits<float>::quiet_NaN();

// The mass is reached in two hops: the "PropTemplate" row holds a name hash, the name map turns it
// into an entity, and that entity's "_DebrisPhysics" row holds the mass. Entity 1 shows that rows
// with another parameter name are ignored, and entity 4 that the hash ignores case.
TEST(PropTemplates, MassThroughTheNamedTemplateObject) {
  TestDb db({{"OSMParameter", {"Name", 0x255F12C0u},
              {{1, {h("Other"), h("crate_heavy")}},
               {1, {h("PropTemplate"), h("crate_heavy")}},
               {2, {h("PropTemplate"), h("crate_light")}},  // first one does not resolve
               {2, {h("PropTemplate"), h("crate_heavy")}},
               {3, {h("PropTemplate"), h("nothing")}},
               {4, {h("PropTemplate"), h("CRATE_HEAVY")}}}},
             {"_DebrisPhysics", {"Mass"}, {{10, {f(250.0f)}}, {12, {f(0.0f)}}}}});
  // Entity 11 has a name but no mass row. Entity 2 refers to it first and so gets nothing,
  // although its next row names crate_heavy: the reader does not try later rows.
  const EntityMap<std::string> names{{10, "crate_heavy"}, {11, "crate_light"}, {12, "crate_zero"}};
  EXPECT_EQ(read_prop_templates(db, names), (EntityMap<float>{{1, 250.0f}, {4, 250.0f}}));
}

// Entities 4, 7 and 9 all match the hash and all have a mass, so the result must depend on the
// entity number alone: 4 wins and gives 10.
TEST(PropTemplates, SharedNameHashTakesTheSmallestEntityEveryRun) {
  TestDb db({{"OSMParameter", {"Name", 0x255F12C0u}, {{1, {h("PropTemplate"), h("Crate")}}}},
             {"_DebrisPhysics", {"Mass"}, {{4, {f(10.0f)}}, {9, {f(90.0f)}}, {7, {f(70.0f)}}}}});
  // "Crate" and "CRATE" share a name hash.
  const EntityMap<std::string> names{{9, "Crate"}, {4, "CRATE"}, {7, "crate"}};
  EXPECT_EQ(read_prop_templates(db, names), (EntityMap<float>{{1, 10.0f}}));
}

TEST(PropTemplates, PropPhysicsMassAndFlag) {
  // A mass counts only when it is above zero, which also rules out NaN. The tiny 1e-40f is
  // denormal yet positive, so it is kept.
  TestDb db({{"_PropPhysics", {"Mass", 0xECA7C282u},
              {{1, {f(0.0f), 1}}, {2, {f(-5.0f), 2}}, {3, {f(1e-40f), 0}}, {4, {f(kNan), 1}}}}});
  auto t = read_prop_physics_templates(db);
  EXPECT_EQ(t.at(1), (PropPhysicsTemplate{std::nullopt, 1}));
  // The flag is set only by the exact value 1; the stored 2 reads as 0.
  EXPECT_EQ(t.at(2), (PropPhysicsTemplate{std::nullopt, 0}));
  EXPECT_EQ(t.at(3), (PropPhysicsTemplate{1e-40f, 0}));
  EXPECT_EQ(t.at(4), (PropPhysicsTemplate{std::nullopt, 1}));
}

TEST(HealthTemplates, CollapseDefaultsAndTheTwoHealthReadings) {
  TestDb db({{"Health", {0xD122919Du, "Invincible"},
              {{1, {f(75.0f), 1}}, {2, {250, 2}}, {3, {f(-1.0f), 0}}}},
             {"BuildingCollapseAnim", {0xEA7F5612u, "Type"}, {{1, {f(12.0f), 3}}}}});
  auto t = read_health_templates(db);
  ASSERT_EQ(t.size(), 3u);
  // The row supplies just 12.0 and the type 3. The values 10.0, 2.5 and -1.0 are defaults for
  // fields the class does not have.
  EXPECT_EQ(t.at(1).collapse, (CollapseAnim{12.0f, 10.0f, 3, 2.5f, -1.0f}));
  EXPECT_EQ(t.at(1).health, 75.0f);
  EXPECT_EQ(t.at(1).invincible, 1);
  EXPECT_FALSE(t.at(2).collapse);
  EXPECT_EQ(t.at(2).invincible, 0);
  // The integer 250 reads as a float in the template and as 250.0 by the number rule.
  EXPECT_EQ(t.at(2).health, std::bit_cast<float>(250u));
  // Entity 3 has health -1: it is left out here, yet it still counts among the three templates
  // above.
  EXPECT_EQ(read_health_rows(db), (EntityMap<float>{{1, 75.0f}, {2, 250.0f}}));
}

TestDb debris_db() {
  return TestDb({
      {"NodeHealth", {"Name", "Health", 0x27C50F84u},
       {{1, {h("door"), f(50.0f), f(0.5f)}}, {1, {h("roof"), f(kNan), 0}}}},
      {"TickDamage", {"NodeName"}, {{1, {h("door")}}, {5, {h("x")}}}},
      {"ModifierKey", {"Name", "ModifierKey"},
       {{1, {h("door"), h("Wood")}}, {1, {h("roof"), 0}}, {2, {0, h("Wood")}}, {3, {h("a"), 0}}}},
      {"DebrisEffect",
       {"Template", "iMinChunks", "iMaxChunks", "Hardpoint", "MinChunkVel", "MaxChunkVel",
        "MinChunkTime", "MaxChunkTime"},
       {{1, {20, 5, 2, h("hp_top"), f(1.0f), f(2.0f), f(3.0f), f(4.0f)}},
        {1, {21, 1, 3, 0, f(1.0f), f(2.0f), f(3.0f), f(kNan)}},
        {1, {21, 1, 3, 0, f(1.0f), f(2.0f), f(3.0f), f(4.0f)}},
        {4, {0, 1, 1, 0, f(1.0f), f(1.0f), f(1.0f), f(1.0f)}}}},
      {"_DebrisPhysics", {"Mass"}, {{20, {f(5.0f)}}}},
      {"ModelName", {"model"}, {{20, {h("chunk_a")}}, {21, {h("chunk_b")}}}},
  });
}

TEST(DebrisTemplates, NodesModifiersAndChunks) {
  TestDb db = debris_db();
  auto t = read_debris_templates(db);
  // 2 has only an unnamed modifier row, 5 only "TickDamage": neither gets a template.
  ASSERT_EQ(t.size(), 3u);
  const DebrisTemplate& house = t.at(1);
  EXPECT_EQ(house.tick_node, h("door"));
  // The roof row is dropped because its health is NaN. The final 0.0 is the default for a field
  // this class lacks.
  EXPECT_EQ(house.nodes, (std::vector<DebrisNode>{{h("door"), 50.0f, 0.5f, 0.0f}}));
  EXPECT_EQ(house.modifiers, (std::vector<NodeModifier>{{h("door"), h("Wood")}}));
  ASSERT_EQ(house.chunks.size(), 2u);
  // The row stores a minimum of 5 and a maximum of 2; the reader puts them in order as 2 and 5. Of
  // the entity's three rows, the one with a NaN MaxChunkTime is dropped.
  EXPECT_EQ(house.chunks[0], (ChunkTemplate{h("chunk_a"), h("hp_top"), 20, 2, 5, 1.0f, 2.0f,
                                            3.0f, 4.0f}));
  // A model without physics gives no physics model; a Hardpoint of 0 gives none.
  EXPECT_FALSE(house.chunks[1].physics_model);
  EXPECT_FALSE(house.chunks[1].hardpoint);
  EXPECT_EQ(t.at(3), DebrisTemplate{});  // named modifier row with key 0: empty lists
  EXPECT_TRUE(t.at(4).chunks.empty());   // Template 0 rejects the row
}

TEST(ChunkHardpoints, LinksOnlyToEntitiesOfTheTable) {
  HandView v;
  v.field(kLinkField, 0);
  v.field(h("Hardpoint"), 4);
  v.field(h("Name"), 8);
  // Only the key matters here: a link to 7 is accepted, a link to 8 is refused, and a row too
  // short to hold the link gives no result.
  const EntityMap<int> weapons{{7, 0}};
  EXPECT_EQ(read_chunk_hardpoint(v.view, weapons, v.row(1, {7, h("hp_gun"), h("gun")})),
            (PartLink{h("gun"), 7, h("hp_gun")}));
  EXPECT_FALSE(read_chunk_hardpoint(v.view, weapons, v.row(1, {8, 1, 1})));
  EXPECT_FALSE(read_chunk_hardpoint(v.view, weapons, v.row(1, {})));
  // No "Name" in the row: part 0.
  EXPECT_EQ(read_chunk_hardpoint(v.view, weapons, v.row(1, {7, 5})), (PartLink{0, 7, 5}));
}

}  // namespace
}  // namespace kq::engine
