/*
 * Turns the widgets of a GuiRuntime into a list of paint items for one frame, without changing the
 * runtime. build_draw_list walks the draw order, skips widgets that are hidden, asleep or
 * inactive, places each remaining one on the screen and emits the item that fits its kind.
 * Placement scales the canvas rectangle by the screen height and adds an offset, which comes from
 * an anchor found on the widget or its ancestors, or else centres the canvas. Text goes through
 * layout_text_runs, which measures and wraps in canvas units, so line breaks do not depend on the
 * screen size.
 */
#include "kq-game/gui/draw_list.hpp"

#include <algorithm>
#include <cmath>

#include "kq-assets/flash/font_store.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/utf8.hpp"

namespace kq::game::gui {

namespace {

// Gives the offset that puts canvas point a at the same fraction of the screen as it has of the
// canvas, once the caller has added s times the point. On 1920 x 1080, s is 2.25; for a = {640,
// 480} the offset is {1920 - 1440, 1080 - 1080} = {480, 0}, so the canvas's right edge lands on
// the screen's right edge.
std::array<float, 2> anchor_offset(std::array<float, 2> a, float w, float h, float s) {
  return {a[0] * w / 640.0f - s * a[0], a[1] * h / 480.0f - s * a[1]};
}

// Climbs from the widget towards the root and stops at the first rule that applies, so the nearest
// anchor wins. A whole subtree thus shares its ancestor's offset and keeps its inner layout. With
// no anchor the canvas is centred: on 1920 x 1080 that is {240, 0}.
std::array<float, 2> screen_offset(const GuiRuntime& rt, std::uint32_t id, float w, float h, float s) {
  const std::array<float, 2> centring{(w - 640.0f * s) * 0.5f, (h - 480.0f * s) * 0.5f};
  const GuiWidget* x = find_widget(rt, id);
  std::uint32_t xid = id;
  // Parent links cannot form a loop; the bound only keeps a broken store from hanging.
  for (size_t steps = 0; x && steps <= rt.widgets.size(); ++steps) {
    if (x->resolution_anchor) return anchor_offset(*x->resolution_anchor, w, h, s);
    const GuiWidget* parent = x->parent ? find_widget(rt, *x->parent) : nullptr;
    if (!parent) return centring;
    // A child of a fullscreen plain widget is held to the screen by its own edge or middle. The
    // rectangle is that of xid, the ancestor reached so far, not of the widget first asked for.
    if (parent->fullscreen && parent->kind == WidgetKind::Widget) {
      const Rect r = widget_screen_rect(rt, xid);
      // The two axes have different fallbacks: a horizontal value other than 0 or 1 means the
      // right edge, a vertical one other than 1 or 2 means the top.
      const float ax = x->h_anchor == 0 ? r[0] : x->h_anchor == 1 ? (r[0] + r[2]) * 0.5f : r[2];
      const float ay = x->v_anchor == 2 ? r[3] : x->v_anchor == 1 ? (r[1] + r[3]) * 0.5f : r[1];
      return anchor_offset({ax, ay}, w, h, s);
    }
    xid = *x->parent;
    x = parent;
  }
  return centring;
}

ItemColour item_colour(const Colour& c) {
  ItemColour out;
  for (int i = 0; i < 4; ++i) out[i] = std::clamp(c[i] / 255.0f, 0.0f, 1.0f);
  return out;
}

// Empty when the argument is missing, so callers need no bounds check before they index.
std::optional<float> method_number(const std::vector<std::string>& args, size_t index) {
  if (index >= args.size()) return std::nullopt;
  return kq::parse_f32(args[index]);
}

// Reads the minimap's state from the text arguments of its pending movie methods. The position is
// taken when x, y and z all parse, while the rotation at index 8 is taken independently of it.
// What is absent keeps the item's defaults, with has_position and has_range at 0.
PaintMinimap minimap_item(const GuiWidget& w, std::uint32_t id, const Rect& rect) {
  PaintMinimap m;
  m.widget = id;
  m.rect = rect;
  if (auto it = w.pending_movie_methods.find("MinimapUpdate"); it != w.pending_movie_methods.end()) {
    const auto& a = it->second;
    auto x = method_number(a, 2), y = method_number(a, 3), z = method_number(a, 4);
    if (a.size() >= 5 && x && y && z) {
      m.has_position = 1;
      m.position = {*x, *y, *z};
    }
    if (auto r = method_number(a, 8); a.size() >= 9 && r) m.rotation = *r;
  }
  if (auto it = w.pending_movie_methods.find("MinimapSetRange"); it != w.pending_movie_methods.end()) {
    if (auto r = method_number(it->second, 0)) {
      m.has_range = 1;
      m.range = *r;
    }
  }
  return m;
}

// Finds the frame's cell in a sheet read row by row. With a 256 x 128 texture, 64 x 64 frames and
// a zero uv origin, frame 6 of 4 columns is row 1, column 2, giving {0.5, 0.5, 0.75, 1}. Until all
// four sizes are positive the widget's own uv is used.
std::array<float, 4> sprite_uv(const GuiWidget& w) {
  const auto [tw, th] = w.sprite_texture_size;
  const auto [fw, fh] = w.sprite_frame_size;
  if (!(tw > 0 && th > 0 && fw > 0 && fh > 0)) return w.uv;
  // At least one column, since a frame wider than the texture would otherwise make the divisor
  // below 0.
  const std::uint32_t columns = std::max<std::uint32_t>(1, kq::sat_cast<std::uint32_t>(std::floor(tw / fw)));
  const std::uint32_t row = w.sprite_frame / columns;
  const std::uint32_t column = w.sprite_frame % columns;
  const float u0 = static_cast<float>(column) * fw / tw + w.uv[0];
  const float v0 = static_cast<float>(row) * fh / th + w.uv[1];
  return {u0, v0, u0 + fw / tw, v0 + fh / th};
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) kq::next_utf8(s, i);
  return n;
}

}  // namespace

float measure_text(const assets::Font* font, std::string_view text) {
  if (font) return assets::flash::text_width(*font, text);
  return 12.0f * static_cast<float>(char_count(text));
}

// Both axes use the scale taken from the height, so shapes keep their proportions on a wide
// screen; the extra width is dealt with by the offset alone.
Rect place_widget_on_screen(const GuiRuntime& rt, std::uint32_t id, float screen_w, float screen_h) {
  const GuiWidget* w = find_widget(rt, id);
  if (w && w->fullscreen) return {0, 0, screen_w, screen_h};
  const float s = screen_h / 480.0f;
  const auto [ox, oy] = screen_offset(rt, id, screen_w, screen_h, s);
  const Rect c = widget_screen_rect(rt, id);
  return {ox + s * c[0], oy + s * c[1], ox + s * c[2], oy + s * c[3]};
}

std::vector<HudPaintItem> build_draw_list(const GuiRuntime& rt, float screen_w, float screen_h) {
  std::vector<HudPaintItem> out;
  out.reserve(rt.draw_order.size());
  for (std::uint32_t id : rt.draw_order) {
    const GuiWidget* w = find_widget(rt, id);
    if (!w || !w->visible || w->sleeping || w->inactive) continue;
    const Rect rect = place_widget_on_screen(rt, id, screen_w, screen_h);
    const ItemColour colour = item_colour(w->colour);
    switch (w->kind) {
      case WidgetKind::Widget: break;
      case WidgetKind::Image: {
        // An image without a texture is a plain coloured rectangle, whereas a sprite without one,
        // further down, paints nothing.
        if (!w->texture) {
          out.emplace_back(PaintSolid{id, colour, rect});
          break;
        }
        PaintImage img{id, w->uv, colour, rect, w->rotation, *w->texture, 0, {}};
        if (w->tiling) {
          // The repeat count comes from the canvas rectangle and not the scaled one, so it is the
          // same at every resolution: a width of 200 with tiles of 50 repeats 4 times.
          const Rect c = widget_screen_rect(rt, id);
          img.uv_rect = {0, 0, (c[2] - c[0]) / (*w->tiling)[0], (c[3] - c[1]) / (*w->tiling)[1]};
        }
        if (w->pie_slice && w->pie_slice->size() >= 2) {
          img.has_sweep = 1;
          img.sweep = {(*w->pie_slice)[0], (*w->pie_slice)[1]};
        }
        out.emplace_back(std::move(img));
        break;
      }
      case WidgetKind::Text: {
        if (w->text.empty()) break;
        PaintText t;
        t.align = w->justification;
        t.widget = id;
        t.rect = rect;
        // Matches the factor in layout_text_runs: 480 canvas units over 720 is 0.6666667. If one
        // changes without the other, the drawn text no longer fits the width it was wrapped to.
        t.size = w->text_scale * screen_h / 720.0f;
        t.colour = colour;
        t.font_name = w->font;
        t.runs = layout_text_runs(rt, id);
        for (const auto& r : t.runs) t.text += r.text;
        out.emplace_back(std::move(t));
        break;
      }
      case WidgetKind::Sprite:
        if (!w->texture) break;
        out.emplace_back(PaintImage{id, sprite_uv(*w), colour, rect, w->rotation, *w->texture, 0, {}});
        break;
      case WidgetKind::Flash:
        out.emplace_back(PaintFlash{static_cast<std::uint8_t>(w->fullscreen ? 1 : 0), id, rect, w->swf_file});
        break;
      case WidgetKind::Minimap: out.emplace_back(minimap_item(*w, id, rect)); break;
      case WidgetKind::Movie:
        out.emplace_back(PaintMovie{static_cast<std::uint8_t>(w->movie_playing ? 1 : 0), id, rect, w->movie_file});
        break;
    }
  }
  return out;
}

// Breaks greedily, word by word. The pen position x carries over from run to run, so a change of
// colour in the middle of a line does not restart the measuring; it returns to 0 at a newline in
// the text.
std::vector<TextRun> layout_text_runs(const GuiRuntime& rt, std::uint32_t id) {
  const GuiWidget* w = find_widget(rt, id);
  if (!w) return {};
  std::vector<TextRun> runs = expanded_runs(rt, w->text);
  if (!w->wrapping) return runs;
  const Rect c = widget_screen_rect(rt, id);
  const float width = std::max(c[2] - c[0], 1.0f);
  const assets::Font* font = find_font(rt, w->font);
  // Without a font the height is 30, beside the 12 per character that measure_text then gives.
  const float height = font ? static_cast<float>(font->height) : 30.0f;
  const float t = w->text_scale * 0.6666667f;
  const float picture_width = height * t;
  const float space = measure_text(font, " ") * t;

  std::vector<TextRun> out;
  float x = 0;
  for (const auto& run : runs) {
    // A picture takes a square of the line's height and never starts a new line itself, but it
    // pushes the words after it towards the edge.
    if (run.picture) {
      out.push_back(run);
      x += picture_width;
      continue;
    }
    std::string text;
    size_t line_start = 0;
    for (bool first_line = true;; first_line = false) {
      size_t nl = run.text.find('\n', line_start);
      std::string_view line = std::string_view(run.text).substr(line_start, nl == std::string::npos ? std::string::npos : nl - line_start);
      if (!first_line) {
        text += '\n';
        x = 0;
      }
      size_t word_start = 0;
      for (bool first_word = true;; first_word = false) {
        size_t sp = line.find(' ', word_start);
        std::string_view word = line.substr(word_start, sp == std::string_view::npos ? std::string_view::npos : sp - word_start);
        const float ww = measure_text(font, word) * t;
        if (first_word) {
          // The test for x > 0 keeps a word wider than the whole line where it is; breaking before
          // it would only add an empty line. With width 100, x at 80 and a word of 30, 110 is too
          // much, so the word starts a new line and x becomes 30.
          if (x > 0 && x + ww > width) {
            // The blank that ended the text before this run would trail the broken line.
            std::string* last = text.empty() ? nullptr : &text;
            // Later lines start with x at 0, so this branch is met while the run's own text is
            // still empty. The blank is therefore looked for in the runs already put out, past any
            // pictures.
            for (auto it = out.rbegin(); !last && it != out.rend(); ++it) {
              if (!it->picture) last = &it->text;
            }
            if (last && !last->empty() && last->back() == ' ') last->pop_back();
            text += '\n';
            text += word;
            x = ww;
          } else {
            text += word;
            x += ww;
          }
        } else if (x > 0 && x + space + ww > width) {
          text += '\n';
          text += word;
          x = ww;
        } else {
          text += ' ';
          text += word;
          x += space + ww;
        }
        if (sp == std::string_view::npos) break;
        word_start = sp + 1;
      }
      if (nl == std::string::npos) break;
      line_start = nl + 1;
    }
    out.push_back({run.colour, std::move(text), std::nullopt});
  }
  return out;
}

}  // namespace kq::game::gui
