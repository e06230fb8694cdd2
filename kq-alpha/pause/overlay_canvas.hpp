#pragma once
// What the program's own screens draw with: full-window layers, shadowed texts placed by an
// anchor, fills, strokes, shapes, HUD pictures, the HUD's latest frame, textures and the
// button-hint line. The toolkit's canvas draws them; the tests record them.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "kq-alpha/gui/gui_shapes.hpp"
#include "kq-alpha/pause/overlay_hud_data.hpp"

namespace kq::alpha::pause {

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

enum class Align : std::uint8_t { Start = 0, Centre = 1, End = 2 };
// Which point of a text's box sits at the position: (horizontal, vertical).
struct Anchor {
  Align h = Align::Start;
  Align v = Align::Start;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};
inline constexpr Anchor kLeftTop{Align::Start, Align::Start};
inline constexpr Anchor kCentreTop{Align::Centre, Align::Start};
inline constexpr Anchor kCentre{Align::Centre, Align::Centre};
inline constexpr Anchor kLeftBottom{Align::Start, Align::End};
inline constexpr Anchor kRightBottom{Align::End, Align::End};
inline constexpr Anchor kCentreBottom{Align::Centre, Align::End};
inline constexpr Anchor kRightCentre{Align::End, Align::Centre};
inline constexpr Anchor kLeftCentre{Align::Start, Align::Centre};

inline constexpr Rgba kWhite{235, 235, 235, 255};
inline constexpr Rgba kOrange{255, 200, 0, 255};
inline constexpr Rgba kGrey{200, 200, 200, 255};
inline constexpr Rgba kLight{240, 240, 240, 255};
inline constexpr Rgba kPanel{0, 0, 0, 160};
inline constexpr Rgba kShadow{0, 0, 0, 180};

class OverlayCanvas {
 public:
  virtual ~OverlayCanvas() = default;
  virtual GuiRect screen() const = 0;
  // A full-window layer of its own, filled with one colour.
  virtual void fill_layer(std::string_view layer, const Rgba& rgba) = 0;
  // One text, without shadow; `wrap` 0 does not wrap.
  virtual void text(Point at, Anchor anchor, float size, const Rgba& rgba, std::string_view text, float wrap = 0) = 0;
  virtual std::array<float, 2> text_size(std::string_view text, float size, float wrap = 0) const = 0;
  virtual void rect(const GuiRect& rect, const Rgba& fill, float rounding) = 0;
  virtual void rect_outline(const GuiRect& rect, const Rgba& rgba, float thickness, float rounding) = 0;
  virtual void line(Point a, Point b, const Rgba& rgba, float thickness) = 0;
  virtual void triangle(Point a, Point b, Point c, const Rgba& rgba) = 0;
  virtual void disc(Point centre, float radius, const Rgba& rgba) = 0;
  virtual void circle(Point centre, float radius, const Rgba& rgba, float thickness) = 0;
  // A convex shape filled, and its closed outline stroked when `thickness` is above 0.
  virtual void shape(std::span<const Point> points, const Rgba& fill, const Rgba& stroke, float thickness) = 0;
  // The picture the HUD handed over under `name`, stretched over `rect` and tinted.
  virtual void hud_picture(std::string_view name, const GuiRect& rect, const Rgba& tint) = 0;
  // The HUD thread's latest frame.
  virtual void hud_frame() = 0;
  // A texture of the toolkit over `rect`, tinted.
  virtual void image(GuiTextureId texture, const GuiRect& rect, const Rgba& tint) = 0;
  // The hint line with its pad button pictures, centred below the screen's middle.
  virtual void button_hint(std::string_view text, std::span<const std::string> buttons) = 0;
};

// The text 1.5 px right and down in the shadow colour, then at its place in its colour.
void shadowed_text(OverlayCanvas& canvas, Point at, Anchor anchor, float size, const Rgba& rgba,
                   std::string_view text, float wrap = 0);

// A world point on the screen through the view-projection, with its normalised x and y; none
// when it lies behind the camera (clip w at most 0.01).
struct Projected {
  Point screen;
  float ndc_x = 0, ndc_y = 0;
};
std::optional<Projected> project_point(const render::Mat4& view_projection, const std::array<float, 3>& p,
                                       const GuiRect& screen);
// The screen point of normalised coordinates.
Point screen_point(const GuiRect& screen, float ndc_x, float ndc_y);

}  // namespace kq::alpha::pause
