/*
 * Draws text with a shadow and maps world points to the screen.
 */
#include "kq-alpha/pause/overlay_canvas.hpp"

namespace kq::alpha::pause {

void shadowed_text(OverlayCanvas& canvas, Point at, Anchor anchor, float size, const Rgba& rgba, std::string_view text,
                   float wrap) {
  // The shadow goes first so that the text covers it.
  canvas.text({at.x + 1.5f, at.y + 1.5f}, anchor, size, kShadow, text, wrap);
  canvas.text(at, anchor, size, rgba, text, wrap);
}

// Normalised y points up and screen y down, hence the flip: (-1, 1) is the top left corner.
Point screen_point(const GuiRect& s, float ndc_x, float ndc_y) {
  return {s.x0 + (ndc_x + 1.0f) / 2.0f * s.width(), s.y0 + (1.0f - ndc_y) / 2.0f * s.height()};
}

std::optional<Projected> project_point(const render::Mat4& view_projection, const std::array<float, 3>& p,
                                       const GuiRect& screen) {
  const render::Vec4 clip = render::mul(view_projection, render::Vec4{p[0], p[1], p[2], 1.0f});
  // Written as a negation so that a NaN w is rejected too, before the division.
  if (!(clip[3] > 0.01f)) return std::nullopt;
  const float x = clip[0] / clip[3], y = clip[1] / clip[3];
  return Projected{screen_point(screen, x, y), x, y};
}

}  // namespace kq::alpha::pause
