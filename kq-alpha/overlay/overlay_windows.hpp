#pragma once
// The overlay pass's content: the hint overlay, the loading screen's layer and at most one of
// the program's windows (cheats, shop, pause) over its backdrop; and the prompt line the hint
// overlay lays out under a box.
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-alpha/gamehud/loading_screen.hpp"
#include "kq-alpha/overlay/menu_windows.hpp"
#include "kq-alpha/overlay/overlay_outcome.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"
#include "kq-alpha/pause/overlay_canvas.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

enum class OverlayWindowKind : std::uint8_t { None, Cheats, Shop, Paused, AlphaSettings };

// Where a layer lies in the toolkit's paint order.
enum class LayerLevel : std::uint8_t { Background, BelowWindows, Windows };

struct WindowBackdrop {
  std::uint8_t alpha = 120;  // black
  LayerLevel level = LayerLevel::BelowWindows;
  friend bool operator==(const WindowBackdrop&, const WindowBackdrop&) = default;
};

struct WindowChoice {
  OverlayWindowKind kind = OverlayWindowKind::None;
  std::optional<WindowBackdrop> backdrop;  // the "dim" layer
  friend bool operator==(const WindowChoice&, const WindowChoice&) = default;
};

// The one window shown, by priority: the cheat window, the shop, then the pause window, each
// only while a menu of the program's own is open.
WindowChoice choose_overlay_window(bool menu_open, bool cheat_open, bool shop_open,
                                   bool game_pause_menu_up, bool opaque_backdrop);
// "Cheats (test)", "Shop", "Paused", "Alpha settings"; empty for none.
std::string_view overlay_window_title(OverlayWindowKind kind);

struct OverlayWindowInputs {
  const HudView& view;
  HudExchange* link = nullptr;  // when its HUD thread runs
  bool hold_back = false;       // keeps the hint overlay's fade and top message off
  gamehud::LoadingScreen* loading_movie = nullptr;
  bool menu_open = false;
  const CheatWindow* cheat = nullptr;
  const ShopWindow* shop = nullptr;
  std::optional<OverlayOutcome>& outcome;
  Config& config;
  bool dev_keys = false;
  bool offer_loading = false;
  bool game_pause_menu_up = false;
};

// Runs inside the toolkit's frame.
void draw_overlay_windows(const OverlayWindowInputs& inputs, GuiContext& gui);

// The content the overlay pass runs each frame: the window set over the overlay state's cheat
// and shop windows, its developer-keys switch, the application's menu flag and settings.
OverlayWindows overlay_window_set(OverlayState& overlay, const bool& menu_open, Config& config);

// One prompt line under `box`: with `pad_form` the "button_y" picture and the text centred
// together, else "E: " and the text; every text with its shadow.
void layout_button_hint(pause::OverlayCanvas& canvas, std::string_view text, const GuiRect& box,
                        bool pad_form, const pause::Rgba& text_colour);

}  // namespace kq::alpha
