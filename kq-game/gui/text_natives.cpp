// GetTextWidth, GetTextHeight and SplitText: a text widget's expanded text measured on the
// canvas with its font, or 12 per character and 30 per line without one.
#include <algorithm>
#include <climits>
#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-game/gui/draw_list.hpp"
#include "kq-game/gui/gui_natives.hpp"
#include "kq-game/gui/hud_text.hpp"
#include "kq-game/gui/native_list.hpp"
#include "kq-game/host/lua_host.hpp"

namespace kq::game::gui::natives {

namespace {

// Converts a canvas length to two thirds of its size and then applies the text scale: 30 at scale
// 1 gives 20.
float scaled(float v, float scale) { return v * 480.0f / 720.0f * scale; }

// Joins the runs of the widget's layout into one string, so both measuring natives work on the
// same text.
std::string laid_out_text(const GuiRuntime& rt, std::uint32_t id) {
  std::string text;
  for (const auto& r : layout_text_runs(rt, id)) text += r.text;
  return text;
}

}  // namespace

// The width is that of the widest line, since the text is measured piece by piece between line
// feeds. An unknown id gives 0.
int get_text_width(lua_State* L, GuiRuntime& rt, std::string_view) {
  const std::uint32_t id = id_arg(L, 1);
  const GuiWidget* w = find_widget(rt, id);
  if (!w) {
    lua_pushnumber(L, 0);
    return native_ok(L, 1);
  }
  const assets::Font* font = find_font(rt, w->font);
  const std::string text = laid_out_text(rt, id);
  float widest = 0;
  for (auto piece : split_at(text, '\n')) {
    const float pw = measure_text(font, piece);
    if (pw > widest) widest = pw;  // a NaN width never wins
  }
  lua_pushnumber(L, scaled(widest, w->text_scale));
  return native_ok(L, 1);
}

int get_text_height(lua_State* L, GuiRuntime& rt, std::string_view) {
  const std::uint32_t id = id_arg(L, 1);
  const GuiWidget* w = find_widget(rt, id);
  if (!w) {
    lua_pushnumber(L, 0);
    return native_ok(L, 1);
  }
  const assets::Font* font = find_font(rt, w->font);
  const float line_height = font ? static_cast<float>(font->height) : 30.0f;
  // Line feeds at the end are removed first, as each would otherwise count as one more line. With
  // no font, "a\nb\n" counts 2 lines: 60, or 40 after scaling at scale 1.
  std::string text = laid_out_text(rt, id);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const float count = static_cast<float>(split_at(text, '\n').size());
  lua_pushnumber(L, scaled(line_height * count, w->text_scale));
  return native_ok(L, 1);
}

// Wraps a text widget's expanded text to the widget's width and makes one new text widget for each
// line, returning their ids. An unknown id returns no values at all, not a zero.
int split_text(lua_State* L, GuiRuntime& rt, std::string_view) {
  const std::uint32_t id = id_arg(L, 1);
  const GuiWidget* src = find_widget(rt, id);
  if (!src) return native_ok(L, 0);
  const Rect r = widget_screen_rect(rt, id);
  // At least 1, so a rectangle with no width or a negative one still gives a usable limit.
  const float available = std::max(r[2] - r[0], 1.0f);
  const assets::Font* font = find_font(rt, src->font);
  std::string text;
  for (const auto& piece : expand_hud_text(rt, src->text)) text += piece;

  std::vector<std::string> lines;
  for (auto source : split_at(text, '\n')) {
    std::string current;
    for (auto word : split_at(source, ' ')) {
      // The blank is added only between words, so a line does not start with one after a break.
      std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
      // The candidate is scaled like the results of the measuring natives before it is compared
      // with the screen width.
      if (scaled(measure_text(font, candidate), src->text_scale) > available) {
        lines.push_back(std::move(current));
        // The word that did not fit opens the next line. It is never cut, so a word wider than the
        // widget stays whole.
        current = std::string(word);
      } else {
        current = std::move(candidate);
      }
    }
    // Each source line ends its own output line, so an empty source line still yields a widget
    // with empty text.
    lines.push_back(std::move(current));
  }

  // The text decides how many ids come back: past what the stack takes, the call fails before
  // any widget is made.
  if (!lua_checkstack(L, static_cast<int>(std::min<size_t>(lines.size() + 2, INT_MAX))))
    return native_fail(L, "stack overflow (too many lines)");
  // Copied before creating: a new widget may move the map's nodes' neighbours, never the node.
  const std::string font_name = src->font;
  const float scale = src->text_scale;
  const Colour colour = src->colour;
  const std::uint8_t justification = src->justification;
  for (auto& line : lines) {
    // Only the properties copied below are carried over; position, parent and the inactive flag
    // stay as create_widget sets them.
    const std::uint32_t nid = create_widget(rt, WidgetKind::Text, "");
    GuiWidget* w = find_widget(rt, nid);
    w->text = std::move(line);
    w->font = font_name;
    w->text_scale = scale;
    w->colour = colour;
    w->justification = justification;
    // Ids are pushed in reading order, so the first result is the top line.
    push_id(L, nid);
  }
  return native_ok(L, static_cast<int>(lines.size()));
}

}  // namespace kq::game::gui::natives
