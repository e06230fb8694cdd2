/*
 * Paints short lists of flat and textured quads, some marked for multiply blending, and checks the
 * shapes that come out. Painting goes through the list in order: neighbours that can be drawn
 * together are joined into one mesh or one multiply batch, and a change of texture or blending
 * starts the next shape. The painter only records, so tests compare its sequence string, where "m"
 * precedes a mesh's texture id and "c" a batch's key, or look into the shapes themselves. Each
 * test starts without the KQ_NO_MULTIPLY variable, since its mere presence changes the result.
 */
#include "kq-alpha/gamehud/hud_layer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kq-core/testing/posix_env.hpp"

#include "kq-alpha/tests/overlay/recording_painter.hpp"

namespace kq::alpha::gamehud {
namespace {

using testing::RecordedCallback;
using testing::RecordingPainter;

constexpr std::uint32_t kPic = 0xabc, kOther = 0xdef;

// A flat quad ten points square with its top at y 0; tests vary only its left edge and colour.
HudQuad colour(float x, std::array<float, 4> c = {1, 1, 1, 1}) {
  return solid_quad(rect_corners({x, 0, x + 10, 10}, 0), c);
}
// The texture corners run top left, top right, bottom right, bottom left, in step with the
// rectangle's corners, so the whole picture covers the quad.
HudQuad picture(std::uint32_t key, float x) {
  return picture_quad(key, rect_corners({x, 0, x + 10, 10}, 0),
                      {Corner{0, 0}, Corner{1, 0}, Corner{1, 1}, Corner{0, 1}}, {1, 1, 1, 1});
}
HudQuad multiply(HudQuad q) {
  q.multiply = 1;
  return q;
}

struct Fixture : ::testing::Test {
  // Cleared before the test as well, so a value inherited from the shell cannot drop the multiply
  // quads.
  void SetUp() override { unsetenv("KQ_NO_MULTIPLY"); }
  void TearDown() override { unsetenv("KQ_NO_MULTIPLY"); }
  Fixture() {
    // Key 0x111 is known but has no texture, which differs from a key missing from the table, such
    // as 0x999 below.
    tables.textures = {{kPic, GuiTextureId{5}}, {kOther, GuiTextureId{6}}, {0x111, std::nullopt}};
    // Both pictures share one 2 by 2 RGBA image (16 bytes), so when their multiply quads land in
    // separate batches it is the key that parts them, not the pixels.
    auto img = std::make_shared<const RgbaImage>(RgbaImage{std::vector<std::uint8_t>(16, 9), 2, 2});
    tables.pixels = {{kPic, img}, {kOther, img}};
  }
  const HudPictures& pictures() const { return tables; }
  HudPictures tables;
};

TEST_F(Fixture, ShapeSequences) {
  const std::string flat = std::to_string(flat_multiply_key);
  struct Case {
    const char* name;
    std::vector<HudQuad> quads;
    std::string want;
  };
  // Order on screen must survive the joining: a multiply quad between two flat fills yields "m0 c
  // m0", because merging the fills would draw one of them on the wrong side of it. Multiply
  // pictures that cannot be drawn leave no such gap, so the fills around them join.
  const Case cases[] = {
      {"empty run", {}, ""},
      {"colour, picture, colour", {colour(0), colour(1), colour(2), picture(kPic, 3), colour(4), colour(5)}, "m0 m5 m0"},
      {"multiply between quads of one texture", {colour(0), multiply(colour(1)), colour(2)}, "m0 c" + flat + " m0"},
      {"two multiply pictures", {multiply(picture(kPic, 0)), multiply(picture(kOther, 1))},
       "c" + std::to_string(kPic) + " c" + std::to_string(kOther)},
      {"flat after picture multiply", {multiply(picture(kPic, 0)), multiply(colour(1))},
       "c" + std::to_string(kPic) + " c" + flat},
      {"picture without texture still closes the batch", {multiply(colour(0)), picture(0x111, 1), multiply(colour(2))},
       "c" + flat + " c" + flat},
      {"picture not yet delivered", {picture(0x999, 0), colour(1)}, "m0"},
      {"multiply picture without pixels", {colour(0), multiply(picture(0x111, 1)), colour(2)}, "m0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPainter painter({0, 0, 100, 50});
    paint_hud_layer(painter, pictures(), c.quads);
    EXPECT_EQ(painter.sequence(), c.want);
  }
}

TEST_F(Fixture, SamePictureMultiplyQuadsShareOneBatch) {
  RecordingPainter painter({0, 0, 100, 50});
  const std::vector<HudQuad> quads = {multiply(picture(kPic, 0)), multiply(picture(kPic, 20))};
  paint_hud_layer(painter, pictures(), quads);
  // Two quads of one key must give one callback, not two.
  ASSERT_EQ(painter.shapes.size(), 1u);
  const auto& cb = std::get<RecordedCallback>(painter.shapes[0]);
  EXPECT_EQ(cb.rect, (GuiRect{0, 0, 100, 50}));
  // Batch vertices are not indexed: two quads of two triangles take 2 * 6 = 12.
  EXPECT_EQ(cb.batch->vertices.size(), 12u);
  EXPECT_FALSE(cb.batch->untextured);
  // Compares pointers, so the batch must hold the very image from the table and not a copy.
  EXPECT_EQ(cb.batch->image, pictures().pixels.at(kPic));
  // Corners 0, 1, 2, then 0, 2, 3 in device coordinates of the clip, y up.
  const auto& v = cb.batch->vertices;
  EXPECT_EQ(v[0].position, (std::array<float, 2>{-1, 1}));
  // In the 100 by 50 clip, x 10 becomes 10 / 100 * 2 - 1 = -0.8, and y 10 becomes 1 - 10 / 50 * 2
  // = 0.6.
  EXPECT_EQ(v[1].position, (std::array<float, 2>{-0.8f, 1}));
  EXPECT_EQ(v[2].position, (std::array<float, 2>{-0.8f, 0.6f}));
  EXPECT_EQ(v[5].position, (std::array<float, 2>{-1, 0.6f}));
  EXPECT_EQ(v[2].uv, (std::array<float, 2>{1, 1}));
}

TEST_F(Fixture, FlatMultiplyBatchUsesWhiteImageCentreUvAndClampedColour) {
  RecordingPainter painter({10, 10, 10.5f, 10.5f});  // narrower than a point: divide by 1
  const std::vector<HudQuad> quads = {multiply(colour(10, {2, -1, 0.5f, 0.25f}))};
  paint_hud_layer(painter, pictures(), quads);
  const auto& cb = std::get<RecordedCallback>(painter.shapes.at(0));
  EXPECT_TRUE(cb.batch->untextured);
  EXPECT_EQ(cb.batch->key, flat_multiply_key);
  // A single white texel leaves the vertex colour unchanged, so flat quads can go the same way as
  // pictures.
  EXPECT_EQ(cb.batch->image->pixels, (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(cb.batch->vertices[1].uv, (std::array<float, 2>{0.5f, 0.5f}));
  // Channels are clamped to 0..1 but not multiplied by alpha, unlike the mesh colours in the next
  // test.
  EXPECT_EQ(cb.batch->vertices[1].colour, (std::array<float, 4>{1, 0, 0.5f, 0.25f}));
  // Corner (20, 0) in a clip from (10, 10) under one point wide and high: divided by 1.
  EXPECT_EQ(cb.batch->vertices[1].position, (std::array<float, 2>{19, 21}));
}

TEST_F(Fixture, MeshVerticesIndicesAndColourBytes) {
  RecordingPainter painter({0, 0, 100, 50});
  const std::vector<HudQuad> quads = {colour(0, {1.5f, 0.5f, -2, 0.5f}), colour(20, {1, 1, 1, 0}), picture(kPic, 40)};
  paint_hud_layer(painter, pictures(), quads);
  ASSERT_EQ(painter.shapes.size(), 2u);
  const auto& flat = std::get<GuiMesh>(painter.shapes[0]);
  ASSERT_EQ(flat.vertices.size(), 8u);  // the transparent quad still adds its vertices
  // The second quad's indices are shifted by the four vertices already in the mesh.
  EXPECT_EQ(flat.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // Clamped to (1, 0.5, 0, 0.5), then premultiplied by alpha 0.5: 127.5 rounds to 128 and 63.75 to
  // 64.
  EXPECT_EQ(flat.vertices[0].rgba, (std::array<std::uint8_t, 4>{128, 64, 0, 128}));
  EXPECT_EQ(flat.vertices[4].rgba, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(flat.vertices[2].u, 0);  // flat fills sample the white texel
  const auto& pic = std::get<GuiMesh>(painter.shapes[1]);
  EXPECT_EQ(pic.texture, 5u);
  EXPECT_EQ(pic.vertices[2].u, 1);
  EXPECT_EQ(pic.vertices[2].v, 1);
  EXPECT_EQ(pic.vertices[2].x, 50);
}

TEST_F(Fixture, NoMultiplySwitchDropsMultiplyQuadsAndJoinsMeshes) {
#ifdef _WIN32
  setenv("KQ_NO_MULTIPLY", "1", 1);  // Windows keeps no empty variable
#else
  setenv("KQ_NO_MULTIPLY", "", 1);  // present counts, whatever the value
#endif
  RecordingPainter painter({0, 0, 100, 50});
  const std::vector<HudQuad> quads = {colour(0), multiply(colour(1)), multiply(picture(kPic, 2)), colour(3)};
  paint_hud_layer(painter, pictures(), quads);
  // With the multiply quads gone nothing parts the two fills, so they share one mesh of eight
  // vertices.
  ASSERT_EQ(painter.sequence(), "m0");
  EXPECT_EQ(std::get<GuiMesh>(painter.shapes[0]).vertices.size(), 8u);
}

TEST_F(Fixture, SequenceNumbersGrowAcrossCallsAndAreNeverZero) {
  RecordingPainter painter({0, 0, 100, 50});
  // The fill in the middle keeps the two multiply quads in separate batches, so two calls give
  // four numbers.
  const std::vector<HudQuad> quads = {multiply(colour(0)), colour(1), multiply(colour(2))};
  paint_hud_layer(painter, pictures(), quads);
  paint_hud_layer(painter, pictures(), quads);
  std::vector<std::uint64_t> seq;
  for (const auto& s : painter.shapes)
    if (const auto* c = std::get_if<RecordedCallback>(&s)) seq.push_back(c->batch->sequence);
  ASSERT_EQ(seq.size(), 4u);
  EXPECT_GT(seq[0], 0u);
  // Numbering carries on from one call to the next instead of starting again with each layer.
  for (std::size_t i = 1; i < seq.size(); ++i) EXPECT_EQ(seq[i], seq[i - 1] + 1);
}

TEST_F(Fixture, FlushWithoutOpenBatchAddsNothing) {
  RecordingPainter painter({0, 0, 1, 1});
  std::optional<OpenMultiplyBatch> none;
  flush_multiply_batch(painter, none);
  EXPECT_TRUE(painter.shapes.empty());
}

}  // namespace
}  // namespace kq::alpha::gamehud
