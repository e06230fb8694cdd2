#pragma once
// The program's own pause window: "Paused" over a darkened screen, or "Alpha settings" folded
// beside the game's own pause menu. It edits a few settings in place and asks the frame for the
// rest through the frame's outcome.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/overlay/overlay_outcome.hpp"
#include "kq-alpha/overlay/overlay_ui.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

// The slider ranges: the 32-bit values as the toolkit's 64-bit bounds.
inline constexpr double kFovMin = 40.0, kFovMax = 100.0;
inline constexpr double kMouseSensitivityMin = static_cast<double>(0.0005f);
inline constexpr double kMouseSensitivityMax = static_cast<double>(0.01f);

struct PauseWindowInputs {
  bool alpha_settings = false;  // drawn beside the game's own pause menu
  std::optional<OverlayOutcome>& outcome;
  bool dev_keys = false;
  bool offer_loading = false;
  Hero hero_in_play = Hero::Rosalyn;
  Config& config;
};

void pause_window_contents(PauseWindowInputs inputs, OverlayUi& ui);

// The lines of the "Controls" section: the usage text from its "On foot" line to its end, each
// line without its line end.
std::vector<std::string> controls_help_text_lines(std::string_view usage);
void controls_help_lines(OverlayUi& ui);

}  // namespace kq::alpha
