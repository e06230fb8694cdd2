#pragma once
// The game window as the running game uses it: its size and scale, its title, the pointer grab,
// its fullscreen state and display switch, and the native handles its surface is made from.
// SDL2 is the real one; tests and benchmarks use a window that only records.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kq-alpha/app/game_settings.hpp"
#include "kq-alpha/app/mouse_capture.hpp"
#include "kq-alpha/app/window_rules.hpp"
#include "kq-alpha/frontend/display_toggle.hpp"
#include "kq-render/gpu/renderer.hpp"

namespace kq::alpha {

class GameWindow : public PointerGrab, public frontend::DisplayWindow {
 public:
  virtual std::array<std::uint32_t, 2> inner_size() const = 0;
  virtual float scale_factor() const = 0;
  virtual void set_title(const std::string& title) = 0;
  // What the description line and the size memory read.
  virtual WindowFacts facts() const = 0;
  // Asks the window for an inner size again (a pending size's retry).
  virtual void request_inner_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual render::NativeWindow native() const = 0;
  // The display index of the window's monitor, none when it is on none.
  virtual std::optional<int> monitor_index() const = 0;
};

// The window's current display as the menus' video choice compares with it: exclusive
// fullscreen with its mode's rate, borderless with the monitor's.
CurrentDisplay current_display(const GameWindow& window);

}  // namespace kq::alpha
