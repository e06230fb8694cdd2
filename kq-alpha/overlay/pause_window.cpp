/*
 * Lays out the pause window through the OverlayUi interface and turns clicks into requests.
 * Sliders and check boxes write straight into the config, while saving, loading, closing and
 * quitting are only asked for through in.outcome. The rows share that one optional, so a later
 * click in the same pass would replace an earlier one.
 */
#include "kq-alpha/overlay/pause_window.hpp"

#include "kq-alpha/settings/command_line.hpp"

namespace kq::alpha {
namespace {

void save_load_row(const PauseWindowInputs& in, OverlayUi& ui) {
  ui.row([&] {
    if (ui.button(in.dev_keys ? "Save game (F5)" : "Save game")) in.outcome = outcome::QuickSave{};
    // When loading is not offered, the short circuit keeps the button from being drawn at all.
    if (in.offer_loading && ui.button(in.dev_keys ? "Load game (F9)" : "Load game"))
      in.outcome = outcome::QuickLoad{};
  });
}

void hero_row(const PauseWindowInputs& in, OverlayUi& ui) {
  ui.row([&] {
    ui.label("Play as");
    for (Hero h : {Hero::Torben, Hero::Rosalyn, Hero::Dario}) {
      // The marked button follows the hero in play, not the configured one, and clicking it again
      // requests nothing.
      const bool playing = h == in.hero_in_play;
      if (ui.toggle_button(hero_display_name(h), playing) && !playing) {
        in.config.hero = h;
        in.outcome = outcome::ChooseHero{h};
      }
    }
  });
}

void display_mode_row(const PauseWindowInputs& in, OverlayUi& ui) {
  static constexpr std::pair<const char*, DisplayMode> kModes[] = {
      {"Windowed", DisplayMode::Windowed},
      {"Borderless Fullscreen", DisplayMode::Borderless},
      {"Fullscreen", DisplayMode::Exclusive},
  };
  ui.row([&] {
    ui.label("Display");
    for (auto [label, mode] : kModes) {
      const bool current = mode == in.config.window.mode;
      // The frame switches the window and keeps the new mode; nothing changes here.
      if (ui.toggle_button(label, current) && !current) in.outcome = outcome::ChangeDisplay{mode};
    }
  });
}

}  // namespace

void pause_window_contents(PauseWindowInputs in, OverlayUi& ui) {
  ui.set_min_width(300);
  ui.set_item_spacing(8);
  if (!in.alpha_settings && ui.button("Resume")) in.outcome = outcome::CloseMenus{};
  save_load_row(in, ui);
  ui.separator();
  hero_row(in, ui);
  ui.separator();
  ui.heading("Settings");
  CameraConfig& camera = in.config.camera;
  ui.slider("Field of view", camera.fov, kFovMin, kFovMax, false);
  // The range spans a factor of 20, so the logarithmic scale gives small values their share of the
  // travel: the middle is about 0.0022, not 0.0053.
  ui.slider("Mouse sensitivity", camera.mouse_sensitivity, kMouseSensitivityMin,
            kMouseSensitivityMax, true);
  ui.check_box("Invert mouse Y", camera.invert_y);
  ui.check_box("Vertical sync", in.config.window.vsync);
  display_mode_row(in, ui);
  if (ui.button("Save settings")) in.outcome = outcome::SaveSettings{};
  ui.separator();
  ui.collapsing("Controls", [&] { controls_help_lines(ui); });
  ui.separator();
  if (ui.button("Quit to desktop")) in.outcome = outcome::QuitGame{};
}

// For example, "Intro\r\nOn foot:\r\n\r\nW" gives "On foot:", an empty line and "W". Without an
// "On foot" line the result is empty, and a final line end adds no extra line.
std::vector<std::string> controls_help_text_lines(std::string_view usage) {
  std::vector<std::string> lines;
  bool started = false;
  while (!usage.empty()) {
    const auto nl = usage.find('\n');
    std::string_view line = usage.substr(0, nl);
    usage = nl == std::string_view::npos ? std::string_view() : usage.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!started && !line.starts_with("On foot")) continue;
    started = true;
    lines.emplace_back(line);
  }
  return lines;
}

void controls_help_lines(OverlayUi& ui) {
  // Split on the first call and reused after that, as this runs on every frame the section is
  // open.
  static const std::vector<std::string> lines = controls_help_text_lines(usage_text());
  for (const std::string& line : lines) ui.label(line);
}

}  // namespace kq::alpha
