/*
 * Turns overlay canvas calls into commands on one ImGui draw list, so a later call covers an
 * earlier one. Shapes, text and images go straight to the list; HUD pictures and the HUD frame go
 * through a painter made for that same list, with their data taken from the link. Without a link
 * those HUD calls do nothing and the rest still draws. The hint overlay gets a canvas that lives
 * for one call, along with the link's latest frame if there is one.
 */
#include "kq-alpha/pause/toolkit_canvas.hpp"

#include <imgui.h>

#include <cfloat>
#include <vector>

#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-alpha/gamehud/hud_loop_helpers.hpp"
#include "kq-alpha/gamehud/link_pictures.hpp"

namespace kq::alpha::pause {

namespace {

ImU32 colour(const Rgba& c) { return IM_COL32(c[0], c[1], c[2], c[3]); }
ImVec2 vec(Point p) { return ImVec2(p.x, p.y); }

// Gives the start edge of something `extent` long. For at = 100 and extent = 40 that is 100, 80 or
// 60 for start, centre or end.
float anchored(float at, float extent, Align a) {
  switch (a) {
    case Align::Start:
      return at;
    case Align::Centre:
      return at - extent / 2;
    case Align::End:
      return at - extent;
  }
  // Reached only by a value outside the enumerators.
  return at;
}

constexpr float kButtonSide = 24.0f;

}  // namespace

// The canvas keeps the context, list and link without owning them, so they must outlive it.
ToolkitCanvas::ToolkitCanvas(GuiContext& gui, ImDrawList* list, const GuiRect& screen,
                             const gamehud::HudLink* link)
    : gui_(gui), list_(list), screen_(screen), link_(link), painter_(gui.painter_for(list)) {}

ToolkitCanvas::~ToolkitCanvas() = default;

// The layer name is ignored: a fill for any layer covers the whole screen at its place in the call
// order.
void ToolkitCanvas::fill_layer(std::string_view, const Rgba& rgba) {
  list_->AddRectFilled(ImVec2(screen_.x0, screen_.y0), ImVec2(screen_.x1, screen_.y1),
                       colour(rgba));
}

void ToolkitCanvas::text(Point at, Anchor anchor, float size, const Rgba& rgba,
                         std::string_view text, float wrap) {
  // Measured with the same size and wrap as the drawing below, or centred and end-aligned text
  // would land off its anchor.
  const auto box = text_size(text, size, wrap);
  const ImVec2 p(anchored(at.x, box[0], anchor.h), anchored(at.y, box[1], anchor.v));
  // Both ends are passed because a string_view need not end with a zero.
  list_->AddText(ImGui::GetFont(), size, p, colour(rgba), text.data(), text.data() + text.size(),
                 wrap);
}

std::array<float, 2> ToolkitCanvas::text_size(std::string_view text, float size, float wrap) const {
  // FLT_MAX sets no width at which measuring stops; line breaks come from `wrap` alone, and 0
  // means none.
  const ImVec2 s =
      ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, wrap, text.data(), text.data() + text.size());
  return {s.x, s.y};
}

void ToolkitCanvas::rect(const GuiRect& r, const Rgba& fill, float rounding) {
  list_->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), colour(fill), rounding);
}

void ToolkitCanvas::rect_outline(const GuiRect& r, const Rgba& rgba, float thickness,
                                 float rounding) {
  list_->AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), colour(rgba), rounding, 0, thickness);
}

void ToolkitCanvas::line(Point a, Point b, const Rgba& rgba, float thickness) {
  list_->AddLine(vec(a), vec(b), colour(rgba), thickness);
}

void ToolkitCanvas::triangle(Point a, Point b, Point c, const Rgba& rgba) {
  list_->AddTriangleFilled(vec(a), vec(b), vec(c), colour(rgba));
}

void ToolkitCanvas::disc(Point centre, float radius, const Rgba& rgba) {
  // The same 48 segments as in circle(), so a rim drawn over a disc of equal radius follows its
  // edge.
  list_->AddCircleFilled(vec(centre), radius, colour(rgba), 48);
}

void ToolkitCanvas::circle(Point centre, float radius, const Rgba& rgba, float thickness) {
  list_->AddCircle(vec(centre), radius, colour(rgba), 48, thickness);
}

void ToolkitCanvas::shape(std::span<const Point> points, const Rgba& fill, const Rgba& stroke,
                          float thickness) {
  std::vector<ImVec2> p;
  p.reserve(points.size());
  for (Point q : points) p.push_back(vec(q));
  // The points must form a convex outline in order; this fill does not handle concave shapes.
  list_->AddConvexPolyFilled(p.data(), static_cast<int>(p.size()), colour(fill));
  if (thickness > 0)
    list_->AddPolyline(p.data(), static_cast<int>(p.size()), colour(stroke), ImDrawFlags_Closed,
                       thickness);
}

void ToolkitCanvas::hud_picture(std::string_view name, const GuiRect& r, const Rgba& tint) {
  if (!link_) return;
  // The painter side takes channels as 0 to 1 where Rgba holds 0 to 255: 51 becomes 0.2.
  const std::array<float, 4> t{tint[0] / 255.0f, tint[1] / 255.0f, tint[2] / 255.0f,
                               tint[3] / 255.0f};
  gamehud::has_hud_picture(*link_, *painter_, name, r, t);
}

void ToolkitCanvas::hud_frame() {
  if (!link_) return;
  if (cover_off_) {
    // The filtered quads are a separate list; the link's own frame stays complete for its other
    // readers.
    const std::vector<gamehud::HudQuad> quads =
        gamehud::without_screen_cover(link_->frame_quads, screen_.width(), screen_.height());
    gamehud::paint_hud_layer(*painter_, gamehud::LinkPictures(*link_), quads);
    return;
  }
  gamehud::paint_hud_layer(*painter_, gamehud::LinkPictures(*link_), link_->frame_quads);
}

void ToolkitCanvas::image(GuiTextureId texture, const GuiRect& r, const Rgba& tint) {
  list_->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                  ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), ImVec2(0, 0), ImVec2(1, 1), colour(tint));
}

void ToolkitCanvas::button_hint(std::string_view text, std::span<const std::string> buttons) {
  constexpr float size = 18;
  const auto box = text_size(text, size, 0);
  // Each picture takes 24 pixels plus a gap of 6. Two buttons and a text 100 wide make 160, so the
  // row starts 80 left of the centre and the text 20 left of it.
  const float pictures = static_cast<float>(buttons.size()) * (kButtonSide + 6);
  const float cx = (screen_.x0 + screen_.x1) / 2,
              y = (screen_.y0 + screen_.y1) / 2 + 0.15f * screen_.height();
  float x = cx - (pictures + box[0]) / 2;
  for (const std::string& b : buttons) {
    hud_picture(b, GuiRect{x, y - kButtonSide / 2, x + kButtonSide, y + kButtonSide / 2},
                {255, 255, 255, 255});
    // Moves on even when no picture was drawn, which keeps the text where the row's width was
    // worked out for.
    x += kButtonSide + 6;
  }
  shadowed_text(*this, {x, y}, kLeftCentre, size, kWhite, text);
}

std::optional<OverlayHudFrame> latest_hud_frame(const gamehud::HudLink* link) {
  // A link in any state but Answered counts as having no frame, even if it still holds quads.
  if (!link || link->state != gamehud::HudLinkState::Answered) return std::nullopt;
  return OverlayHudFrame{link->fanfare_failed};
}

void paint_hint_overlay(const OverlayHudData& data, GuiContext& gui, ImDrawList* list,
                        const GuiRect& screen, const gamehud::HudLink* link, double frame_time,
                        bool hold_back) {
  ToolkitCanvas canvas(gui, list, screen, link);
  draw_hint_overlay(data, canvas, frame_time, latest_hud_frame(link), hold_back);
}

}  // namespace kq::alpha::pause
