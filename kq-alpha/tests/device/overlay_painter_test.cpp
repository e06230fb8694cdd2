// The overlay painter on the device: one toolkit frame and one multiply batch over a grey world,
// read back at chosen pixels.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-alpha/overlay/overlay_painter.hpp"
#include "kq-alpha/overlay/overlay_state.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/multiply.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::alpha {
namespace {

using namespace kq::render;

constexpr std::uint32_t W = 64, H = 48;

float linear(float s) { return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f); }
float encoded(float l) {
  l = std::clamp(l, 0.0f, 1.0f);
  return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

struct Scene {
  std::unique_ptr<Renderer> gpu;
  VertexBufferHandle quad;

  static Scene make() {
    Scene s;
    auto made = new_offscreen_renderer(W, H);
    EXPECT_TRUE(made) << kq::display(made.error());
    if (!made) return s;
    s.gpu = std::move(*made);
    std::vector<float> v{-1, -1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f};
    std::vector<std::uint8_t> bytes(v.size() * 4);
    std::memcpy(bytes.data(), v.data(), bytes.size());
    auto layout = vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3}}).value();
    s.quad = s.gpu->create_vertex_buffer({layout, 6, 0}, std::span<const std::uint8_t>(bytes)).value();
    MaterialDesc grey;
    grey.color = {0.5f, 0.5f, 0.5f, 1};
    EXPECT_TRUE(s.gpu->create_material(MaterialId{1}, grey));
    return s;
  }

  // One frame of the grey world with the hook painting over it; the read-back pixels.
  std::vector<std::uint8_t> frame(const OverlayPainter& hook) {
    EXPECT_TRUE(gpu->begin_frame({}));
    DrawRecord r;
    r.vertex_buffer = quad;
    r.count = 6;
    r.material = MaterialId{1};
    EXPECT_TRUE(gpu->draw(r));
    auto end = gpu->end_frame_with_overlay(hook);
    EXPECT_TRUE(end) << kq::display(end.error());
    return gpu->read_back_frame().value_or(std::vector<std::uint8_t>{});
  }
};

TEST(OverlayPainterOnDevice, ToolkitWindowTextAndMultiplyBatch) {
  Scene scene = Scene::make();
  ASSERT_TRUE(scene.gpu);
  const auto base = scene.frame([](const PaintTarget&) {});
  ASSERT_EQ(base.size(), std::size_t{W} * H * 4);

  GuiContext gui;
  GuiInput input;
  input.screen = GuiRect{0, 0, W, H};
  gamehud::HudPictures pictures;
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(40, 30));
    ImGui::Begin("t", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar);
    ImGui::Text("Hi");
    ImGui::End();
    // Half-red multiply over the window's lower right corner and the world beside it.
    auto painter = gui.painter_for(ImGui::GetForegroundDrawList());
    gamehud::HudQuad q = gamehud::solid_quad(gamehud::rect_corners({40, 30, 64, 48}, 0), {1, 0, 0, 0.5f});
    q.multiply = 1;
    gamehud::paint_hud_layer(*painter, pictures, std::span(&q, 1));
  };
  // A new window shows from its second frame; the first frame's texture changes are kept.
  std::optional<PendingPaint> pending;
  hand_over_paint(pending, gui.run(input, body).paint);
  hand_over_paint(pending, gui.run(input, body).paint);

  std::unique_ptr<GuiPainter> painter;
  std::unordered_set<GuiTextureId> uploaded;
  GuiPainterFactory make = make_device_painter;
  std::uint32_t format = 0;
  const auto img = scene.frame([&](const PaintTarget& t) {
    format = t.format;
    paint_overlay({painter, pending, uploaded, make}, t);
  });
  ASSERT_EQ(img.size(), base.size());
  EXPECT_TRUE(scene.gpu->device_errors().empty()) << scene.gpu->device_errors().front();
  EXPECT_TRUE(uploaded.contains(font_gui_texture));

  const bool srgb = format == 0x13 || format == 0x18;
  auto at = [&](const std::vector<std::uint8_t>& p, std::uint32_t x, std::uint32_t y, int c) {
    return p[(std::size_t{y} * W + x) * 4 + c] / 255.0f;
  };
  // Premultiplied colour over the frame: c + beneath x (1 - a), in the target's own terms.
  auto over = [&](float c, float a, float beneath) {
    return srgb ? encoded(linear(c) + linear(beneath) * (1 - a)) : c + beneath * (1 - a);
  };
  auto times = [&](float beneath, float f) { return srgb ? encoded(linear(beneath) * f) : beneath * f; };
  const Rgb f = multiply_factor({1, 0, 0, 0.5f}, srgb);

  // Outside the window and the batch: the world as it was.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(img, 2, 2, c), at(base, 2, 2, c), 1.5f / 255) << c;
  // The dark theme's window background (0.06 at 0.94: bytes 15 and 240, premultiplied 14).
  const float bg = over(14 / 255.0f, 240 / 255.0f, at(base, 20, 37, 0));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(img, 20, 37, c), bg, 3.0f / 255) << c;
  // The text is drawn light on the background somewhere in its line.
  float brightest = 0;
  for (std::uint32_t y = 16; y < 32; ++y)
    for (std::uint32_t x = 16; x < 40; ++x) brightest = std::max(brightest, at(img, x, y, 1));
  EXPECT_GT(brightest, bg + 0.4f);
  // The multiply batch over the window background and over the world.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(at(img, 44, 36, c), times(bg, f[c]), 3.0f / 255) << c;
    EXPECT_NEAR(at(img, 60, 45, c), times(at(base, 60, 45, c), f[c]), 3.0f / 255) << c;
  }

  // The next frame has no job: the overlay is not drawn again.
  const auto plain = scene.frame([&](const PaintTarget& t) { paint_overlay({painter, pending, uploaded, make}, t); });
  ASSERT_EQ(plain.size(), base.size());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(plain, 20, 37, c), at(base, 20, 37, c), 1.5f / 255) << c;
}

}  // namespace
}  // namespace kq::alpha
