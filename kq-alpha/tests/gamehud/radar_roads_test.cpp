/*
 * Builds the radar picture from a small archive held in memory and checks the roads it leaves in
 * the shared state. Helpers make the archive's entries: a terrain texture, one straight path and
 * up to two layers that each place this path with a position and a rotation. The fixture lists
 * layer names on its host, the build reads those layers from the store, and the results come back
 * as a picture, a log line and the state's radar_paths. The store must be set before the build
 * runs. One test follows a full build, the other a listed layer that the archive lacks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/gamehud/radar_picture.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::alpha::gamehud {
namespace {

using namespace testing;
namespace kt = assets::testing;
using assets::hash_name;

// The Transform and Road rows must share this key, as it is what joins a road to its pose.
constexpr std::uint32_t kRoad = 0x10;

// Layout of the data chunk: a zero word, the point count, then x, y and z as floats for each
// point.
std::vector<std::uint8_t> path_asset(const std::vector<std::array<float, 3>>& points) {
  kt::ByteWriter w;
  w.u32(0).u32(static_cast<std::uint32_t>(points.size()));
  for (const auto& p : points) w.f32(p[0]).f32(p[1]).f32(p[2]);
  return kt::build_ucfx({kt::ucfx_leaf("data", w.take())});
}

// One road whose path is "straight_path", standing at `at`, turned by `turn`.
std::vector<std::uint8_t> road_layer(std::array<float, 3> at, std::array<float, 4> turn) {
  kt::ComponentSpec transform;
  transform.name = "Transform";
  transform.transform_row(kRoad, at, turn);
  kt::ComponentSpec road;
  road.name = "Road";
  // The first hash must match the name under which island() adds the path.
  road.row(kRoad, kt::ByteWriter().u32(hash_name("straight_path")).u32(hash_name("Coast Road")).take());
  kt::ComponentDbSpec db;
  db.components = {transform, road};
  return kt::build_component_db(db);
}

// The radar texture: its top two rows road grey (world z above 0), the others green.
std::vector<std::uint8_t> radar_texture() {
  // The picture comes out 4x4, so eight pixels of each colour fill two rows.
  kt::TextureSpec t;
  auto pixels = kt::argb_pixels(8, 80, 80, 80, 255);
  const auto green = kt::argb_pixels(8, 40, 120, 40, 255);
  pixels.insert(pixels.end(), green.begin(), green.end());
  return kt::build_texture_file(t, pixels);
}

// The names in layers are only listed on the host, their contents come from the archive. A name
// can therefore be listed without being there, which with_second_layer = false uses for
// south_roads.
std::unique_ptr<Fixture> island(const std::vector<std::string>& layers, bool with_second_layer = true) {
  kt::WadBuilder wad;
  wad.add_asset("vz_lrterrain", "texture", radar_texture());
  wad.add_asset("straight_path", "Path", path_asset({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}));
  wad.add_asset("north_roads", "Layer", road_layer({100, 0, 1000}, {0, 0, 0, 1}));
  // A quarter turn about y: the path runs towards -z.
  const float h = std::sqrt(0.5f);
  // With h = sin 45 = cos 45 the quaternion turns by 90 degrees, so the path's end (20, 0) lands
  // at (100, -1000 - 20).
  if (with_second_layer) wad.add_asset("south_roads", "Layer", road_layer({100, 0, -1000}, {0, h, 0, h}));
  auto f = make_fixture(0);
  f->state.main_store =
      std::make_unique<engine::AssetStore>(*assets::open_wad_archive(assets::memory_wad_file(wad.build())));
  for (const auto& name : layers) f->state.host->layers[name] = {};
  return f;
}

void expect_near(const WorldXZ& got, WorldXZ want) {
  EXPECT_NEAR(got[0], want[0], 1e-3f);
  EXPECT_NEAR(got[1], want[1], 1e-3f);
}

TEST(RadarLayerRoads, RoadsFromTheMissionLayersWhenThereIsNoRadarMovie) {
  // The hidden layer is not in the archive: were it read, the build would fail.
  auto f = island({"south_roads", "vz_hidden_roads", "north_roads"});
  std::vector<std::string> log;
  auto picture = build_radar_picture(f->state, std::nullopt, log);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 4u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("radar map: 4x4, sea at -36 m, 2 roads (1 paved), in ")) << log[0];

  // Layers in ascending order of their name hashes.
  const bool north_first = hash_name("north_roads") < hash_name("south_roads");
  // The names were listed south first, so the index has to come from the hashes and not from that
  // order.
  const auto& paths = f->state.radar_paths;
  ASSERT_EQ(paths.size(), 2u);
  const auto& north = paths[north_first ? 0 : 1];
  const auto& south = paths[north_first ? 1 : 0];
  ASSERT_FALSE(north.points.empty());
  ASSERT_FALSE(south.points.empty());
  expect_near(north.points.front(), {100, 1000});
  expect_near(north.points.back(), {120, 1000});
  expect_near(south.points.front(), {100, -1000});
  expect_near(south.points.back(), {100, -1020});
  // The same Road row serves both layers, so the difference comes from the ground: the north road
  // lies on grey pixels, the south one on green.
  EXPECT_TRUE(north.paved);
  EXPECT_FALSE(south.paved);
  EXPECT_FALSE(north.width);
  EXPECT_NEAR(north.min[0], 100, 1e-3f);
  EXPECT_NEAR(north.max[0], 120, 1e-3f);
}

TEST(RadarLayerRoads, ALayerThatCannotBeReadEndsTheBuild) {
  auto f = island({"north_roads", "south_roads"}, false);
  std::vector<std::string> log;
  EXPECT_FALSE(build_radar_picture(f->state, 2.0f, log));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("radar map: ")) << log[0];
  EXPECT_FALSE(log[0].starts_with("radar map: 4x4")) << log[0];
  // north_roads is readable, yet its road is not left behind: a failed build leaves no partial
  // list.
  EXPECT_TRUE(f->state.radar_paths.empty());
}

}  // namespace
}  // namespace kq::alpha::gamehud
