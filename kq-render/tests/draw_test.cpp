// Draw checks, skins, shadow decisions, sort keys and draw lists, through the recording fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "fixtures.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/draw_commands.hpp"
#include "kq-render/recording_gpu.hpp"
#include "kq-render/settings.hpp"

namespace kq::render {
namespace {

using testing::make_triangle_buffer;
using testing::triangle_record;

// Drives the draw path through RecordingGpu, which keeps each finished frame's commands and
// uniform bytes, so the checks read frames() after end_frame. A test makes buffers and materials,
// opens a frame, queues draws singly or through a DrawList, and closes the frame. Failures are
// compared by their wording, with error_text giving "ok" for success. Shadow spheres, sort keys
// and the radix sort are also called directly, against values worked out by hand or by a standard
// sort. The last test compares commands written into used storage with freshly made ones.
std::string error_text(const RenderResult<void>& r) { return r ? "ok" : kq::display(r.error()); }

TEST(Draw, OutsideAFrame) {
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu);
  EXPECT_EQ(error_text(gpu.draw(triangle_record(vb))), "draw called outside begin_frame/end_frame");
  Mat4 m = identity_matrix();
  auto skin = gpu.set_skin(std::span<const Mat4>(&m, 1));
  EXPECT_EQ(kq::display(skin.error()), "set_skin called outside begin_frame/end_frame");
  EXPECT_EQ(error_text(gpu.end_frame()), "end_frame called outside begin_frame/end_frame");
  ASSERT_TRUE(gpu.begin_frame({}));
  // The refused second begin_frame leaves the open frame usable, so the end_frame after it still
  // succeeds.
  EXPECT_EQ(error_text(gpu.begin_frame({})), "begin_frame called while a frame is already open");
  EXPECT_TRUE(gpu.end_frame());
}

TEST(Draw, RangeAndSkinChecks) {
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu, 12);
  auto ib = gpu.create_index_buffer(12, IndexFormat::U16, std::nullopt).value();
  ASSERT_TRUE(gpu.begin_frame({}));
  DrawRecord r = triangle_record(vb);
  r.indexed = 1;
  r.index_buffer = ib;
  // The reported range is half-open: first 10 plus count 6 ends at 16, past the 12 indices. The
  // unindexed draw below ends at 13, one past the 12 vertices.
  r.first = 10;
  r.count = 6;
  EXPECT_EQ(error_text(gpu.draw(r)), "draw reads elements 10..16 of a buffer holding 12");
  r.indexed = 0;
  r.first = 0;
  r.count = 13;
  EXPECT_EQ(error_text(gpu.draw(r)), "draw reads elements 0..13 of a buffer holding 12");

  std::vector<Mat4> three(3, identity_matrix()), two(2, identity_matrix());
  // Palettes set in one frame lie end to end: three matrices from 0, then two from 3, five
  // together. Skin and instance ranges are both checked against those five, so the two refused
  // ranges, which end at 6, are one too long, while b covers 3..5 and fits.
  auto a = gpu.set_skin(three).value();
  auto b = gpu.set_skin(two).value();
  EXPECT_EQ(a.first, 0u);
  EXPECT_EQ(b.first, 3u);
  EXPECT_EQ(b.frame, 0u);
  r = triangle_record(vb);
  r.skin = SkinRange{0, 4, 2};
  EXPECT_EQ(error_text(gpu.draw(r)), "draw reads elements 4..6 of a buffer holding 5");
  r.skin.reset();
  r.instances = SkinRange{0, 3, 3};
  EXPECT_EQ(error_text(gpu.draw(r)), "draw reads elements 3..6 of a buffer holding 5");
  r.instances = b;
  EXPECT_EQ(error_text(gpu.draw(r)), "ok");
  EXPECT_EQ(error_text(gpu.end_frame()), "ok");
  ASSERT_TRUE(gpu.begin_frame({}));
  r.instances.reset();
  // The frame is checked ahead of the range: no palette was set in frame 1, yet the error names
  // the two frames and not an overrun.
  r.skin = b;
  EXPECT_EQ(error_text(gpu.draw(r)), "skin palette from frame 0 used in frame 1");
  ASSERT_TRUE(gpu.end_frame());
  ASSERT_EQ(gpu.frames().size(), 2u);
  // The instance count is the length of the instance range, 2 for b.
  EXPECT_EQ(gpu.frames()[0].commands.at(0).instance_count, 2u);
}

TEST(Draw, MaterialsTopologyAndHandles) {
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu);
  std::vector<std::uint8_t> texel(4, 255);
  std::span<const std::uint8_t> mips[] = {texel};
  auto tex = gpu.create_texture({1, 1, false}, mips).value();
  MaterialDesc m;
  m.texture = tex;
  ASSERT_TRUE(gpu.create_material(MaterialId{1}, m));
  ASSERT_TRUE(gpu.begin_frame({}));
  EXPECT_EQ(error_text(gpu.draw(triangle_record(vb, 99))), "ok");  // unknown material: defaults
  DrawRecord fan = triangle_record(vb);
  fan.topology = Topology::TriangleFan;
  EXPECT_EQ(error_text(gpu.draw(fan)), "triangle fans is not supported by this backend");
  // Releasing the texture leaves material 1 in place, so the failure shows only when a draw uses
  // that material. The 0v0 in the message is the texture's handle, since vb is still live; the
  // wording says buffer for either kind.
  ASSERT_TRUE(gpu.release_texture(tex));
  EXPECT_EQ(error_text(gpu.draw(triangle_record(vb, 1))), "handle 0v0 is not a live buffer");
  DrawRecord stale = triangle_record(VertexBufferHandle{{7, 0}});
  EXPECT_EQ(error_text(gpu.draw(stale)), "handle 7v0 is not a live buffer");
  ASSERT_TRUE(gpu.end_frame());
  const auto& cmds = gpu.frames()[0].commands;
  // Only the draw with the unknown material was queued. The three refused draws left no command
  // behind and did not stop the frame from ending.
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].key.blend, 0);
  EXPECT_FALSE(cmds[0].key.double_sided);
  EXPECT_FALSE(cmds[0].shadow_key);  // no material, no shadow
}

// A handle that was live at draw time is checked again at end_frame, because it can be released in
// between. The failing end_frame still closes the frame; otherwise the last begin_frame would be
// refused as already open.
TEST(Draw, ReleasedBufferFailsTheFrameAndTheNextOpens) {
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu);
  ASSERT_TRUE(gpu.begin_frame({}));
  ASSERT_TRUE(gpu.draw(triangle_record(vb)));
  ASSERT_TRUE(gpu.release_vertex_buffer(vb));
  EXPECT_EQ(error_text(gpu.end_frame()), "handle 0v0 is not a live buffer");
  EXPECT_TRUE(gpu.begin_frame({}));
}

TEST(Draw, UniformBlocksAndStripFormats) {
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu);
  auto ib = gpu.create_index_buffer(3, IndexFormat::U32, std::nullopt).value();
  ASSERT_TRUE(gpu.begin_frame({}));
  DrawRecord a = triangle_record(vb);
  a.world[12] = 5.0f;
  a.uv_offset = {0.25f, 0.5f};
  ASSERT_TRUE(gpu.draw(a));
  DrawRecord strip = triangle_record(vb);
  strip.indexed = 1;
  strip.index_buffer = ib;
  strip.topology = Topology::TriangleStrip;
  std::vector<Mat4> pal(2, identity_matrix());
  strip.skin = gpu.set_skin(pal).value();
  ASSERT_TRUE(gpu.draw(strip));
  ASSERT_TRUE(gpu.end_frame());
  const auto& f = gpu.frames()[0];
  // Each draw owns a 256-byte block, so two draws give 512 bytes and the second block starts at
  // 256.
  ASSERT_EQ(f.uniform_bytes.size(), 512u);
  float x;
  // The world matrix opens the block, and element 12 sits at 12 * 4 = 48 bytes.
  std::memcpy(&x, f.uniform_bytes.data() + 48, 4);
  EXPECT_EQ(x, 5.0f);
  float uv[4];
  std::memcpy(uv, f.uniform_bytes.data() + 80, 16);
  EXPECT_EQ(uv[0], 0.25f);
  EXPECT_EQ(uv[1], 0.5f);
  EXPECT_EQ(uv[2], 0.0f);
  std::uint32_t skin[4];
  // The skin words follow the 64-byte matrix in the second draw's block, at 256 + 64 = 320. The
  // second word is the palette length, 2.
  std::memcpy(skin, f.uniform_bytes.data() + 256 + 64, 16);
  EXPECT_EQ(skin[1], 2u);
  // An indexed strip carries its index format in the pipeline key, as WebGPU needs it to know the
  // restart index. The plain triangle draw leaves it empty.
  EXPECT_EQ(f.commands[1].key.strip_format, IndexFormat::U32);
  EXPECT_FALSE(f.commands[0].key.strip_format);
}

// A caster must be lit, opaque or masked, and made of triangles or a triangle strip. Each later
// row breaks one of these conditions and keeps the others, so a failure points at the condition at
// fault.
TEST(Shadows, WhoCasts) {
  struct Case {
    BlendMode blend;
    bool lit;
    Topology topology;
    bool casts;
  };
  const Case cases[] = {
      {BlendMode::opaque(), true, Topology::Triangles, true},
      {BlendMode::masked(0.5f), true, Topology::TriangleStrip, true},
      {BlendMode::opaque(), false, Topology::Triangles, false},
      {BlendMode::translucent(), true, Topology::Triangles, false},
      {BlendMode::additive(), true, Topology::Triangles, false},
      {BlendMode::opaque(), true, Topology::Lines, false},
  };
  for (const Case& c : cases) {
    MaterialDesc m;
    m.blend = c.blend;
    m.lit = c.lit;
    EXPECT_EQ(casts_shadow(c.topology, &m).value(), c.casts);
  }
  // Without a material the answer is a successful false, hence the value() here. The fan below is
  // an error instead, so there the result itself is tested.
  EXPECT_FALSE(casts_shadow(Topology::Triangles, nullptr).value());
  MaterialDesc lit;
  lit.lit = true;
  EXPECT_FALSE(casts_shadow(Topology::TriangleFan, &lit));
}

TEST(Shadows, MaskedAndOpaqueCastersGetTwoKeys) {
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu);
  MaterialDesc opaque;
  opaque.lit = true;
  MaterialDesc masked = opaque;
  masked.blend = BlendMode::masked(0.5f);
  ASSERT_TRUE(gpu.create_material(MaterialId{1}, opaque));
  ASSERT_TRUE(gpu.create_material(MaterialId{2}, masked));
  ASSERT_TRUE(gpu.begin_frame({}));
  ASSERT_TRUE(gpu.draw(triangle_record(vb, 1)));
  ASSERT_TRUE(gpu.draw(triangle_record(vb, 2)));
  ASSERT_TRUE(gpu.end_frame());
  const auto& c = gpu.frames()[0].commands;
  // The shadow keys are optional, so both must be present before the lines below dereference them.
  ASSERT_TRUE(c[0].shadow_key && c[1].shadow_key);
  EXPECT_FALSE(c[0].shadow_key->masked);
  EXPECT_TRUE(c[1].shadow_key->masked);
  EXPECT_NE(*c[0].shadow_key, *c[1].shadow_key);
  EXPECT_TRUE(std::holds_alternative<ShadowSphere>(c[0].shadow));
}

TEST(Shadows, WorldSpheres) {
  BoundingSphere local{{1, 0, 0}, 2};
  Mat4 world = identity_matrix();
  world[0] = 3;  // x scaled by 3
  world[13] = 10;
  // The center (1, 0, 0) is scaled to x 3 and moved to y 10. The radius takes the largest axis
  // scale, 2 * 3 = 6, so the sphere still covers the stretched shape.
  auto plain = world_bounding_sphere(world, std::nullopt, std::nullopt, {}, local).value();
  EXPECT_EQ(plain.center, (Vec3{3, 10, 0}));
  EXPECT_FLOAT_EQ(plain.radius, 6);
  auto skinned =
      world_bounding_sphere(world, SkinRange{0, 0, 4}, std::nullopt, {}, local).value();
  // A skin widens the local radius by half plus 0.5 before scaling: (3 + 0.5) * 3 = 10.5. The
  // palette passed is empty, so the skin range only switches the widening on and is not looked up
  // here.
  EXPECT_FLOAT_EQ(skinned.radius, (1.5f * 2 + 0.5f) * 3);
  std::vector<Mat4> pal(2, identity_matrix());
  pal[1][12] = 4;
  // The instances put the sphere at x 1 and x 5. The result is centered between them at 3, and its
  // radius is half their distance plus the local radius, 2 + 2 = 4.
  auto inst = world_bounding_sphere(identity_matrix(), std::nullopt, SkinRange{0, 0, 2}, pal, local)
                  .value();
  EXPECT_EQ(inst.center, (Vec3{3, 0, 0}));
  EXPECT_FLOAT_EQ(inst.radius, 2 + 2);
  // Instances 1..3 overrun the two matrices, which is an error and not a smaller sphere.
  EXPECT_FALSE(
      world_bounding_sphere(identity_matrix(), std::nullopt, SkinRange{0, 1, 2}, pal, local));
}

// The last two arguments, 1 and 101, are the near and far depths. They make the expected keys easy
// to work out: depth 51 is exactly halfway.
FrameDescription looking_down_minus_z() {
  return set_view_projection({0, 0, 0}, {0, 0, -1}, 1.0f, 1.0f, 1.0f, 101.0f);
}

// The camera looks along -z from the origin, so the depth is negated to place the record in front
// of it.
DrawRecord at_depth(float depth, std::uint32_t material, bool back, std::uint8_t pass,
                    std::uint16_t tie = 0) {
  DrawRecord r;
  r.sort_position = {0, 0, -depth};
  r.material = MaterialId{material};
  r.back_to_front = back;
  r.pass = pass;
  r.tie = tie;
  return r;
}

TEST(SortKeys, LayoutOfTheKey) {
  auto f = looking_down_minus_z();
  // Depth becomes a 24-bit number over the near to far range, clamped at both ends: 0.5 lies
  // before near and gives 0, 500 lies beyond far and gives 16777215. Depth 51 is (51 - 1) / 100 =
  // 0.5, and 8388607.5 is cut to 8388607.
  EXPECT_EQ(key_depth(at_depth(0.5f, 0, false, 0), f), 0u);
  EXPECT_EQ(key_depth(at_depth(500, 0, false, 0), f), 16777215u);
  EXPECT_EQ(key_depth(at_depth(51, 0, false, 0), f), 8388607u);
  std::uint64_t k = draw_sort_key(at_depth(1, 0x12345, false, 3, 0xFFFF), f);
  // From the top: pass from bit 56, the mode bit at 55, 16 bits of material from 39, 24 of depth
  // from 15, and 15 of tie. Material 0x12345 is cut to 0x2345 and tie 0xFFFF to 0x7FFF, so neither
  // spills into its neighbour. Depth 1 is the near plane and adds 0.
  EXPECT_EQ(k, (3ull << 56) | (0x2345ull << 39) | 0x7FFF);
  std::uint64_t b = draw_sort_key(at_depth(1, 0x12345, true, 3, 1), f);
  // With the mode bit set, depth moves above material, to bit 31, and is inverted so that farther
  // records sort first. The near plane's 0 therefore becomes 16777215.
  EXPECT_EQ(b, (3ull << 56) | (1ull << 55) | (16777215ull << 31) | (0x2345ull << 15) | 1);
  DrawRecord nan = at_depth(0, 0, false, 0);
  nan.sort_position = {0, 0, NAN};
  // A NaN position gets the fixed depth 0, which keeps the key defined and the order repeatable.
  EXPECT_EQ(key_depth(nan, f), 0u);
}

TEST(SortKeys, OrderOfPassesAndModes) {
  auto f = looking_down_minus_z();
  auto key = [&](const DrawRecord& r) { return draw_sort_key(r, f); };
  EXPECT_LT(key(at_depth(10, 1, false, 3)), key(at_depth(20, 1, false, 3)));  // nearer first
  EXPECT_LT(key(at_depth(20, 1, true, 3)), key(at_depth(10, 1, true, 3)));    // farther first
  // Within a pass the mode bit outranks material and depth, so front-to-back records come before
  // back-to-front ones. The next line shows that the pass outranks the mode.
  EXPECT_LT(key(at_depth(100, 9, false, 3)), key(at_depth(100, 0, true, 3)));
  EXPECT_LT(key(at_depth(1, 0, true, 2)), key(at_depth(100, 0, false, 3)));
  EXPECT_LT(key(at_depth(100, 1, false, 0)), key(at_depth(1, 2, false, 0)));  // by material
}

TEST(DrawLists, SubmitInKeyOrderAndCountRuns) {
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu);
  auto f = looking_down_minus_z();
  ASSERT_TRUE(gpu.begin_frame(f));
  DrawList list;
  auto rec = [&](float depth, std::uint32_t material, std::uint16_t tie) {
    DrawRecord r = at_depth(depth, material, false, 0, tie);
    r.vertex_buffer = vb;
    r.count = 3;
    return r;
  };
  push_draw(list, rec(30, 2, 0));
  push_draw(list, rec(20, 1, 1));
  push_draw(list, rec(10, 1, 2));
  push_draw(list, rec(10, 1, 2));  // equal keys keep push order
  auto stats = assign_draw_keys(list, f, gpu);
  ASSERT_TRUE(stats);
  // Four draws in two runs: the sorted materials are 1, 1, 1, 2, and a run ends where the material
  // changes. In push order, material 2 came first.
  EXPECT_EQ(*stats, (DrawListStats{4, 2}));
  EXPECT_TRUE(list.entries.empty());
  ASSERT_TRUE(gpu.end_frame());
  const auto& cmds = gpu.frames()[0].commands;
  EXPECT_EQ(cmds[0].material.value, 1u);
  EXPECT_EQ(cmds[3].material.value, 2u);

  DrawList empty;
  ASSERT_TRUE(gpu.begin_frame(f));
  EXPECT_EQ(assign_draw_keys(empty, f, gpu).value(), (DrawListStats{0, 0}));
  // The first error drops the rest and empties the list.
  DrawList bad;
  push_draw(bad, rec(10, 1, 0));
  DrawRecord stale = rec(20, 1, 0);
  stale.vertex_buffer = VertexBufferHandle{{9, 0}};
  push_draw(bad, stale);
  push_draw(bad, rec(30, 1, 0));
  auto err = assign_draw_keys(bad, f, gpu);
  // Sorted by depth, the good record at 10 is queued first, the stale one at 20 fails, and the one
  // at 30 is not reached. That is why the frame, which still ends normally, holds one command.
  ASSERT_FALSE(err);
  EXPECT_EQ(kq::display(err.error()), "handle 9v0 is not a live buffer");
  EXPECT_TRUE(bad.entries.empty());
  ASSERT_TRUE(gpu.end_frame());
  EXPECT_EQ(gpu.frames()[1].commands.size(), 1u);
}

TEST(DrawLists, SubmissionOrderIsTheStableSortOfTheRecords) {
  // Many records on few keys (three depths, two materials, both modes), each told apart by
  // its world matrix: submitted in the order a stable sort of the records gives, frame after
  // frame on the kept list.
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu);
  auto f = looking_down_minus_z();
  DrawList list;
  for (int frame = 0; frame < 2; ++frame) {
    std::vector<DrawRecord> pushed;
    // The second frame pushes 27 records after 40, so anything left over in the kept list would
    // show up as extra or misplaced draws.
    for (int i = 0; i < 40 - frame * 13; ++i) {
      // The tie stays 0, so at most 12 distinct keys cover the records and many share one. Only a
      // stable sort then gives the expected order.
      DrawRecord r = at_depth(10.0f * (i % 3 + 1), i % 2, i % 5 == 0, 0);
      r.vertex_buffer = vb;
      r.count = 3;
      r.world[12] = static_cast<float>(i);
      pushed.push_back(r);
      push_draw(list, r);
    }
    std::stable_sort(pushed.begin(), pushed.end(), [&](const DrawRecord& a, const DrawRecord& b) {
      return draw_sort_key(a, f) < draw_sort_key(b, f);
    });
    ASSERT_TRUE(gpu.begin_frame(f));
    ASSERT_TRUE(assign_draw_keys(list, f, gpu));
    ASSERT_TRUE(gpu.end_frame());
    const auto& bytes = gpu.frames().back().uniform_bytes;
    ASSERT_EQ(bytes.size(), pushed.size() * kDrawUniformStride);
    for (std::size_t k = 0; k < pushed.size(); ++k) {
      float x = 0;
      // The world matrix's element 12 holds the record's push number, read back from byte 48 of
      // the k-th block to tell which record was drawn there.
      std::memcpy(&x, bytes.data() + k * kDrawUniformStride + 48, 4);
      EXPECT_EQ(x, pushed[k].world[12]) << "frame " << frame << " draw " << k;
    }
  }
}

TEST(DrawLists, TheRadixSortGivesTheComparisonSortsOrder) {
  // Keys differing in one byte or in all, few keys among many pairs, keys already in order or
  // reversed, the full 64 bits, and lists of one and none; sorted over kept buffers of other
  // lengths. Each against the comparison sort of (key, place).
  using Order = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
  // A fixed nonzero seed gives the same keys on every run; this shift-and-xor generator would stay
  // at zero if it started there. The cases share its state, so adding or moving one changes the
  // keys of those after it.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  struct Case {
    const char* what;
    std::size_t n;
    std::function<std::uint64_t(std::size_t)> key;
  };
  const Case cases[] = {
      {"none", 0, [](std::size_t) { return 0ull; }},
      {"one", 1, [](std::size_t) { return 5ull; }},
      {"all equal", 300, [](std::size_t) { return 0x0100000000000000ull; }},
      {"one byte", 500, [&](std::size_t) { return (next() & 0xFFu) << 40; }},
      {"few keys", 2000, [&](std::size_t) { return next() % 7 * 0x0101010101010101ull; }},
      {"rising", 700, [](std::size_t i) { return static_cast<std::uint64_t>(i) << 20; }},
      {"falling", 700, [](std::size_t i) { return ~static_cast<std::uint64_t>(i); }},
      {"any", 5000, [&](std::size_t) { return next(); }},
      {"high bits", 300, [&](std::size_t) { return next() & 0xFF000000000000FFull; }},
  };
  // scratch starts with 17 filler pairs and is passed from case to case uncleared, so the sort
  // must cope with a buffer of the wrong length and with old contents.
  Order order, scratch(17, {1, 2});
  for (const Case& c : cases) {
    order.clear();
    for (std::size_t i = 0; i < c.n; ++i) order.push_back({c.key(i), static_cast<std::uint32_t>(i)});
    Order expected = order;
    // The places are unique, so comparing them on equal keys leaves no ties, and std::sort gives
    // the one order a stable sort by key must produce.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    sort_draw_order(order, scratch);
    EXPECT_EQ(order, expected) << c.what;
  }
}

TEST(DrawLists, OrderingErrorTexts) {
  EXPECT_EQ(kq::display(RenderError(RenderError::SortBeforeKeys{})), "sort called before assign_keys");
  EXPECT_EQ(kq::display(RenderError(RenderError::SubmitBeforeSort{})), "submit called before sort");
}

TEST(RenderErrors, DisplayAndDebugForms) {
  using E = RenderError;
  // The fields are given in declaration order, which the two texts need not follow:
  // InitialDataSize{18, 17} is expected then actual, while its display text names the actual 17
  // first.
  struct Case {
    RenderError error;
    const char* display;
    const char* debug;
  };
  const Case cases[] = {
      {E::invalid({3, 1}), "handle 3v1 is not a live buffer", "InvalidHandle(\"3v1\")"},
      {E::WriteOutOfBounds{2, 8, 6}, "write of 8 bytes at offset 2 overruns a 6-byte buffer",
       "WriteOutOfBounds { offset: 2, len: 8, size: 6 }"},
      {E::InitialDataSize{18, 17}, "initial data is 17 bytes, buffer is 18",
       "InitialDataSize { expected: 18, actual: 17 }"},
      {E::DrawOutOfBounds{10, 16, 12}, "draw reads elements 10..16 of a buffer holding 12",
       "DrawOutOfBounds { first: 10, end: 16, available: 12 }"},
      {E::StaleSkin{7, 8}, "skin palette from frame 7 used in frame 8",
       "StaleSkin { skin_frame: 7, frame: 8 }"},
      {E::NotInFrame{"draw"}, "draw called outside begin_frame/end_frame", "NotInFrame(\"draw\")"},
      {E::FrameAlreadyOpen{}, "begin_frame called while a frame is already open", "FrameAlreadyOpen"},
      {E::Texture{"0x4 texture"}, "bad texture: 0x4 texture", "Texture(\"0x4 texture\")"},
      {E::Unsupported{"reading back a window"},
       "reading back a window is not supported by this backend",
       "Unsupported(\"reading back a window\")"},
      {E::Device{"lost"}, "device error: lost", "Device(\"lost\")"},
      {E::SortBeforeKeys{}, "sort called before assign_keys", "SortBeforeKeys"},
      {E::SubmitBeforeSort{}, "submit called before sort", "SubmitBeforeSort"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kq::display(c.error), c.display);
    EXPECT_EQ(kq::debug(c.error), c.debug);
  }
}

}  // namespace
}  // namespace kq::render

namespace kq::render {
namespace {

TEST(Draw, SkippedBlendModesAreAcceptedButNotQueued) {
  // The blend names are split at the comma, and the spaces around it do not count.
  RecordingGpu gpu(8192, parse_skip_draws(std::string("translucent , additive")));
  auto vb = testing::make_triangle_buffer(gpu);
  MaterialDesc glass;
  glass.blend = BlendMode::translucent();
  MaterialDesc glow;
  glow.blend = BlendMode::additive();
  ASSERT_TRUE(gpu.create_material(MaterialId{1}, glass));
  ASSERT_TRUE(gpu.create_material(MaterialId{2}, glow));
  ASSERT_TRUE(gpu.begin_frame({}));
  EXPECT_TRUE(gpu.draw(testing::triangle_record(vb, 1)));
  EXPECT_TRUE(gpu.draw(testing::triangle_record(vb, 2)));
  EXPECT_TRUE(gpu.draw(testing::triangle_record(vb, 3)));  // unknown: opaque, drawn
  ASSERT_TRUE(gpu.end_frame());
  ASSERT_EQ(gpu.frames()[0].commands.size(), 1u);
  EXPECT_EQ(gpu.frames()[0].commands[0].material.value, 3u);
  // A skipped draw returns success but takes no uniform block either: one drawn record leaves 256
  // bytes, not 768.
  EXPECT_TRUE(gpu.frames()[0].uniform_bytes.size() == 256u);
}

TEST(Draw, CommandsWrittenOverOldOnesEqualNewOnes) {
  // Every kind of command written over every other (the renderer reuses the last frame's
  // commands) comes out as the command made afresh.
  RecordingGpu gpu;
  auto vb = make_triangle_buffer(gpu, 4);
  VertexLayout wide = testing::position_layout();
  wide.stride = 16;
  std::vector<std::uint8_t> bytes(64, 0);
  // Four vertices of 16 bytes fill the 64 bytes exactly. The different stride gives this buffer a
  // layout that vb does not have, so reuse must also replace the layout.
  auto wide_vb = gpu.create_vertex_buffer({wide, 4, 0}, std::span<const std::uint8_t>(bytes)).value();
  auto ib = gpu.create_index_buffer(4, IndexFormat::U16, std::nullopt).value();
  MaterialDesc lit;
  lit.lit = true;
  MaterialDesc masked = lit;
  masked.blend = BlendMode::masked(0.5f);
  masked.double_sided = true;
  MaterialDesc glass;
  glass.blend = BlendMode::translucent();
  glass.depth_bias = true;
  ASSERT_TRUE(gpu.create_material(MaterialId{1}, lit));
  ASSERT_TRUE(gpu.create_material(MaterialId{2}, masked));
  ASSERT_TRUE(gpu.create_material(MaterialId{3}, glass));
  // prepare_draw_into takes the frame directly, so one is built by hand. Its three matrices cover
  // the instanced record's range, 1..3.
  OpenFrame frame;
  frame.palette.assign(3, identity_matrix());
  std::vector<DrawRecord> records;
  records.push_back(triangle_record(vb, 1));                   // casts, with a sphere
  records.push_back(triangle_record(wide_vb, 2));              // masked caster, other layout
  records.push_back(triangle_record(vb, 3));                   // translucent: no shadow
  records.push_back(triangle_record(vb, 9));                   // no material
  DrawRecord strip = triangle_record(vb, 1);
  strip.indexed = 1;
  strip.index_buffer = ib;
  strip.topology = Topology::TriangleStrip;
  strip.base_vertex = 1;
  records.push_back(strip);
  DrawRecord instanced = triangle_record(wide_vb, 1);
  instanced.instances = SkinRange{0, 1, 2};
  instanced.first = 1;
  records.push_back(instanced);
  // No blend mode is skipped, so each prepare call must report a command, and the translucent
  // record is compared too.
  const std::array<bool, 4> skip{};
  // The six records give 36 ordered pairs, including each record over itself. Order matters: a
  // command without a shadow written over a caster must clear the old shadow, while the reverse
  // must fill it in.
  for (const DrawRecord& old : records)
    for (const DrawRecord& rec : records) {
      // Declared inside the loop, so the command holds traces of old alone when rec is written
      // over it, and a mismatch points to a single pair.
      DrawCommand reused;
      ASSERT_TRUE(prepare_draw_into(gpu, &frame, 0, old, skip, reused).value());
      ASSERT_TRUE(prepare_draw_into(gpu, &frame, 0, rec, skip, reused).value());
      auto fresh = prepare_draw(gpu, &frame, 0, rec, skip).value();
      ASSERT_TRUE(fresh);
      EXPECT_EQ(reused, *fresh);
    }
}

}  // namespace
}  // namespace kq::render
