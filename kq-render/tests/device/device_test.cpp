// The real device: an offscreen renderer on the machine's GPU, frames read back and checked at
// chosen pixels against what the shaders must give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kq-render/tests/fixtures.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/gpu/shader.hpp"

namespace kq::render {
namespace {

// sRGB encoding of a linear value as the target format stores it.
int srgb_byte(float linear) {
  float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(s * 255.0f));
}

class Device : public testing::OffscreenSuite<64, 48> {};

struct Pixel {
  int r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};
void PrintTo(const Pixel& p, std::ostream* os) {
  *os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}
// Within one step of the 8-bit encoding (GPUs round the sRGB encoding either way).
::testing::AssertionResult near(const Pixel& got, const Pixel& want) {
  if (std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 &&
      std::abs(got.b - want.b) <= 1 && std::abs(got.a - want.a) <= 1)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ", "
                                       << got.a << ") is not (" << want.r << ", " << want.g
                                       << ", " << want.b << ", " << want.a << ")";
}
Pixel pixel(const std::vector<std::uint8_t>& img, std::uint32_t width, std::uint32_t x,
            std::uint32_t y) {
  const std::uint8_t* p = img.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(Device, AdapterIsNamed) {
  AdapterSummary a = gpu().gpu_adapter_info();
  EXPECT_FALSE(a.name.empty());
  EXPECT_FALSE(a.backend.empty());
}

TEST_F(Device, EmptyFrameIsTheSkyColour) {
  FrameDescription d = set_view_projection({0, 0, 0}, {0, 0, -1}, 1.0f, 64.0f / 48, 0.1f, 100);
  d.sky = {0.5f, 0.25f, 0.0f, 0.0f};
  ASSERT_TRUE(gpu().begin_frame(d));
  ASSERT_TRUE(gpu().end_frame());
  auto img = gpu().read_back_frame();
  ASSERT_TRUE(img) << kq::display(img.error());
  ASSERT_EQ(img->size(), 64u * 48 * 4);
  Pixel want{srgb_byte(0.5f), srgb_byte(0.25f), 0, 255};
  EXPECT_TRUE(near(pixel(*img, 64, 0, 0), want));
  EXPECT_TRUE(near(pixel(*img, 64, 63, 47), want));
  auto again = gpu().read_back_frame();
  EXPECT_EQ(*again, *img);
}

TEST(ReadBack, OddWidthRowsComeBackUnpadded) {
  auto r = new_offscreen_renderer(65, 3);
  ASSERT_TRUE(r) << kq::display(r.error());
  Renderer& gpu = **r;
  // Before any frame the target holds whatever the device cleared it to; after one frame the
  // sky colour fills every row.
  FrameDescription d;
  d.sky = {1, 0, 0, 0};
  ASSERT_TRUE(gpu.begin_frame(d));
  ASSERT_TRUE(gpu.end_frame());
  auto img = gpu.read_back_frame();
  ASSERT_TRUE(img);
  ASSERT_EQ(img->size(), 65u * 3 * 4);
  EXPECT_EQ(pixel(*img, 65, 64, 2), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*img, 65, 0, 1), (Pixel{255, 0, 0, 255}));
  EXPECT_TRUE(gpu.device_errors().empty());
}

TEST_F(Device, ResizeAndPresentModeNoOps) {
  std::uint32_t w = gpu().width(), h = gpu().height();
  gpu().resize_targets(0, 10);
  gpu().resize_targets(10, 0);
  gpu().resize_targets(w, h);
  gpu().set_present_mode(false);  // an offscreen target has no present mode
  EXPECT_EQ(gpu().width(), w);
  EXPECT_EQ(gpu().height(), h);
  ASSERT_TRUE(gpu().begin_frame({}));
  ASSERT_TRUE(gpu().end_frame());
  EXPECT_EQ(gpu().read_back_frame()->size(), std::size_t{w} * h * 4);
}

TEST_F(Device, PipelinesAreCachedPerLayoutAndKey) {
  auto before = gpu().cache_counts();
  VertexLayout a = testing::position_layout();
  VertexLayout b = a;
  b.stride = 16;  // same elements, another stride: another module
  std::vector<std::uint8_t> data_a(36, 0), data_b(48, 0);
  auto va = gpu().create_vertex_buffer({a, 3, 0}, std::span<const std::uint8_t>(data_a)).value();
  auto vb = gpu().create_vertex_buffer({b, 3, 0}, std::span<const std::uint8_t>(data_b)).value();
  MaterialDesc opaque;
  opaque.lit = true;
  MaterialDesc masked = opaque;
  masked.blend = BlendMode::masked(0.5f);
  MaterialDesc biased = opaque;
  biased.depth_bias = true;
  ASSERT_TRUE(gpu().create_material(MaterialId{100}, opaque));
  ASSERT_TRUE(gpu().create_material(MaterialId{101}, masked));
  ASSERT_TRUE(gpu().create_material(MaterialId{102}, biased));
  ASSERT_TRUE(gpu().begin_frame({}));
  // Repeats in a row and after other keys find the pipelines made before.
  for (std::uint32_t m : {100u, 100u, 101u, 102u, 100u}) {
    ASSERT_TRUE(gpu().draw(testing::triangle_record(va, m)));
  }
  ASSERT_TRUE(gpu().draw(testing::triangle_record(vb, 100)));
  ASSERT_TRUE(gpu().end_frame());
  auto after = gpu().cache_counts();
  EXPECT_EQ(after.modules - before.modules, 2u);
  EXPECT_EQ(after.standard - before.standard, 4u);  // opaque, masked, biased; layout b
  EXPECT_EQ(after.shadow - before.shadow, 3u);      // opaque and masked casters; layout b
  ASSERT_TRUE(gpu().release_vertex_buffer(va));
  ASSERT_TRUE(gpu().release_vertex_buffer(vb));
}

TEST_F(Device, ManyDrawsGrowTheUniformBuffer) {
  std::vector<std::uint8_t> data(36, 0);
  auto v = gpu().create_vertex_buffer({testing::position_layout(), 3, 0},
                                      std::span<const std::uint8_t>(data)).value();
  ASSERT_TRUE(gpu().begin_frame({}));
  for (int i = 0; i < 1025; ++i) ASSERT_TRUE(gpu().draw(testing::triangle_record(v, 0)));
  std::vector<Mat4> bones(1100, identity_matrix());  // past the first palette texture's rows
  ASSERT_TRUE(gpu().set_skin(bones));
  ASSERT_TRUE(gpu().end_frame());
  ASSERT_TRUE(gpu().release_vertex_buffer(v));
}

TEST(FrameStorage, AFrameAfterABiggerOneDrawsAsOnAFreshRenderer) {
  // The frame's palette, uniform blocks, commands and plan are kept from frame to frame; what a
  // bigger frame left in them must not show in the next.
  auto draw_small = [](Renderer& gpu, VertexBufferHandle v) {
    EXPECT_TRUE(gpu.begin_frame({}));
    DrawRecord r = testing::triangle_record(v, 0);
    r.world[12] = 0.25f;
    EXPECT_TRUE(gpu.draw(r));
    EXPECT_TRUE(gpu.end_frame());
    return gpu.read_back_frame().value();
  };
  const std::vector<std::uint8_t> tri = testing::float_bytes({-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.5f, 0.5f});
  auto make = [&](Renderer& gpu) {
    return gpu.create_vertex_buffer({testing::position_layout(), 3, 0}, std::span<const std::uint8_t>(tri)).value();
  };
  auto fresh = new_offscreen_renderer(16, 16);
  ASSERT_TRUE(fresh) << kq::display(fresh.error());
  auto fv = make(**fresh);
  auto want = draw_small(**fresh, fv);

  auto reused = new_offscreen_renderer(16, 16);
  ASSERT_TRUE(reused) << kq::display(reused.error());
  Renderer& gpu = **reused;
  auto v = make(gpu);
  ASSERT_TRUE(gpu.begin_frame({}));
  std::vector<Mat4> bones(300, identity_matrix());
  ASSERT_TRUE(gpu.set_skin(bones));
  for (int i = 0; i < 40; ++i) {
    DrawRecord r = testing::triangle_record(v, 0);
    r.world[12] = -0.5f + 0.025f * i;
    ASSERT_TRUE(gpu.draw(r));
  }
  ASSERT_TRUE(gpu.end_frame());
  EXPECT_EQ(draw_small(gpu, v), want);
  EXPECT_TRUE(gpu.release_vertex_buffer(v));
  EXPECT_TRUE((*fresh)->release_vertex_buffer(fv));
}

}  // namespace
}  // namespace kq::render
