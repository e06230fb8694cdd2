/*
 * Tests the overlay's windows at two levels: the pure choice of window and backdrop from flags,
 * and real ImGui frames whose window list and paint output are then inspected. The fixture keeps
 * one GuiContext across frames, so window sizes, order and button state carry over, and a test
 * changes the flags between frames to see the next one differ. Slider clamping, the button hint's
 * layout and the decoder's audio input text are tested on their own.
 */
#include "kq-alpha/overlay/overlay_windows.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "kq-alpha/overlay/decoder_audio_input.hpp"
#include "kq-alpha/overlay/toolkit_ui.hpp"
#include "kq-alpha/tests/pause/recording_canvas.hpp"

namespace kq::alpha {
namespace {

TEST(ChooseOverlayWindow, ByPriorityWithItsBackdrop) {
  // The rows show the order Cheats, Shop, then Paused. A raised pause screen turns Paused into
  // AlphaSettings without a backdrop, but does not displace Cheats or Shop. The opaque flag
  // changes the backdrop of Cheats only: the Shop row has it set and still gets the dim. With the
  // menu closed, no other flag opens a window.
  const WindowBackdrop dim{120, LayerLevel::BelowWindows};
  const WindowBackdrop opaque{255, LayerLevel::Background};
  const struct {
    bool menu_open, cheat, shop, pause_up, opaque;
    WindowChoice choice;
  } cases[] = {
      {true, true, true, false, false, {OverlayWindowKind::Cheats, dim}},
      {true, true, false, true, true, {OverlayWindowKind::Cheats, opaque}},
      {true, false, true, true, true, {OverlayWindowKind::Shop, dim}},
      {true, false, false, false, false, {OverlayWindowKind::Paused, dim}},
      {true, false, false, true, false, {OverlayWindowKind::AlphaSettings, std::nullopt}},
      {false, true, true, true, false, {}},
      {false, false, false, false, false, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_overlay_window(c.menu_open, c.cheat, c.shop, c.pause_up, c.opaque), c.choice)
        << c.menu_open << c.cheat << c.shop << c.pause_up << c.opaque;
}

// The window set in real toolkit frames on a 1600 x 900 screen.
struct WindowSet : ::testing::Test {
  // Runs one frame 0.1 s after the last and clears the outcome first, so what a test reads
  // afterwards was set by that very frame.
  GuiContext::Frame frame(std::optional<std::array<float, 2>> pointer = std::nullopt,
                          bool down = false) {
    GuiInput input;
    input.screen = GuiRect{0, 0, 1600, 900};
    input.time = time += 0.1;
    input.pointer = pointer;
    input.pointer_down = down;
    outcome.reset();
    return gui.run(input, [&] {
      draw_overlay_windows({view, nullptr, false, nullptr, menu_open, cheat ? &*cheat : nullptr,
                            shop ? &*shop : nullptr, outcome, config, true, true, pause_up},
                           gui);
    });
  }
  ImGuiWindow* window(const char* name) {
    ImGui::SetCurrentContext(gui.imgui());
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    // ImGui keeps a window's record after it stops being drawn, so finding the name is not enough;
    // Active tells whether the latest frame submitted it.
    return w && w->Active ? w : nullptr;
  }
  int display_index(const char* name) {
    ImGui::SetCurrentContext(gui.imgui());
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // ImGui holds this list in display order from back to front, so a lower index means further
    // behind.
    for (int i = 0; i < g.Windows.Size; ++i)
      if (std::string_view(g.Windows[i]->Name) == name) return i;
    return -1;
  }
  // Where a fill of this black over the whole screen lies in the frame's drawing order: the
  // primitive, and the place among its indices where the fill's first corner is drawn.
  static std::optional<std::pair<std::size_t, std::size_t>> black_fill(const GuiContext::Frame& f,
                                                                       std::uint8_t alpha) {
    const std::array<std::uint8_t, 4> black{0, 0, 0, alpha};
    const auto at = [&](const GuiVertex& v, float x, float y) {
      return v.rgba == black && v.x == x && v.y == y;
    };
    for (std::size_t i = 0; i < f.paint.primitives.size(); ++i) {
      const auto* m = std::get_if<ClippedMesh>(&f.paint.primitives[i]);
      if (!m) continue;
      const auto& v = m->mesh.vertices;
      // A fill of the whole screen needs a vertex of the wanted black at the far corner, 1600 x
      // 900; smaller black shapes that merely start at 0, 0 are passed over. The index search then
      // finds where that mesh first draws the near corner.
      const bool covers =
          std::any_of(v.begin(), v.end(), [&](const GuiVertex& c) { return at(c, 1600, 900); });
      for (std::size_t k = 0; covers && k < m->mesh.indices.size(); ++k)
        if (at(v[m->mesh.indices[k]], 0, 0)) return std::pair{i, k};
    }
    return std::nullopt;
  }

  GuiContext gui;
  HudView view;
  Config config;
  bool menu_open = true;
  bool pause_up = false;
  std::optional<CheatWindow> cheat;
  std::optional<ShopWindow> shop;
  std::optional<OverlayOutcome> outcome;
  double time = 0;
};

TEST_F(WindowSet, PausedIsCentredOverTheDim) {
  GuiContext::Frame f = frame();
  for (int i = 0; i < 3; ++i) f = frame();  // auto-sized windows take a frame to measure
  ImGuiWindow* paused = window("Paused");
  ASSERT_NE(paused, nullptr);
  EXPECT_NEAR(paused->Pos.x + paused->Size.x / 2, 800, 1);
  EXPECT_NEAR(paused->Pos.y + paused->Size.y / 2, 450, 1);
  EXPECT_GE(paused->Size.x, 300);
  ASSERT_NE(window("dim"), nullptr);
  EXPECT_LT(display_index("dim"), display_index("Paused"));
  EXPECT_TRUE(black_fill(f, 120));
  EXPECT_EQ(window("Alpha settings"), nullptr);

  menu_open = false;
  f = frame();
  EXPECT_EQ(window("Paused"), nullptr);
  EXPECT_EQ(window("dim"), nullptr);
  EXPECT_FALSE(black_fill(f, 120));
}

TEST_F(WindowSet, AlphaSettingsFoldedTopRightWithoutDim) {
  pause_up = true;
  GuiContext::Frame f = frame();
  f = frame();
  ImGuiWindow* w = window("Alpha settings");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Collapsed);
  // The window hangs from its right edge, so the check adds the width to the position: the sum
  // must be 1584, whatever the folded title bar measures.
  EXPECT_NEAR(w->Pos.x + w->Size.x, 1600 - 16, 0.5);
  EXPECT_NEAR(w->Pos.y, 16, 0.5);
  EXPECT_EQ(window("dim"), nullptr);
  EXPECT_FALSE(black_fill(f, 120));
}

TEST_F(WindowSet, CheatsOverShopAndTheOpaqueBackdropLiesLowest) {
  cheat = CheatWindow{};
  shop = ShopWindow{};
  frame();
  EXPECT_NE(window("Cheats (test)"), nullptr);
  EXPECT_EQ(window("Shop"), nullptr);
  // The same window stays open and only its backdrop changes. Expecting {0, 0} means that the fill
  // begins at the first index of the first primitive, so everything else is painted over it.
  cheat->opaque_backdrop = true;
  const GuiContext::Frame f = frame();
  const auto fill = black_fill(f, 255);
  EXPECT_EQ(fill,
            (std::optional<std::pair<std::size_t, std::size_t>>{{0, 0}}));  // drawn first of all
  EXPECT_EQ(window("dim"), nullptr);
}

TEST_F(WindowSet, AClickOnResumeClosesTheMenus) {
  // The auto-sized window must have settled before its button's position is read, or the click
  // could land beside it.
  for (int i = 0; i < 3; ++i) frame();
  ImGuiWindow* paused = window("Paused");
  ASSERT_NE(paused, nullptr);
  // "Resume" is the first button, one item gap under the width spacer.
  const std::array<float, 2> at{paused->DC.CursorStartPos.x + 10,
                                paused->DC.CursorStartPos.y + 8 + 6};
  // An ImGui button fires when the pointer is released over it, so the click takes three frames:
  // hover, press, release. The outcome is cleared in each, so the last check proves that the
  // release reported it.
  frame(at, false);
  EXPECT_FALSE(outcome);
  frame(at, true);
  frame(at, false);
  EXPECT_EQ(outcome, std::optional<OverlayOutcome>(outcome::CloseMenus{}));
}

TEST(ToolkitUiSlider, KeepsTheValueInItsRange) {
  GuiContext gui;
  GuiInput input;
  input.screen = GuiRect{0, 0, 800, 600};
  // Nothing drags the sliders; drawing them is enough to pull each value to its nearest limit: 20
  // to 40, 130 to 100 and 0.5 to 0.01.
  float low = 20, high = 130, sensitivity = 0.5f;
  gui.run(input, [&] {
    ImGui::Begin("sliders");
    ToolkitUi ui;
    ui.slider("a", low, 40, 100, false);
    ui.slider("b", high, 40, 100, false);
    ui.slider("c", sensitivity, 0.0005f, 0.01f, true);
    ui.finish();
    ImGui::End();
  });
  EXPECT_EQ(low, 40);
  EXPECT_EQ(high, 100);
  EXPECT_EQ(sensitivity, 0.01f);
}

TEST(LayoutButtonHint, PadAndKeyboardForms) {
  using pause::testing::RecordingCanvas;
  const GuiRect box{100, 100, 300, 200};  // centre x 200, text top 210
  const pause::Rgba colour{10, 20, 30, 255};
  {
    RecordingCanvas c({0, 0, 800, 600});
    // The picture is 27.2 wide, 1.6 times the text size, and a gap of 6 follows. With the 34 of
    // text that makes 67.2, so the row starts at 200 - 33.6 = 166.4 and the text at 199.6.
    layout_button_hint(c, "Open", box, true, colour);  // 34 points wide at 17
    const auto pictures = c.of_kind("picture");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].text, "button_y");
    EXPECT_FLOAT_EQ(pictures[0].rect.x0, 166.4f);
    EXPECT_FLOAT_EQ(pictures[0].rect.y0, 206);
    EXPECT_FLOAT_EQ(pictures[0].rect.x1, 193.6f);
    EXPECT_FLOAT_EQ(pictures[0].rect.y1, 233.2f);
    const auto texts = c.of_kind("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rgba, pause::kShadow);
    EXPECT_FLOAT_EQ(texts[0].points[0].x, 199.6f + 1.5f);
    EXPECT_FLOAT_EQ(texts[1].points[0].x, 199.6f);
    EXPECT_FLOAT_EQ(texts[1].points[0].y, 210);
    EXPECT_EQ(texts[1].anchor, pause::kLeftTop);
    EXPECT_EQ(texts[1].size, 17);
    EXPECT_EQ(texts[1].rgba, colour);
  }
  {
    RecordingCanvas c({0, 0, 800, 600});
    // Without text, 27.2 + 6 = 33.2 is centred, which puts the left edge at 200 - 16.6 = 183.4.
    layout_button_hint(c, "", box, true, colour);  // the picture centred on itself and the gap
    ASSERT_EQ(c.of_kind("picture").size(), 1u);
    EXPECT_FLOAT_EQ(c.of_kind("picture")[0].rect.x0, 183.4f);
  }
  {
    RecordingCanvas c({0, 0, 800, 600});
    layout_button_hint(c, "Open", box, false, colour);
    EXPECT_TRUE(c.of_kind("picture").empty());
    const auto* text = c.find_text("E: Open");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->anchor, pause::kCentreTop);
    EXPECT_FLOAT_EQ(text->points[0].x, 200);
    EXPECT_FLOAT_EQ(text->points[0].y, 210);
  }
}

TEST(DecoderAudioInput, AppendsSelectorsAndNumbersChannels) {
  // The counter runs on across inputs: FL and FR take c0 and c1, the input without channels takes
  // none, and FC gets c2.
  std::uint32_t counter = 0;
  std::string inputs;
  std::vector<std::string> map;
  EXPECT_TRUE(ffmpeg_audio_input_spec(counter, {0, {"FL", "FR"}}, inputs, map));
  EXPECT_TRUE(ffmpeg_audio_input_spec(counter, {7, {}}, inputs, map));  // its selector only
  EXPECT_TRUE(ffmpeg_audio_input_spec(counter, {2001, {"FC"}}, inputs, map));
  EXPECT_EQ(inputs, "[0:a:i:0][0:a:i:7][0:a:i:2001]");
  EXPECT_EQ(map, (std::vector<std::string>{"FL=c0", "FR=c1", "FC=c2"}));
  EXPECT_EQ(counter, 3u);
  // A name outside the 5.1 names would put its text into the filter graph: refused whole.
  for (std::string_view bad : {"FL,volume=9", "[x]", "fl", ""}) {
    // BL is a valid name ahead of the bad one, so an unchanged counter and map show that no part
    // of a refused input's channels is kept.
    EXPECT_FALSE(ffmpeg_audio_input_spec(counter, {3, {"BL", bad}}, inputs, map)) << bad;
    EXPECT_EQ(counter, 3u);
    EXPECT_EQ(map.size(), 3u);
  }
}

}  // namespace
}  // namespace kq::alpha
