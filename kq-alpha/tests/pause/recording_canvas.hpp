#pragma once
// An overlay canvas that keeps what it is asked to draw, in order, for the drawing tests. A
// text's box is 0.5 x size wide per byte and size high.
#include <string>
#include <vector>

#include "kq-alpha/pause/overlay_canvas.hpp"

namespace kq::alpha::pause::testing {

struct Drawn {
  std::string kind;  // "layer", "text", "rect", "outline", "line", "triangle", "disc", "circle", "shape",
                     // "picture", "frame", "image", "hint"
  std::string text;  // text, layer or picture name
  Rgba rgba{};
  std::vector<Point> points;
  GuiRect rect;
  float size = 0;  // text size, radius, rounding or thickness
  Anchor anchor;
};

class RecordingCanvas final : public OverlayCanvas {
 public:
  explicit RecordingCanvas(GuiRect screen) : screen_(screen) {}
  GuiRect screen() const override { return screen_; }
  void fill_layer(std::string_view layer, const Rgba& rgba) override { add({"layer", std::string(layer), rgba}); }
  void text(Point at, Anchor anchor, float size, const Rgba& rgba, std::string_view text, float wrap) override {
    Drawn d{"text", std::string(text), rgba, {at}};
    d.size = size;
    d.anchor = anchor;
    d.rect = {wrap, 0, 0, 0};
    add(d);
  }
  std::array<float, 2> text_size(std::string_view text, float size, float) const override {
    return {0.5f * size * static_cast<float>(text.size()), size};
  }
  void rect(const GuiRect& r, const Rgba& fill, float rounding) override {
    Drawn d{"rect", "", fill};
    d.rect = r;
    d.size = rounding;
    add(d);
  }
  void rect_outline(const GuiRect& r, const Rgba& rgba, float thickness, float) override {
    Drawn d{"outline", "", rgba};
    d.rect = r;
    d.size = thickness;
    add(d);
  }
  void line(Point a, Point b, const Rgba& rgba, float thickness) override {
    Drawn d{"line", "", rgba, {a, b}};
    d.size = thickness;
    add(d);
  }
  void triangle(Point a, Point b, Point c, const Rgba& rgba) override { add({"triangle", "", rgba, {a, b, c}}); }
  void disc(Point c, float r, const Rgba& rgba) override {
    Drawn d{"disc", "", rgba, {c}};
    d.size = r;
    add(d);
  }
  void circle(Point c, float r, const Rgba& rgba, float) override {
    Drawn d{"circle", "", rgba, {c}};
    d.size = r;
    add(d);
  }
  void shape(std::span<const Point> points, const Rgba& fill, const Rgba&, float thickness) override {
    Drawn d{"shape", "", fill, {points.begin(), points.end()}};
    d.size = thickness;
    add(d);
  }
  void hud_picture(std::string_view name, const GuiRect& r, const Rgba& tint) override {
    Drawn d{"picture", std::string(name), tint};
    d.rect = r;
    add(d);
  }
  void hud_frame() override { add({"frame"}); }
  void image(GuiTextureId texture, const GuiRect& r, const Rgba& tint) override {
    Drawn d{"image", std::to_string(texture), tint};
    d.rect = r;
    add(d);
  }
  void button_hint(std::string_view text, std::span<const std::string>) override { add({"hint", std::string(text)}); }

  // The texts in their own colour (the shadows left out), in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Drawn& d : drawn)
      if (d.kind == "text" && d.rgba != kShadow) out.push_back(d.text);
    return out;
  }
  const Drawn* find_text(std::string_view text) const {
    for (const Drawn& d : drawn)
      if (d.kind == "text" && d.rgba != kShadow && d.text == text) return &d;
    return nullptr;
  }
  // Copies, so that a canvas made for one expression may go.
  std::vector<Drawn> of_kind(std::string_view kind) const {
    std::vector<Drawn> out;
    for (const Drawn& d : drawn)
      if (d.kind == kind) out.push_back(d);
    return out;
  }
  std::vector<Drawn> drawn;

 private:
  void add(Drawn d) { drawn.push_back(std::move(d)); }
  GuiRect screen_;
};

}  // namespace kq::alpha::pause::testing
