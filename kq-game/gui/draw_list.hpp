#pragma once
// The frame's paint list: every widget that can be seen, placed on the HUD screen from the
// 640 x 480 canvas (scaled by the screen height, centred, or held to a side by an anchor), and
// the layout of text widgets into wrapped runs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-game/gui/gui_runtime.hpp"
#include "kq-game/gui/hud_text.hpp"

namespace kq::game::gui {

using ItemColour = std::array<float, 4>;  // 0..1

struct PaintImage {
  std::uint32_t widget = 0;
  std::array<float, 4> uv_rect{};
  ItemColour colour{};
  Rect rect{};
  float rotation = 0;  // degrees
  std::string picture_name;
  std::uint32_t has_sweep = 0;
  std::array<float, 2> sweep{};  // start and end angle, degrees
  friend bool operator==(const PaintImage&, const PaintImage&) = default;
};
struct PaintSolid {
  std::uint32_t widget = 0;
  ItemColour colour{};
  Rect rect{};
  friend bool operator==(const PaintSolid&, const PaintSolid&) = default;
};
struct PaintText {
  std::uint8_t align = 0;
  std::uint32_t widget = 0;
  Rect rect{};
  float size = 0;
  ItemColour colour{};
  std::string font_name;
  std::string text;
  std::vector<TextRun> runs;
  friend bool operator==(const PaintText&, const PaintText&) = default;
};
struct PaintFlash {
  std::uint8_t keep_aspect = 0;
  std::uint32_t widget = 0;
  Rect rect{};
  std::optional<std::string> swf_file;
  friend bool operator==(const PaintFlash&, const PaintFlash&) = default;
};
struct PaintMinimap {
  std::uint32_t widget = 0;
  Rect rect{};
  float rotation = 0;
  std::uint32_t has_position = 0;
  std::array<float, 3> position{};
  std::uint32_t has_range = 0;
  float range = 0;
  friend bool operator==(const PaintMinimap&, const PaintMinimap&) = default;
};
struct PaintMovie {
  std::uint8_t playing = 0;
  std::uint32_t widget = 0;
  Rect rect{};
  std::optional<std::string> movie_file;
  friend bool operator==(const PaintMovie&, const PaintMovie&) = default;
};

// Tags in this order: Image, Solid, Text, Flash, Minimap, Movie.
using HudPaintItem = std::variant<PaintImage, PaintSolid, PaintText, PaintFlash, PaintMinimap, PaintMovie>;

// The widget's rectangle in screen pixels on a W x H screen.
Rect place_widget_on_screen(const GuiRuntime& rt, std::uint32_t id, float screen_w, float screen_h);
// Back to front, in the runtime's draw order. Only reads the runtime.
std::vector<HudPaintItem> build_draw_list(const GuiRuntime& rt, float screen_w, float screen_h);
// The widget's text expanded and, with wrapping, broken into lines that fit its width.
std::vector<TextRun> layout_text_runs(const GuiRuntime& rt, std::uint32_t id);

// A text's width in the font's units, or 12 per character without a font.
float measure_text(const assets::Font* font, std::string_view text);

}  // namespace kq::game::gui
