/*
 * Paints the targeting view for one frame and keeps nothing between frames. While the game is
 * playing and a HUD frame exists, that frame and the first objective are the whole picture.
 * Otherwise the screen is laid out from the canvas size: tapes first, then ticks found by
 * projecting world points, pointers, cross, readouts, instructions and objective. Outside stage 2
 * the dial follows last, so it lies over the centre cross.
 */
#include "kq-alpha/pause/targeting_screen.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::pause {

namespace {

constexpr Rgba kTape{0, 0, 0, 150};
constexpr Rgba kTick{200, 200, 200, 200};
constexpr Rgba kRim{150, 150, 150, 150};

void current_objective(const OverlayHudData& d, OverlayCanvas& canvas) {
  // An empty list must leave here, because front() below needs an element.
  if (!d.mission_hud || d.objectives.empty()) return;
  const GuiRect s = canvas.screen();
  canvas.triangle({s.x0 + 24, s.y1 - 32}, {s.x0 + 36, s.y1 - 32}, {s.x0 + 30, s.y1 - 23}, kOrange);
  shadowed_text(canvas, {s.x0 + 42, s.y1 - 24}, kLeftBottom, 17, kOrange, d.objectives.front());
}

std::int64_t rounded_tenth(float v) { return kq::sat_cast<std::int64_t>(kq::round_half_away(v / 10.0f)); }

// Projects grid points along two world axes through the view point and keeps one screen coordinate
// of each, so the ticks move and spread with the camera. Each axis tries 121 lines, 600 units to
// either side of the nearest one.
void grid_ticks(const OverlayHudData& d, OverlayCanvas& canvas, const GuiRect& top, const GuiRect& left) {
  const GuiRect s = canvas.screen();
  const auto& v = d.targeting.view_point;
  const std::int64_t kx = rounded_tenth(v[0]);
  for (std::int64_t k = kx - 60; k <= kx + 60; ++k) {
    const auto q = project_point(d.view_projection, {10.0f * static_cast<float>(k), v[1], v[2]}, s);
    // No projection, or a point beyond the tape's ends, gives no tick.
    if (!q || q->screen.x < top.x0 || q->screen.x > top.x1) continue;
    // Each fifth line, 50 units apart, is long: k = 15 (150) gets 12 pixels, k = 16 gets 6. The
    // remainder test holds for negative k too.
    const float length = k % 5 == 0 ? 12.0f : 6.0f;
    canvas.line({q->screen.x, top.y1}, {q->screen.x, top.y1 - length}, kTick, 1);
  }
  const std::int64_t kz = rounded_tenth(v[2]);
  for (std::int64_t k = kz - 60; k <= kz + 60; ++k) {
    const auto q = project_point(d.view_projection, {v[0], v[1], 10.0f * static_cast<float>(k)}, s);
    if (!q || q->screen.y < left.y0 || q->screen.y > left.y1) continue;
    const float length = k % 5 == 0 ? 12.0f : 6.0f;
    canvas.line({left.x1, q->screen.y}, {left.x1 - length, q->screen.y}, kTick, 1);
  }
}

// The label stands above y, outside the box, so a caller must leave room over it.
void readout_box(OverlayCanvas& canvas, float x, float y, float width, std::string_view label, const std::string& value) {
  const GuiRect box{x, y, x + width, y + 34};
  canvas.rect(box, kTape, 2);
  canvas.rect_outline(box, kRim, 1, 2);
  shadowed_text(canvas, {x, y - 3}, kLeftBottom, 11, kTick, label);
  shadowed_text(canvas, {x + width / 2, y + 17}, kCentre, 18, kWhite, value);
}

// A pie slice as a fan from the centre through 13 points over the wedge.
void wedge(OverlayCanvas& canvas, Point c, float r, float centre, float half, const Rgba& rgba) {
  std::array<Point, 14> fan;
  fan[0] = c;
  for (int i = 0; i <= 12; ++i) {
    // Runs from centre - half at i = 0 to centre + half at i = 12. With centre 1 and half 0.3 that
    // is 0.7 to 1.3 in steps of 0.05.
    const float a = centre - half + 2.0f * half * static_cast<float>(i) / 12.0f;
    // Angle 0 points up and angles grow clockwise, since screen y grows downwards. The dial's
    // marker must use the same convention to line up with the wedges.
    fan[static_cast<std::size_t>(i) + 1] = {c.x + r * std::sin(a), c.y - r * std::cos(a)};
  }
  // The toolkit canvas fills this as a convex polygon, which a slice is only while half is at most
  // a quarter turn. Thickness 0 leaves out the outline.
  canvas.shape(fan, rgba, rgba, 0);
}

void dial(const OverlayHudData& d, OverlayCanvas& canvas) {
  const GuiRect s = canvas.screen();
  const Point c{(s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2};
  const auto& t = d.targeting;
  // At full scale on a 1920 x 1080 screen the radius is 0.13 * 1080, about 140 pixels.
  const float r = std::clamp(t.dial_scale, 0.0f, 1.0f) * 0.13f * std::min(s.width(), s.height());
  if (r >= 1) {
    canvas.disc(c, r, t.result == 1 ? Rgba{25, 50, 25, 70} : Rgba{40, 40, 40, 40});
    for (float f : {1.0f, 0.68f, 0.36f}) canvas.circle(c, f * r, kRim, 1.5f);
    for (int i = 0; i < 12; ++i) {
      const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 6.0f;
      canvas.line(c, {c.x + r * std::sin(a), c.y - r * std::cos(a)}, {90, 90, 90, 90}, 1);
    }
    constexpr Rgba passed{40, 100, 40, 170}, ahead{45, 45, 45, 190};
    // The first wedge takes its colour from the stage, the second from its own flag.
    wedge(canvas, c, r, t.wedges[0], t.half_width, t.stage == 1 ? passed : ahead);
    wedge(canvas, c, r, t.wedges[1], t.half_width, t.second_passed ? passed : ahead);
    const Point m{c.x + r * std::sin(t.marker_angle), c.y - r * std::cos(t.marker_angle)};
    canvas.disc(m, 12, {70, 190, 70, 255});
    canvas.circle(m, 12, {255, 255, 255, 255}, 2);
    // Result 1 draws a tick and 0 a cross; another value draws neither.
    if (t.result == 1) {
      const float k = 0.3f * r;
      constexpr Rgba green{70, 200, 70, 255};
      canvas.line({c.x - k, c.y}, {c.x - k / 3, c.y + k * 2 / 3}, green, 7);
      canvas.line({c.x - k / 3, c.y + k * 2 / 3}, {c.x + k, c.y - k * 2 / 3}, green, 7);
    } else if (t.result == 0) {
      const float k = 0.25f * r;
      constexpr Rgba red{220, 50, 40, 255};
      canvas.line({c.x - k, c.y - k}, {c.x + k, c.y + k}, red, 7);
      canvas.line({c.x - k, c.y + k}, {c.x + k, c.y - k}, red, 7);
    }
  }
  shadowed_text(canvas, {c.x, c.y + 0.2f * s.height()}, kCentreTop, 17, kWhite,
                "Fire as the marker passes through each grey wedge");
}

}  // namespace

std::string operation_time_text(float seconds) {
  // Works in whole hundredths, cut down: 65.5 s is 6550, shown as 01:05:50. Minutes do not wrap,
  // so 6000 s starts with 100.
  const std::int64_t n = std::max<std::int64_t>(kq::sat_cast<std::int64_t>(std::floor(seconds * 100.0f)), 0);
  return kq::format("{:02}:{:02}:{:02}", n / 6000, (n / 100) % 60, n % 100);
}

std::string operation_cost_text(float thousands) { return kq::format("${:.1} K", thousands); }

void draw_targeting_screen(const OverlayHudData& d, OverlayCanvas& canvas, bool has_hud_frame) {
  if (has_hud_frame && d.playing) {
    canvas.hud_frame();
    current_objective(d, canvas);
    return;
  }
  const GuiRect s = canvas.screen();
  const float w = s.width(), h = s.height();
  const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
  // On 1920 x 1080 this spans x 640 to 1280, 20 pixels high around y = 64.8.
  const GuiRect top{cx - w / 6, s.y0 + 0.06f * h - 10, cx + w / 6, s.y0 + 0.06f * h + 10};
  const GuiRect left{s.x0 + 0.17f * w - 10, cy - 0.2f * h, s.x0 + 0.17f * w + 10, cy + 0.2f * h};
  canvas.rect(top, kTape, 0);
  canvas.rect(left, kTape, 0);
  // Ticks need the camera's projection; the tapes and the numbers do not.
  if (d.camera_valid) grid_ticks(d, canvas, top, left);

  const auto& v = d.targeting.view_point;
  canvas.triangle({cx, top.y1 + 1}, {cx - 7, top.y1 + 12}, {cx + 7, top.y1 + 12}, kWhite);
  shadowed_text(canvas, {cx, top.y1 + 14}, kCentreTop, 14, kWhite, kq::format("{:.2}", v[0]));
  canvas.triangle({left.x1 + 1, cy}, {left.x1 + 12, cy - 7}, {left.x1 + 12, cy + 7}, kWhite);
  shadowed_text(canvas, {left.x1 + 15, cy}, kLeftCentre, 14, kWhite, kq::format("{:.2}", v[2]));
  shadowed_text(canvas, {(left.x0 + left.x1) / 2, left.y0 - 30}, kCentreTop, 13, kWhite, "N");

  constexpr Rgba cross{230, 230, 230, 230};
  canvas.line({cx + 5, cy}, {cx + 16, cy}, cross, 2);
  canvas.line({cx - 5, cy}, {cx - 16, cy}, cross, 2);
  canvas.line({cx, cy + 5}, {cx, cy + 16}, cross, 2);
  canvas.line({cx, cy - 5}, {cx, cy - 16}, cross, 2);

  const float bx = s.x0 + 0.6f * w;
  readout_box(canvas, bx, s.y0 + 0.7f * h, 0.15f * w, "OPERATION TIME", operation_time_text(d.targeting.time));
  // The boxes start 0.12 of the height apart. A box and the next label take about 48 pixels, so
  // they stay apart from roughly 400 pixels of height.
  readout_box(canvas, bx, s.y0 + 0.82f * h, 0.15f * w, "OPERATION COST", operation_cost_text(d.targeting.cost));

  const bool aiming = d.targeting.stage == 2;
  const std::vector<std::string_view> lines =
      aiming ? std::vector<std::string_view>{"WASD or the mouse: move view", "Fire or E: confirm target", "T: back"}
             : std::vector<std::string_view>{"T: back"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Three lines centre on the middle of the screen; a single one sits 20 pixels above it.
    shadowed_text(canvas, {s.x1 - 24, cy - 20 + 20 * static_cast<float>(i)}, kRightCentre, 14, kWhite, lines[i]);
  }
  current_objective(d, canvas);
  if (!aiming) dial(d, canvas);
}

}  // namespace kq::alpha::pause
