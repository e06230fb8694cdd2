/*
 * Pins down the lookup rules of the world tables with small hand-made inputs: name trimming,
 * rotation clean-up, the index from names to entries, modifier cells and the world's consistency
 * check. The name index is tested in two stages, since the entries folded per entity id are the
 * input from which the lookup by lower-case name is built.
 */
#include "kq-engine/world/world_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/world.hpp"

namespace {

using namespace kq::engine;

// Leading underscores go, and so does one final group made of a space and a number, either decimal
// or lower-case 0x with hex digits. Only the last group is cut, so "Gate 2 3" keeps its 2, and "7"
// stays whole because no space precedes it.
TEST(ObjectBaseName, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"___", ""},           {"_Tower 12", "Tower"}, {"Tower 0x1F", "Tower"}, {"Tower 12b", "Tower 12b"},
      {"Tower 0x", "Tower 0x"}, {"Tower ", "Tower "}, {"Tower 12 B", "Tower 12 B"}, {"Gate 2 3", "Gate 2"},
      {"A 0xZZ", "A 0xZZ"}, {"A 0X1F", "A 0X1F"}, {"A 0xfF", "A"}, {"A 7", "A"}, {"A 7 ", "A 7 "},
      {"", ""},             {"7", "7"},            {" 7", ""},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(object_base_name(name), base) << '"' << name << '"';
  // A view into the name, never a copy.
  const std::string name = "__Crate 3";
  EXPECT_EQ(object_base_name(name).data(), name.data() + 2);
}

TEST(StoredRotation, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const std::pair<QuatXyzw, QuatXyzw> cases[] = {
      {{0, 0, 0.4f, 0}, kIdentityRotation},  // length 0.4
      {{0, 0, 2, 0}, {0, 0, 1, 0}},
      {{0, 0, 0, nan}, kIdentityRotation},
      {{big, big, 0, 0}, kIdentityRotation},  // the length overflows
      {{0, 0.6f, 0, 0.8f}, {0, 0.6f, 0, 0.8f}},
  };
  for (const auto& [in, out] : cases) {
    const QuatXyzw q = stored_rotation(in);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], out[i], 1e-6) << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
  }
}

TEST(NameIndex, SmallestIdWinsAndNamesStayAsRecorded) {
  // Ids 9 and 4 differ only in case, so they compete for the key "crate". Id 77 below has a kind
  // and id 6 has AI, but neither has a name, so neither yields an entry.
  const EntityMap<std::string> names = {{9, "Crate"}, {4, "CRATE"}, {5, "Truck 2"}};
  std::unordered_set<std::uint32_t> models = {0x100, 0xce77d4cb};
  const EntityMap<std::uint8_t> kinds = {{5, 0}, {9, 2}, {4, 0}, {77, 3}};
  // Id 4 records 0x7ee94b4e yet its entry must carry 0xce77d4cb, which is in the model set. Id 5's
  // 0x999 is not in the set: the value is kept, but the entry's first field is 0.
  const EntityMap<std::uint32_t> model_names = {{9, 0x100}, {4, 0x7ee94b4e}, {5, 0x999}};
  const EntityMap<std::uint32_t> sounds = {{9, 0x55}};
  const std::unordered_set<std::uint32_t> human = {4}, ai = {5, 9, 6};
  auto entries = fold_template_links({names, kinds, model_names, models, sounds, human, ai});
  ASSERT_EQ(entries.size(), 3u);  // one per named entity
  EXPECT_EQ(entries.at(9), (NameEntry{1, 0x100, 1, 0x55, 0, 0, 2}));
  EXPECT_EQ(entries.at(4), (NameEntry{1, 0xce77d4cb, 0, 0, 1, 1, 0}));
  EXPECT_EQ(entries.at(5), (NameEntry{0, 0x999, 0, 0, 0, 0, 0}));  // a vehicle with AI is no character

  WorldTables t;
  build_name_index(t, names, entries, {{9, 3}, {4, 0}, {5, 8}});
  EXPECT_EQ(t.entry_by_name.at("crate"), entries.at(4));
  EXPECT_EQ(t.name_by_id.at(9), "Crate");
  EXPECT_EQ(t.name_by_id.at(4), "CRATE");
  EXPECT_EQ(t.entry_by_name.count("truck 2"), 1u);
  // Id 4 has no mixer profile, so the larger id's stays.
  EXPECT_EQ(t.mixer_profile_by_name.at("crate"), 3u);
  EXPECT_EQ(t.mixer_profile_by_name.at("truck 2"), 8u);
}

TEST(ModifierLookup, FirstRowAndColumnAndShortValues) {
  WorldTables t;
  EXPECT_EQ(modifier_lookup(t, 1, 1), std::nullopt);
  // Cells are stored row by row: key 2 is row 1 and key 10 is column 0, so the index is 1 * 2 + 0
  // = 2, giving 0.3. Row key 1 occurs twice and the first one counts.
  t.modifiers = ModifierTable{{1, 2, 1}, {10, 20}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}};
  EXPECT_EQ(modifier_lookup(t, 1, 20), 0.2f);
  EXPECT_EQ(modifier_lookup(t, 2, 10), 0.3f);
  EXPECT_EQ(modifier_lookup(t, 3, 10), std::nullopt);
  EXPECT_EQ(modifier_lookup(t, 1, 30), std::nullopt);
  t.modifiers->values.resize(3);
  EXPECT_EQ(modifier_lookup(t, 2, 20), std::nullopt);  // past the values
  EXPECT_EQ(modifier_by_names(t, "x", "y"), std::nullopt);
}

TEST(WorldInvariants, TreesRoadsAndSpecies) {
  World w;
  EXPECT_TRUE(world_invariants_hold(w));
  w.placed.push_back(PlacedObject{10.0f, 0xF0000001});
  w.roads.push_back(RoadRecord{std::nullopt, {{0, 0, 0}, {1, 0, 0}}});
  EXPECT_TRUE(world_invariants_hold(w));
  w.placed.push_back(PlacedObject{10.0f, 0x10});
  EXPECT_FALSE(world_invariants_hold(w));
  // Each offending element is removed before the next is added, so every failure has a single
  // cause.
  w.placed.pop_back();
  w.roads.push_back(RoadRecord{std::nullopt, {{0, 0, 0}}});
  EXPECT_FALSE(world_invariants_hold(w));
  w.roads.pop_back();
  w.tree_species_keys.push_back(1);
  EXPECT_FALSE(world_invariants_hold(w));
}

}  // namespace
