#pragma once
// The overlay canvas over the GUI toolkit: everything goes into one draw list in call order,
// the HUD's pictures and frame through the HUD link's tables.
#include <memory>

#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/gui/gui_context.hpp"
#include "kq-alpha/pause/hint_overlay.hpp"
#include "kq-alpha/pause/overlay_canvas.hpp"

struct ImDrawList;

namespace kq::alpha::pause {

class ToolkitCanvas final : public OverlayCanvas {
 public:
  // Valid while the toolkit frame runs; `link` may be null (no HUD pictures, no frame).
  ToolkitCanvas(GuiContext& gui, ImDrawList* list, const GuiRect& screen,
                const gamehud::HudLink* link);
  ~ToolkitCanvas() override;

  GuiRect screen() const override { return screen_; }
  void fill_layer(std::string_view layer, const Rgba& rgba) override;
  void text(Point at, Anchor anchor, float size, const Rgba& rgba, std::string_view text,
            float wrap) override;
  std::array<float, 2> text_size(std::string_view text, float size, float wrap) const override;
  void rect(const GuiRect& rect, const Rgba& fill, float rounding) override;
  void rect_outline(const GuiRect& rect, const Rgba& rgba, float thickness,
                    float rounding) override;
  void line(Point a, Point b, const Rgba& rgba, float thickness) override;
  void triangle(Point a, Point b, Point c, const Rgba& rgba) override;
  void disc(Point centre, float radius, const Rgba& rgba) override;
  void circle(Point centre, float radius, const Rgba& rgba, float thickness) override;
  void shape(std::span<const Point> points, const Rgba& fill, const Rgba& stroke,
             float thickness) override;
  void hud_picture(std::string_view name, const GuiRect& rect, const Rgba& tint) override;
  void hud_frame() override;
  void image(GuiTextureId texture, const GuiRect& rect, const Rgba& tint) override;
  void button_hint(std::string_view text, std::span<const std::string> buttons) override;
  // The HUD's frame painted without its cover (the large plain fills over it).
  void leave_out_cover(bool on) { cover_off_ = on; }

 private:
  GuiContext& gui_;
  ImDrawList* list_;
  GuiRect screen_;
  const gamehud::HudLink* link_;
  std::unique_ptr<LayerPainter> painter_;
  bool cover_off_ = false;
};

// The HUD thread's latest frame as the overlay reads it: none before the first frame came back
// or once the HUD stopped (its stand-in then draws). The engine's contract banner shows over
// the frame when the HUD's own fanfare failed.
std::optional<OverlayHudFrame> latest_hud_frame(const gamehud::HudLink* link);

// The hint overlay of one frame over the toolkit's draw list, with the link's latest frame.
void paint_hint_overlay(const OverlayHudData& data, GuiContext& gui, ImDrawList* list,
                        const GuiRect& screen, const gamehud::HudLink* link, double frame_time,
                        bool hold_back);

}  // namespace kq::alpha::pause
