#pragma once
// The HUD item painter: each paint item of the frame becomes quads of the draw list, and every
// picture it uses is named in the frame's picture list. The radar item goes to the radar pass.
#include <map>
#include <memory>
#include <span>
#include <string>

#include "kq-alpha/gamehud/hud_assets.hpp"
#include "kq-alpha/gamehud/hud_quad.hpp"
#include "kq-alpha/gamehud/radar_pass.hpp"
#include "kq-assets/flash/font_store.hpp"
#include "kq-assets/table/font.hpp"
#include "kq-game/gui/draw_list.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

// What the painter reads of the HUD thread's state besides the item.
struct HudPaintContext {
  const std::map<std::string, std::shared_ptr<const assets::Font>>& fonts;  // lower-cased name
  FlashMovieMap& movies;  // by widget id; the painter stores each movie's layout
  std::span<const RadarRegion> regions;
  std::span<const RadarPath> paths;
  std::span<const RadarBlip> blips;
  const assets::flash::FontStore* drawing_table = nullptr;  // the HUD loop's, when it has one
};

void paint_hud_item(const game::gui::HudPaintItem& item, HudPaintContext& ctx, HudDrawList& out);

// The Image item's pie slice between two angles (degrees clockwise from straight up).
void paint_sweep(const game::gui::PaintImage& item, std::uint32_t picture, HudDrawList& out);
// The layout of a Flash widget: its rectangle, or with `keep_aspect` (any movie but the pause
// menu) the stage fitted into it keeping its proportions, centred.
game::gui::Rect flash_layout(const game::gui::Rect& rect, bool keep_aspect, std::string_view movie_name,
                             float stage_w, float stage_h);

}  // namespace kq::alpha::gamehud
