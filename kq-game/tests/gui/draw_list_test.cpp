// The paint list's placement and items, and the text layout and measuring natives.
#include <gtest/gtest.h>

#include "kq-game/gui/draw_list.hpp"
#include "kq-game/tests/gui/gui_fixture.hpp"

namespace kq::game::gui {
namespace {

using DrawList = testing::GuiState;
using TextNatives = testing::GuiState;

// Drives the GUI natives from Lua script text and checks what C++ derives from the widget records
// they leave. Ids count up from 1 in the order a script creates widgets, and the C++ side
// addresses widgets by those numbers. A draw list or a set of text runs is built from the records
// as they stand, so a test builds it again after a native has changed a widget. Script globals
// such as M and T outlive one run() and carry a widget into the next.
template <class T>
const T& item(const std::vector<HudPaintItem>& items, size_t i) {
  // EXPECT_LT records a failure but goes on, so at() is what stops a bad index, by throwing.
  // std::get throws too when the item holds another kind, so naming T also checks the kind. The
  // reference points into items, which must outlive it.
  EXPECT_LT(i, items.size());
  return std::get<T>(items.at(i));
}

TEST_F(DrawList, Placement) {
  run(R"(
    W = G.CreateImageWidget('w') G.ActivateWidget(W) G.SetWidgetLocation(W, 0, 0, 640, 480)
    R = G.CreateImageWidget('r') G.ActivateWidget(R) G.SetWidgetLocation(R, 600, 0, 640, 40)
    G.SetWidgetAnchoring(R, 1) G.CorrectWidgetForResolution(R)
    F = G.CreateWidget('f') G.ActivateWidget(F) G.SetWidgetFullscreen(F, true)
    K = G.CreateImageWidget('k') G.ActivateWidget(K) G.AddWidgetChild(F, K)
    G.SetWidgetLocation(K, 600, 100, 640, 140) G.SetWidgetAnchoring(K, 'right')
    FS = G.CreateImageWidget('fs') G.ActivateWidget(FS) G.SetWidgetFullscreen(FS, true)
    G.SetWidgetLocation(FS, 10, 10, 20, 20)
  )");
  struct Case {
    float w, h;
    std::uint32_t id;
    Rect want;
  };
  // The 640 by 480 canvas scales by height: 720 / 480 = 1.5, so it covers 960 of 1280 pixels and
  // leaves 320. Centred, widget 1 runs from 160 to 640 * 1.5 + 160 = 1120. Anchored right, x takes
  // the whole 320: 600 * 1.5 + 320 = 1220. Widget 5 is fullscreen, so its own 10 to 20 rectangle
  // plays no part.
  const Case cases[] = {
      {1280, 720, 1, {160, 0, 1120, 720}},
      {640, 480, 1, {0, 0, 640, 480}},
      {1280, 720, 2, {1220, 0, 1280, 60}},    // anchored right: offset 320
      {1280, 720, 4, {1220, 150, 1280, 210}},  // child of a fullscreen plain widget, anchored right
      {1280, 720, 5, {0, 0, 1280, 720}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_widget_on_screen(*rt, c.id, c.w, c.h), c.want) << c.id << " " << c.w;
}

TEST_F(DrawList, ItemsByKind) {
  run(R"(
    local function on(w) G.ActivateWidget(w) return w end
    S = on(G.CreateImageWidget('solid')) G.SetWidgetColor(S, 300, 128, -5)
    G.SetWidgetColor(S, nil, nil, nil, 255)
    T = on(G.CreateTextWidget('empty'))
    P = on(G.CreateSpriteWidget('sprite')) G.SetSpriteTexture(P, 'sheet')
    G.SetSpriteTextureSize(P, 256, 256) G.SetSpriteFrameSize(P, 64, 64) G.SetSpriteFrame(P, 5)
    H = G.CreateImageWidget('hidden')
    I = on(G.CreateImageWidget('tiled')) G.SetImageTexture(I, 'tile') G.SetWidgetLocation(I, 0, 0, 100, 50)
    G.SetImageTiling(I, 25, 10) G.SetImagePieSliceRender(I, 0, 90)
    M = G.MinimapCreate(320, 240, 50)
    G.MinimapUpdate(M, 'a', 'b', 1, 2, 3, 'f', 'g', 'h', 45) G.MinimapSetRange(M, '150')
    Fl = on(G.CreateFlashWidget('flash')) G.SetFlashSwfFile(Fl, 'hud.swf') G.SetWidgetFullscreen(Fl, 1)
    Mo = on(G.CreateMovieWidget('movie')) G.SetMovieFile(Mo, 'intro') G.PlayMovie(Mo)
    Z = on(G.CreateWidget('plain'))
  )");
  // The natives refuse a negative component; the clamp is for what interpolation can reach.
  widget(1).colour = {300, 128, -5, 255};
  auto items = build_draw_list(*rt, 640, 480);
  // Nine widgets give six items: the empty text, the image that was not activated and the plain
  // widget paint nothing. The rest keep creation order, which the indexes below rely on.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(item<PaintSolid>(items, 0).colour, (ItemColour{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
  EXPECT_EQ(item<PaintSolid>(items, 0).colour[1], 0.5019608f);
  // 256 / 64 gives four frames to a row, so frame 5 is column 1 of row 1, counted from 0, and
  // starts at 64 / 256 = 0.25 both ways.
  EXPECT_EQ(item<PaintImage>(items, 1).uv_rect, (std::array<float, 4>{0.25f, 0.25f, 0.5f, 0.5f}));
  EXPECT_EQ(item<PaintImage>(items, 1).picture_name, "sheet");
  const auto& tiled = item<PaintImage>(items, 2);
  // Tiling is given as the size of one tile, so the coordinates count repeats: 100 / 25 = 4 across
  // and 50 / 10 = 5 down.
  EXPECT_EQ(tiled.uv_rect, (std::array<float, 4>{0, 0, 4, 5}));
  EXPECT_EQ(tiled.has_sweep, 1u);
  EXPECT_EQ(tiled.sweep, (std::array<float, 2>{0, 90}));
  const auto& radar = item<PaintMinimap>(items, 3);
  // MinimapCreate takes a centre and a radius: 320 - 50 = 270 and 240 - 50 = 190 at the near
  // corner.
  EXPECT_EQ(radar.rect, (Rect{270, 190, 370, 290}));
  EXPECT_EQ(radar.has_position, 1u);
  EXPECT_EQ(radar.position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(radar.rotation, 45);
  EXPECT_EQ(radar.has_range, 1u);
  EXPECT_EQ(radar.range, 150);
  EXPECT_EQ(item<PaintFlash>(items, 4).keep_aspect, 1);
  EXPECT_EQ(item<PaintFlash>(items, 4).swf_file, "hud.swf");
  EXPECT_EQ(item<PaintMovie>(items, 5).playing, 1);
  EXPECT_EQ(item<PaintMovie>(items, 5).movie_file, "intro");

  struct Update {
    const char* args;
    std::uint32_t has_position;
  };
  // After the widget id, the position is read from the third to fifth arguments and the rotation
  // from the ninth. A position needs all three to be numbers, so a missing or textual fifth
  // argument drops it whole. None of these rows has a ninth argument, so the 45 set earlier must
  // not linger.
  const Update updates[] = {{"1, 2, 3, 4", 0}, {"1, 2, 3, 4, 'x'", 0}, {"1, 2, 3, 4, 5", 1}};
  for (const auto& u : updates) {
    run(std::string("G.MinimapUpdate(M, ") + u.args + ")");
    auto again = build_draw_list(*rt, 640, 480);
    EXPECT_EQ(item<PaintMinimap>(again, 3).has_position, u.has_position) << u.args;
    EXPECT_EQ(item<PaintMinimap>(again, 3).rotation, 0) << u.args;
  }
}

TEST_F(DrawList, TextItemAndWrapping) {
  run(R"(
    T = G.CreateTextWidget('t') G.ActivateWidget(T) G.SetWidgetLocation(T, 0, 0, 100, 20)
    G.SetTextText(T, 'hello world') G.SetTextScale(T, 1.5) G.SetTextFont(T, 'Missing')
    G.SetTextJustification(T, 'centre')
  )");
  auto items = build_draw_list(*rt, 1280, 720);
  ASSERT_EQ(items.size(), 1u);
  const auto& t = item<PaintText>(items, 0);
  EXPECT_EQ(t.text, "hello world");
  // The item carries the script's own scale, not one multiplied up for the 1280 by 720 window.
  EXPECT_EQ(t.size, 1.5f);
  EXPECT_EQ(t.align, 1);
  EXPECT_EQ(t.font_name, "Missing");
  run("G.SetTextWrapping(T, true)");
  auto runs = layout_text_runs(*rt, 1);
  ASSERT_EQ(runs.size(), 1u);
  // With no font registered a character is 8 wide, here 8 * 1.5 = 12. All eleven need 132, more
  // than the 100 available, so the blank turns into a line break.
  EXPECT_EQ(runs[0].text, "hello\nworld");
  // Runs of their own colour wrap across the run boundary; the trailing blank goes.
  run("G.SetTextText(T, 'hello [red]world')");
  runs = layout_text_runs(*rt, 1);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "hello");
  // The break belongs to the run whose word moved down, so it leads the second run instead of
  // ending the first.
  EXPECT_EQ(runs[1].text, "\nworld");
  EXPECT_TRUE(layout_text_runs(*rt, 99).empty());
}

TEST_F(TextNatives, MeasuringWithoutAFont) {
  run("T = G.CreateTextWidget('t')");
  struct Case {
    const char* setup;
    double width, height;
  };
  // Without a font a character measures 8 by 20, times the text scale. Width is that of the
  // longest line, so 'ab' over 'abcd' gives 4 * 8 = 32. Trailing empty lines add no height, yet
  // empty text still counts as one line. The last row holds five bytes but three characters, hence
  // 24. The rows share one widget, so that row must first set the scale back to 1.
  const Case cases[] = {
      {"G.SetTextText(T, 'abc')", 24, 20},
      {"G.SetTextText(T, 'ab\\nabcd')", 32, 40},
      {"G.SetTextText(T, 'ab\\n\\n')", 16, 20},
      {"G.SetTextText(T, '')", 0, 20},
      {"G.SetTextText(T, 'abc') G.SetTextScale(T, 2)", 48, 40},
      {"G.SetTextScale(T, 1) G.SetTextText(T, '\\195\\169t\\195\\169')", 24, 20},
  };
  for (const auto& c : cases) {
    run(c.setup);
    EXPECT_EQ(number("return G.GetTextWidth(T)"), c.width) << c.setup;
    EXPECT_EQ(number("return G.GetTextHeight(T)"), c.height) << c.setup;
  }
  EXPECT_EQ(number("return G.GetTextWidth(99) + G.GetTextHeight(99)"), 0);
  // Wrapping shows in the height.
  run("G.SetWidgetLocation(T, 0, 0, 50, 20) G.SetTextText(T, 'abcd abcd')");
  // The text needs 9 * 8 = 72 in a width of 50, but stays on one line until wrapping is switched
  // on.
  EXPECT_EQ(number("return G.GetTextHeight(T)"), 20);
  run("G.SetTextWrapping(T, true)");
  EXPECT_EQ(number("return G.GetTextHeight(T)"), 40);
}

TEST_F(TextNatives, MeasuringWithAFont) {
  auto font = std::make_shared<assets::Font>();
  font->height = 24;
  font->glyphs.push_back(assets::Glyph{{}, 'a', 10, 10, 0, 0});
  font->glyph_index['a'] = 0;
  register_font(*rt, "HUD_Font", font);
  // The name differs from the registered one in case only, and the font is still found.
  run("T = G.CreateTextWidget('t') G.SetTextFont(T, 'hud_FONT') G.SetTextText(T, 'aa\\na')");
  // Font units shrink by 480 / 720 to canvas units: two glyphs of 10 give 13.33, and two lines of
  // 24 give 2 * 16 = 32.
  EXPECT_NEAR(number("return G.GetTextWidth(T)"), 20 * 480.0 / 720.0, 1e-5);
  EXPECT_EQ(number("return G.GetTextHeight(T)"), 32);
}

TEST_F(TextNatives, SplitText) {
  run("T = G.CreateTextWidget('t') G.SetWidgetLocation(T, 0, 0, 50, 20) G.SetWidgetColor(T, 1, 2, 3, 4)"
      " G.SetTextScale(T, 1) G.SetTextJustification(T, 'centre') G.SetTextFont(T, 'f')");
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A width of 50 holds six characters of 8. A word too long for any line is kept whole, but the
  // break still comes before it and leaves an empty first line. Trailing empty lines are returned
  // here, though the height measurement ignores them. The colour tag takes no room and is missing
  // from the result.
  const Case cases[] = {
      {"abcd abcd", {"abcd", "abcd"}},
      {"abcdefgh ab", {"", "abcdefgh", "ab"}},
      {"ab\\n\\n", {"ab", "", ""}},
      {"[red]ab cd", {"ab cd"}},
  };
  for (const auto& c : cases) {
    const std::uint32_t first = rt->last_widget_id + 1;
    run(std::string("G.SetTextText(T, '") + c.text + "')");
    EXPECT_EQ(number("return select('#', G.SplitText(T))"), c.lines.size()) << c.text;
    // The call above made one set; read the set made by a second call.
    (void)first;
    // Taken after the counting call, so the range from here to last_widget_id covers only the
    // widgets of the second call. New ids follow line order, which lets got be compared with the
    // expected lines.
    const std::uint32_t from = rt->last_widget_id + 1;
    run("Ids = {G.SplitText(T)}");
    std::vector<std::string> got;
    for (std::uint32_t id = from; id <= rt->last_widget_id; ++id) {
      got.push_back(widget(id).text);
      EXPECT_EQ(widget(id).colour, (Colour{1, 2, 3, 4}));
      EXPECT_EQ(widget(id).justification, 1);
      EXPECT_EQ(widget(id).font, "f");
      // The line widgets come out active although T itself was never activated.
      EXPECT_FALSE(widget(id).inactive);
    }
    EXPECT_EQ(got, c.lines) << c.text;
  }
  EXPECT_EQ(number("return select('#', G.SplitText(99))"), 0);
  // A zero-wide widget wraps at width 1: every word on a line of its own.
  run("Z = G.CreateTextWidget('z') G.SetTextText(Z, 'a b')");
  // The third line is the empty one left by the break before 'a'.
  EXPECT_EQ(number("return select('#', G.SplitText(Z))"), 3);
}

// More lines than the stack takes: the call fails with the stack's error, making nothing.
TEST_F(TextNatives, SplitTextPastTheStackFails) {
  run("Z = G.CreateTextWidget('z') G.SetTextText(Z, string.rep('a ', 9000))");
  const std::uint32_t before = rt->last_widget_id;
  EXPECT_NE(error_of("local ids = {G.SplitText(Z)}").find("stack overflow (too many lines)"),
            std::string::npos);
  // No id was handed out, so the failure comes before the first line widget and not half way
  // through.
  EXPECT_EQ(rt->last_widget_id, before);
  // A long one within the bound still splits.
  run("G.SetTextText(Z, string.rep('a ', 500))");
  // 500 words, plus the empty line before the first and the one after the final blank.
  EXPECT_EQ(number("return select('#', G.SplitText(Z))"), 502);
}

}  // namespace
}  // namespace kq::game::gui
