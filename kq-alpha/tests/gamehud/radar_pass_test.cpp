// The radar pass on synthetic items: placement of blips, the rim, dashes along a road, regions.
#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/gamehud/radar_pass.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::gamehud {
namespace {

using game::gui::PaintMinimap;

// A radar of radius 100 centred on (200, 200), the player at the origin, range 100 m (k = 1).
PaintMinimap item(float rotation = 0, float range = 100) {
  PaintMinimap m;
  m.rect = {100, 100, 300, 300};
  m.has_position = 1;
  m.position = {0, 5, 0};
  m.rotation = rotation;
  m.has_range = 1;
  m.range = range;
  return m;
}

// Frame, 48 terrain triangles; paths and regions add nothing when there are none.
constexpr std::size_t kBaseQuads = 1 + 48;

const HudQuad& blip_quad(const HudDrawList& out) { return out.quads[kBaseQuads]; }

Corner quad_centre(const HudQuad& q) {
  return {(q.corners[0][0] + q.corners[2][0]) / 2, (q.corners[0][1] + q.corners[2][1]) / 2};
}

TEST(RadarPass, WithoutPositionDrawsNothing) {
  PaintMinimap m = item();
  m.has_position = 0;
  HudDrawList out;
  RadarBlip blip{"blip", 0, 0, 10, {}};
  radar_pass(m, {}, {}, std::span(&blip, 1), out);
  EXPECT_TRUE(out.quads.empty());
  EXPECT_TRUE(out.pictures.empty());
}

TEST(RadarPass, PicturesInOrderAndTheMarkerLast) {
  HudDrawList out;
  RadarBlip blip{"icon_a", 0, 0, 10, {255, 0, 0, 255}};
  radar_pass(item(), {}, {}, std::span(&blip, 1), out);
  EXPECT_EQ(out.pictures, (std::vector<std::uint32_t>{assets::hash_name("global_gui_hud_radar"),
                                                      assets::hash_name("vz_lrterrain"),
                                                      assets::hash_name("global_radar_path"),
                                                      assets::hash_name("icon_a")}));
  ASSERT_EQ(out.quads.size(), kBaseQuads + 2);
  const HudQuad& marker = out.quads.back();
  EXPECT_EQ(marker.textured, 0u);
  EXPECT_FLOAT_EQ(marker.corners[2][0] - marker.corners[0][0], 7.0f);  // 0.07 R
  EXPECT_EQ(blip_quad(out).colour, (std::array<float, 4>{1, 0, 0, 1}));
  // The icon square is 0.32 R wide and not turned.
  EXPECT_FLOAT_EQ(blip_quad(out).corners[1][0] - blip_quad(out).corners[0][0], 32.0f);
}

TEST(RadarPass, BlipPlacement) {
  struct Case {
    const char* name;
    float rotation, x, z;
    Corner expected;
  };
  const Case cases[] = {
      {"10 m north is 10 px up", 0, 0, 10, {200, 190}},
      {"10 m +x is 10 px left", 0, 10, 0, {190, 200}},
      {"exactly at the range stays", 0, 0, 100, {200, 100}},
      {"beyond the range sits on the rim", 0, 0, 250, {200, 100}},
      {"rotation 90 turns north to the right", 90, 0, 10, {210, 200}},
  };
  for (const auto& c : cases) {
    HudDrawList out;
    RadarBlip blip{"b", c.x, 0, c.z, {}};
    radar_pass(item(c.rotation), {}, {}, std::span(&blip, 1), out);
    const Corner at = quad_centre(blip_quad(out));
    EXPECT_NEAR(at[0], c.expected[0], 1e-3) << c.name;
    EXPECT_NEAR(at[1], c.expected[1], 1e-3) << c.name;
  }
}

TEST(RadarPass, RangeOfZeroOrBelowIsTheDefault) {
  for (float range : {0.0f, -5.0f}) {
    PaintMinimap m = item(0, range);
    EXPECT_EQ(radar_range(m), kDefaultRadarRange);
    HudDrawList out;
    RadarBlip blip{"b", 0, 0, 15, {}};
    radar_pass(m, {}, {}, std::span(&blip, 1), out);
    for (const auto& q : out.quads) {
      for (const auto& c : q.corners) ASSERT_TRUE(std::isfinite(c[0]) && std::isfinite(c[1]));
    }
    EXPECT_NEAR(quad_centre(blip_quad(out))[1], 200 - 10, 1e-3);  // 15 m at 100 px / 150 m
  }
}

TEST(RadarPass, TerrainDiscRimPictureCoordinates) {
  HudDrawList out;
  radar_pass(item(), {}, {}, {}, out);
  const HudQuad& first = out.quads[1];
  EXPECT_EQ(first.corners[0], (Corner{200, 200}));
  EXPECT_EQ(first.uv[0], (Corner{0.5f, 0.5f}));
  // Straight up on screen is world +z at the range: v = (4000 - 100) / 8000.
  EXPECT_NEAR(first.corners[1][1], 100, 1e-4);
  EXPECT_NEAR(first.uv[1][1], 3900.0f / 8000.0f, 1e-6);
  EXPECT_EQ(first.corners[3], first.corners[2]);
}

RadarPath road(std::vector<WorldXZ> points, bool paved) {
  RadarPath p;
  p.points = points;
  p.min_x = p.min_z = 1e9f;
  p.max_x = p.max_z = -1e9f;
  for (auto [x, z] : points) {
    p.min_x = std::min(p.min_x, x), p.max_x = std::max(p.max_x, x);
    p.min_z = std::min(p.min_z, z), p.max_z = std::max(p.max_z, z);
  }
  p.paved = paved;
  return p;
}

TEST(RadarPass, DashesStayOnTheRoadOverASkippedSegment) {
  // The first segment runs 200 m far outside the rim and is not drawn; the dash count still
  // goes on over it.
  RadarPath p = road({{-150, 300}, {50, 300}, {50, 250}, {50, 0}}, false);
  HudDrawList out;
  PaintMinimap m = item(0, 100);
  m.position = {50, 0, 0};
  radar_pass(m, {}, std::span(&p, 1), {}, out);
  std::vector<HudQuad> dashes(out.quads.begin() + kBaseQuads, out.quads.end() - 1);
  ASSERT_FALSE(dashes.empty());
  // The road enters the rim 400 m along (z = 100): the dash 360..387 has ended there, so the
  // first one drawn is 405..432, whole from u 0.
  const HudQuad& d0 = dashes.front();
  EXPECT_NEAR(d0.uv[0][0], 0.0f, 1e-5);
  EXPECT_NEAR(d0.uv[1][0], 0.25f, 1e-5);
  // 405 m along is 5 m past the rim: 95 m ahead of the player, 95 px above the centre.
  EXPECT_NEAR((d0.corners[0][1] + d0.corners[3][1]) / 2, 200 - 95, 1e-3);
  for (const auto& q : dashes) EXPECT_EQ(q.colour, (std::array<float, 4>{0.52549f, 0.486275f, 0.145098f, 1.0f}));
}

TEST(RadarPass, DashStartingOutsideTheRimBeginsPartWay) {
  // A straight road along z entering the rim (z = 100) 90 m along: the dash 90..117 starts
  // right at the rim.
  RadarPath p = road({{0, 190}, {0, -190}}, false);
  HudDrawList out;
  radar_pass(item(), {}, std::span(&p, 1), {}, out);
  EXPECT_NEAR(out.quads[kBaseQuads].uv[0][0], 0.0f, 1e-5);
  // Entering 100 m along, the same dash started 10 m outside and is drawn from the rim on.
  RadarPath q = road({{0, 200}, {0, -190}}, false);
  HudDrawList out2;
  radar_pass(item(), {}, std::span(&q, 1), {}, out2);
  const HudQuad& cut = out2.quads[kBaseQuads];
  EXPECT_NEAR(cut.uv[0][0], 10.0f / 27.0f * 0.25f, 1e-5);
  EXPECT_NEAR(cut.corners[0][1], 100, 1e-3);
}

TEST(RadarPass, PavedRoadIsOneSolidQuadPerSegment) {
  RadarPath p = road({{0, -50}, {0, 50}, {0, 500}}, true);
  HudDrawList out;
  radar_pass(item(), {}, std::span(&p, 1), {}, out);
  ASSERT_EQ(out.quads.size(), kBaseQuads + 2 + 1);
  const HudQuad& q = out.quads[kBaseQuads + 1];  // cut at the rim
  EXPECT_NEAR(q.corners[1][1], 100, 1e-3);
  for (const auto& uv : q.uv) EXPECT_EQ(uv[0], 0.109375f);
  EXPECT_NEAR(q.corners[0][0] - q.corners[3][0], 7.5f, 1e-4);  // 0.075 R across
}

TEST(RadarPass, PathsFarAwayOrTooShortAreNotLookedAt) {
  std::vector<RadarPath> paths = {road({{500, 0}, {600, 0}}, true), road({{0, 0}}, true)};
  HudDrawList out;
  radar_pass(item(), {}, paths, {}, out);
  EXPECT_EQ(out.quads.size(), kBaseQuads + 1);
}

float fill_area(const HudDrawList& out, std::size_t from, std::size_t to) {
  float area = 0;
  for (std::size_t i = from; i < to; ++i) {
    const auto& c = out.quads[i].corners;
    area += std::fabs((c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[2][0] - c[0][0]) * (c[1][1] - c[0][1])) / 2;
  }
  return area;
}

TEST(RadarPass, RegionsFillByEvenOddAndOutline) {
  RadarRegion square{{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, {1, 0, 0, 0.5f}, {1, 0, 0, 1}, false};
  HudDrawList out;
  radar_pass(item(), std::span(&square, 1), {}, {}, out);
  std::size_t fills = 0, outlines = 0;
  for (std::size_t i = kBaseQuads; i + 1 < out.quads.size(); ++i) {
    if (out.quads[i].colour[3] == 0.5f) ++fills;
    if (out.quads[i].colour[3] == 1.0f && out.quads[i].colour[1] == 0) ++outlines;
  }
  EXPECT_EQ(outlines, 4u);
  EXPECT_NEAR(fill_area(out, kBaseQuads, kBaseQuads + fills), 1600, 0.5);

  // Two points draw nothing.
  RadarRegion line{{{0, 0}, {10, 0}}, {1, 1, 1, 1}, {1, 1, 1, 1}, false};
  HudDrawList none;
  radar_pass(item(), std::span(&line, 1), {}, {}, none);
  EXPECT_EQ(none.quads.size(), kBaseQuads + 1);
}

TEST(RadarPass, InvertedRegionShadesTheDiscAroundAHole) {
  const float polygon48 = 48 * 0.5f * 100 * 100 * std::sin(7.5f * 0.017453292f);
  struct Case {
    const char* name;
    std::vector<WorldXZ> points;
    float expected;
  };
  const Case cases[] = {
      {"far away: the whole disc", {{1000, 1000}, {1010, 1000}, {1010, 1010}, {1000, 1010}}, polygon48},
      {"around the player: a hole", {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, polygon48 - 1600},
  };
  for (const auto& c : cases) {
    RadarRegion r{c.points, {0, 0, 1, 0.25f}, {0, 0, 1, 0.5f}, true};
    HudDrawList out;
    radar_pass(item(), std::span(&r, 1), {}, {}, out);
    std::size_t end = kBaseQuads;
    while (end < out.quads.size() && out.quads[end].colour[3] == 0.25f) ++end;
    EXPECT_NEAR(fill_area(out, kBaseQuads, end), c.expected, 2.0) << c.name;
  }
}

TEST(RadarPass, CutToCircle) {
  // Through the centre from outside to outside.
  auto k = cut_to_circle({-200, 0}, {400, 0}, {0, 0}, 100, false);
  ASSERT_TRUE(k);
  EXPECT_FLOAT_EQ((*k)[0], 0.25f);
  EXPECT_FLOAT_EQ((*k)[1], 0.75f);
  // A point inside stays; outside goes; a tangent is kept only when not strict... and then empty.
  EXPECT_TRUE(cut_to_circle({1, 1}, {0, 0}, {0, 0}, 100, false));
  EXPECT_FALSE(cut_to_circle({200, 1}, {0, 0}, {0, 0}, 100, false));
  EXPECT_FALSE(cut_to_circle({-200, 100}, {400, 0}, {0, 0}, 100, true));
  EXPECT_FALSE(cut_to_circle({-200, 300}, {400, 0}, {0, 0}, 100, false));
}

}  // namespace
}  // namespace kq::alpha::gamehud
