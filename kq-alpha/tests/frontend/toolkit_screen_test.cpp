// The front-end screen and the overlay canvas over the real toolkit, in headless frames: the
// movie's texture made once and then updated in place, the pointer's presses, and texts placed
// by their anchors.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>

#include "kq-alpha/frontend/front_end.hpp"
#include "kq-alpha/pause/toolkit_canvas.hpp"

namespace kq::alpha::frontend {
namespace {

struct StillMovie final : FlowMovie {
  const std::string& name() const override { return n; }
  bool clock(engine::Mixer&) override { return false; }
  void take_frames_until(double) override {}
  bool has_frame() const override { return true; }
  std::uint64_t frame_index() const override { return index; }
  std::optional<std::uint64_t> voice() const override { return std::nullopt; }
  const std::vector<std::uint8_t>* frame(std::uint32_t& w, std::uint32_t& h) const override {
    w = 4;
    h = 2;
    return &pixels;
  }
  std::string n = "Orvane";
  std::uint64_t index = 0;
  // Four bytes for each of the 4 by 2 pixels that frame() reports, so 32; the sizes must change
  // together.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(32, 255);
};

// The texture updates of a frame beyond the toolkit's own two.
std::vector<GuiTextureUpdate> movie_updates(const GuiContext::Frame& f) {
  std::vector<GuiTextureUpdate> out;
  for (const auto& u : f.paint.textures.set)
    if (u.id > font_gui_texture) out.push_back(u);
  return out;
}

bool draws_texture(const GuiContext::Frame& f, GuiTextureId id) {
  for (const auto& p : f.paint.primitives) {
    const auto* m = std::get_if<ClippedMesh>(&p);
    if (m && m->mesh.texture == id) return true;
  }
  return false;
}

TEST(ToolkitScreen, TheMovieTextureIsMadeOnceThenUpdatedInPlace) {
  GuiContext gui;
  GuiInput input;
  input.screen = GuiRect{0, 0, 800, 400};
  input.time = 1;
  ShellFlow flow;
  auto movie = std::make_unique<StillMovie>();
  // The flow takes ownership, so this pointer serves to change the frame index later and is good
  // only while flow.movie holds the same movie.
  StillMovie* m = movie.get();
  flow.movie = std::move(movie);
  auto first = draw_front_end_frame(flow, gui, input);
  auto made = movie_updates(first);
  ASSERT_EQ(made.size(), 1u);
  // No position means a whole new texture; the update further down has position 0, 0 and writes
  // into the one already made.
  EXPECT_FALSE(made[0].position);
  EXPECT_EQ(made[0].image.width, 4u);
  EXPECT_TRUE(made[0].options.clamp);
  EXPECT_EQ(gui.texture_name(made[0].id), "movie");
  EXPECT_TRUE(draws_texture(first, made[0].id));
  // The frame index has not moved, so nothing is uploaded although the movie still has a frame.
  EXPECT_TRUE(movie_updates(draw_front_end_frame(flow, gui, input)).empty());
  m->index = 1;
  const auto next = movie_updates(draw_front_end_frame(flow, gui, input));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].id, made[0].id);
  EXPECT_EQ(next[0].position, (std::array<std::uint32_t, 2>{0, 0}));
}

TEST(ToolkitScreen, PointerPressesAreTheChangesSinceTheLastFrame) {
  GuiContext gui;
  // Carries the button's last state from frame to frame. It has to live outside the loop, because
  // a new ToolkitScreen is built in each frame.
  bool down = false;
  GuiInput input;
  input.screen = GuiRect{0, 0, 100, 100};
  input.pointer = std::array<float, 2>{3, 4};
  std::vector<std::vector<std::uint8_t>> seen;
  // Down, still down, up: the first frame reports a 1, the second nothing and the third a 0, while
  // the position is reported in all three.
  for (bool press : {true, true, false}) {
    input.pointer_down = press;
    gui.run(input, [&] {
      ToolkitScreen screen(gui, ImGui::GetBackgroundDrawList(), input, down);
      const auto mouse = screen.mouse();
      EXPECT_EQ(mouse.position, input.pointer);
      seen.push_back(mouse.buttons);
    });
  }
  EXPECT_EQ(seen, (std::vector<std::vector<std::uint8_t>>{{1}, {}, {0}}));
}

// The box of the frame's glyph vertices.
GuiRect text_box(const GuiContext::Frame& f) {
  // Starts inside out so that the first vertex sets all four sides. Without vertices it stays that
  // way, which the assertion that x0 is below x1 in the canvas test catches.
  GuiRect box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const auto& p : f.paint.primitives) {
    const auto* m = std::get_if<ClippedMesh>(&p);
    if (!m) continue;
    for (const auto& v : m->mesh.vertices) {
      box = {std::min(box.x0, v.x), std::min(box.y0, v.y), std::max(box.x1, v.x),
             std::max(box.y1, v.y)};
    }
  }
  return box;
}

TEST(ToolkitCanvas, TextsSitAtTheirAnchors) {
  GuiContext gui;
  GuiInput input;
  input.screen = GuiRect{0, 0, 400, 300};
  constexpr float kSize = 20;
  // These three anchors use Start, End and Centre once on each axis, so both switches below go
  // through all their cases.
  for (const pause::Anchor anchor : {pause::kLeftTop, pause::kRightBottom, pause::kCentre}) {
    const auto frame = gui.run(input, [&] {
      pause::ToolkitCanvas canvas(gui, ImGui::GetBackgroundDrawList(), *input.screen, nullptr);
      canvas.text({200, 100}, anchor, kSize, pause::kWhite, "Objectives", 0);
    });
    const GuiRect box = text_box(frame);
    ASSERT_LT(box.x0, box.x1);
    // Glyphs sit inside the line's box, within a size of its edges.
    switch (anchor.h) {
      case pause::Align::Start:
        EXPECT_NEAR(box.x0, 200, kSize / 2);
        break;
      case pause::Align::End:
        EXPECT_NEAR(box.x1, 200, kSize / 2);
        break;
      case pause::Align::Centre:
        EXPECT_NEAR((box.x0 + box.x1) / 2, 200, kSize / 2);
        break;
    }
    switch (anchor.v) {
      case pause::Align::Start:
        // With a size of 20 the glyphs must lie between 100 and 120 for Start and between 80 and
        // 100 for End, give or take half a unit.
        EXPECT_GE(box.y0, 100 - 0.5f);
        EXPECT_LE(box.y1, 100 + kSize + 0.5f);
        break;
      case pause::Align::End:
        EXPECT_LE(box.y1, 100 + 0.5f);
        EXPECT_GE(box.y0, 100 - kSize - 0.5f);
        break;
      case pause::Align::Centre:
        EXPECT_NEAR((box.y0 + box.y1) / 2, 100, kSize / 2);
        break;
    }
  }
}

}  // namespace
}  // namespace kq::alpha::frontend
