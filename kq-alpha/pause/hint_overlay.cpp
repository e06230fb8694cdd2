/*
 * Draws the hints over the game through an OverlayCanvas from one frame's OverlayHudData.
 * draw_hint_overlay runs the steps in a fixed order: flash, fade and top message, then the
 * targeting screen or the framed PDA, either of which ends the pass, and otherwise the world rings
 * and markers, the HUD frame, the text panels and the lines for the player. Whether a HUD frame is
 * passed decides much of this: with one, rings, markers and the frame are drawn; without one, this
 * code writes its own health bar, objectives and support lines. The helpers keep no state between
 * frames.
 */
#include "kq-alpha/pause/hint_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "kq-alpha/pause/targeting_screen.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::pause {

namespace {

constexpr std::string_view kHelpLine =
    "Click to look around. WASD move, Shift sprint, Space jump, E get in, left button fire, right button aim, "
    "1/2 weapons, G grenade, B bash, Esc menu";
constexpr std::string_view kDot = "   \u00b7   ";
constexpr float kRingReach = 150.0f;

// Gives "jeep" for "global_veh_jeep" with the mark "global_veh_", but an empty view when the mark
// is absent. The result points into text, which must outlive it.
std::string_view after(std::string_view text, std::string_view mark) {
  const auto at = text.find(mark);
  return at == std::string_view::npos ? std::string_view() : text.substr(at + mark.size());
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::uint8_t alpha_scaled(std::uint8_t channel, std::uint8_t alpha) {
  // Adding 127 rounds to the nearest value: 248 at alpha 200 is 194.5 and gives 195, where plain
  // division would give 194.
  return static_cast<std::uint8_t>((static_cast<unsigned>(channel) * alpha + 127) / 255);
}

void world_rings(const OverlayHudData& d, OverlayCanvas& canvas) {
  const GuiRect s = canvas.screen();
  for (const WorldRing& ring : d.rings) {
    // Without a known player position the distance test is skipped and the ring is drawn at any
    // distance.
    if (d.player_position && distance(ring.centre, *d.player_position) > kRingReach) continue;
    std::array<Point, 48> points;
    bool behind = false;
    // The 48 points lie 7.5 degrees apart on a level circle at the centre's height. A single point
    // that does not project drops the whole ring, since the outline could not be closed correctly.
    for (std::size_t i = 0; i < points.size() && !behind; ++i) {
      const float a = static_cast<float>(i) / 48.0f * 2.0f * std::numbers::pi_v<float>;
      const std::array<float, 3> p{ring.centre[0] + ring.radius * std::cos(a), ring.centre[1],
                                   ring.centre[2] + ring.radius * std::sin(a)};
      const auto q = project_point(d.view_projection, p, s);
      if (!q) behind = true;
      else points[i] = q->screen;
    }
    if (behind) continue;
    const auto [r, g, b] = ring.rgb;
    canvas.shape(points, Rgba{r, g, b, 50}, Rgba{r, g, b, 200}, 2.0f);
  }
}

void world_markers(const OverlayHudData& d, OverlayCanvas& canvas) {
  const GuiRect s = canvas.screen();
  // Marker sizes are meant for a screen 480 high: at 1080 the scale is 2.25, so a size of 32 is
  // drawn 72 high.
  const float scale = s.height() / 480.0f;
  for (const WorldMarker& m : d.markers) {
    if (d.player_position) {
      const float away = distance(m.position, *d.player_position);
      // Both limits are inclusive, and the negated form also skips a distance that is NaN.
      if (!(away >= m.min_distance && away <= m.max_distance)) continue;
    }
    const auto q = project_point(d.view_projection, m.position, s);
    if (!q) continue;
    const float half = m.size * scale / 2.0f;
    canvas.hud_picture(m.name, GuiRect{q->screen.x - half, q->screen.y - half, q->screen.x + half, q->screen.y + half},
                       m.rgba);
  }
}

void paint_test_squares(OverlayCanvas& canvas) {
  constexpr Rgba colours[] = {{255, 0, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 192}, {128, 128, 128, 255}};
  for (int i = 0; i < 4; ++i) {
    const float x = 20.0f + 120.0f * static_cast<float>(i);
    canvas.rect(GuiRect{x, 120, x + 100, 220}, colours[i], 0);
  }
}

void text_panels(const OverlayHudData& d, OverlayCanvas& canvas, const std::optional<OverlayHudFrame>& frame) {
  const GuiRect s = canvas.screen();
  const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
  if (!frame) {
    const float x = s.x0 + 20;
    if (d.info_line) shadowed_text(canvas, {x, s.y0 + 20}, kLeftTop, 15, kWhite, *d.info_line);
    // An info line pushes the title down from 20 to 42, and the objectives follow, as they are
    // placed from the title.
    const float title = d.info_line ? s.y0 + 42 : s.y0 + 20;
    shadowed_text(canvas, {x, title}, kLeftTop, 16, kOrange, "Objectives");
    float y = title + 22;
    for (const std::string& o : d.objectives) {
      shadowed_text(canvas, {x, y}, kLeftTop, 15, kWhite, "\u2022  " + o);
      y += 20;
    }
    if (d.hint_box) {
      // A screen 1000 wide wraps at 300; one 640 wide is raised from 192 to 220, and one 1920 wide
      // is held at 380.
      const float wrap = std::clamp(0.3f * s.width(), 220.0f, 380.0f);
      const Point at{s.x0 + 20, s.y0 + 0.36f * s.height()};
      // Measured with the same size and wrap as the text drawn below, or the panel would not fit
      // it. The panel goes first so that it lies under the text.
      const auto size = canvas.text_size(*d.hint_box, 15, wrap);
      const GuiRect box{at.x - 10, at.y - 10, at.x + size[0] + 10, at.y + size[1] + 10};
      canvas.rect(box, kPanel, 4);
      canvas.rect(GuiRect{box.x0, box.y0, box.x0 + 4, box.y1}, kOrange, 0);
      shadowed_text(canvas, at, kLeftTop, 15, kLight, *d.hint_box, wrap);
    }
  }
  // Without a HUD frame the banner follows the mission data alone; with one, the frame must also
  // ask for it.
  if ((d.contract_complete || d.waiting_for_enter) && (!frame || frame->contract_banner)) {
    shadowed_text(canvas, {cx, cy - 60}, kCentre, 40, kOrange, "Contract complete");
    if (d.waiting_for_enter) shadowed_text(canvas, {cx, cy - 20}, kCentre, 18, kWhite, "Enter to continue");
  }
  if (frame) return;
  if (d.objective_banner) {
    const std::string head = d.objective_completed ? "Objective complete" : "New objective";
    shadowed_text(canvas, {cx, s.y0 + 90}, kCentreTop, 20, kOrange, head + ": " + *d.objective_banner);
  }
  if (!d.camera_valid) return;
  for (const WorldMarker& m : d.markers) {
    const auto q = project_point(d.view_projection, m.position, s);
    if (!q) continue;
    // Pins markers beyond the screen just inside its edge: an ndc_x of 1.4 becomes 0.95. Unlike
    // world_markers, this applies no distance limits.
    const Point at = screen_point(s, std::clamp(q->ndc_x, -0.95f, 0.95f), std::clamp(q->ndc_y, -0.9f, 0.9f));
    // The circle is drawn opaque, while the label keeps the marker's own alpha.
    const Rgba opaque{m.rgba[0], m.rgba[1], m.rgba[2], 255};
    canvas.circle(at, 9, opaque, 2.5f);
    shadowed_text(canvas, {at.x, at.y - 14}, kCentreBottom, 14, m.rgba, marker_label(m.name));
  }
}

void crosshair(OverlayCanvas& canvas, Point p) {
  constexpr Rgba grey{220, 220, 220, 220};
  // Each arm starts 4 away from the centre, which leaves the aimed spot itself uncovered.
  canvas.line({p.x - 12, p.y}, {p.x - 4, p.y}, grey, 2);
  canvas.line({p.x + 4, p.y}, {p.x + 12, p.y}, grey, 2);
  canvas.line({p.x, p.y - 12}, {p.x, p.y - 4}, grey, 2);
  canvas.line({p.x, p.y + 4}, {p.x, p.y + 12}, grey, 2);
}

// The aim point on the screen, clamped like the edge markers; none when it does not project.
std::optional<Point> aim_on_screen(const OverlayHudData& d, const GuiRect& s) {
  if (!d.aim_point || !d.camera_valid) return std::nullopt;
  const auto q = project_point(d.view_projection, *d.aim_point, s);
  if (!q) return std::nullopt;
  return screen_point(s, std::clamp(q->ndc_x, -0.95f, 0.95f), std::clamp(q->ndc_y, -0.9f, 0.9f));
}

void status(const OverlayHudData& d, OverlayCanvas& canvas) {
  const GuiRect s = canvas.screen();
  // The width of 220 must match the full width in health_fill_width, or a full bar would not fill
  // its panel.
  const GuiRect bar{s.x0 + 24, s.y1 - 44, s.x0 + 24 + 220, s.y1 - 44 + 16};
  canvas.rect(GuiRect{bar.x0 - 2, bar.y0 - 2, bar.x1 + 2, bar.y1 + 2}, kPanel, 3);
  // Exactly 30 still counts as enough; the bar turns red only below that.
  const bool low = d.health / 100.0f < 0.3f;
  canvas.rect(GuiRect{bar.x0, bar.y0, bar.x0 + health_fill_width(d.health), bar.y1},
              low ? Rgba{220, 50, 40, 255} : Rgba{90, 200, 90, 255}, 2);
  shadowed_text(canvas, {bar.x0, bar.y0 - 6}, kLeftBottom, 14, kWhite, "Health");
  const Point line_at{s.x1 - 24, s.y1 - 28};
  const auto aim = aim_on_screen(d, s);
  if (!d.vehicle_name) {
    shadowed_text(canvas, line_at, kRightBottom, 18, kWhite, weapon_line(d));
    // On foot the crosshair falls back to the screen centre when there is no usable aim point; in
    // a vehicle it is left out instead.
    if (!d.down) crosshair(canvas, aim.value_or(Point{(s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2}));
  } else {
    shadowed_text(canvas, line_at, kRightBottom, 18, kWhite, vehicle_line(*d.vehicle_name, d.vehicle_speed, d.vehicle_wrecked));
    if (aim && !d.down) crosshair(canvas, *aim);
  }
}

void on_foot_panels(const OverlayHudData& d, OverlayCanvas& canvas, bool has_frame) {
  const GuiRect s = canvas.screen();
  const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
  // Stands before the has_frame test, so the countdown appears with a HUD frame too.
  if (d.bomb_countdown) shadowed_text(canvas, {cx, s.y0 + 130}, kCentreTop, 20, {240, 120, 60, 255}, bomb_line(*d.bomb_countdown));
  if (has_frame) return;
  // The open PDA takes the place of the support lines in the corner, hence the return at its end.
  if (d.pda_open) {
    const Point o{cx - 200, cy - 110};
    shadowed_text(canvas, o, kLeftTop, 24, kOrange, "PDA");
    shadowed_text(canvas, {o.x, o.y + 44}, kLeftTop, 17, kOrange, "Stockpile");
    std::string stock = "Nothing to call in";
    if (d.support) {
      stock = kq::format("{}   x{}{}{}{}", d.support->name, d.support->count, d.support->free ? "  FREE" : "", kDot,
                         d.support->note);
    }
    shadowed_text(canvas, {o.x, o.y + 70}, kLeftTop, 16, kWhite, stock);
    shadowed_text(canvas, {o.x, o.y + 200}, kLeftTop, 14, kGrey, "P: close the PDA");
  }
  if (d.support) {
    const float x = s.x0 + 24;
    shadowed_text(canvas, {x, s.y1 - 96}, kLeftBottom, 16, kWhite, d.support->name);
    shadowed_text(canvas, {x, s.y1 - 78}, kLeftBottom, 14, {110, 220, 110, 255},
                  kq::format("{}{}{}{}", d.support->count, d.support->free ? " FREE" : "", kDot, d.support->note));
    shadowed_text(canvas, {x, s.y1 - 118}, kLeftBottom, 13, kGrey,
                  d.support_menu_open ? "E: use support item   \u00b7   T: close" : "T: support menu   \u00b7   P: PDA");
  }
}

}  // namespace

// Health 50 gives 110; values below 0 or above 100 are held at an empty or a full bar.
float health_fill_width(float health) { return 220.0f * std::clamp(health / 100.0f, 0.0f, 1.0f); }

std::string vehicle_line(std::string_view vehicle_name, float speed, bool wrecked) {
  const std::string name(after(vehicle_name, "global_veh_"));
  if (wrecked) return name + ": wrecked (E to get out)";
  // The factor 3.6 turns metres per second into km/h, and the absolute value keeps reversing
  // positive: -10 reads as 36 km/h.
  return kq::format("{}  {:.0} km/h", name, std::fabs(speed) * 3.6f);
}

// Rounded up, so 2.1 shows as 3 s and 0 appears only once the time has run out.
std::string bomb_line(float seconds) { return kq::format("Bomb inbound: {:.0} s", std::ceil(seconds)); }

// "HUD_objective_blow_up" becomes "blow up".
std::string marker_label(std::string_view name) {
  std::string label(after(name, "HUD_objective_"));
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

// A held item comes before the launcher, and the launcher before the ordinary weapon. For a weapon
// "Carbine" with counts 30 and 90 shown, no second weapon and 4 unnamed grenades, the line is
// "Carbine 30 | 90   ·   G grenade (4)".
std::string weapon_line(const OverlayHudData& d) {
  const auto counted = [&](std::string_view name) {
    return d.show_counts ? kq::format("{} {} | {}", name, d.loaded, d.reserve) : std::string(name);
  };
  std::string name, suffix;
  if (d.held_item) {
    name = *d.held_item;
    suffix = std::string(kDot) + "1/2 put it away";
  } else if (d.launcher_kind != 0) {
    const std::string_view own = d.launcher_name.empty() ? (d.launcher_kind == 2 ? "Grenade launcher" : "RPG")
                                                         : std::string_view(d.launcher_name);
    name = counted(own);
    suffix = std::string(kDot) + "1 rifle";
  } else {
    name = counted(d.weapon_name);
    if (d.second_kind != kNoSecondWeapon) {
      static constexpr std::string_view kWords[] = {"rifle", "RPG", "grenade launcher"};
      // The index is capped at 2, so a larger kind reads the last word instead of running past the
      // table.
      const std::string_view word = d.launcher_name.empty() ? kWords[std::min<std::size_t>(d.second_kind, 2)]
                                                            : std::string_view(d.launcher_name);
      suffix = kq::format("{}2 {}", kDot, word);
    }
  }
  return kq::format("{}{}{}G {} ({})", name, suffix, kDot, d.grenade_name.empty() ? "grenade" : d.grenade_name,
                    d.grenade_count);
}

void draw_hint_overlay(const OverlayHudData& d, OverlayCanvas& canvas, double frame_time,
                       const std::optional<OverlayHudFrame>& hud_frame, bool hold_back) {
  const GuiRect s = canvas.screen();
  const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
  if (d.flash > 0) {
    // Clamped before the conversion so that the result fits a byte; 0.5 gives 128.
    const auto a = static_cast<std::uint8_t>(std::lround(std::clamp(d.flash, 0.0f, 1.0f) * 255.0f));
    // The colour is multiplied by its alpha beforehand: at alpha 128 it becomes 128, 124, 110. The
    // fade below needs no such step, because black stays 0.
    canvas.fill_layer("flash", Rgba{alpha_scaled(255, a), alpha_scaled(248, a), alpha_scaled(220, a), a});
  }
  if (d.mission_hud && !hold_back && d.fade > 0) {
    const auto a = static_cast<std::uint8_t>(std::lround(std::clamp(d.fade, 0.0f, 1.0f) * 255.0f));
    canvas.fill_layer("fade", Rgba{0, 0, 0, a});
  }
  if (!hold_back && d.top_message) shadowed_text(canvas, {cx, s.y0 + 24}, kCentreTop, 18, kWhite, *d.top_message);
  // The targeting screen replaces everything that follows, prompts and status included.
  if (d.targeting.up) {
    draw_targeting_screen(d, canvas, hud_frame.has_value());
    return;
  }
  const bool framed = hud_frame.has_value();
  // With a HUD frame an open PDA leaves only that frame to draw; without one, on_foot_panels
  // writes the PDA as text.
  if (d.pda_open && d.playing && framed) {
    canvas.hud_frame();
    return;
  }
  // The controls line shows only while the caller's clock is below 12 seconds.
  if (frame_time < 12 && d.playing && !framed) shadowed_text(canvas, {cx, s.y0 + 56}, kCentreTop, 15, kWhite, kHelpLine);
  if (framed && d.playing) {
    if (d.mission_hud && d.camera_valid) {
      // Rings and markers come before hud_frame, so that the HUD is painted over them.
      world_rings(d, canvas);
      world_markers(d, canvas);
    }
    canvas.hud_frame();
    // Only the variable's presence counts, so a value of "0" switches the squares on as well.
    if (std::getenv("KQ_PAINT_TEST")) paint_test_squares(canvas);
  }
  // Placed before the playing test, so the mission panels stay up in the free camera.
  if (d.mission_hud) text_panels(d, canvas, hud_frame);
  if (!d.playing) {
    shadowed_text(canvas, {s.x0 + 20, s.y1 - 20}, kLeftBottom, 16, kWhite, "Free camera (V to play)");
    return;
  }
  if (!framed) status(d, canvas);
  // A prompt from the data wins over the hint about a nearby vehicle, which is offered only on
  // foot.
  if (d.prompt) {
    canvas.button_hint(d.prompt->text, d.prompt->buttons);
  } else if (!d.vehicle_name && d.nearby_vehicle) {
    canvas.button_hint("get in the " + std::string(after(*d.nearby_vehicle, "global_veh_")), {});
  }
  if (d.down) shadowed_text(canvas, {cx, cy}, kCentre, 26, {240, 90, 80, 255}, "Down! Back on your feet in a moment.");
  if (!d.vehicle_name) on_foot_panels(d, canvas, framed);
}

}  // namespace kq::alpha::pause
