/*
 * Feeds small component databases, built in memory, to the readers that turn a layer's rows into
 * World and WorldTables data, and checks what each row becomes or why it is dropped. A test
 * describes components as byte rows, Db builds and parses them, and a reader combines them with
 * the name entries prepared in the tables, which must therefore be filled first. Facts about
 * entities that may be needed outside their own block go to CrossBlockMaps. The static flag
 * changes which entities turn into walkers or placed objects.
 */
#include "kq-engine/world/layer_readers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/world/placement.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;
using kq::assets::hash_name;

constexpr std::array<float, 4> kNoTurn = {0, 0, 0, 1};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A parsed database that keeps its bytes.
struct Db {
  std::vector<std::uint8_t> bytes;
  kq::assets::ComponentDb db;
  explicit Db(std::vector<kt::ComponentSpec> components) {
    kt::ComponentDbSpec spec;
    spec.components = std::move(components);
    // The parse reads the member and not a temporary, so the buffer lives as long as the database
    // made from it.
    bytes = kt::build_component_db(spec);
    db = kq::assets::read_schema_records(bytes).value();
  }
};

kt::ComponentSpec comp(std::string name) {
  kt::ComponentSpec c;
  c.name = std::move(name);
  return c;
}

std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws) {
  kt::ByteWriter w;
  for (auto v : ws) w.u32(v);
  return w.take();
}

// Fills all three name maps. A later name that differs only in case replaces the earlier by-name
// entry.
void name(WorldTables& t, std::uint32_t id, std::string n, NameEntry e) {
  t.name_by_id[id] = n;
  t.entry_by_id[id] = e;
  t.entry_by_name[kq::ascii_lower(n)] = e;
}

TEST(PopulationClasses, WeightsAsFloatOrCount) {
  auto list = comp("PopulationList");
  // The second word is a weight stored either as a float or as a whole number. The word 5 would be
  // a vanishingly small float and so counts as 5, 0.25 is taken as it is, and the bits of -1.0 and
  // infinity fall back to their integer values.
  list.row(7, words({1, 5}));
  list.row(7, kt::ByteWriter().u32(2).f32(0.25f).take());
  list.row(7, kt::ByteWriter().u32(3).f32(-1.0f).take());
  list.row(8, kt::ByteWriter().u32(4).f32(std::numeric_limits<float>::infinity()).take());
  Db d({list});
  const auto t = read_population_classes(d.db);
  EXPECT_EQ(t.population_lists.at(7), (std::vector<PopulationListEntry>{
                                          {1, 5.0f}, {2, 0.25f}, {3, static_cast<float>(0xBF800000u)}}));
  EXPECT_EQ(t.population_lists.at(8), (std::vector<PopulationListEntry>{{4, static_cast<float>(0x7F800000u)}}));
}

TEST(PopulationClasses, RoadLanes) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::string>> names;
    std::vector<std::uint32_t> with_lane;  // ids with a good LaneData row
    std::string winner;                    // the stored name under "Coast Road"
  };
  // Lane data decides first, then the leading underscore. Row order must not matter, which is why
  // the underscore cases come both ways round.
  const std::vector<Case> cases = {
      {"underscore wins when first", {{1, "_Coast Road"}, {2, "Coast Road"}}, {}, "_Coast Road"},
      {"underscore wins when second", {{1, "Coast Road"}, {2, "_Coast Road"}}, {}, "_Coast Road"},
      {"lane data wins", {{1, "_Coast Road"}, {2, "Coast Road"}}, {2}, "Coast Road"},
      {"both with lanes: underscore", {{1, "Coast Road"}, {2, "_Coast Road"}}, {1, 2}, "_Coast Road"},
  };
  for (const auto& c : cases) {
    auto names = comp("Name");
    for (const auto& [id, n] : c.names) names.name_row(id, n);
    auto lanes = comp("LaneData");
    // Sixty zero bytes already make a good lane row, since zero is a finite share.
    for (auto id : c.with_lane) lanes.row(id, std::vector<std::uint8_t>(60));
    std::vector<kt::ComponentSpec> comps = {names};
    if (!c.with_lane.empty()) comps.push_back(lanes);
    Db d(comps);
    const auto out = read_road_lanes(d.db);
    ASSERT_EQ(out.size(), 1u) << c.what;
    // Both spellings land under the hash of the name without its underscore, while the record
    // keeps the name as stored.
    EXPECT_EQ(out.at(hash_name("Coast Road")).name, c.winner) << c.what;
  }

  // 59 bytes, or a NaN share at 24: no lane record, and a name without "road" then counts not.
  for (std::size_t len : {59u, 60u}) {
    auto names = comp("Name");
    names.name_row(1, "Pier");
    auto lanes = comp("LaneData");
    kt::ByteWriter w;
    // The padding brings the row to exactly len bytes: 24 + 4 + 31 = 59 or 24 + 4 + 32 = 60. Each
    // length thus fails for one reason, being too short or holding a NaN.
    w.zeros(24).f32(len == 60 ? kNaN : 1.0f).zeros(len - 28);
    lanes.row(1, w.take());
    Db d({names, lanes});
    EXPECT_TRUE(read_road_lanes(d.db).empty()) << len;
  }
  // With a direction and finite shares the pairs come from bytes 0/8, 16/24, 32/40, 48/56.
  auto names = comp("Name");
  names.name_row(1, "Pier");
  auto dir = comp("LaneZeroDirection");
  // The field is declared at offset 4, so the direction is the second word of the row, 9.
  dir.fields = {kt::FieldSpec{0, hash_name("LaneDirection"), 0, 4}};
  dir.row(1, words({0, 9}));
  auto lanes = comp("LaneData");
  kt::ByteWriter w;
  // Each turn writes 16 bytes with the id at 0 and the share at 8. The four turns make 64 bytes,
  // and cutting the row to 60 removes just the last filler word, as the final share ends at byte
  // 60.
  for (std::uint32_t i = 0; i < 4; ++i) w.u32(i).u32(0).f32(0.5f * i).u32(0);
  auto row = w.take();
  row.resize(60);
  lanes.row(1, row);
  Db d({names, dir, lanes});
  const auto out = read_road_lanes(d.db);
  EXPECT_EQ(out.at(hash_name("Pier")).lane,
            (LaneRecord{9, {{{0, 0.0f}, {1, 0.5f}, {2, 1.0f}, {3, 1.5f}}}}));
}

// A block for the class readers: villagers (template 0x10) and people spawners (0x20).
struct People {
  WorldTables tables;
  World world;
  CrossBlockMaps maps;
  People() {
    name(tables, 0x10, "Villager", NameEntry{.model_present = 1, .model_key = 0xAB, .is_character = 1, .is_human = 1});
    name(tables, 0x11, "Truck", NameEntry{.model_present = 1, .model_key = 0xCD, .vehicle_kind = 2});
    // The entry is stored with the top bit set while the list below names 0x12, so the lookup has
    // to try the id with that bit added.
    name(tables, 0x12 | 0x80000000u, "Tank", NameEntry{.model_present = 1, .vehicle_kind = 1});
    // The list key also has its top bit set, although the spawner rows refer to it as 0x40. The
    // list mixes a human, a vehicle of kind 2 and one of kind 1, so walkers and spawners must each
    // pick their own members.
    tables.population_tables.population_lists[0x80000040u] = {{0x10, 1.0f}, {0x11, 1.0f}, {0x12, 3.0f}};
    tables.population_tables.population_lists[0x41] = {{0x11, 1.0f}};  // boats only
    tables.population_tables.spawner_rows[0x20] = SpawnerRow{std::nullopt, 0x40, 12.0f, 5.0f, 0};
    tables.population_tables.spawner_rows[0x21] = SpawnerRow{std::nullopt, 0x41, 12.0f, 5.0f, 0};
  }
  // Runs both readers on one block with the same static flag, so a test sees walkers and spawners
  // from the same rows.
  void read(const Db& d, bool is_static) {
    read_world_classes(world, d.db, 0x99, maps, is_static, tables);
    read_spawners(world, d.db, 0x99, is_static, tables);
  }
};

std::vector<std::uint32_t> ids(const std::vector<Walker>& ws) {
  std::vector<std::uint32_t> out;
  for (const auto& w : ws) out.push_back(w.entity);
  return out;
}

TEST(WorldClasses, PassesAndCrossBlockMaps) {
  People p;
  auto transform = comp("Transform");
  transform.transform_row(1, {0, 0, 0}, kNoTurn, 0x10);        // Ai and spawner: one walker
  transform.transform_row(2, {0, 0, 0}, kNoTurn, 0x20);        // template spawner: second pass
  transform.transform_row(3, {0, 0, 0}, kNoTurn, 0x21);        // list of boats: dropped
  transform.transform_row(4, {0, -1000, 0}, kNoTurn, 0x10);    // third pass: not above -1000
  // The third pass takes characters by template and needs a height strictly above -1000, so this
  // one falls out and the next, at -999, stays.
  transform.transform_row(5, {0, -999, 0}, {0, 0, 0, 0.4f}, 0x10);  // third pass
  // The stored turns with w of 0.4 here and 2 in the next row both come out as the unit rotation.
  transform.transform_row(6, {1, 2, 3}, {0, 0, 0, 2}, 0);
  auto spawner = comp("PopulationSimpleSpawner");
  // The list key sits at byte 44, the cycle time at 52 and a last word at 84, for 88 bytes in all.
  // The 30 checked below can come from this row alone, because template 0x10 has no spawner row.
  spawner.row(1, kt::ByteWriter().zeros(44).u32(0x40).zeros(4).f32(30).zeros(4).f32(8).zeros(20).u32(0).take());
  auto ai = comp("Ai");
  ai.row_u32(1, 0).row_u32(9, 0);  // 9 has no transform
  auto patrol = comp("AiPatrol");
  // The third word is the id of the path. Row 20 is kept for path 6, while the zero in row 21
  // means no path and leaves no map entry.
  patrol.row(20, words({0, 0, 6})).row(21, words({0, 0, 0}));  // no transform here: no walker
  auto patrol_short = comp("Path");
  patrol_short.row_u32(6, 0xFA7);
  Db d({transform, spawner, ai, patrol, patrol_short});
  p.read(d, false);

  // The order is that of the passes. Entity 1 qualifies more than once but is added once, and 3 is
  // dropped because its list holds no human.
  EXPECT_EQ(ids(p.world.walkers), (std::vector<std::uint32_t>{1, 2, 5}));
  const Walker& first = p.world.walkers[0];
  EXPECT_EQ(first.seconds_per_cycle, 30.0f);
  // The list key is found with its top bit set; only the human with a model counts.
  EXPECT_EQ(first.population, (std::vector<PopulationMember>{{"Villager", 0xAB, 1.0f}}));
  EXPECT_EQ(first.model_flag, 1u);
  EXPECT_EQ(p.world.walkers[2].rotation, kIdentityRotation);
  // These rows are kept although their entities have no transform in this block.
  EXPECT_EQ(p.maps.patrol, (EntityMap<std::uint32_t>{{20, 6}}));
  EXPECT_EQ(p.maps.paths, (EntityMap<std::uint32_t>{{6, 0xFA7}}));
  EXPECT_EQ(p.maps.transforms.at(6), (WorldPose{{1, 2, 3}, {0, 0, 0, 1}}));

  // Spawners: a car or a tank must be in the population; a boat list places none.
  ASSERT_EQ(p.world.spawners.size(), 2u);
  EXPECT_EQ(p.world.spawners[0].entity, 1u);
  // Of the three members of list 0x40 just the kind 1 vehicle remains, with its weight of 3. The
  // kind 2 vehicle and the human are left out.
  EXPECT_EQ(p.world.spawners[0].population, (std::vector<SpawnerMember>{{"Tank", 3.0f}}));
  EXPECT_EQ(p.world.spawners[1].entity, 2u);

  // A static block has no third pass.
  People q;
  q.read(d, true);
  EXPECT_EQ(ids(q.world.walkers), (std::vector<std::uint32_t>{1, 2}));
}

TEST(WorldClasses, ShortPatrolRowsAndGlobalReaders) {
  People p;
  auto patrol = comp("AiPatrol");
  // The path id occupies bytes 8 to 11, so a row of 11 bytes cannot hold it and is skipped.
  patrol.row(5, std::vector<std::uint8_t>(11));
  Db d({patrol});
  p.read(d, false);
  EXPECT_TRUE(p.maps.patrol.empty());

  auto health = comp("Health");
  // A row holding 0 is what gets an id into the set, so 2, with 7, stays out.
  health.row_u32(1, 0).row_u32(2, 7);
  auto effect = comp("SoundEffect");
  effect.fields = {kt::FieldSpec{0, 0x14a67fa6u, 0, 4}};
  // The value is read at offset 4, and a zero there means no effect, so id 2 gets no entry.
  effect.row(1, words({0, 5})).row(2, words({0, 0}));
  auto localized = comp("LocalizedName");
  // hash_name ignores letter case, so this spelling hashes the same as "key".
  localized.fields = {kt::FieldSpec{0, hash_name("kEy"), 0, 0}};
  localized.row_u32(3, 0x77);
  Db g({health, effect, localized});
  EXPECT_EQ(read_zero_health_ids(g.db), (std::unordered_set<std::uint32_t>{1}));
  EXPECT_EQ(read_sound_effects(g.db), (EntityMap<std::uint32_t>{{1, 5}}));
  EXPECT_EQ(read_localized_names(g.db), (EntityMap<std::uint32_t>{{3, 0x77}}));
}

TEST(Placement, NameRules) {
  EXPECT_TRUE(is_test_object_name("Barrel test"));
  EXPECT_TRUE(is_test_object_name("BARREL TEST"));
  EXPECT_FALSE(is_test_object_name("Barrel tests"));
  // The rule is an ending of a space and "test" in any case, so the space alone before it is
  // enough, and the bare word does not match.
  EXPECT_TRUE(is_test_object_name(" test"));  // five bytes
  EXPECT_FALSE(is_test_object_name("test"));
}

TEST(Placement, StaticLayer) {
  WorldTables t;
  name(t, 0x10, "Barrel", NameEntry{.model_present = 1, .model_key = 0xBB});
  // Palm is both a model and an asset, Sound an asset without a model. Sound is therefore neither
  // placed nor listed as a name.
  const std::unordered_set<std::uint32_t> models = {hash_name("Palm")};
  const std::unordered_set<std::uint32_t> assets = {hash_name("Palm"), hash_name("Sound")};
  const std::unordered_map<std::uint32_t, std::uint32_t> types;
  auto transform = comp("Transform");
  auto names = comp("Name");
  const std::vector<std::string> list = {"Camp01_Start1", "Gate_start", "Gate_start1a", "Gate_START12",
                                         "Barrel 12",     "Palm",       "Sound",        "Barrel test",
                                         "Barrel tests"};
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    // Ids are the list index plus one, so "Barrel 12" is 5 and "Palm" is 6. The transforms name no
    // template, which leaves the name to decide.
    transform.transform_row(i + 1, {float(i), 0, 0}, kNoTurn);
    names.name_row(i + 1, list[i]);
  }
  Db d({transform, names});
  World w;
  place_layer_object(w, d.db, 0x99, true, PlacementContext{models, assets, types, t});
  std::vector<std::string> starts;
  for (const auto& s : w.starts) starts.push_back(s.name);
  // A start name ends in "_start" and at least one digit, in any letter case. "Gate_start" has no
  // digit and "Gate_start1a" has a letter after it.
  EXPECT_EQ(starts, (std::vector<std::string>{"Camp01_Start1", "Gate_START12"}));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
  for (const auto& p : w.placed) placed.emplace_back(p.entity, p.model_key);
  // "Barrel 12" by its base name's entry, "Palm" as a model of its own name.
  EXPECT_EQ(placed, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 0xBB}, {6, hash_name("Palm")}}));
  std::vector<std::string> kind4;
  for (const auto& n : w.named) kind4.push_back(n.name);
  // Names without entry or asset, but not "Barrel test".
  EXPECT_EQ(kind4, (std::vector<std::string>{"Camp01_Start1", "Gate_start", "Gate_start1a", "Gate_START12",
                                             "Barrel tests"}));
}

TEST(Placement, OtherLayerDepthAndLinks) {
  WorldTables t;
  name(t, 0x10, "Barrel", NameEntry{.model_present = 1, .model_key = 0xBB});
  const std::unordered_set<std::uint32_t> none;
  const std::unordered_map<std::uint32_t, std::uint32_t> types;
  auto transform = comp("Transform");
  // Here exactly -1000 is still placed, unlike in the walkers' third pass. NaN is placed too,
  // because it does not compare as lower than the limit.
  transform.transform_row(1, {0, -1000, 0}, kNoTurn, 0x10);
  transform.transform_row(2, {0, -1000.5f, 0}, kNoTurn, 0x10);
  transform.transform_row(3, {0, kNaN, 0}, kNoTurn, 0x10);
  auto links = comp("DestructionLink");
  links.fields = {kt::FieldSpec{0, 0x54704554u, 0, 0}, kt::FieldSpec{0, hash_name("direction"), 0, 4}};
  // Direction 3 links both ways, so 7 to 8 also gives 8 to 7. The link from 7 to itself, the one
  // to id 0 and the one with direction 4 add nothing.
  links.row(7, words({8, 3})).row(7, words({7, 1})).row(9, words({0, 3})).row(10, words({11, 4}));
  Db d({transform, links});
  World w;
  // The link from 7 to 8 exists beforehand, so the reader must not enter 8 a second time.
  w.destruction_links[7] = {8};
  place_layer_object(w, d.db, 0x99, false, PlacementContext{none, none, types, t});
  EXPECT_EQ(sorted_keys(w.placed_by_id), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(w.destruction_links.at(7), (std::vector<std::uint32_t>{8}));
  EXPECT_EQ(w.destruction_links.at(8), (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(w.destruction_links.size(), 2u);
}

TEST(Placement, EntitiesOfTheClassesAreNotPlacedAsObjects) {
  // 1 a road, 2 a road intersection that a destruction link lists, 3 one that none lists,
  // 4 an AI, 6 only linked; 5 alone is an object. In a static layer the actor classes and the
  // link do not count, so 4 and 6 are placed there.
  WorldTables t;
  // All six entities could be placed, by this template or by the name Palm, so their classes and
  // links alone decide the result.
  name(t, 0x10, "Barrel", NameEntry{.model_present = 1, .model_key = 0xBB});
  const std::unordered_set<std::uint32_t> models = {hash_name("Palm")};
  const std::unordered_map<std::uint32_t, std::uint32_t> types;
  auto transform = comp("Transform");
  auto names = comp("Name");
  for (std::uint32_t id = 1; id <= 6; ++id) {
    transform.transform_row(id, {float(id), 0, 0}, kNoTurn, 0x10);
    names.name_row(id, "Palm");
  }
  auto road = comp("Road");
  road.row(1, words({0}));
  auto crossing = comp("RoadIntersection");
  crossing.row(2, words({0})).row(3, words({0}));
  auto ai = comp("Ai");
  ai.row(4, words({0}));
  auto links = comp("DestructionLink");
  links.fields = {kt::FieldSpec{0, 0x54704554u, 0, 0}, kt::FieldSpec{0, hash_name("direction"), 0, 4}};
  // The targets are 0 and give no link, yet having such a row is enough to count as linked.
  links.row(2, words({0, 1})).row(6, words({0, 1}));
  Db d({transform, names, road, crossing, ai, links});
  World other;
  place_layer_object(other, d.db, 0x99, false, PlacementContext{models, models, types, t});
  EXPECT_EQ(sorted_keys(other.placed_by_id), (std::vector<std::uint32_t>{5}));
  World fixed;
  place_layer_object(fixed, d.db, 0x99, true, PlacementContext{models, models, types, t});
  std::vector<std::uint32_t> placed;
  for (const auto& p : fixed.placed) placed.push_back(p.entity);
  // Roads and intersections stay out of the static layer as well, whether linked or not.
  EXPECT_EQ(placed, (std::vector<std::uint32_t>{4, 5, 6}));
}

TEST(Placement, DoorResponseByRecordedName) {
  WorldTables t;
  // The number is dropped from "gate 4" and case is ignored, so ids 20 and 30 both match. A name
  // match goes before the template's own response, which is why 5 is not returned there.
  t.name_by_id[30] = "Gate";
  t.name_by_id[20] = "GATE";
  t.door_responses[30] = DoorResponse{3, {}};
  t.door_responses[20] = DoorResponse{2, {}};
  t.door_responses[5] = DoorResponse{5, {}};
  EXPECT_EQ(door_response_for(t, "gate 4", 5)->response, 2u);  // the smaller id of two matches
  EXPECT_EQ(door_response_for(t, "Door", 5)->response, 5u);    // by template
  // Neither the name nor template 6 has a response, so the result is empty.
  EXPECT_FALSE(door_response_for(t, "Door", 6).has_value());
}

}  // namespace
