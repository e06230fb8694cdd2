// The overlay painter on the device: a HUD frame of toolkit windows (about 2,000 vertices)
// and 20 Flash widgets' quad runs with a multiply batch each, painted over an empty frame and
// read back, against the same frame without the overlay.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-alpha/overlay/overlay_painter.hpp"
#include "kq-render/gpu/renderer.hpp"

namespace {

using namespace kq::alpha;

constexpr std::uint32_t W = 1280, H = 720;

// The toolkit's own vertices: its meshes sample the font atlas.
std::size_t toolkit_vertices(const PendingPaint& p) {
  std::size_t n = 0;
  for (const auto& q : p.primitives)
    if (const auto* m = std::get_if<ClippedMesh>(&q))
      if (m->mesh.texture == font_gui_texture) n += m->mesh.vertices.size();
  return n;
}

// One frame's job: two text windows and 20 widgets of 12 quads, one of them multiplied.
PendingPaint hud_frame(GuiContext& gui, const gamehud::HudPictures& pictures) {
  GuiInput input;
  input.screen = GuiRect{0, 0, W, H};
  auto frame = gui.run(input, [&] {
    for (int w = 0; w < 2; ++w) {
      ImGui::SetNextWindowPos(ImVec2(20.0f + 400 * w, 20));
      ImGui::SetNextWindowSize(ImVec2(380, 300));
      ImGui::Begin(w == 0 ? "cheats" : "shop");
      for (int i = 0; i < 12; ++i) ImGui::Text("Line %d of the window text", i);
      ImGui::End();
    }
    auto painter = gui.painter_for(ImGui::GetForegroundDrawList());
    std::vector<gamehud::HudQuad> quads;
    for (int widget = 0; widget < 20; ++widget) {
      quads.clear();
      for (int i = 0; i < 12; ++i) {
        const float x = 40.0f * widget, y = 400.0f + 20 * i;
        quads.push_back(gamehud::solid_quad(gamehud::rect_corners({x, y, x + 30, y + 15}, 0), {1, 0.5f, 0.2f, 0.8f}));
      }
      quads[5].multiply = 1;
      gamehud::paint_hud_layer(*painter, pictures, quads);
    }
  });
  return std::move(frame.paint);
}

std::unique_ptr<kq::render::Renderer> renderer(benchmark::State& state) {
  auto made = kq::render::new_offscreen_renderer(W, H);
  if (!made) state.SkipWithError("no GPU device");
  return made ? std::move(*made) : nullptr;
}

void BM_FrameWithoutOverlay(benchmark::State& state) {
  auto gpu = renderer(state);
  if (!gpu) return;
  for (auto _ : state) {
    (void)gpu->begin_frame({});
    (void)gpu->end_frame_with_overlay([](const PaintTarget&) {});
    benchmark::DoNotOptimize(gpu->read_back_frame());
  }
}
BENCHMARK(BM_FrameWithoutOverlay)->Unit(benchmark::kMillisecond);

void BM_PaintOverlayHudFrame(benchmark::State& state) {
  auto gpu = renderer(state);
  if (!gpu) return;
  GuiContext gui;
  gamehud::HudPictures pictures;
  std::unique_ptr<GuiPainter> painter;
  std::optional<PendingPaint> pending;
  std::unordered_set<GuiTextureId> uploaded;
  GuiPainterFactory make = make_device_painter;
  std::size_t vertices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pending = hud_frame(gui, pictures);
    vertices = toolkit_vertices(*pending);
    state.ResumeTiming();
    (void)gpu->begin_frame({});
    (void)gpu->end_frame_with_overlay([&](const PaintTarget& t) { paint_overlay({painter, pending, uploaded, make}, t); });
    benchmark::DoNotOptimize(gpu->read_back_frame());
  }
  state.counters["toolkit_vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_PaintOverlayHudFrame)->Unit(benchmark::kMillisecond);

}  // namespace
