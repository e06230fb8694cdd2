/*
 * Converts paint items into quads, one item per call of paint_hud_item, which picks the branch by
 * the item's type. Everything is appended to the draw list, so the order in which the caller
 * passes items is the order of their quads. Images, text and Flash push a picture's hash and then
 * the quads that carry it, and repeats in the picture list are kept. A Flash item also writes to
 * the context, leaving its computed layout in the movie's state.
 */
#include "kq-alpha/gamehud/hud_painter.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/flash/draw_player.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/utf8.hpp"

namespace kq::alpha::gamehud {
namespace {

using game::gui::PaintFlash;
using game::gui::PaintImage;
using game::gui::PaintMinimap;
using game::gui::PaintMovie;
using game::gui::PaintSolid;
using game::gui::PaintText;

// The picture is listed before the sweep branch, so an image whose sweep is empty still names its
// picture though it adds no quad. The rotation applies to the plain quad only; a sweep is drawn
// unrotated.
void paint_image(const PaintImage& item, HudDrawList& out) {
  const std::uint32_t pic = picture_hash(item.picture_name);
  out.pictures.push_back(pic);
  if (item.has_sweep) {
    paint_sweep(item, pic, out);
    return;
  }
  const auto [u0, v0, u1, v1] = item.uv_rect;
  out.quads.push_back(picture_quad(pic, rect_corners(item.rect, item.rotation),
                                   {Corner{u0, v0}, Corner{u1, v0}, Corner{u1, v1}, Corner{u0, v1}}, item.colour));
}

// A stretch of one line in a single colour. Its text holds no newline, since the runs are split at
// them first.
struct Piece {
  bool icon = false;
  std::string text;  // the text, or the icon's picture name
  std::array<float, 4> colour{};
};

// Works in two passes: the runs are first split into lines of pieces, because a line's full width
// must be known before its alignment can place the pen. Without the font nothing is drawn, icons
// included, as the font's height sets their size.
void paint_text(const PaintText& item, const HudPaintContext& ctx, HudDrawList& out) {
  auto found = ctx.fonts.find(kq::ascii_lower(item.font_name));
  if (found == ctx.fonts.end() || !found->second) return;
  const assets::Font& font = *found->second;

  std::vector<std::vector<Piece>> lines(1);
  for (const auto& run : item.runs) {
    std::array<float, 4> colour = item.colour;
    // A run replaces red, green and blue but keeps the item's alpha, so fading the item fades
    // every run: a red run in an item of alpha 0.5 becomes (1, 0, 0, 0.5).
    if (run.colour) colour = {(*run.colour)[0], (*run.colour)[1], (*run.colour)[2], item.colour[3]};
    if (run.picture) {
      lines.back().push_back({true, *run.picture, colour});
      continue;
    }
    std::string_view rest = run.text;
    while (true) {
      // Only a newline opens a new line; a following run continues the last one. "a\n\nb" gives
      // "a", an empty line and "b", and the empty line still takes its height because tops are
      // computed from the line number.
      const auto nl = rest.find('\n');
      const std::string_view part = rest.substr(0, nl);
      if (!part.empty()) lines.back().push_back({false, std::string(part), colour});
      if (nl == std::string_view::npos) break;
      lines.emplace_back();
      rest.remove_prefix(nl + 1);
    }
  }

  const float h = static_cast<float>(font.height) * item.size;
  const auto [x0, y0, x1, y1] = item.rect;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const float top = y0 + static_cast<float>(n) * h;
    float width = 0;
    for (const auto& p : lines[n]) width += p.icon ? h : assets::flash::text_width(font, p.text) * item.size;
    float pen = item.align == 0 ? x0 : item.align == 2 ? x1 - width : (x0 + x1 - width) / 2;
    for (const auto& p : lines[n]) {
      if (p.icon) {
        const std::uint32_t pic = assets::hash_name(p.text);
        out.pictures.push_back(pic);
        out.quads.push_back(picture_quad(pic, rect_corners({pen, top, pen + h, top + h}, 0),
                                         {Corner{0, 0}, Corner{1, 0}, Corner{1, 1}, Corner{0, 1}}, p.colour));
        pen += h;
        continue;
      }
      std::vector<std::uint16_t> units;
      for (std::size_t i = 0; i < p.text.size();) {
        const char32_t c = kq::next_utf8(p.text, i);
        // Glyphs are looked up by 16-bit unit, so a character above 0xFFFF is split into a
        // surrogate pair: 0x1F600 leaves v = 0xF600 and gives 0xD83D and 0xDE00.
        if (c > 0xFFFF) {
          const char32_t v = c - 0x10000;
          units.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
          units.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
          units.push_back(static_cast<std::uint16_t>(c));
        }
      }
      for (std::uint16_t u : units) {
        const assets::Glyph* g = assets::glyph_for_char(font, u);
        // A unit with no glyph, or one whose material is out of range, draws nothing, but the pen
        // below still advances.
        if (g && g->material < font.materials.size()) {
          const std::uint32_t pic = font_page_picture(font.materials[g->material]);
          out.pictures.push_back(pic);
          // A glyph cell stands the font's height tall; its picture starts x_offset pixels
          // right of the pen.
          const float gx = pen + static_cast<float>(g->x_offset) * item.size;
          const float gw = static_cast<float>(g->width) * item.size;
          const auto [gu0, gv0, gu1, gv1] = g->coords;
          out.quads.push_back(picture_quad(pic, rect_corners({gx, top, gx + gw, top + h}, 0),
                                           {Corner{gu0, gv0}, Corner{gu1, gv0}, Corner{gu1, gv1}, Corner{gu0, gv1}},
                                           p.colour));
        }
        pen += assets::glyph_advance(font, u) * item.size;
      }
    }
  }
}

void paint_flash(const PaintFlash& item, HudPaintContext& ctx, HudDrawList& out) {
  auto found = ctx.movies.find(item.widget);
  if (found == ctx.movies.end()) return;
  FlashMovieState& state = found->second;
  const auto& movie = state.player.player.movie;
  const float w = movie ? movie->frame_size.x : 0;
  const float h = movie ? movie->frame_size.y : 0;
  const game::gui::Rect layout = flash_layout(item.rect, item.keep_aspect != 0, state.name, w, h);
  // The layout is stored before the size check, so the state receives it even when the movie has
  // no drawable stage.
  state.has_layout = true;
  state.layout = layout;
  if (!(w > 0) || !(h > 0)) return;
  assets::flash::SwfMatrix base;
  // Maps the stage, with its origin at 0, onto the layout. A 640 by 480 stage in (100, 50, 420,
  // 290) gets scales of 0.5 and the offset (100, 50), so its far corner lands on (420, 290).
  base.a = (layout[2] - layout[0]) / w;
  base.d = (layout[3] - layout[1]) / h;
  base.tx = layout[0];
  base.ty = layout[1];
  static const assets::flash::FontStore kEmptyTable;
  std::vector<assets::flash::DrawTriangle> triangles;
  assets::flash::draw_player(state.player.player, base, ctx.drawing_table ? ctx.drawing_table : &kEmptyTable,
                             triangles);
  // Saves hashing a texture name again for each triangle of this item that uses it.
  std::unordered_map<std::string, std::uint32_t> hashes;
  for (const auto& t : triangles) {
    std::uint32_t pic = 0;
    if (t.texture) {
      auto [it, fresh] = hashes.try_emplace(*t.texture, 0);
      if (fresh) it->second = assets::hash_name(*t.texture);
      pic = it->second;
      out.pictures.push_back(pic);
    }
    auto corner = [](assets::flash::Point p) { return Corner{p.x, p.y}; };
    HudQuad q = triangle_quad(t.texture.has_value(), pic,
                              {corner(t.positions[0]), corner(t.positions[1]), corner(t.positions[2])},
                              {corner(t.uvs[0]), corner(t.uvs[1]), corner(t.uvs[2])},
                              {t.colour.r, t.colour.g, t.colour.b, t.colour.a});
    q.multiply = t.flag;
    out.quads.push_back(q);
  }
}

}  // namespace

// Builds a fan of triangles from the centre to points on the rectangle's edge. The cuts are the
// two ends, the corners inside the sweep and steps of 15 degrees; without the corner cuts a
// triangle spanning a corner would slice it off. For a 200 by 100 rectangle swept from 0 to 90,
// the cuts are 0, 15, 30, 45, 60, about 63.4, 75 and 90, giving seven triangles.
void paint_sweep(const PaintImage& item, std::uint32_t picture, HudDrawList& out) {
  const auto [x0, y0, x1, y1] = item.rect;
  const float w = x1 - x0, h = y1 - y0;
  const float s = item.sweep[0], e = item.sweep[1];
  if (!(w > 0) || !(h > 0) || !(s < e)) return;
  const float c = std::atan2(w, h) / kRadiansPerDegree;
  std::vector<float> cuts = {s, e};
  for (float corner : {c, 180 - c, 180 + c, 360 - c}) {
    // Whole-turn shifts find corners for sweeps that leave 0 to 360: for a square swept from -90
    // to 90, the corner at 315 is met as -45.
    for (float shift : {-360.0f, 0.0f, 360.0f}) {
      const float a = corner + shift;
      if (a > s && a < e) cuts.push_back(a);
    }
  }
  for (int i = 1;; ++i) {
    const float a = s + 15.0f * static_cast<float>(i);
    if (!(a < e)) break;
    cuts.push_back(a);
  }
  std::sort(cuts.begin(), cuts.end());
  const Corner centre = {(x0 + x1) / 2, (y0 + y1) / 2};
  const auto [u0, v0, u1, v1] = item.uv_rect;
  // Texture coordinates follow the position in the rectangle, so the picture stays still while the
  // sweep changes.
  auto uv_of = [&](Corner p) {
    return Corner{u0 + (p[0] - x0) / w * (u1 - u0), v0 + (p[1] - y0) / h * (v1 - v0)};
  };
  auto edge_point = [&](float degrees) {
    const float a = degrees * kRadiansPerDegree;
    const float sa = std::sin(a), ca = std::cos(a);
    // The ray stops at the nearer of the vertical and horizontal sides; the 1e-6 floor avoids a
    // division by zero when it runs parallel to one. At 90 degrees in a 200 by 100 rectangle the
    // distance is 100, the middle of the right side.
    const float d = std::min((w / 2) / std::max(std::fabs(sa), 1e-6f), (h / 2) / std::max(std::fabs(ca), 1e-6f));
    return Corner{centre[0] + d * sa, centre[1] - d * ca};
  };
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const Corner p0 = edge_point(cuts[i]);
    const Corner p1 = edge_point(cuts[i + 1]);
    out.quads.push_back(triangle_quad(true, picture, {centre, p0, p1}, {uv_of(centre), uv_of(p0), uv_of(p1)},
                                      item.colour));
  }
}

game::gui::Rect flash_layout(const game::gui::Rect& rect, bool keep_aspect, std::string_view movie_name,
                             float stage_w, float stage_h) {
  if (!keep_aspect || movie_name == "pause_menu") return rect;
  const float rw = rect[2] - rect[0], rh = rect[3] - rect[1];
  // The smaller ratio makes the stage fit both ways. A 100 by 100 stage in (0, 0, 200, 100) gets
  // scale 1 and the layout (50, 0, 150, 100).
  float scale = std::min(rw / stage_w, rh / stage_h);
  if (std::isnan(scale)) scale = rw / stage_w;
  const float w = stage_w * scale, h = stage_h * scale;
  const float left = rect[0] + (rw - w) / 2, top = rect[1] + (rh - h) / 2;
  return {left, top, left + w, top + h};
}

void paint_hud_item(const game::gui::HudPaintItem& item, HudPaintContext& ctx, HudDrawList& out) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PaintImage>) {
          paint_image(v, out);
        } else if constexpr (std::is_same_v<T, PaintSolid>) {
          out.quads.push_back(solid_quad(rect_corners(v.rect, 0), v.colour));
        } else if constexpr (std::is_same_v<T, PaintText>) {
          paint_text(v, ctx, out);
        } else if constexpr (std::is_same_v<T, PaintFlash>) {
          paint_flash(v, ctx, out);
        } else if constexpr (std::is_same_v<T, PaintMinimap>) {
          radar_pass(v, ctx.regions, ctx.paths, ctx.blips, out);
        }
        // A movie item is the movie player's.
      },
      item);
}

}  // namespace kq::alpha::gamehud
