#pragma once
// The HUD turn's item painter over the HUD drawing: each paint item becomes quads through
// `paint_hud_item`, with the fonts the turn loaded, the Flash widgets' players and the radar
// widget's regions.
#include "kq-alpha/gamehud/hud_state.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

class DrawingItemPainter final : public ItemPainter {
 public:
  void paint(HudState& state, const HudPaintItem& item, std::vector<HudQuad>& quads,
             std::vector<std::uint32_t>& pictures) override;
  // Drawn into the rectangle without keeping its layout: the layout lines only count.
  std::size_t flash_triangles(HudState& state, const game::gui::PaintFlash& item,
                              const std::array<std::int32_t, 4>& rect) override;
};

}  // namespace kq::alpha::gamehud
