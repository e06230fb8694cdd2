#pragma once
// Small layouts and vertex data shared by the renderer's tests.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "kq-render/gpu.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render::testing {

inline VertexLayout position_layout() {
  return vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3}}).value();
}

inline std::vector<std::uint8_t> float_bytes(std::initializer_list<float> values) {
  std::vector<std::uint8_t> out(values.size() * 4);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

inline VertexBufferHandle make_triangle_buffer(Gpu& gpu, std::uint32_t vertices = 3) {
  std::vector<float> v;
  for (std::uint32_t i = 0; i < vertices; ++i) v.insert(v.end(), {float(i), 0.0f, 0.0f});
  std::vector<std::uint8_t> bytes(v.size() * 4);
  std::memcpy(bytes.data(), v.data(), bytes.size());
  return gpu.create_vertex_buffer({position_layout(), vertices, 0},
                                  std::span<const std::uint8_t>(bytes)).value();
}

inline DrawRecord triangle_record(VertexBufferHandle vb, std::uint32_t material = 0) {
  DrawRecord r;
  r.vertex_buffer = vb;
  r.count = 3;
  r.material = MaterialId{material};
  return r;
}

// A suite of tests sharing one offscreen renderer of Width x Height on the machine's GPU.
// CI has the same machine: a device that cannot be made is a failure, not a skip. Each test's
// buffers and textures named in `buffers_` and `textures_` are released after it, and the
// device must have reported no errors.
template <std::uint32_t Width, std::uint32_t Height>
class OffscreenSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto r = new_offscreen_renderer(Width, Height);
    ASSERT_TRUE(r) << kq::display(r.error());
    renderer_ = r->release();
  }
  static void TearDownTestSuite() {
    delete renderer_;
    renderer_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(renderer_, nullptr); }
  void TearDown() override {
    if (!renderer_) return;
    auto errors = renderer_->device_errors();
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (auto h : buffers_) EXPECT_TRUE(renderer_->release_vertex_buffer(h));
    for (auto h : textures_) EXPECT_TRUE(renderer_->release_texture(h));
  }
  Renderer& gpu() { return *renderer_; }

  // A 1 x 1 texture of one texel, released after the test (none when it cannot be made).
  TextureHandle texel_texture(std::array<std::uint8_t, 4> rgba, bool linear_values) {
    std::span<const std::uint8_t> mips[] = {rgba};
    auto t = gpu().create_texture({1, 1, linear_values}, mips);
    EXPECT_TRUE(t);
    if (!t) return {};
    textures_.push_back(*t);
    return *t;
  }

  // One frame of the skins and draws, read back (zeros when it cannot be read).
  std::vector<std::uint8_t> render_frame(const FrameDescription& d,
                                         const std::vector<DrawRecord>& draws,
                                         const std::vector<std::vector<Mat4>>& skins = {}) {
    EXPECT_TRUE(gpu().begin_frame(d));
    for (const auto& s : skins) EXPECT_TRUE(gpu().set_skin(s));
    for (const auto& r : draws) {
      auto ok = gpu().draw(r);
      EXPECT_TRUE(ok) << kq::display(ok.error());
    }
    auto end = gpu().end_frame();
    EXPECT_TRUE(end) << kq::display(end.error());
    auto img = gpu().read_back_frame();
    EXPECT_TRUE(img);
    return img.value_or(std::vector<std::uint8_t>(std::size_t{Width} * Height * 4));
  }

  static inline Renderer* renderer_ = nullptr;
  std::vector<VertexBufferHandle> buffers_;
  std::vector<TextureHandle> textures_;
};

}  // namespace kq::render::testing
