/*
 * Turns one paint item at a time into quads by gathering fonts, movies and radar regions from the
 * HUD state and running the shared drawing code. paint appends the result to the caller's lists,
 * while flash_triangles draws the same way only to count. Drawing can change the stored movies, so
 * the counting path has to undo its layout change.
 */
#include "kq-alpha/gamehud/hud_item_painter.hpp"

#include <map>
#include <tuple>
#include <utility>

#include "kq-alpha/gamehud/hud_painter.hpp"
#include "kq-core/ascii.hpp"

namespace kq::alpha::gamehud {

namespace {

// The text fonts the turn read for its text widgets, then the HUD's own fonts under their
// lower-cased names.
std::map<std::string, std::shared_ptr<const assets::Font>> paint_fonts(const HudState& state) {
  auto fonts = state.text_fonts;
  // emplace does not overwrite, so a text font already stored as "body" wins over a game font
  // named "Body", which lowers to the same key.
  for (const auto& [name, font] : state.game_fonts) fonts.emplace(kq::ascii_lower(name), font);
  return fonts;
}

// The font store of the Flash text fields: every player shares the one the Flash pass built.
const assets::flash::FontStore* drawing_table(const HudState& state) {
  for (const auto& [_, movie] : state.movies) {
    if (movie.player.player.font_library) return movie.player.player.font_library.get();
  }
  return nullptr;
}

HudDrawList paint_one(HudState& state, const HudPaintItem& item) {
  const auto fonts = paint_fonts(state);
  HudPaintContext ctx{fonts, state.movies, state.radar_regions, {}, {}, drawing_table(state)};
  HudDrawList out;
  paint_hud_item(item, ctx, out);
  return out;
}

}  // namespace

void DrawingItemPainter::paint(HudState& state, const HudPaintItem& item, std::vector<HudQuad>& quads,
                               std::vector<std::uint32_t>& pictures) {
  auto out = paint_one(state, item);
  // Results are appended, so successive items keep their paint order in the shared lists.
  quads.insert(quads.end(), out.quads.begin(), out.quads.end());
  pictures.insert(pictures.end(), out.pictures.begin(), out.pictures.end());
}

std::size_t DrawingItemPainter::flash_triangles(HudState& state, const game::gui::PaintFlash& item,
                                                const std::array<std::int32_t, 4>& rect) {
  auto it = state.movies.find(item.widget);
  // A widget without a stored movie counts as zero and nothing is drawn.
  if (it == state.movies.end()) return 0;
  // Drawing stores the rectangle in the movie's state, and mouse_to_movie maps the pointer through
  // that same rectangle. Without saving and restoring it, a mere count would shift where clicks
  // land.
  const auto kept = std::pair(it->second.has_layout, it->second.layout);
  game::gui::PaintFlash placed = item;
  placed.rect = {static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                 static_cast<float>(rect[3])};
  const auto out = paint_one(state, placed);
  std::tie(it->second.has_layout, it->second.layout) = kept;
  return out.quads.size();
}

}  // namespace kq::alpha::gamehud
