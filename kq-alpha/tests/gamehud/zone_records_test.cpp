// Traffic zones, radar region entries, the layer filter, list readers, ammo numbers and the
// widget descriptions of the HUD log.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include <lua5.1/lua.hpp>

#include "kq-alpha/gamehud/hud_regions.hpp"
#include "kq-alpha/gamehud/zone_records.hpp"
#include "kq-alpha/tests/gamehud/fake_asset_source.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-game/mission/mission_objects.hpp"

namespace kq::alpha::gamehud {
namespace {

namespace kt = assets::testing;

// Ties the Lua state to a test's scope. A failed chunk in run() marks the test failed but does not
// stop it, as the assertion returns from run() alone.
struct Lua {
  lua_State* L = luaL_newstate();
  Lua() { luaL_openlibs(L); }
  ~Lua() { lua_close(L); }
  void run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
};

// The corners are listed once each: the edge from (0, 10) back to (0, 0) is implied.
TrafficZoneRecord square_zone() {
  TrafficZoneRecord z;
  z.polygon = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  return z;
}

TEST(ZoneRecords, PointInPolygonIsEvenOddWithStrictEdges) {
  const TrafficZoneRecord z = square_zone();
  struct Case {
    float x, z;
    bool inside;
  };
  // Of the two horizontal edges the one at z = 0 counts as inside and the one at z = 10 as
  // outside. A second square on top, from z = 10 to 20, would thus take the shared points, and
  // none would belong to both.
  const Case cases[] = {{5, 5, true}, {15, 5, false}, {-1, 5, false}, {5, 0, true}, {5, 10, false}};
  for (const auto& c : cases) EXPECT_EQ(point_in_polygon_xz(c.x, c.z, z), c.inside) << c.x << "," << c.z;
  // A zone without corners holds no point, not even the origin.
  EXPECT_FALSE(point_in_polygon_xz(0, 0, TrafficZoneRecord{}));
}

// Eight header bytes, left at zero, then x and z per point with no height. The floats are written
// lowest byte first by shifting, so the result does not depend on the host's byte order.
std::vector<std::uint8_t> shape_file(const std::vector<WorldXZ>& points) {
  std::vector<std::uint8_t> data(8, 0);
  for (auto [x, z] : points) {
    for (float f : {x, z}) {
      const auto w = std::bit_cast<std::uint32_t>(f);
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
  }
  return kt::build_ucfx({kt::ucfx_leaf("data", data)});
}

TEST(ZoneRecords, TrafficZoneFromItsShapeAndRow) {
  testing::FakeAssetSource source;
  // Stored under type and hash. Object 3 refers to 0x51, while object 4 refers to 0x99, which the
  // source does not hold.
  source.members[{kRegionShapeType, 0x51}] = shape_file({{0, 0}, {10, 0}, {10, 10}});
  std::vector<std::uint8_t> row(12, 0);
  row[0] = 7;   // the first field at 0
  row[8] = 9;   // Priority at 8
  // The span only points into row, so row must stay alive and unresized until the zone is built.
  std::unordered_map<std::uint32_t, std::span<const std::uint8_t>> rows = {{3, row}};
  // Half a turn about the vertical, moved to (100, 200).
  assets::TransformRecord pose;
  // The quaternion has length 2, not 1, and must still act as a pure half turn: a scale left in
  // would move the corners away from the values expected below.
  pose.rotation = {0, 2, 0, 0};
  pose.position = {100, 5, 200};
  std::unordered_map<std::uint32_t, assets::TransformRecord> transforms = {{3, pose}, {4, pose}};
  std::unordered_map<std::uint32_t, std::uint32_t> shapes = {{3, 0x51}, {4, 0x99}};
  std::unordered_map<std::uint32_t, std::string> names = {{3, "Harbour"}};
  // The inner list gives the byte offset of each of the six values within the row. An offset that
  // is absent yields 0, just like one whose bytes run past the end.
  TrafficZoneInputs in{2, 1, {0, std::nullopt, std::nullopt, std::nullopt, 8, 10}, rows, transforms, shapes, names,
                       source};
  auto z = build_traffic_zone(3, in);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->name, "Harbour");
  EXPECT_EQ(z->layer_number, 2u);
  EXPECT_EQ(z->layer_flag, 1);
  // The faction's 4 bytes at 10 would end past the 12-byte row: 0.
  EXPECT_EQ(z->values, (std::array<std::uint32_t, 6>{7, 0, 0, 0, 9, 0}));
  ASSERT_EQ(z->polygon.size(), 3u);
  // The half turn negates both axes: corner (10, 0) goes to x = 100 - 10, and corner (10, 10) to z
  // = 200 - 10.
  EXPECT_NEAR(z->polygon[1][0], 90, 1e-4);
  EXPECT_NEAR(z->polygon[2][1], 190, 1e-4);
  EXPECT_FALSE(build_traffic_zone(4, in));  // its shape is missing
  EXPECT_FALSE(build_traffic_zone(5, in));  // no transform
}

TEST(ZoneRecords, RadarRegionEntries) {
  Lua lua;
  lua.run(R"(entries = {
    { uGuid = 3.9, sColor = "0x0x00ff00", nAlpha = 75 },
    { uGuid = 3, sColor = "ff8000", nAlpha = -5, bInvert = true },
    { uGuid = 3, sColor = "0xff8000ff", nAlpha = 50, bInvert = 1 },
    { uGuid = 3, sColor = "0x", nAlpha = 50 },
    { uGuid = 3, sColor = "0x-1", nAlpha = 50 },
    { uGuid = -1, sColor = "ff", nAlpha = 50 },
    { uGuid = 3, sColor = "ff" },
    { uGuid = "3", sColor = "ff", nAlpha = 50 },
    { uGuid = 8, sColor = "ff", nAlpha = 50 },
  })");
  // Outline 3 has three points and a placement at x 10, z 20. Outline 8 has a single point and no
  // placement, so the last entry cannot resolve.
  RegionShapes shapes = {{3, {{1, 0}, {0, 1}, {0, 0}}}, {8, {{1, 0}}}};
  RegionPlacements places = {{3, {10, 20, 1.5707964f}}};
  std::vector<std::optional<RadarRegion>> got;
  lua_getglobal(lua.L, "entries");
  for (int i = 1; i <= 9; ++i) {
    // Pushes one entry above the list; the pop at the end of each round brings the list back to
    // index -1 for the next.
    lua_rawgeti(lua.L, -1, i);
    auto e = read_radar_region_entry(lua.L, -1);
    got.push_back(e ? resolve_radar_region(*e, shapes, places) : std::nullopt);
    lua_pop(lua.L, 1);
  }
  lua_pop(lua.L, 1);
  // The guid 3.9 is cut to 3, the doubled 0x prefix is stripped, and alpha is a percentage: 75
  // gives 0.75 for the fill.
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(got[0]->fill, (std::array<float, 4>{0, 1, 0, 0.75f}));
  EXPECT_EQ(got[0]->outline[3], 1.0f);
  EXPECT_FALSE(got[0]->invert);
  // A quarter turn: local (1, 0) lands at (X + 0, Z - 1).
  EXPECT_NEAR(got[0]->points[0][0], 10, 1e-5);
  EXPECT_NEAR(got[0]->points[0][1], 19, 1e-5);
  ASSERT_TRUE(got[1]);
  // Colour digits are read as RRGGBB, with or without the prefix. The negative alpha is held at 0,
  // and here the outline is clear too, while at 75 it was opaque.
  EXPECT_EQ(got[1]->fill, (std::array<float, 4>{1, 128 / 255.0f, 0, 0}));
  EXPECT_EQ(got[1]->outline[3], 0.0f);
  EXPECT_TRUE(got[1]->invert);
  ASSERT_TRUE(got[2]);
  // Of eight digits the last six count: ff8000ff is read as 8000ff, giving red 128, green 0, blue
  // 255.
  EXPECT_EQ(got[2]->fill, (std::array<float, 4>{128 / 255.0f, 0, 1, 0.5f}));
  EXPECT_FALSE(got[2]->invert);  // not a boolean
  // In order: no digits after the prefix, a signed colour, a negative guid, no alpha, a guid given
  // as text, and the one-point outline. Reader and resolver both report a refusal as an empty
  // optional, so the loop above treats them alike.
  for (int i : {3, 4, 5, 6, 7, 8}) EXPECT_FALSE(got[i]) << "entry " << i + 1;
}

// A square region turned a quarter turn about the vertical: the radar puts its outline where
// the layer reader's own turn of the rotation puts it, and the objects without a guid or an
// outline give no region.
TEST(ZoneRecords, LayerRegionsResolveWhereTheyStand) {
  const float half = std::sqrt(0.5f);
  const std::array<float, 4> quarter{0, half, 0, half};
  game::LayerObject square;
  square.guid = 0x1030;
  square.position = {100, 5, 200};
  square.yaw = game::yaw_from_rotation(quarter);
  square.region = std::vector<std::pair<float, float>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  game::LayerObject no_outline;
  no_outline.guid = 0x1031;
  game::LayerObject no_guid = square;
  no_guid.guid.reset();
  const std::map<std::string, std::vector<game::LayerObject>> layers{{"island_static", {square, no_outline, no_guid}}};
  RegionShapes shapes;
  RegionPlacements places;
  // Fills both maps under the object's guid. Only the first of the three objects has a guid as
  // well as an outline, hence one entry in each.
  keep_layer_regions(layers, shapes, places);
  EXPECT_EQ(shapes.size(), 1u);
  EXPECT_EQ(places.size(), 1u);

  auto r = resolve_radar_region(RadarRegionEntry{0x1030, "ff8000", 50, false}, shapes, places);
  ASSERT_TRUE(r);
  // The expected corners take another route, turning 3D points by the quaternion itself instead of
  // the yaw. A sign slip in yaw_from_rotation or in the resolver would make the two disagree.
  std::vector<Point3> local, world;
  for (auto [x, z] : *square.region) local.push_back({x, 0, z});
  rotate_translate_points(local, quarter, {100, 5, 200}, world);
  ASSERT_EQ(r->points.size(), world.size());
  for (std::size_t i = 0; i < world.size(); ++i) {
    EXPECT_NEAR(r->points[i][0], world[i][0], 1e-4) << "point " << i;
    EXPECT_NEAR(r->points[i][1], world[i][2], 1e-4) << "point " << i;
  }
  // The turn takes the local +x to the world's -z: the corner (10, 0) stands at (100, 190).
  EXPECT_NEAR(r->points[1][0], 100, 1e-4);
  EXPECT_NEAR(r->points[1][1], 190, 1e-4);
}

TEST(ZoneRecords, RadarLayerFilter) {
  EXPECT_FALSE(radar_layer_kept("vz_hidden"));
  // The name begins with "layer_", so the match may lie anywhere in it. The two kept names show
  // that it must be complete and in the same case.
  EXPECT_FALSE(radar_layer_kept("layer_vz_state_03"));
  EXPECT_TRUE(radar_layer_kept("vz_hidde"));
  EXPECT_TRUE(radar_layer_kept("VZ_HIDDEN"));
}

TEST(ZoneRecords, ListReaders) {
  Lua lua;
  // Refused choices: {2} has no text, "x" is no table, 2.5 is not whole. Numbers and strings
  // convert both ways, so {"7", 8} becomes 7 with "8". Among the calls, 5 is no table and {"only"}
  // lacks its second value. The rest keep their order.
  lua.run(R"(choices = { {2}, {2, "yes"}, "x", {2.5, "half"}, {"7", 8} }
             lti = { {"LTIVideoSwitchMode", ""}, 5, {"LTIVideoSetVsync", 1}, {"only"} })");
  lua_getglobal(lua.L, "choices");
  EXPECT_EQ(read_dialog_choices(lua.L, -1), (std::vector<DialogChoice>{{2, "yes"}, {7, "8"}}));
  lua_getglobal(lua.L, "lti");
  EXPECT_EQ(read_lti_calls(lua.L, -1),
            (std::vector<LtiCall>{{"LTIVideoSwitchMode", ""}, {"LTIVideoSetVsync", "1"}}));
  lua_pop(lua.L, 2);
  EXPECT_EQ(lua_gettop(lua.L), 0);
}

TEST(ZoneRecords, AmmoValues) {
  struct Case {
    const char* name;
    AmmoInputs in;
    AmmoValues expected;
  };
  // Starts each case from the same gun values and lets the callback change only what matters. The
  // 4 explosives come through as the fourth result in every case, whatever the kind.
  auto with = [](auto f) {
    AmmoInputs in;
    in.current = 20, in.stored = 90, in.clip_size = 30, in.explosives = 4;
    f(in);
    return in;
  };
  // A gun yields clip size, current and stored rounds. The two large c inputs are 2^32 - 4 and
  // 2^32 - 5, on either side of where 32-bit arithmetic wraps. In the last case the override wins
  // over kind 1: e becomes the count and -1 takes the place of the reserve.
  const Case cases[] = {
      {"gun", with([](AmmoInputs&) {}), {30, 20, 90, 4, 0}},
      {"rockets", with([](AmmoInputs& a) { a.kind = 1, a.b = 10, a.c = 2; }), {1, 1, 2, 4, 0}},
      {"rockets at the wrap", with([](AmmoInputs& a) { a.kind = 1, a.b = 10, a.c = 4294967292u; }), {1, 1, 0, 4, 0}},
      {"rockets near the top", with([](AmmoInputs& a) { a.kind = 1, a.b = 0, a.c = 4294967291u; }),
       {1, 1, 4294967295, 4, 0}},
      {"launcher without its pair", with([](AmmoInputs& a) { a.kind = 2; }), {6, 0, 0, 4, 0}},
      {"launcher", with([](AmmoInputs& a) { a.kind = 3, a.launcher = std::pair<std::int64_t, std::int64_t>{1, 5}; }),
       {6, 1, 5, 4, 0}},
      {"override", with([](AmmoInputs& a) { a.kind = 1, a.override_count = true, a.e = 3; }), {0, 3, -1, 4, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ammo_values(c.in), c.expected) << c.name;
}

TEST(ZoneRecords, FullscreenDescription) {
  game::gui::GuiRuntime rt;
  const auto id = game::gui::create_widget(rt, game::gui::WidgetKind::Image, "shade");
  auto* w = game::gui::find_widget(rt, id);
  w->fullscreen = true;
  // The 0/3 repeats the last two arguments. The alpha of 255 is the widget's default, as nothing
  // has set it yet.
  EXPECT_EQ(describe_fullscreen_widget(rt, id, 0, 3), kq::format("{} Image at 0/3 alpha 255", id));
  w->colour[3] = 127.5f;
  EXPECT_EQ(describe_fullscreen_widget(rt, id, 1, 3), kq::format("{} Image at 1/3 alpha 127.5", id));
  w->fullscreen = false;
  // A widget that is not fullscreen and an id without a widget both give no text.
  EXPECT_FALSE(describe_fullscreen_widget(rt, id, 0, 3));
  EXPECT_FALSE(describe_fullscreen_widget(rt, 999, 0, 3));
}

TEST(ZoneRecords, GunBoxDescription) {
  game::gui::GuiRuntime rt;
  const auto parent = game::gui::create_widget(rt, game::gui::WidgetKind::Widget, "Weapons");
  const auto gun = game::gui::create_widget(rt, game::gui::WidgetKind::Image, "gun");
  game::gui::find_widget(rt, gun)->texture = "WEAPONS_M4";
  game::gui::find_widget(rt, gun)->parent = parent;
  EXPECT_EQ(describe_gun_box(rt, gun), kq::format("{} WEAPONS_M4 shown", gun));
  // One ancestor can hold the gun back for several reasons, listed together: visible = false reads
  // as "hidden" and alpha 0 as "clear".
  game::gui::find_widget(rt, parent)->visible = false;
  game::gui::find_widget(rt, parent)->colour[3] = 0;
  EXPECT_EQ(describe_gun_box(rt, gun), kq::format("{} WEAPONS_M4 kept by {} Weapons hidden clear", gun, parent));
  // A parent id without a widget ends the walk and is itself reported as gone.
  game::gui::find_widget(rt, parent)->parent = 999;
  EXPECT_EQ(describe_gun_box(rt, gun),
            kq::format("{} WEAPONS_M4 kept by {} Weapons hidden clear, 999 gone", gun, parent));
  // The texture decides what counts as a gun box, so neither another picture nor the parent, which
  // has no texture, is described. The prefix is accepted in capitals here and in small letters in
  // the chain below.
  game::gui::find_widget(rt, gun)->texture = "hud_heart";
  EXPECT_FALSE(describe_gun_box(rt, gun));
  EXPECT_FALSE(describe_gun_box(rt, parent));

  // A chain of 70 hidden widgets: the walk stops after the 64th.
  game::gui::GuiRuntime chain;
  // Zero stands for "no widget yet". Each new widget becomes the parent of the one before, so the
  // first one created ends up at the bottom with 69 ancestors, and it alone gets the gun texture.
  std::uint32_t below = 0;
  for (int i = 0; i < 70; ++i) {
    const auto id = game::gui::create_widget(chain, game::gui::WidgetKind::Widget, "w");
    game::gui::find_widget(chain, id)->sleeping = true;
    if (below) game::gui::find_widget(chain, below)->parent = id;
    below = id;
    if (i == 0) game::gui::find_widget(chain, id)->texture = "weapons_rpg";
  }
  // Needs the first widget created to come first in the container, since no other widget in the
  // chain has a weapon texture to describe.
  const auto text = describe_gun_box(chain, chain.widgets.begin()->first);
  ASSERT_TRUE(text);
  std::size_t entries = 0;
  // Each hit is one sleeping widget in the text. Moving one character on before the next search
  // keeps find from returning the same hit forever.
  for (std::size_t at = 0; (at = text->find(" asleep", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, 64u);
}

}  // namespace
}  // namespace kq::alpha::gamehud
