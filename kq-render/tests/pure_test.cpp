// Layouts, mip chains, camera helpers, the read-back row pitch and the developer switches.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "kq-render/frame_description.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/settings.hpp"
#include "kq-render/texture.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

// Feeds small, hand-worked inputs to helpers that take and return plain values, so no GPU or
// recording fake is made. The tests share no state; grey builds both the pixels given to
// generate_mips and those expected back. The settings tests pass strings, or a lookup callback
// backed by a map, so nothing has to be set in the process environment.
TEST(VertexLayout, FromElementsPacksOffsets) {
  auto l = vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3},
                                        {Semantic::normal(), VertexFormat::Float3},
                                        {Semantic::tex_coord(0), VertexFormat::Float2}});
  ASSERT_TRUE(l);
  EXPECT_EQ(l->stride, 32u);
  EXPECT_EQ(l->elements[1].offset, 12u);
  EXPECT_EQ(l->elements[2].offset, 24u);
  ASSERT_NE(find_layout_element(*l, Semantic::tex_coord(0)), nullptr);
  EXPECT_EQ(find_layout_element(*l, Semantic::tex_coord(1)), nullptr);
  EXPECT_EQ(find_layout_element(*l, Semantic::color()), nullptr);
  auto dup = vertex_layout_from_elements({{Semantic::tex_coord(0), VertexFormat::Float2},
                                          {Semantic::tex_coord(0), VertexFormat::Float2}});
  ASSERT_FALSE(dup);
  EXPECT_EQ(kq::display(dup.error()), "semantic TexCoord(0) appears more than once");
}

TEST(VertexLayout, HashSeparatesStrides) {
  auto a = vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3}}).value();
  auto b = a;
  // The elements stay equal and only the stride changes, from 12 to 16, so both the hash and the
  // comparison have to take it in.
  b.stride = 16;
  EXPECT_NE(layout_hash(a), layout_hash(b));
  EXPECT_NE(a, b);
}

TEST(MipChain, Counts) {
  EXPECT_EQ(full_mip_count(1, 1), 1u);
  EXPECT_EQ(full_mip_count(256, 256), 9u);
  // The longer side decides, halved and rounded down: 300, 150, 75, 37, 18, 9, 4, 2, 1 is nine
  // levels.
  EXPECT_EQ(full_mip_count(300, 20), 9u);
  EXPECT_EQ(full_mip_count(0, 0), 1u);
}

// Alpha repeats the grey value, so a comparison also shows that alpha is filtered like the
// colours.
std::vector<std::uint8_t> grey(std::initializer_list<std::uint8_t> values) {
  std::vector<std::uint8_t> out;
  for (auto v : values) out.insert(out.end(), {v, v, v, v});
  return out;
}

TEST(MipChain, BoxFilterRoundsMeans) {
  auto levels = generate_mips(4, 1, grey({0, 10, 20, 30}));
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[1], grey({5, 25}));
  EXPECT_EQ(levels[2], grey({15}));

  auto one = generate_mips(1, 1, grey({77}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], grey({77}));

  // The four values sum to 1020, more than a byte holds, so a sum kept in 8 bits would not give
  // 255 back.
  auto full = generate_mips(2, 2, grey({255, 255, 255, 255}));
  EXPECT_EQ(full[1], grey({255}));
}

TEST(MipChain, OddSizesSkipTheLastColumn) {
  // 5 x 3: level 1 is 2 x 1 and reads columns 0-3 of rows 0-1 only.
  std::vector<std::uint8_t> img;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // Column 4 and row 2 hold 200, so reading either would lift the averages checked below.
      std::uint8_t v = x == 4 || y == 2 ? 200 : static_cast<std::uint8_t>(x * 4 + y);
      img.insert(img.end(), {v, v, v, v});
    }
  auto levels = generate_mips(5, 3, img);
  ASSERT_EQ(levels.size(), 3u);
  ASSERT_EQ(levels[1].size(), 2u * 1 * 4);
  // The 2 added before the shift rounds to nearest: 10 becomes 12 >> 2 = 3, where plain truncation
  // gives 2. Byte 4 starts the second pixel, 44 >> 2 = 11.
  EXPECT_EQ(levels[1][0], (0 + 4 + 1 + 5 + 2) >> 2);
  EXPECT_EQ(levels[1][4], (8 + 12 + 9 + 13 + 2) >> 2);
  EXPECT_EQ(levels[2].size(), 4u);
}

TEST(MipChain, ShortInputDoesNotReadPastIt) {
  // Only 5 of the 16 bytes are supplied: byte 4 is the last real one and the rest of level 0 is
  // zero.
  auto levels = generate_mips(2, 2, std::vector<std::uint8_t>(5, 40));
  EXPECT_EQ(levels[0].size(), 16u);
  EXPECT_EQ(levels[0][4], 40);
  EXPECT_EQ(levels[0][5], 0);
}

TEST(Camera, IdentityViewAndDepths) {
  auto d = set_view_projection({0, 0, 0}, {0, 0, -1}, 1.2f, 1.5f, 0.1f, 10000.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.view[i], identity_matrix()[i] + 0.0f) << i;
  EXPECT_FLOAT_EQ(view_depth01(d, {0, 0, -0.1f}), 0.0f);
  EXPECT_FLOAT_EQ(view_depth01(d, {0, 0, -10000.0f}), 1.0f);
  // Depth is linear in distance: (5000.05 - 0.1) / (10000 - 0.1) is one half. A point behind the
  // eye comes out negative, not clamped to 0.
  EXPECT_FLOAT_EQ(view_depth01(d, {0, 0, -5000.05f}), 0.5f);
  EXPECT_LT(view_depth01(d, {0, 0, 1.0f}), 0.0f);
}

TEST(Camera, ProjectionAndEyeRoundTrip) {
  const float fov = 90.0f * 0.017453292f;
  auto d = set_view_projection({3, 4, 5}, {0.6f, 0, 0.8f}, fov, 2.0f, 0.1f, 10000.0f);
  // At 90 degrees the half-angle's tangent is 1, so the y scale is 1 and the x scale is that over
  // the aspect, 1 / 2.
  EXPECT_NEAR(at(d.projection, 1, 1), 1.0f, 1e-6f);
  EXPECT_NEAR(at(d.projection, 0, 0), 0.5f, 1e-6f);
  EXPECT_EQ(at(d.projection, 2, 3), -1.0f);
  Vec3 e = eye_position(d);
  EXPECT_NEAR(e[0], 3, 1e-4);
  EXPECT_NEAR(e[1], 4, 1e-4);
  EXPECT_NEAR(e[2], 5, 1e-4);
  // Reversed depth: the near plane maps to 1 and the far plane to 0.
  auto ndc = [&](float t) {
    Vec4 c = mul(d.projection, Vec4{0, 0, -t, 1});
    return c[2] / c[3];
  };
  EXPECT_NEAR(ndc(0.1f), 1.0f, 1e-5f);
  EXPECT_NEAR(ndc(10000.0f), 0.0f, 1e-5f);
}

TEST(Settings, WordAndListSwitches) {
  EXPECT_TRUE(parse_wrap_mirror(std::string("mirror")));
  EXPECT_FALSE(parse_wrap_mirror(std::string("Mirror")));
  EXPECT_FALSE(parse_wrap_mirror(std::nullopt));

  SkipDraws s = parse_skip_draws(std::string(" opaque , additive "));
  EXPECT_EQ(s, (SkipDraws{true, false, false, true}));
  EXPECT_EQ(parse_skip_draws(std::string("")), (SkipDraws{false, false, false, false}));
  EXPECT_EQ(parse_skip_draws(std::string("solid")), (SkipDraws{false, false, false, false}));

  // An empty, absent or unreadable part keeps its default: here 170 stays between 90 and 20, and
  // 35 and 1 fill the end. A sixth part is ignored.
  GroundFit g = parse_ground_fit(std::string("90//20"));
  EXPECT_EQ(g, (GroundFit{90, 170, 20, 35, 1}));
  EXPECT_EQ(parse_ground_fit(std::string(" 100 / 200")), (GroundFit{100, 200, 15, 35, 1}));
  EXPECT_EQ(parse_ground_fit(std::string("x/1/2/3/4/5")), (GroundFit{80, 1, 2, 3, 4}));
}

TEST(Settings, FrameSwitches) {
  struct Case {
    std::map<std::string, std::string> env;
    FrameSettings want;
  };
  auto with = [](auto f) {
    FrameSettings s;
    f(s);
    return s;
  };
  // A number and a word can reach different fields: 0.5 for KQ_SEA_MIRROR sets sea_mirror_scale,
  // while off clears sea_mirror. Text that is not understood leaves the defaults, and a sky quad
  // of -5 is raised to 0.
  std::vector<Case> cases = {
      {{}, FrameSettings{}},
      {{{"KQ_SKY_QUAD", "-5"}}, with([](FrameSettings& s) { s.sky_quad = 0; })},
      {{{"KQ_SKY_QUAD", "wide"}}, FrameSettings{}},
      {{{"KQ_SKY_QUAD", "off"}}, with([](FrameSettings& s) { s.sky_quad = 0; })},
      {{{"KQ_SEA_MIRROR", "0.5"}}, with([](FrameSettings& s) { s.sea_mirror_scale = 0.5f; })},
      {{{"KQ_SEA_MIRROR", "on"}}, FrameSettings{}},
      {{{"KQ_SEA_MIRROR", "off"}}, with([](FrameSettings& s) { s.sea_mirror = 0; })},
      {{{"KQ_DECK", "old"}}, with([](FrameSettings& s) { s.deck = {0, 0}; })},
      {{{"KQ_DECK", "full"}}, with([](FrameSettings& s) { s.deck = {1, 1}; })},
      {{{"KQ_DECK", "Full"}}, FrameSettings{}},
      {{{"KQ_GROUND_SPACE", "linear"}, {"KQ_SEA_SKY", "deck"}, {"KQ_GLINT_HUE", "off"},
        {"KQ_SKY_QUAD_CLOUDS", "off"}},
       with([](FrameSettings& s) {
         s.ground_space = 1;
         s.sea_sky = 1;
         s.glint_hue = 0;
         s.sky_quad_clouds = 0;
       })},
      {{{"KQ_CLOUD_AIR", "0.5"}, {"KQ_CLOUD_FILL", "0.2"}, {"KQ_SKY_DEBUG", "3"},
        {"KQ_GLINT_GAIN", "2"}, {"KQ_GLINT_POWER", "40"}, {"KQ_WAVE_KEEP", "0.1"},
        {"KQ_SEA_MIRROR_REACH", "100"}},
       with([](FrameSettings& s) {
         s.cloud_air = 0.5f;
         s.cloud_fill = 0.2f;
         s.sky_debug = 3;
         s.glint_gain = 2;
         s.glint_power = 40;
         s.wave_keep = 0.1f;
         s.sea_mirror_reach = 100;
       })},
      {{{"KQ_CLOUD_AIR", "lots"}}, FrameSettings{}},
  };
  for (const Case& c : cases) {
    auto got = parse_frame_settings([&](std::string_view n) -> EnvValue {
      auto it = c.env.find(std::string(n));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    // The label is the first key in the map's sorted order, so a case with several switches is
    // named by one of them only.
    EXPECT_EQ(got, c.want) << (c.env.empty() ? "" : c.env.begin()->first);
  }
}

TEST(ReadBack, RowPitch) {
  // Four bytes a pixel, rounded up to a multiple of 256, the row alignment WebGPU asks of
  // texture-to-buffer copies: 65 pixels are 260 bytes and take 512.
  EXPECT_EQ(padded_bytes_per_row(64), 256u);
  EXPECT_EQ(padded_bytes_per_row(65), 512u);
  EXPECT_EQ(padded_bytes_per_row(1), 256u);
  EXPECT_EQ(padded_bytes_per_row(128), 512u);
}

}  // namespace
}  // namespace kq::render
