/*
 * Checks the reading of effect containers and the sampling of their curves. Small helpers build
 * ATRB, PONT and TEXT sections, which the tests nest under an EFCT section and pass to
 * read_effects. An EMIT section starts an emitter and a following PTYP section fills its particle
 * curves, colour keys and textures, so their order matters. Attributes come in two forms: a leaf
 * holds a constant and its own id, while a node holds points and takes its id from its position.
 */
#include "kq-assets/table/effect.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using testing::ByteWriter;
using testing::ucfx_leaf;
using testing::ucfx_leaf_text;
using testing::ucfx_node;
using testing::UcfxNode;

// A constant attribute is a 12-byte leaf: id, two single bytes, a 16-bit filler and the value. The
// defaults 7 and 9 differ so that swapped bytes would show in the resulting Curve.
UcfxNode constant_atrb(uint32_t id, float value, uint8_t a = 7, uint8_t b = 9) {
  return ucfx_leaf("ATRB", ByteWriter().u32(id).u8(a).u8(b).u16(0xFFFF).f32(value).take());
}

// Eight bytes, x before y; a shorter leaf is rejected in the Errors test.
UcfxNode point(float x, float y) { return ucfx_leaf("PONT", ByteWriter().f32(x).f32(y).take()); }

// A keyed attribute: its points are the leaves two levels below it.
UcfxNode keyed_atrb(std::vector<std::vector<UcfxNode>> groups) {
  std::vector<UcfxNode> keys;
  // Each group becomes its own KEYS node, which puts the points two levels below the ATRB. The
  // reader joins the groups into one list in order.
  for (auto& g : groups) keys.push_back(ucfx_node("KEYS", std::move(g)));
  return ucfx_node("ATRB", std::move(keys));
}

// A count followed by that many hashes. The section must have exactly 4 + 4 * count bytes, so two
// hashes take 12.
std::vector<uint8_t> texture_list(std::vector<uint32_t> hashes) {
  ByteWriter w;
  w.u32(static_cast<uint32_t>(hashes.size()));
  for (auto h : hashes) w.u32(h);
  return w.take();
}

TEST(Effect, ReadsEmittersForcesAndTextures) {
  // Two colour keys of 8 bytes, each a float and two half floats. The halves are 1, a value with
  // exponent 31, the smallest subnormal and -2.
  auto colr = ByteWriter().f32(0.5f).u16(0x3C00).u16(0x7C01).f32(1).u16(0x0001).u16(0xC000).take();
  auto bytes = testing::build_ucfx({ucfx_node(
      "EFCT",
      {ucfx_node("EMTR", {ucfx_leaf_text("NAME", "sparks"), ucfx_node("SKIP", {ucfx_leaf("X", {})}),
                          ucfx_leaf_text("NAME", "smoke")}),
       ucfx_leaf("ZZZZ", {1, 2, 3}),
       ucfx_node("EMIT",
                 {ucfx_leaf_text("GEOM", "first"), ucfx_leaf_text("GEOM", "quad"),
                  ucfx_node("TRFM", {constant_atrb(0x1234, 2.5f),
                                     keyed_atrb({{point(0, 1), ucfx_node("DEEP", {point(9, 9)}),
                                                  point(1, 3)},
                                                 {point(2, 4)}}),
                                     ucfx_leaf("OTHR", {})}),
                  ucfx_leaf("EXTR", {})}),
       ucfx_node("PTYP", {keyed_atrb({{point(0, 0)}}), keyed_atrb({{point(0, 1)}}),
                          ucfx_leaf("COLR", colr), ucfx_leaf("TEXT", texture_list({5, 6}))}),
       ucfx_node("FRCE", {keyed_atrb({{point(0, 2)}})}),
       ucfx_leaf("TEXT", texture_list({hash_name("fire")}))})});
  auto effect = read_effects(bytes);
  ASSERT_TRUE(effect) << kq::display(effect.error());
  // Both NAME leaves are kept in order, and the SKIP node between them does not disturb the
  // reading.
  EXPECT_EQ(effect->names, (std::vector<std::string>{"sparks", "smoke"}));
  ASSERT_EQ(effect->emitters.size(), 1u);
  const Emitter& e = effect->emitters[0];
  // Of two GEOM leaves in one EMIT, the last one stands.
  EXPECT_EQ(e.geometry, "quad");
  ASSERT_EQ(e.transform.size(), 2u);
  // A constant keeps the id and the two bytes from its leaf and has no points.
  EXPECT_EQ(e.transform[0], (Curve{true, 0x1234, {}, 2.5f, 7, 9}));
  // The keyed attribute at ordinal 1 takes the second transform id; the leaf of the DEEP
  // section lies three levels down and is not a point.
  EXPECT_EQ(e.transform[1],
            (Curve{true, kTransformAttributeIds[1], {{0, 1}, {1, 3}, {2, 4}}, 0, 1, 0}));
  ASSERT_EQ(e.particle.size(), 2u);
  // Both particle attributes are keyed, so their ids come from their positions: "name" for ordinal
  // 0 and "size" for ordinal 1.
  EXPECT_EQ(e.particle[1].id, hash_name("size"));
  EXPECT_EQ(e.particle[0].id, hash_name("name"));
  ASSERT_EQ(e.colour_keys.size(), 2u);
  EXPECT_EQ(e.colour_keys[0][0], 0.5f);
  EXPECT_EQ(e.colour_keys[0][1], 1.0f);
  // Exponent 31 with a non-zero mantissa is an infinity here, not a NaN.
  EXPECT_EQ(e.colour_keys[0][2], INFINITY);
  // Half 0x0001 is subnormal and has to become 2^-24, not zero.
  EXPECT_EQ(e.colour_keys[1][1], 0x1p-24f);
  EXPECT_EQ(e.colour_keys[1][2], -2.0f);
  EXPECT_EQ(e.textures, (std::vector<uint32_t>{5, 6}));
  ASSERT_EQ(effect->forces.size(), 1u);
  EXPECT_EQ(effect->forces[0][0].id, 0x3DC3D9DFu);
  EXPECT_EQ(effect->textures, (std::vector<uint32_t>{hash_name("fire")}));
}

// Two PTYP sections follow one EMIT, and both apply to that emitter. Curves are replaced as a
// whole, while colour keys change only when the later section brings a COLR with bytes.
TEST(Effect, LaterSectionsReplaceEarlierOnes) {
  auto colr = ByteWriter().f32(1).u16(0).u16(0).take();
  auto bytes = testing::build_ucfx({ucfx_node(
      "EFCT", {ucfx_node("EMIT", {ucfx_leaf("GEOM", {})}),
               ucfx_node("PTYP", {constant_atrb(1, 1), ucfx_leaf("COLR", colr)}),
               ucfx_node("PTYP", {constant_atrb(2, 2), ucfx_node("COLR", {ucfx_leaf("X", {})}),
                                  ucfx_node("TEXT", {ucfx_leaf("X", {})})})})});
  auto effect = read_effects(bytes);
  ASSERT_TRUE(effect) << kq::display(effect.error());
  const Emitter& e = effect->emitters[0];
  // Just the constant with id 2 is left; the curves of the two sections are not joined.
  ASSERT_EQ(e.particle.size(), 1u);
  EXPECT_EQ(e.particle[0].id, 2u);
  // The second PTYP has no COLR with bytes: the first one's keys stay.
  EXPECT_EQ(e.colour_keys.size(), 1u);
  EXPECT_EQ(e.geometry, "");
}

// The table of particle ids covers ordinals 0 to 31. A keyed attribute after that has no id to
// take, but a constant brings its own.
TEST(Effect, OrdinalsPastTheIdTable) {
  std::vector<UcfxNode> atrbs;
  // These fill ordinals 0 to 31; the next keyed attribute gets ordinal 32 and the constant gets
  // 33.
  for (int i = 0; i < 32; ++i) atrbs.push_back(keyed_atrb({{point(0, static_cast<float>(i))}}));
  atrbs.push_back(keyed_atrb({{point(0, 32)}}));
  atrbs.push_back(constant_atrb(0xABCD, 34));
  auto bytes = testing::build_ucfx(
      {ucfx_node("EFCT", {ucfx_node("EMIT", {}), ucfx_node("PTYP", std::move(atrbs))})});
  auto effect = read_effects(bytes);
  ASSERT_TRUE(effect) << kq::display(effect.error());
  const auto& curves = effect->emitters[0].particle;
  ASSERT_EQ(curves.size(), 34u);
  // The curve stays in the list as invalid, so the positions of later curves do not shift.
  EXPECT_FALSE(curves[32].valid);
  EXPECT_EQ(curves[32].id, 0u);
  // curves[32] has id 0 but is invalid, and the search must pass over it.
  EXPECT_EQ(find_curve(curves, 0), nullptr);
  EXPECT_EQ(find_curve(curves, 0xABCD), &curves[33]);
  EXPECT_EQ(find_curve(curves, kParticleAttributeIds[31]), &curves[31]);
  EXPECT_EQ(find_curve(curves, 0x55555555), nullptr);
}

TEST(Effect, Errors) {
  struct Case {
    const char* name;
    std::vector<UcfxNode> sections;
    std::string display;
  };
  auto efct = [](std::vector<UcfxNode> children) {
    return std::vector<UcfxNode>{ucfx_node("EFCT", std::move(children))};
  };
  // Byte lengths sit just off what the format needs: 11 bytes for a 12-byte constant, 7 for an
  // 8-byte colour key, 11 and 13 for a list of two hashes that needs 12.
  std::vector<Case> cases = {
      {"no EFCT", {ucfx_node("EMIT", {ucfx_leaf("GEOM", {})})}, "no EFCT section"},
      {"PTYP first", efct({ucfx_node("PTYP", {constant_atrb(1, 1)})}),
       "section PTYP before EMIT is malformed"},
      {"short constant", efct({ucfx_node("FRCE", {ucfx_leaf("ATRB", std::vector<uint8_t>(11))})}),
       "section ATRB is malformed"},
      {"short point",
       efct({ucfx_node("FRCE", {ucfx_node("ATRB", {ucfx_node("K", {ucfx_leaf("P", {1, 2, 3})})})})}),
       "section ATRB is malformed"},
      {"COLR of 7 bytes",
       efct({ucfx_node("EMIT", {}), ucfx_node("PTYP", {ucfx_leaf("COLR", std::vector<uint8_t>(7))})}),
       "section COLR is malformed"},
      {"TEXT of 11 bytes", efct({ucfx_leaf("TEXT", ByteWriter().u32(2).u32(1).u8(0).u16(0).take())}),
       "section TEXT is malformed"},
      {"TEXT of 13 bytes", efct({ucfx_leaf("TEXT", ByteWriter().u32(2).u32(1).u32(2).u8(0).take())}),
       "section TEXT is malformed"},
      {"TEXT of 3 bytes", efct({ucfx_leaf("TEXT", {0, 0, 0})}), "section TEXT is malformed"},
      {"TEXT without bytes", efct({ucfx_node("TEXT", {ucfx_leaf("X", {})})}),
       "section TEXT is malformed"},
      {"emitter TEXT of 5 bytes",
       efct({ucfx_node("EMIT", {}), ucfx_node("PTYP", {ucfx_leaf("TEXT", {0, 0, 0, 0, 0})})}),
       "section TEXT is malformed"},
  };
  for (const auto& c : cases) {
    auto r = read_effects(testing::build_ucfx(c.sections));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(kq::display(r.error()), c.display) << c.name;
  }
  // The error names the order problem as "PTYP before EMIT", which is what the message in the
  // table above prints as its section name.
  EXPECT_EQ(read_effects(testing::build_ucfx(efct({ucfx_node("PTYP", {})}))).error(),
            (EffectError{EffectError::Malformed{"PTYP before EMIT"}}));
  // The accepted counterpart of the two TEXT cases with a count of 2: exactly 12 bytes.
  auto ok = read_effects(testing::build_ucfx(efct({ucfx_leaf("TEXT", texture_list({1, 2}))})));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->textures.size(), 2u);
  // The container's error shows with no prefix of its own.
  auto bad = read_effects(std::vector<uint8_t>{'U', 'C', 'F', 'X', 0});
  ASSERT_FALSE(bad);
  // Five bytes hold the magic and one more, so the 32-bit read at offset 4 runs out.
  EXPECT_EQ(kq::display(bad.error()), "container truncated: needed 4 bytes at offset 0x4");
}

// Between points the value is linear, and outside them the nearest end value holds. Without points
// the constant is returned.
TEST(Effect, SampleCurve) {
  const Curve ramp{true, 1, {{0, 1}, {1, 3}}, 0, 1, 0};
  // Two points at the same x form a jump: x = 0 still gives the first value, 1, and anything above
  // gives 5.
  const Curve step{true, 1, {{0, 1}, {0, 5}}, 0, 1, 0};
  const Curve flat{true, 1, {}, 4.5f, 0, 0};
  struct Case {
    const Curve* curve;
    float x;
    float want;
  };
  // For the ramp at 0.5 the result is 1 + 0.5 * (3 - 1) = 2. NaN compares false with every point
  // and has to end at the last value, 3.
  const std::vector<Case> cases = {
      {&ramp, 0.5f, 2.0f}, {&ramp, -5, 1}, {&ramp, 7, 3}, {&ramp, 1, 3}, {&ramp, NAN, 3},
      {&step, 0, 1},       {&step, 0.1f, 5}, {&step, 100, 5}, {&flat, 3, 4.5f},
  };
  for (const auto& c : cases) EXPECT_EQ(sample_curve(*c.curve, c.x), c.want) << c.x;
}

}  // namespace
}  // namespace kq::assets
