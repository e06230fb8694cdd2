#pragma once
// The drawing steps of the HUD turn: which paint items are painted while the PDA, a sight
// overlay or satellite targeting is up, what drawing loads on first use (pictures, text fonts),
// the Flash widgets' layout lines, the change-logged summaries and the two probes.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-alpha/gamehud/widget_sets.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

// The widget of a paint item.
std::uint32_t item_widget(const HudPaintItem& item);
game::gui::Rect item_rect(const HudPaintItem& item);

// The stage fitted into the rectangle keeping its proportions, centred, in whole pixels.
std::array<std::int32_t, 4> fit_layout(const game::gui::Rect& rect, std::optional<std::array<float, 2>> keep_aspect_stage);

// The probe point of a switch value "x,y", or none.
std::optional<std::array<float, 2>> parse_probe_point(std::string_view value);

// Step 9: whether each item is left out (game mode).
std::vector<bool> choose_painted(HudState& state, const HudRequest& request, const std::vector<HudPaintItem>& items,
                                 const WidgetNames& names, bool pda_drawn_directly, std::vector<std::string>& log);
// Step 4: the fonts of text items, once each.
void load_text_fonts(HudState& state, const std::vector<HudPaintItem>& items, std::vector<std::string>& log);
// Steps 5 and 6: the gun box summary and the missing natives.
void log_gun_box(HudState& state, const HudRequest& request, std::vector<std::string>& log);
void log_missing_natives(HudState& state, std::vector<std::string>& log);
// Step 8: the regions that the "MinimapFlash" widgets keep.
// The fullscreen widgets of the paint list, logged when the list changes.
void log_fullscreen_widgets(HudState& state, const std::vector<HudPaintItem>& items, std::vector<std::string>& log);
void read_radar_zones(HudState& state, const WidgetNames& names, std::vector<std::string>& log);
// Step 3: the Flash widgets' layout lines after painting.
void log_flash_layouts(HudState& state, const std::vector<HudPaintItem>& items, const std::vector<bool>& painted,
                       std::vector<std::string>& log);
// Step 2: the pictures met for the first time; the radar's terrain picture is built here.
void load_new_pictures(HudState& state, const HudRequest& request, std::vector<std::uint32_t> met, HudFrame& frame);
// Step 10, the HUD probe over the paint list (`KQ_HUD_PROBE`).
void run_hud_probe(HudState& state, std::optional<std::array<float, 2>> point, double step,
                   const std::vector<HudPaintItem>& items, const std::vector<bool>& left_out, const WidgetNames& names,
                   std::vector<std::string>& log);
// The screen-cover line: large untextured quads over the HUD.
void log_screen_cover(HudState& state, const HudRequest& request, const std::vector<HudQuad>& quads,
                      std::vector<std::string>& log);

}  // namespace kq::alpha::gamehud
