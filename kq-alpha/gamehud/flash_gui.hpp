#pragma once
// The Flash widgets on the HUD thread: one scripted player per Flash widget of the GUI
// runtime, made and dropped as the widgets come and go, fed the scripts' calls and the keys,
// advanced by the turn's step, reported once a second, and their FSCommands handed to the
// scripts' callbacks or, unheard, to the turn.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/hud_assets.hpp"
#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-assets/flash/font_store.hpp"

namespace kq::alpha::gamehud {

// The font movies the text fields draw from, in the order their fonts are added.
inline constexpr std::array<std::string_view, 5> kFontMovies = {"gfxfontlib", "_normal_font", "_bold_font",
                                                                "_italic_font", "_bold_italic_font"};

// What every player of the HUD thread loads from: the HUD's archives, the movies read from
// them by key (absences remembered), and the font movies' fonts, built with the first player.
struct HudMovieLibrary {
  std::unique_ptr<HudAssetSource> source;
  HudMovieCache cache;
  std::shared_ptr<const assets::flash::FontStore> fonts;
};

// Whether `KQ_AVM1_TRACE` (its value, or none when unset) traces the player of a movie file:
// a non-empty text that occurs in the file name.
bool avm1_trace_matches(const std::optional<std::string>& value, std::string_view file_name);

// One pass over the widgets: stale players dropped, new ones made, the fonts built once, the
// scripts' calls and the keys delivered, every player advanced by `dt`, and the FSCommands
// handed on. Nothing happens without a GUI runtime.
void setup_flash_gui(HudState& state, const std::shared_ptr<HudMovieLibrary>& library, std::vector<std::string>& log,
                     double dt);

// Whether a player's movie file name contains "fanfare".
bool any_fanfare_widget(const HudState& state);

// 0 or 1 for a boolean member of that name on the root clip of the player whose movie is
// `movie` (its file stem); none otherwise.
std::optional<std::uint8_t> read_flash_bool(HudState& state, std::string_view movie, std::string_view variable);

// The Flash pass of the HUD thread over real players.
class HudFlashPass final : public FlashPass {
 public:
  // Movies come from `source`; without one, from the HUD state's main archive.
  explicit HudFlashPass(std::unique_ptr<HudAssetSource> source = nullptr);
  void run(HudState& state, std::vector<std::string>& log, double step) override;
  void call_function(HudState& state, std::uint32_t widget, std::string_view name,
                     const std::vector<FlashArg>& args) override;
  void mouse_to_movie(HudState& state, std::string_view movie, const HudMouseInput& mouse) override;
  std::optional<std::uint8_t> read_variable(HudState& state, std::string_view movie,
                                            std::string_view variable) override;
  std::vector<std::string> clip_draw_rects(HudState& state, std::string_view movie, float x, float y) override;

  const HudMovieLibrary& library() const { return *library_; }

 private:
  std::shared_ptr<HudMovieLibrary> library_;
  std::vector<std::string> mouse_log_;  // the mouse lines, written with the next pass's
};

// The HUD thread's services with the real Flash pass, the drawing side's painter and the
// archive picture loader; the menus' bridges are the front end's to add.
HudServices flash_hud_services();

}  // namespace kq::alpha::gamehud
