// The overlay's multiply blend on the device: shapes multiplied onto a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kq-render/gpu/multiply.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/multiply.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

int srgb_byte(float linear) {
  float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(std::clamp(s, 0.0f, 1.0f) * 255.0f));
}

TEST(MultiplyOnDevice, ShapesMultiplyThePictureBeneath) {
  constexpr std::uint32_t W = 16, H = 8;
  auto made = new_offscreen_renderer(W, H);
  ASSERT_TRUE(made) << kq::display(made.error());
  Renderer& gpu = **made;
  // A grey world: an unlit quad over the whole target.
  std::vector<float> v{-1, -1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f};
  std::vector<std::uint8_t> bytes(v.size() * 4);
  std::memcpy(bytes.data(), v.data(), bytes.size());
  auto layout = vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3}}).value();
  auto vb = gpu.create_vertex_buffer({layout, 6, 0}, std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(vb);
  MaterialDesc grey;
  grey.color = {0.8f, 0.8f, 0.8f, 1};
  ASSERT_TRUE(gpu.create_material(MaterialId{1}, grey));

  // Left half: a red image at half alpha. Right half: a callback painted without the
  // pipeline's resources, which draws nothing.
  MultiplyImage red{7, 1, 1, {255, 0, 0, 255}};
  auto vert = [](float x, float y) { return MultiplyVertex{{x, y}, {0.5f, 0.5f}, {1, 1, 1, 0.5f}}; };
  MultiplyCallback left{red, {vert(-1, -1), vert(0, -1), vert(0, 1), vert(-1, -1), vert(0, 1), vert(-1, 1)}, 1, 10};
  MultiplyCallback right = left;
  right.key = 2;
  right.vertices = {vert(0, -1), vert(1, -1), vert(1, 1)};

  CallbackResources resources;
  std::uint32_t format = 0;
  ASSERT_TRUE(gpu.begin_frame({}));
  DrawRecord r;
  r.vertex_buffer = *vb;
  r.count = 6;
  r.material = MaterialId{1};
  ASSERT_TRUE(gpu.draw(r));
  auto end = gpu.end_frame_with_overlay([&](const OverlayTarget& t) {
    format = t.format;
    create_multiply_pipeline(resources, t.device, t.format);
    run_multiply_pass(resources, std::span(&left, 1), t);
    // A painter whose resources hold no multiply pipeline draws nothing.
    CallbackResources without;
    run_multiply_pass(without, std::span(&right, 1), t);
    EXPECT_EQ(multiply_counts(without).vertex_buffers, 0u);
  });
  ASSERT_TRUE(end) << kq::display(end.error());
  auto img = gpu.read_back_frame();
  ASSERT_TRUE(img);
  EXPECT_TRUE(gpu.device_errors().empty()) << gpu.device_errors().front();
  EXPECT_EQ(multiply_counts(resources).images, 1u);
  EXPECT_EQ(multiply_counts(resources).vertex_buffers, 1u);

  // The target is sRGB-encoded (RGBA8UnormSrgb, 0x13) when the overlay's view keeps it.
  bool srgb = format == 0x13;
  Rgb f = multiply_factor({1, 0, 0, 0.5f}, srgb);
  auto pixel = [&](std::uint32_t x, std::uint32_t y) { return img->data() + (y * W + x) * 4; };
  auto expect = [&](std::uint32_t x, std::uint32_t y, Rgb want) {
    const std::uint8_t* p = pixel(x, y);
    for (int i = 0; i < 3; ++i) {
      int w = srgb ? srgb_byte(want[i]) : static_cast<int>(std::lround(want[i] * 255));
      EXPECT_NEAR(p[i], w, 2) << x << "," << y << " channel " << i;
    }
    EXPECT_EQ(p[3], 255);
  };
  float base = 0.8f;
  if (!srgb) base = srgb_byte(0.8f) / 255.0f;  // a plain view multiplies the encoded value
  expect(3, 4, {base * f[0], base * f[1], base * f[2]});
  expect(12, 4, {base, base, base});
  ASSERT_TRUE(gpu.release_vertex_buffer(*vb));
}

}  // namespace
}  // namespace kq::render
