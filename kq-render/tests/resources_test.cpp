// Resource tables, creation checks and partial writes, through the recording fake.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "kq-render/recording_gpu.hpp"
#include "kq-render/resources.hpp"

namespace kq::render {
namespace {

using testing::position_layout;

// Drives a RecordingGpu through creation, write and release calls, then compares error text, live
// counts, stored bytes and the recorded call strings. A test that needs the fake makes its own, so
// slots start at index 0 and handles such as 0v0 can be predicted. bytes gives the span those
// calls take; it only views the vector, which must stay alive and unresized while the span is
// used. The bounding-sphere test needs no fake and passes raw bytes straight in.
std::span<const std::uint8_t> bytes(const std::vector<std::uint8_t>& v) { return v; }

TEST(SlotTables, StaleHandlesAndReuse) {
  RecordingGpu gpu;
  auto a = testing::make_triangle_buffer(gpu);
  EXPECT_EQ(handle_text(a), "0v0");
  ASSERT_TRUE(gpu.release_vertex_buffer(a));
  auto again = gpu.release_vertex_buffer(a);
  ASSERT_FALSE(again);
  EXPECT_EQ(kq::display(again.error()), "handle 0v0 is not a live buffer");
  auto b = testing::make_triangle_buffer(gpu);
  EXPECT_EQ(b.index, 0u);
  // Slot 0 is reused with its generation raised to 1, so the old 0v0 stays dead though its index
  // is live again. The write below is empty and at offset 0, leaving only the handle to refuse.
  EXPECT_EQ(b.generation, 1u);
  EXPECT_EQ(kq::display(gpu.write_vertices(a, 0, {}).error()), "handle 0v0 is not a live buffer");
  EXPECT_EQ(gpu.resource_counts(), (ResourceCounts{1, 0, 0}));

  // Two releases then two creates reuse the slots last released first.
  auto c = testing::make_triangle_buffer(gpu);
  ASSERT_TRUE(gpu.release_vertex_buffer(b));
  ASSERT_TRUE(gpu.release_vertex_buffer(c));
  EXPECT_EQ(testing::make_triangle_buffer(gpu).index, c.index);
  EXPECT_EQ(testing::make_triangle_buffer(gpu).index, b.index);
  EXPECT_EQ(gpu.resource_counts(), (ResourceCounts{2, 0, 0}));
}

TEST(SlotTables, CountsPerKind) {
  RecordingGpu gpu;
  auto v1 = testing::make_triangle_buffer(gpu);
  testing::make_triangle_buffer(gpu);
  ASSERT_TRUE(gpu.release_vertex_buffer(v1));
  EXPECT_EQ(gpu.resource_counts(), (ResourceCounts{1, 0, 0}));
  auto ib = gpu.create_index_buffer(3, IndexFormat::U16, std::nullopt).value();
  std::vector<std::uint8_t> texel{1, 2, 3, 4};
  std::span<const std::uint8_t> mips[] = {texel};
  auto tex = gpu.create_texture({1, 1, false}, mips).value();
  EXPECT_EQ(gpu.resource_counts(), (ResourceCounts{1, 1, 1}));
  ASSERT_TRUE(gpu.release_index_buffer(ib));
  ASSERT_TRUE(gpu.release_texture(tex));
  EXPECT_FALSE(gpu.release_texture(tex));
  EXPECT_EQ(gpu.resource_counts(), (ResourceCounts{1, 0, 0}));
}

TEST(VertexBuffers, InitialDataSizeAndPadding) {
  RecordingGpu gpu;
  // Three vertices of stride 6 are 18 bytes. The stored buffer is padded to 20, a multiple of 4,
  // but supplied data is checked against the unpadded 18.
  VertexLayout l{{{0, VertexFormat::Float1, Semantic::color()}}, 6};
  std::vector<std::uint8_t> data(18, 7);
  auto h = gpu.create_vertex_buffer({l, 3, 0}, bytes(data));
  ASSERT_TRUE(h);
  EXPECT_EQ(gpu.vertex_bytes(*h)->size(), 20u);
  std::vector<std::uint8_t> short_data(17, 7);
  auto bad = gpu.create_vertex_buffer({l, 3, 0}, bytes(short_data));
  ASSERT_FALSE(bad);
  EXPECT_EQ(kq::display(bad.error()), "initial data is 17 bytes, buffer is 18");
  auto empty = gpu.create_vertex_buffer({l, 0, 0}, std::nullopt);
  EXPECT_EQ(gpu.vertex_bytes(*empty)->size(), 4u);
  // A size past 32 bits is refused before anything is allocated, with or without data.
  VertexLayout wide{{{0, VertexFormat::Float1, Semantic::color()}}, 65536};
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the size has to be worked out in 64.
  auto huge = gpu.create_vertex_buffer({wide, 65536, 0}, std::nullopt);
  ASSERT_FALSE(huge);
  EXPECT_EQ(*huge.error().get<RenderError::InitialDataSize>(),
            (RenderError::InitialDataSize{4294967296ull, 0}));
  EXPECT_EQ(gpu.resource_counts(), (ResourceCounts{2, 0, 0}));
}

TEST(VertexBuffers, WriteChecks) {
  RecordingGpu gpu;
  auto h = testing::make_triangle_buffer(gpu);  // 36 bytes
  std::vector<std::uint8_t> four(4, 1);
  auto unaligned = gpu.write_vertices(h, 2, bytes(four));
  ASSERT_FALSE(unaligned);
  EXPECT_EQ(kq::display(unaligned.error()),
            "vertex writes not aligned to 4 bytes is not supported by this backend");
  // Offset 34 is also unaligned, so this message shows that the range is checked before the
  // alignment.
  auto past = gpu.write_vertices(h, 34, bytes(four));
  ASSERT_FALSE(past);
  EXPECT_EQ(kq::display(past.error()), "write of 4 bytes at offset 34 overruns a 36-byte buffer");
  // Adding 4 to this offset wraps round to 2 in 64 bits, so a plain offset + size comparison would
  // let it through.
  auto huge = gpu.write_vertices(h, ~0ull - 1, bytes(four));
  EXPECT_TRUE(huge.error().get<RenderError::WriteOutOfBounds>());
  // The refused writes above leave the sphere alone. The accepted one ends exactly at byte 36 and
  // drops it, since the positions it was computed from may have changed.
  ASSERT_TRUE(gpu.vertex_buffer(h)->sphere);
  ASSERT_TRUE(gpu.write_vertices(h, 32, bytes(four)));
  EXPECT_FALSE(gpu.vertex_buffer(h)->sphere);  // forgotten after a write
}

TEST(IndexBuffers, PartialWritesWidenToWords) {
  RecordingGpu gpu;
  auto h = gpu.create_index_buffer(3, IndexFormat::U16, std::nullopt).value();
  EXPECT_EQ(gpu.index_buffer(h)->cpu.size(), 6u);
  EXPECT_EQ(gpu.index_bytes(h)->size(), 8u);
  std::vector<std::uint8_t> two{0x34, 0x12};
  // Two bytes at offset 2 go out as the whole word 0-3, its other half taken from the CPU copy.
  ASSERT_TRUE(gpu.write_indices(h, 2, bytes(two)));
  EXPECT_EQ(gpu.calls().back(), "write_indices 0v0 0 4");
  std::vector<std::uint8_t> want{0, 0, 0x34, 0x12, 0, 0, 0, 0};
  EXPECT_EQ(*gpu.index_bytes(h), want);
  // The last index: copied up to the CPU copy's end, zero-filled to the word.
  ASSERT_TRUE(gpu.write_indices(h, 4, bytes(two)));
  EXPECT_EQ(gpu.calls().back(), "write_indices 0v0 4 4");
  // The limit is the 6 bytes of indices, not the 8 bytes of the padded buffer.
  auto past = gpu.write_indices(h, 6, bytes(two));
  EXPECT_EQ(kq::display(past.error()), "write of 2 bytes at offset 6 overruns a 6-byte buffer");
  std::vector<std::uint8_t> odd(5, 0);
  EXPECT_TRUE(gpu.create_index_buffer(3, IndexFormat::U16, bytes(odd))
                  .error()
                  .get<RenderError::InitialDataSize>());
}

TEST(Textures, SizeAndMipChecks) {
  RecordingGpu gpu(512);
  std::vector<std::vector<std::uint8_t>> chain;
  // Sizes 256 down to 1 make nine levels; the tenth repeats 1x1, so its data size is plausible and
  // only the count is wrong.
  for (int i = 0; i < 10; ++i) {
    std::uint32_t s = std::max(256u >> i, 1u);
    chain.emplace_back(s * s * 4, 0);
  }
  std::vector<std::span<const std::uint8_t>> spans(chain.begin(), chain.end());
  auto ten = gpu.create_texture({256, 256, false}, spans);
  ASSERT_FALSE(ten);
  EXPECT_EQ(kq::display(ten.error()), "bad texture: 10 mips for a 256x256 texture");
  spans.pop_back();
  EXPECT_TRUE(gpu.create_texture({256, 256, false}, spans));
  // A zero side is reported before the mip count, though nine mips are also too many for 0x4.
  auto zero = gpu.create_texture({0, 4, false}, spans);
  EXPECT_EQ(kq::display(zero.error()), "bad texture: 0x4 texture");
  std::vector<std::span<const std::uint8_t>> none;
  EXPECT_FALSE(gpu.create_texture({1, 1, false}, none));
  std::vector<std::uint8_t> four(4), five(5);
  std::span<const std::uint8_t> one[] = {four};
  EXPECT_TRUE(gpu.create_texture({1, 1, false}, one));
  std::span<const std::uint8_t> wrong[] = {five};
  EXPECT_EQ(kq::display(gpu.create_texture({1, 1, false}, wrong).error()),
            "initial data is 5 bytes, buffer is 4");
  std::vector<std::uint8_t> wide(1024 * 4);
  std::span<const std::uint8_t> big[] = {wide};
  EXPECT_EQ(kq::display(gpu.create_texture({1024, 1, false}, big).error()),
            "bad texture: 1024x1 exceeds the device limit of 512");
}

TEST(Materials, ReleasedTextureKeepsTheOldMaterial) {
  RecordingGpu gpu;
  std::vector<std::uint8_t> texel(4, 255);
  std::span<const std::uint8_t> mips[] = {texel};
  auto tex = gpu.create_texture({1, 1, false}, mips).value();
  MaterialDesc red;
  red.color = {1, 0, 0, 1};
  ASSERT_TRUE(gpu.create_material(MaterialId{5}, red));
  ASSERT_TRUE(gpu.release_texture(tex));
  MaterialDesc textured;
  textured.layers[2] = TerrainLayer{{}, tex};
  // The layer names a released texture, so the call fails, and the red material with its green of
  // 0 has to survive under the same id.
  auto r = gpu.create_material(MaterialId{5}, textured);
  ASSERT_FALSE(r);
  EXPECT_EQ(kq::display(r.error()), "handle 0v0 is not a live buffer");
  EXPECT_EQ(gpu.material(MaterialId{5})->color[1], 0.0f);
}

TEST(BoundingSphere, FromPositions) {
  VertexLayout l = position_layout();
  // The fourth vertex has a NaN and is skipped whole; its 100s would otherwise stretch the box,
  // which runs from (-1, 0, 0) to (3, 2, 4).
  auto data = testing::float_bytes({-1, 0, 0, 3, 2, 0, 1, 1, 4, NAN, 100, 100});
  auto s = vertex_bounding_sphere(l, data);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->center, (Vec3{1, 1, 2}));
  // Half the diagonal of the 4 x 2 x 4 box: sqrt(36) / 2 = 3.
  EXPECT_FLOAT_EQ(s->radius, std::sqrt(16.0f + 4 + 16) / 2);
  // Half floats: 1.0 = 0x3c00, -2.0 = 0xc000.
  VertexLayout h{{{0, VertexFormat::Float16x4, Semantic::position()}}, 8};
  std::vector<std::uint8_t> hb{0x00, 0x3c, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x00};
  auto hs = vertex_bounding_sphere(h, hb);
  ASSERT_TRUE(hs);
  EXPECT_EQ(hs->center, (Vec3{1, -2, 0}));
  VertexLayout two{{{0, VertexFormat::Float2, Semantic::position()}}, 8};
  // A two-float position has no z, and a buffer whose only vertex holds a NaN leaves nothing to
  // bound, so neither yields a sphere.
  EXPECT_FALSE(vertex_bounding_sphere(two, hb));
  EXPECT_FALSE(vertex_bounding_sphere(l, testing::float_bytes({NAN, 0, 0})));
  // The smallest subnormal half is 2^-24; an exponent of all ones with a zero mantissa is
  // infinity.
  EXPECT_EQ(half_to_float(0x0001), std::ldexp(1.0f, -24));
  EXPECT_TRUE(std::isinf(half_to_float(0x7c00)));
}

}  // namespace
}  // namespace kq::render
