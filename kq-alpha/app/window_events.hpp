#pragma once
// The game window's events as the window application routes them: the two restart requests
// first, then Alt+Enter, the overlay's toolkit, and the event by kind.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-alpha/app/play_flags.hpp"
#include "kq-alpha/input/action.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha {

struct WindowEvent {
  struct Resized {
    std::uint32_t width = 0, height = 0;
  };
  struct CloseRequested {};
  struct Focused {
    bool focused = false;
  };
  // A key the window library cannot name by a key code has no code.
  struct Key {
    std::optional<input::KeyCode> code;
    bool pressed = false;
    bool repeat = false;
  };
  struct Modifiers {
    bool alt = false;
  };
  struct Wheel {
    double vertical = 0;  // lines, or pixels
  };
  // 0 left, 1 right, 2 middle, higher the other buttons.
  struct MouseButton {
    std::uint8_t button = 0;
    bool pressed = false;
  };
  struct Redraw {};
  struct Other {};
  std::variant<Resized, CloseRequested, Focused, Key, Modifiers, Wheel, MouseButton, Redraw, Other> v;
};

// What routing an event asks of the running game.
class EventCalls {
 public:
  virtual ~EventCalls() = default;
  // The current process's arguments, the program's path left out.
  virtual std::vector<std::string> process_arguments() = 0;
  // Starts the program again with these arguments, not waited for.
  virtual Result<void> start_again(const std::vector<std::string>& args) = 0;
  virtual bool whole_game() = 0;
  virtual std::string toggle_fullscreen(Config& config) = 0;
  virtual void save_settings(const Config& config, std::string_view prefix) = 0;
  // The overlay's toolkit takes the event; whether it used it.
  virtual bool gui_consumes(const WindowEvent& event) = 0;
  virtual void resize_surface(std::uint32_t width, std::uint32_t height) = 0;
  virtual std::array<std::uint32_t, 2> surface_size() = 0;
  virtual std::array<std::uint32_t, 2> inner_size() = 0;
  virtual void remember_window_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual std::string describe_window() = 0;
  virtual void quit() = 0;
  virtual void update_capture(PlayFlags& flags) = 0;
  virtual bool front_end_menus() = 0;
  virtual void push_digit_key(input::KeyCode code) = 0;
  // A movie of the front-end flow plays once play has begun (the scripts' movies).
  virtual bool front_end_movie_plays() { return false; }
  virtual bool dialog_pending() = 0;
  // kind 0: a key with its code; kind 1: a mouse input (0 left, 1 right, 2 middle, 3 wheel).
  virtual void push_captured_key(std::uint8_t kind, std::uint8_t code) = 0;
  virtual std::optional<Error> frame() = 0;
};

// One window event. Returns the frame's error when a redraw failed (the caller records it as
// the outcome and ends the loop).
std::optional<Error> on_window_event(PlayFlags& flags, Config& config, const WindowEvent& event, EventCalls& calls);

// Raw mouse motion, whether or not the mouse is captured.
void on_mouse_motion(PlayFlags& flags, double dx, double dy);

}  // namespace kq::alpha
