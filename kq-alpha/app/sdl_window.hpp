#pragma once
// The game window and its events on SDL2: the window's sizes, title, pointer grab and display
// switch, and SDL's events turned into the window events the routing takes.
#include <SDL.h>

#include <optional>
#include <vector>

#include "kq-alpha/app/game_window.hpp"
#include "kq-alpha/app/window_app.hpp"

namespace kq::alpha {

class SdlWindow final : public GameWindow {
 public:
  explicit SdlWindow(SDL_Window* window) : window_(window) {}
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* sdl() const { return window_; }

  std::array<std::uint32_t, 2> inner_size() const override;
  float scale_factor() const override;
  void set_title(const std::string& title) override;
  WindowFacts facts() const override;
  void request_inner_size(std::uint32_t width, std::uint32_t height) override;
  render::NativeWindow native() const override;
  std::optional<int> monitor_index() const override;

  bool lock_pointer() override;
  bool confine_pointer() override;
  bool release_pointer() override;
  void show_pointer(bool shown) override;

  frontend::FullscreenState fullscreen_state() const override;
  std::string set_display_mode(DisplayMode mode, std::uint32_t width, std::uint32_t height,
                               std::uint32_t refresh_hz) override;

 private:
  SDL_Window* window_;
};

// SDL's mouse buttons as the routing numbers them: 0 left, 1 right, 2 middle, then the rest.
std::uint8_t routing_button(std::uint8_t sdl_button);

// One SDL event as the loop's events (none, one, or a key with the modifier change after it).
// `alt_seen` is the Alt state last reported, so that only a change of it is reported.
std::vector<LoopEvent> loop_events_of(const SDL_Event& event, bool& alt_seen);

class SdlEvents final : public EventSource {
 public:
  std::vector<LoopEvent> poll_events() override;

 private:
  bool alt_seen_ = false;
};

}  // namespace kq::alpha
