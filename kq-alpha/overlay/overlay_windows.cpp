/*
 * Draws one frame of overlay content with Dear ImGui: the hint overlay goes into the background
 * draw list, then come an optional loading screen layer, a backdrop and at most one window.
 * overlay_window_set packs the overlay state into OverlayWindowInputs for draw_overlay_windows,
 * which asks choose_overlay_window what to show and lets draw_window fill it. The window contents
 * pass the player's requests back through the outcome that the caller owns. The order of the
 * layers matters, because screen_layer sends its window behind those that already exist.
 */
#include "kq-alpha/overlay/overlay_windows.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "kq-alpha/overlay/hud_link_exchange.hpp"
#include "kq-alpha/overlay/pause_window.hpp"
#include "kq-alpha/overlay/toolkit_ui.hpp"
#include "kq-alpha/pause/hint_overlay.hpp"
#include "kq-alpha/pause/toolkit_canvas.hpp"

namespace kq::alpha {
namespace {

// 120 of 255 is about 47 percent black, so the picture beneath stays visible.
constexpr WindowBackdrop kDim{120, LayerLevel::BelowWindows};
// The Background level goes into the background list's lower channel, so it hides the game but
// stays beneath the hint overlay.
constexpr WindowBackdrop kOpaque{255, LayerLevel::Background};

// Layers take no mouse or keyboard input and never the focus, so clicks still reach the windows
// above them.
constexpr ImGuiWindowFlags kLayerFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBringToFrontOnFocus;

GuiRect screen_rect() {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  return {0, 0, size.x, size.y};
}

// A layer of its own over the whole screen, beneath every window drawn after it: the toolkit's
// windows drawn in this frame stay on top, and each later layer goes beneath the earlier ones.
template <class Paint>
void screen_layer(const char* id, Paint&& paint) {
  const GuiRect s = screen_rect();
  ImGui::SetNextWindowPos(ImVec2(s.x0, s.y0));
  ImGui::SetNextWindowSize(ImVec2(s.width(), s.height()));
  ImGui::Begin(id, nullptr, kLayerFlags);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The false replaces the window's own clip rectangle instead of intersecting with it; otherwise
  // the window's inner margins could cut the paint off at the screen's edges.
  list->PushClipRect(ImVec2(s.x0, s.y0), ImVec2(s.x1, s.y1), false);
  paint(list);
  list->PopClipRect();
  // Fetched before End, because after it another window is the current one.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::End();
  ImGui::BringWindowToDisplayBack(window);
}

void fill_screen(ImDrawList* list, std::uint8_t alpha) {
  const GuiRect s = screen_rect();
  list->AddRectFilled(ImVec2(s.x0, s.y0), ImVec2(s.x1, s.y1), IM_COL32(0, 0, 0, alpha));
}

void draw_window(const WindowChoice& choice, const OverlayWindowInputs& in) {
  const GuiRect s = screen_rect();
  const std::string title(overlay_window_title(choice.kind));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                           ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (choice.kind == OverlayWindowKind::AlphaSettings) {
    // The pivot (1, 0) pins the window's top right corner 16 pixels inside the screen's: at 1920
    // wide it stays at x = 1904 however wide the contents grow.
    ImGui::SetNextWindowPos(ImVec2(s.x1 - 16, s.y0 + 16), ImGuiCond_Always, ImVec2(1, 0));
    // Folds the window on its first appearance only, so the player's later unfolding is kept.
    ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
  } else {
    // Repeated each frame with a centre pivot, since the automatic resizing would otherwise push
    // the window off centre.
    ImGui::SetNextWindowPos(ImVec2((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    flags |= ImGuiWindowFlags_NoCollapse;
  }
  // Begin returns false for a folded window; the contents are then skipped, but End has to be
  // called either way.
  const bool open = ImGui::Begin(title.c_str(), nullptr, flags);
  if (open) {
    ToolkitUi ui;
    switch (choice.kind) {
      case OverlayWindowKind::Cheats:
        // The pointer is set here, since the Cheats kind is chosen only for a non-null in.cheat;
        // the Shop kind works the same way. The result is assigned on each pass, whereas the pause
        // window writes the outcome only on a click.
        in.outcome = cheat_window_contents(*in.cheat, ui);
        break;
      case OverlayWindowKind::Shop:
        in.outcome = shop_window_contents(*in.shop, ui);
        break;
      case OverlayWindowKind::Paused:
      case OverlayWindowKind::AlphaSettings:
        pause_window_contents({choice.kind == OverlayWindowKind::AlphaSettings, in.outcome,
                               in.dev_keys, in.offer_loading, in.view.hero, in.config},
                              ui);
        break;
      case OverlayWindowKind::None:
        break;
    }
    // Pops the item spacing that the contents may have pushed; ImGui needs its style stack
    // balanced.
    ui.finish();
  }
  ImGui::End();
}

}  // namespace

WindowChoice choose_overlay_window(bool menu_open, bool cheat_open, bool shop_open,
                                   bool game_pause_menu_up, bool opaque_backdrop) {
  if (!menu_open) return {};
  if (cheat_open) return {OverlayWindowKind::Cheats, opaque_backdrop ? kOpaque : kDim};
  if (shop_open) return {OverlayWindowKind::Shop, kDim};
  // No backdrop here, as the game's own pause menu is on the screen and would be darkened with it.
  if (game_pause_menu_up) return {OverlayWindowKind::AlphaSettings, std::nullopt};
  return {OverlayWindowKind::Paused, kDim};
}

// The title doubles as the ImGui window ID, which must not be empty; draw_overlay_windows stops
// None before it gets that far.
std::string_view overlay_window_title(OverlayWindowKind kind) {
  switch (kind) {
    case OverlayWindowKind::Cheats:
      return "Cheats (test)";
    case OverlayWindowKind::Shop:
      return "Shop";
    case OverlayWindowKind::Paused:
      return "Paused";
    case OverlayWindowKind::AlphaSettings:
      return "Alpha settings";
    case OverlayWindowKind::None:
      break;
  }
  return {};
}

void draw_overlay_windows(const OverlayWindowInputs& in, GuiContext& gui) {
  const GuiRect s = screen_rect();
  // The background list holds two levels: the lowest for an opaque backdrop, the next for the
  // hint overlay.
  ImDrawList* background = ImGui::GetBackgroundDrawList();
  background->ChannelsSplit(2);
  background->ChannelsSetCurrent(1);
  {
    const gamehud::HudLink* link = in.link ? in.link->hud_link() : nullptr;
    pause::ToolkitCanvas canvas(gui, background, s, link);
    if (const auto* exchange = dynamic_cast<const HudLinkExchange*>(in.link))
      canvas.leave_out_cover(exchange->cover_off);
    std::optional<pause::OverlayHudFrame> frame;
    // Even an empty frame tells draw_hint_overlay that a HUD link is there, so it leaves out its
    // own health bar and objectives.
    if (link) frame = pause::OverlayHudFrame{};
    pause::draw_hint_overlay(in.view.hud_data, canvas, ImGui::GetTime(), frame, in.hold_back);
  }
  // Comes before the dim layer, which therefore ends up beneath the loading screen.
  if (in.loading_movie) {
    screen_layer("loading screen", [&](ImDrawList* list) {
      auto painter = gui.painter_for(list);
      gamehud::paint_loading_screen(*in.loading_movie, gui, *painter);
    });
  }
  const WindowChoice choice =
      choose_overlay_window(in.menu_open, in.cheat != nullptr, in.shop != nullptr,
                            in.game_pause_menu_up, in.cheat && in.cheat->opaque_backdrop);
  if (choice.backdrop && choice.backdrop->level == LayerLevel::Background) {
    // Channel 0 is merged beneath channel 1, so this fill lands under the hint overlay although it
    // is recorded later.
    background->ChannelsSetCurrent(0);
    fill_screen(background, choice.backdrop->alpha);
  } else if (choice.backdrop) {
    screen_layer("dim", [&](ImDrawList* list) { fill_screen(list, choice.backdrop->alpha); });
  }
  // Every split needs its merge, and only after the last fill into channel 0.
  background->ChannelsMerge();
  if (choice.kind != OverlayWindowKind::None) draw_window(choice, in);
}

// The returned callable keeps references, so overlay, menu_open and config must outlive it; in
// return it sees their current values on every run.
OverlayWindows overlay_window_set(OverlayState& overlay, const bool& menu_open, Config& config) {
  return [&overlay, &menu_open, &config](const HudView& view, HudExchange* ready,
                                         gamehud::LoadingScreen* movie, MenuSettings&,
                                         std::optional<OverlayOutcome>& outcome) {
    const bool pause_up = overlay.hud && overlay.hud->status() == gamehud::HudLinkState::Answered &&
                          overlay.hud->pause_menu_shown();
    // The values are matched by position and must follow the field order of OverlayWindowInputs. A
    // present movie sets hold_back, and loading is offered with developer keys or outside a
    // mission HUD. The gui pointer must be set by the time this runs.
    OverlayWindowInputs in{view,
                           ready,
                           movie != nullptr,
                           movie,
                           menu_open,
                           overlay.cheat_window ? &*overlay.cheat_window : nullptr,
                           overlay.shop_window ? &*overlay.shop_window : nullptr,
                           outcome,
                           config,
                           overlay.dev_keys,
                           overlay.dev_keys || !view.hud_data.mission_hud,
                           pause_up};
    draw_overlay_windows(in, *overlay.gui);
  };
}

void layout_button_hint(pause::OverlayCanvas& canvas, std::string_view text, const GuiRect& box,
                        bool pad_form, const pause::Rgba& text_colour) {
  constexpr float kSize = 17;
  const float cx = (box.x0 + box.x1) / 2;
  // Measured from the middle of the box, not its lower edge: a box from 0 to 1080 puts the line at
  // y = 600.
  const float y = (box.y0 + box.y1) / 2 + 60;
  if (pad_form) {
    const float w = canvas.text_size(text, kSize)[0];
    // 33.2 is the 27.2 wide picture plus a gap of 6. With cx = 400 and text 100 wide, the picture
    // starts at 333.4 and the text runs from 366.6 to 466.6, so the pair is centred on 400.
    const float x0 = cx - (w + 33.2f) / 2;
    canvas.hud_picture("button_y", GuiRect{x0, y - 4, x0 + 27.2f, y + 23.2f}, {255, 255, 255, 255});
    pause::shadowed_text(canvas, {x0 + 33.2f, y}, pause::kLeftTop, kSize, text_colour, text);
    return;
  }
  const std::string line = "E: " + std::string(text);
  pause::shadowed_text(canvas, {cx, y}, pause::kCentreTop, kSize, text_colour, line);
}

}  // namespace kq::alpha
