// The streaming reports and switches, compared whole: the foliage census under a fixed clock,
// the scatter and batch lines, the switch readers of the world open, and the small builders.
#include <gtest/gtest.h>

#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/model/loaded_model_source.hpp"
#include "kq-engine/world/component_ids.hpp"
#include "kq-engine/stream/stream_stats.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;
namespace kt = kq::assets::testing;

// The tests call the reporting, parsing and building functions on small hand-made inputs and
// compare what comes back, often as whole log lines taken by ScopedLogCapture, so a changed word,
// rounding or order shows up here. The census reads time through the world's clock callback, which
// lets a test step it by the millisecond. Switch readers take a lookup function or an optional
// string, so no environment variable has to be set. Only the last test opens a world, from a small
// island written to a temp folder.
TEST(FoliageCensus, RunsEveryFiveSecondsWithGroupLines) {
  auto w = placed_world({placed_at(1, 0xA, {10, 0, 0}), placed_at(2, 0xA, {20, 0, 0}), placed_at(3, 0xB, {0, 0, 30}),
                         placed_at(4, 0xA, {900, 0, 0})});
  // Verdicts are keyed by entity. "Rock 1" and "Rock 2" end up in one group, Rock, because the
  // number at the end is not part of the group's name.
  w->foliage_log[1] = FoliageVerdict{'m', 0, "Rock 1"};
  w->foliage_log[2] = FoliageVerdict{'m', 0, "Rock 2"};
  w->foliage_log[3] = FoliageVerdict{'m', 0, "Bush"};
  StreamWorld world = hand_world(w);
  world.physics = new_physics_world();
  // The size in the report is the diagonal of these bounds: sqrt(1 + 4 + 4) = 3.0 m.
  world.models[0xA] = box_model({0, 0, 0, 1, 2, 2});
  // With no model to measure, the bush's line shows size 0.0, model 00000000 and zero bounds, but
  // still its distance of 30 m.
  world.models[0xB] = FailedEntry{};
  std::chrono::steady_clock::time_point now{};
  world.clock = [&] { return now; };
  world.foliage_log_time = now;
  kq::ScopedLogCapture logs;
  // 4999 ms is one short of the interval; the next millisecond makes exactly 5000, which is
  // enough.
  now += std::chrono::milliseconds(4999);
  foliage_census(world, {0, 0, 0});
  EXPECT_TRUE(logs.lines().empty());
  now += std::chrono::milliseconds(1);
  foliage_census(world, {0, 0, 0});
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "foliage at 0,0,0: 2 stems placed within 300 m",
                              "foliage placed Rock: 2 (ready 2, failed 0, in reach 2) nearest 10 m size 3.0 m model "
                              "0000000a bounds (Vec3(0.0, 0.0, 0.0), Vec3(1.0, 2.0, 2.0))",
                              "foliage placed Bush: 1 (ready 0, failed 1, in reach 0) nearest 30 m size 0.0 m model "
                              "00000000 bounds (Vec3(0.0, 0.0, 0.0), Vec3(0.0, 0.0, 0.0))",
                          }));
  // The clock was reset: nothing again until five more seconds.
  foliage_census(world, {0, 0, 0});
  // The capture keeps earlier lines, so a count still at 3 means that the last call wrote nothing.
  EXPECT_EQ(logs.lines().size(), 3u);
}

TEST(StreamSwitches, ExactWordsAndNumbersWithDefaults) {
  auto from = [](std::map<std::string, std::string> values) {
    return stream_switches_from([values](std::string_view name) -> std::optional<std::string> {
      // A std::map with the default ordering cannot be searched by string_view, hence the
      // temporary string.
      auto it = values.find(std::string(name));
      if (it == values.end()) return std::nullopt;
      return it->second;
    });
  };
  // Only the lowercase word turns this switch on; "ON" and "1" leave it off.
  EXPECT_FALSE(from({{"KQ_LOG_FOLIAGE", "ON"}}).log_foliage);
  EXPECT_FALSE(from({{"KQ_LOG_FOLIAGE", "1"}}).log_foliage);
  EXPECT_TRUE(from({{"KQ_LOG_FOLIAGE", "on"}}).log_foliage);
  EXPECT_EQ(from({{"KQ_LOG_FOLIAGE_NEAR", "abc"}}).log_foliage_near, std::nullopt);  // the census uses 300
  EXPECT_EQ(from({{"KQ_LOG_FOLIAGE_NEAR", "120"}}).log_foliage_near, 120.0f);
  // Text that is not a number falls back to the default of 6.
  EXPECT_EQ(from({{"KQ_DETAIL_TILE", "x"}}).detail_tile, 6.0f);
  EXPECT_TRUE(from({{"KQ_LOG_BATCHES", ""}}).log_batches);
}

TEST(OpenSwitches, MoatAndSeaLists) {
  kq::ScopedLogCapture logs;
  struct MoatCase {
    std::optional<std::string> value;
    bool quad;
    bool logged;
  };
  const MoatCase moats[] = {{std::nullopt, false, false},  {"", false, false},     {"off", false, false},
                            {"0,0,10,10,2", true, false}, {"1, 2, 3", false, true}, {"0,0,x,10,10,2", true, false}};
  // A wrong count of numbers gives no quad and one line. In the last case the unreadable "x" is
  // passed over and the five numbers left make a quad.
  for (const MoatCase& c : moats) {
    const std::size_t before = logs.lines().size();
    EXPECT_EQ(parse_moat(c.value).has_value(), c.quad) << c.value.value_or("(unset)");
    EXPECT_EQ(logs.lines().size() - before, c.logged ? 1u : 0u);
  }
  EXPECT_EQ(logs.lines().back(), "KQ_MOAT: expected x0,z0,x1,z1,h");
  using Sea = std::array<float, 8>;
  // Three numbers are too few, so the defaults stand: the second value is 0.02, not 2. With five,
  // the first five places are replaced and the last three keep their defaults.
  EXPECT_EQ(parse_sea("1,2,3"), (Sea{1.0f, 0.02f, 150, 2.5f, 0.7f, 0.7f, 1.0f, 8.0f}));
  EXPECT_EQ(parse_sea("1,2,3,4,5"), (Sea{1, 2, 3, 4, 5, 0.7f, 1.0f, 8.0f}));
  // Four numbers are enough. The first is the reflection strength, the third the specular power,
  // and the fourth fills all three specular colour channels.
  const auto m = sea_material(std::nullopt, parse_sea("9,0.5,7,3"));
  EXPECT_EQ(m.reflection->strength, 9.0f);
  EXPECT_EQ(m.specular->power, 7.0f);
  EXPECT_EQ(m.specular->color, (render::Rgb{3, 3, 3}));
}

TEST(TileCoordinate, FloorOfTwoHundredths) {
  EXPECT_EQ(tile_coordinate(199.9f), 0);
  // -0.1 / 200 is just below zero and floors to -1; cutting off the fraction would put both sides
  // of the origin into tile 0.
  EXPECT_EQ(tile_coordinate(-0.1f), -1);
  // Converting NaN or 1e30 straight to an integer is undefined in C++, so NaN must become 0 and
  // large values must stop at the limit.
  EXPECT_EQ(tile_coordinate(std::nanf("")), 0);
  EXPECT_EQ(tile_coordinate(1e30f), std::numeric_limits<std::int32_t>::max());
}

TEST(WaterQuads, CornerMustRiseAboveHalfAMetreOverTheSea) {
  assets::WaterGrid grid;
  grid.columns = 2;
  grid.rows = 2;
  grid.cell_size = 10;
  // A 2 by 2 grid has one cell, and only its last corner varies. At 0.5 nothing is made; at 0.501
  // that one corner is enough for a quad of two triangles, six indices.
  for (const float h : {0.5f, 0.501f}) {
    grid.heights = {0.5f, 0.5f, 0.5f, h};
    EXPECT_EQ(water_quads(grid, 0.0f).indices.size(), h > 0.5f ? 6u : 0u);
  }
}

TEST(LogScatterBatch, OneLinePerBatch) {
  ScatterBatch b;
  b.material.textures = {0xBEEF};
  b.material.flags = 0x800;
  b.fade = {1.5f, 2.0f};
  b.indices = {0, 1, 2};
  // Two vertices of eight floats, written low byte first; their y values give the height range.
  // 0.25 lies exactly between two tenths and is printed as 0.2.
  for (float y : {0.25f, 3.0f}) {
    for (float v : {0.0f, y, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) {
      const auto bits = std::bit_cast<std::uint32_t>(v);
      for (int i = 0; i < 4; ++i) b.vertices.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  render::Mat4 m = render::identity_matrix();
  m[0] = 2.0f;
  b.instances = {m};
  kq::ScopedLogCapture logs;
  log_scatter_batch(0xCE11, b);
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{"foliage scatter 0000ce11: texture Some(0000beef) flags 0800 fade (1.5, 2) "
                                                    "instances 1 height 0.2..3.0 m scale 2.00 triangles 1"}));
}

TEST(CollectComponentIds, RoadIntersectionsOfTheExclusionStayOut) {
  kt::ComponentSpec road;
  road.name = "Road";
  road.row_u32(1, 0).row_u32(5, 0);
  kt::ComponentSpec path;
  path.name = "Path";
  path.row_u32(1, 0);
  kt::ComponentSpec junction;
  junction.name = "RoadIntersection";
  junction.row_u32(5, 0).row_u32(6, 0);
  kt::ComponentDbSpec spec;
  spec.components = {road, path, junction};
  const auto bytes = kt::build_component_db(spec);
  auto db = assets::read_schema_records(bytes);
  ASSERT_TRUE(db);
  constexpr std::array<std::string_view, 4> names = {"Road", "RoadIntersection", "Path", "Missing"};
  std::unordered_set<std::uint32_t> out = {99};
  // The exclusion {5, 6} applies to RoadIntersection rows alone: 5 still comes in through Road,
  // while 6 has no other source. The name "Missing" adds nothing, and the 99 already in the set
  // stays.
  collect_component_ids(*db, names, {5, 6}, out);
  EXPECT_EQ(out, (std::unordered_set<std::uint32_t>{99, 1, 5}));
}

TEST(DrawModelSource, BatchesBecomeGeometriesWithRangesMasksAndBounds) {
  LoadedModel m;
  LoadedBatch b;
  b.elements = {{0, 0, 0, assets::DeclType::Float3, assets::DeclUsage::Position}};
  b.stride = 12;
  b.vertex_count = 3;
  b.vertex_bytes.assign(36, 0);
  // 0x102 needs both bytes of a 16-bit index, so the expected bytes 2, 1 show that the low byte
  // comes first.
  b.indices = {0, 1, 0x102};
  b.draw_ranges = {{0, 3, 1}};
  b.instance_numbers = {4};
  b.node = 2;
  LoadedBatch bad = b;
  // Offset 40 lies outside the 12-byte vertex. This batch is left out with one log line, so the
  // instanced one becomes geometry 1.
  bad.elements = {{0, 40, 0, assets::DeclType::Float3, assets::DeclUsage::Position}};  // past the stride
  LoadedBatch instanced = b;
  instanced.code = kInstancedBatchCode;
  m.batches = {b, bad, instanced};
  m.hidden_state0 = {1};
  m.hidden_state1 = {0, 1};
  m.ids = {7};
  m.bounds = {Vec3(-1, -2, -3), Vec3(1, 2, 3)};
  kq::ScopedLogCapture logs;
  const DrawModelSource src = draw_model_source(m, 0xAB);
  ASSERT_EQ(src.geometries.size(), 2u);
  EXPECT_EQ(logs.lines().size(), 1u);
  const DrawGeometry& g = src.geometries[0];
  // A plain batch's ranges are strips; an instanced batch's indices are whole triangles.
  EXPECT_EQ(g.topology, render::Topology::TriangleStrip);
  EXPECT_EQ(src.geometries[1].topology, render::Topology::Triangles);
  EXPECT_EQ(g.layout.stride, 12u);
  EXPECT_EQ(g.indices, (std::vector<std::uint8_t>{0, 0, 1, 0, 2, 1}));
  ASSERT_EQ(g.groups.size(), 1u);
  EXPECT_EQ(g.groups[0].material, 1u);
  EXPECT_EQ(g.keys, (std::vector<std::uint16_t>{4}));
  EXPECT_EQ(g.node, 2);
  EXPECT_EQ(src.node_lists[1], (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(src.ids, (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(src.key, 0xABu);
  EXPECT_EQ(src.bounds, (std::array<float, 6>{-1, -2, -3, 1, 2, 3}));
}

}  // namespace
}  // namespace kq::engine

namespace kq::engine {
namespace {

TEST(WorldStatsForm, FieldsByName) {
  WorldStats s;
  // Two different non-zero counts show that each value is printed beside its own name.
  s.cells = 3;
  s.failed = 1;
  EXPECT_EQ(kq::debug(s),
            "WorldStats { tiles: 0, cells: 3, models: 0, objects_drawn: 0, scatter_loaded: 0, scatter_drawn: 0, "
            "far_trees_drawn: 0, pending: 0, failed: 1 }");
}

TEST(OpenWorld, HideSwitchNamesModelsAsWritten) {
  testing::OpenedIsland island;
  island.open([](const auto& p) { kq::assets::testing::write_small_island(p); }, {},
              [](std::string_view name) -> std::optional<std::string> {
                // The list is split at commas only. The empty piece is dropped, but the space
                // before palm_model is kept and hashed with the name.
                if (name == "KQ_HIDE") return "rock_model,, palm_model";
                return std::nullopt;
              });
  EXPECT_EQ(island.world->hidden_models,
            (std::unordered_set<std::uint32_t>{assets::hash_name("rock_model"), assets::hash_name(" palm_model")}));
}

}  // namespace
}  // namespace kq::engine
