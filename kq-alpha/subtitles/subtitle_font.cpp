/*
 * Turns subtitle text into coloured glyph quads, then either draws them as textured meshes or
 * blends them into an RGBA picture. Loading fills the page map with one entry per distinct font
 * page; layout expands the text into coloured runs, splits them at newlines, wraps them and places
 * the glyphs. Both outputs start from the same layout, so an area and a picture of equal size get
 * the same placement. Quads name their page by texture hash, and a page without an image is
 * skipped at output, not at layout. Drawing also fills the font's texture map, so it needs the
 * font mutable.
 */
#include "kq-alpha/subtitles/subtitle_font.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kq-alpha/gamehud/hud_fonts.hpp"
#include "kq-alpha/gamehud/hud_quad.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-core/utf8.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-game/gui/hud_text.hpp"

namespace kq::alpha::subtitles {

namespace {

// Each character carries its own colour, so lines can be split and joined across runs without
// keeping track of run borders.
struct Char {
  char32_t c;
  float r, g, b;
};
using Line = std::vector<Char>;

// Glyphs are looked up by 16-bit unit, so a code point above 0xFFFF becomes a surrogate pair:
// U+1F600 leaves 0xF600 after the subtraction, which gives 0xD83D and 0xDE00.
void utf16_units(char32_t c, std::vector<std::uint16_t>& out) {
  if (c > 0xFFFF) {
    const char32_t v = c - 0x10000;
    out.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
    out.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
  } else {
    out.push_back(static_cast<std::uint16_t>(c));
  }
}

// The result is in unscaled font units, to be compared with kWrapWidth directly and multiplied by
// the scale for the screen. It sums the same advances the layout moves its pen by; if the two
// differed, lines would no longer be centred.
float line_width(const assets::Font& font, const Line& line) {
  float w = 0;
  std::vector<std::uint16_t> units;
  for (const auto& ch : line) {
    units.clear();
    utf16_units(ch.c, units);
    for (auto u : units) w += assets::glyph_advance(font, u);
  }
  return w;
}

// Greedy wrap at blanks; empty words vanish, a word wider than the limit stands alone.
std::vector<Line> wrap_line(const assets::Font& font, const Line& source) {
  // Only the plain space separates words; a tab or no-break space stays inside its word.
  std::vector<Line> words;
  Line word;
  for (const auto& ch : source) {
    if (ch.c == U' ') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from vector has unspecified contents, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      word.push_back(ch);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  std::vector<Line> out;
  if (words.empty()) {
    // A blank source line still yields one empty line, which keeps its height in the block.
    out.emplace_back();
    return out;
  }
  Line current = words[0];
  for (std::size_t i = 1; i < words.size(); ++i) {
    Line joined = current;
    const auto& first = words[i].front();
    // The blank takes the colour of the word after it; its advance counts towards the width.
    joined.push_back({U' ', first.r, first.g, first.b});
    joined.insert(joined.end(), words[i].begin(), words[i].end());
    // The limit is inclusive: 400 units, a blank of 5 and a word of 345 make exactly 750 and stay
    // together.
    if (line_width(font, joined) <= kWrapWidth) {
      current = std::move(joined);
    } else {
      // The blank at the break is dropped with the joined copy, so it does not push the centred
      // line sideways.
      out.push_back(std::move(current));
      current = words[i];
    }
  }
  out.push_back(std::move(current));
  return out;
}

// Clamping comes before scaling, so out-of-range colours saturate: 0.5 becomes 127.5 and rounds to
// 128, and 1.7 becomes 255.
std::uint8_t colour_byte(float v) {
  return sat_cast<std::uint8_t>(round_half_away(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

std::vector<SubtitleQuad> layout_both(const SubtitleFont& font,
                                      std::optional<std::string_view> bottom,
                                      std::optional<std::string_view> top, float w, float h) {
  std::vector<SubtitleQuad> quads;
  if (bottom) layout_subtitle_lines(font, *bottom, 0, kBottomLine, w, h, quads);
  if (top) layout_subtitle_lines(font, *top, 1, kTopLine, w, h, quads);
  return quads;
}

}  // namespace

std::expected<SubtitleFont, std::string> load_subtitle_font(
    engine::AssetStore& store, std::shared_ptr<const assets::StringTable> strings) {
  auto font = gamehud::load_hud_font(store, assets::hash_name(kSubtitleFontName));
  // Without the font the load fails, whereas a missing page below only costs the glyphs on it.
  if (!font) return std::unexpected(kq::format("font {}: {}", kSubtitleFontName, font.error()));
  SubtitleFont out;
  out.font = std::move(*font);
  out.text_context.strings = std::move(strings);
  for (const auto& material : out.font.materials) {
    const std::uint32_t page = gamehud::font_page_picture(material);
    auto texture = engine::load_texture(store, page, kSubtitlePageMaxWidth);
    if (!texture) {
      log_line(kq::format("subtitles: font page {:08x}: {}", page, texture.error()));
      out.pages.insert_or_assign(page, std::nullopt);
      continue;
    }
    std::optional<PageImage> image;
    // A texture without mips ends up like one that failed to load: the page is known but has no
    // image.
    if (!texture->mips.empty())
      image = PageImage{std::move(texture->mips.front()), texture->width, texture->height};
    out.pages.insert_or_assign(page, std::move(image));
  }
  return out;
}

std::expected<SubtitleFont, std::string> load_subtitle_font(
    const std::filesystem::path& data_folder, std::shared_ptr<const assets::StringTable> strings) {
  // If no entry is found, the plain joined path is used, so the open error below still has a path
  // to name.
  const auto path = engine::find_entry(data_folder, engine::kMainArchive)
                        .value_or(data_folder / engine::kMainArchive);
  auto file = assets::open_wad_file(path, 8192);
  if (!file) return std::unexpected(kq::format("{}: {}", display_path(path), file.error()));
  auto archive = assets::open_wad_archive(std::move(*file));
  if (!archive) return std::unexpected(kq::display(archive.error()));
  engine::AssetStore store(std::move(*archive));
  return load_subtitle_font(store, std::move(strings));
}

void layout_subtitle_lines(const SubtitleFont& font, std::string_view text, int slot, float line,
                           float width, float height, std::vector<SubtitleQuad>& out) {
  // Glyph size follows a 720-line frame and position a 480-line one, both from the height alone.
  // At 1920 x 1080 the scale is 1.5 and the unit 2.25, so left is 240, centre 960, and a full
  // 750-unit line spans 1125 pixels.
  const float scale = height / 720.0f;
  const float unit = height / 480.0f;
  const float left = width * 0.5f - 320.0f * unit;
  const float centre = left + 320.0f * unit;
  const float line_height = static_cast<float>(font.font.height) * scale;

  // Starting with one line keeps back() valid before any newline has been seen.
  std::vector<Line> sources(1);
  for (const auto& run : game::gui::expanded_runs(font.text_context, text)) {
    const auto colour = run.colour.value_or(std::array<float, 3>{1, 1, 1});
    // The decoder advances i, so the loop header has no step of its own.
    for (std::size_t i = 0; i < run.text.size();) {
      const char32_t c = next_utf8(run.text, i);
      if (c == U'\n')
        sources.emplace_back();
      else
        sources.back().push_back({c, colour[0], colour[1], colour[2]});
    }
  }
  std::vector<Line> lines;
  for (const auto& s : sources) {
    auto wrapped = wrap_line(font.font, s);
    lines.insert(lines.end(), wrapped.begin(), wrapped.end());
  }

  float line_y = line * unit;
  if (slot == 0) line_y -= static_cast<float>(lines.size()) * line_height;
  std::vector<std::uint16_t> units;
  for (const auto& l : lines) {
    if (!l.empty()) {
      float pen = centre - line_width(font.font, l) * scale * 0.5f;
      for (const auto& ch : l) {
        units.clear();
        utf16_units(ch.c, units);
        for (auto u : units) {
          const assets::Glyph* g = assets::glyph_for_char(font.font, u);
          // A missing glyph or a material index out of range gives no quad, but the pen still
          // advances below, in step with the measured width.
          if (g && g->material < font.font.materials.size()) {
            // The record's three metric bytes are the glyph's width, height and vertical
            // offset in font pixels, in that order.
            SubtitleQuad q;
            // Go by the use here, not the field names: `advance` spans the quad's width, `width`
            // its height, and `x_offset` moves it down from the line's top. The pen step comes
            // from glyph_advance instead.
            q.x0 = pen;
            q.y0 = line_y + static_cast<float>(g->x_offset) * scale;
            q.x1 = q.x0 + static_cast<float>(g->advance) * scale;
            q.y1 = q.y0 + static_cast<float>(g->width) * scale;
            q.u0 = g->coords[0];
            q.v0 = g->coords[1];
            q.u1 = g->coords[2];
            q.v1 = g->coords[3];
            q.r = ch.r;
            q.g = ch.g;
            q.b = ch.b;
            q.a = 1;
            q.page = gamehud::font_page_picture(font.font.materials[g->material]);
            out.push_back(q);
          }
          pen += assets::glyph_advance(font.font, u) * scale;
        }
      }
    }
    line_y += line_height;
  }
}

void draw_subtitles(SubtitleFont& font, LayerPainter& painter, GuiContext& gui,
                    std::optional<std::string_view> bottom, std::optional<std::string_view> top) {
  const GuiRect area = painter.clip_rect();
  const auto quads = layout_both(font, bottom, top, area.width(), area.height());
  GuiMesh mesh;
  // The mesh is replaced after each flush, so no vertices or texture carry over into the next one.
  auto flush = [&] {
    if (!mesh.empty()) painter.add_mesh(std::move(mesh));
    mesh = GuiMesh{};
  };
  for (const auto& q : quads) {
    auto tex = font.textures.find(q.page);
    if (tex == font.textures.end()) {
      auto page = font.pages.find(q.page);
      // Skipping leaves the current mesh open, so quads on either side of a missing page can still
      // share it.
      if (page == font.pages.end() || !page->second) continue;
      const RgbaImage image{page->second->rgba, page->second->width, page->second->height};
      const GuiTextureId id = gui.load_texture(kq::format("subtitles {:08x}", q.page), image,
                                               GuiTextureOptions{true, true, true});
      tex = font.textures.emplace(q.page, id).first;
    }
    // A mesh has one texture and quads keep their text order, so pages A, A, B, A give three
    // meshes.
    if (!mesh.empty() && mesh.texture != tex->second) flush();
    mesh.texture = tex->second;
    const std::array<std::uint8_t, 4> rgba{colour_byte(q.r), colour_byte(q.g), colour_byte(q.b),
                                           255};
    // Indices count from the quad's first vertex: the second quad in a mesh uses 4, 5, 6 and 4, 6,
    // 7.
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    const float ox = area.x0, oy = area.y0;
    mesh.vertices.push_back({q.x0 + ox, q.y0 + oy, q.u0, q.v0, rgba});
    mesh.vertices.push_back({q.x1 + ox, q.y0 + oy, q.u1, q.v0, rgba});
    mesh.vertices.push_back({q.x1 + ox, q.y1 + oy, q.u1, q.v1, rgba});
    mesh.vertices.push_back({q.x0 + ox, q.y1 + oy, q.u0, q.v1, rgba});
    mesh.indices.insert(mesh.indices.end(),
                        {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  flush();
}

void paint_subtitles(const SubtitleFont& font, std::span<std::uint8_t> rgba, std::uint32_t width,
                     std::uint32_t height, std::optional<std::string_view> bottom,
                     std::optional<std::string_view> top) {
  // The caller's buffer must hold width * height * 4 bytes, with rows packed without padding.
  const auto quads =
      layout_both(font, bottom, top, static_cast<float>(width), static_cast<float>(height));
  for (const auto& q : quads) {
    auto page = font.pages.find(q.page);
    if (page == font.pages.end() || !page->second) continue;
    // Written as negated comparisons so that NaN corners are skipped too; the divisions by the
    // quad's size below then never divide by zero.
    if (!(q.x0 < q.x1) || !(q.y0 < q.y1)) continue;
    const PageImage& img = *page->second;
    if (img.width == 0 || img.height == 0 ||
        img.rgba.size() < std::size_t{img.width} * img.height * 4)
      continue;
    // Floor and ceil take in partly covered pixels, and the end is exclusive: 900.75 to 918.75
    // covers rows 900 to 918. Clamping keeps quads that hang over the edge inside the picture.
    const auto row0 = std::clamp<std::int64_t>(sat_cast<std::int64_t>(std::floor(q.y0)), 0, height);
    const auto row1 = std::clamp<std::int64_t>(sat_cast<std::int64_t>(std::ceil(q.y1)), 0, height);
    const auto col0 = std::clamp<std::int64_t>(sat_cast<std::int64_t>(std::floor(q.x0)), 0, width);
    const auto col1 = std::clamp<std::int64_t>(sat_cast<std::int64_t>(std::ceil(q.x1)), 0, width);
    for (auto r = row0; r < row1; ++r) {
      // Sampling is at the pixel's centre: in a quad from 10 to 20, row 14 lies 0.45 of the way
      // from v0 to v1. The clamp below keeps a v of 1 on the last texel row.
      const float v = (static_cast<float>(r) + 0.5f - q.y0) / (q.y1 - q.y0) * (q.v1 - q.v0) + q.v0;
      const auto tr =
          std::clamp<std::int64_t>(sat_cast<std::int64_t>(v * static_cast<float>(img.height)), 0,
                                   std::int64_t{img.height} - 1);
      for (auto c = col0; c < col1; ++c) {
        const float u =
            (static_cast<float>(c) + 0.5f - q.x0) / (q.x1 - q.x0) * (q.u1 - q.u0) + q.u0;
        const auto tc =
            std::clamp<std::int64_t>(sat_cast<std::int64_t>(u * static_cast<float>(img.width)), 0,
                                     std::int64_t{img.width} - 1);
        const std::uint8_t* texel =
            img.rgba.data() + (static_cast<std::size_t>(tr) * img.width + tc) * 4;
        const float alpha = static_cast<float>(texel[3]) / 255.0f * q.a;
        std::uint8_t* px = rgba.data() + (static_cast<std::size_t>(r) * width + c) * 4;
        const float colour[3] = {q.r, q.g, q.b};
        for (int k = 0; k < 3; ++k) {
          // The texel's alpha weighs the tinted glyph against the picture: texel 200, tint 1 and
          // alpha 0.5 over 100 give 150.
          const float blended = static_cast<float>(texel[k]) * colour[k] * alpha +
                                static_cast<float>(px[k]) * (1 - alpha);
          px[k] = sat_cast<std::uint8_t>(std::clamp(round_half_away(blended), 0.0f, 255.0f));
        }
      }
    }
  }
}

void report_subtitle_font_error(std::string_view error) {
  log_line(kq::format("subtitles: {}", error));
}

}  // namespace kq::alpha::subtitles
