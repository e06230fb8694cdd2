/*
 * Wraps one SDL window: its size, mode, pointer handling and native handles on one side, and SDL's
 * event queue turned into the game's own loop events on the other. Sizes are reported in pixels,
 * while SDL sets window sizes in its own units, and scale_factor gives the ratio between the two.
 * The mode changes answer with a description read back from the window through facts, so the text
 * tells what SDL did and not what was asked. Polling drains the queue, and one SDL event may give
 * none, one or several loop events.
 */
#include "kq-alpha/app/sdl_window.hpp"

#include <SDL_syswm.h>

#include "kq-alpha/app/scancode_keys.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

SdlWindow::~SdlWindow() {
  if (window_) SDL_DestroyWindow(window_);
}

// The zeros stand if SDL leaves the values alone, and the clamp keeps a negative number from
// turning into a huge unsigned one.
std::array<std::uint32_t, 2> SdlWindow::inner_size() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

// Pixels per window unit, taken from the widths: 2560 pixels over 1280 units gives 2.0. A width of
// zero on either side gives 1.0, which avoids a division by zero and a scale of nothing.
float SdlWindow::scale_factor() const {
  int points = 0, points_h = 0;
  SDL_GetWindowSize(window_, &points, &points_h);
  const auto pixels = inner_size();
  if (points <= 0 || pixels[0] == 0) return 1.0f;
  return static_cast<float>(pixels[0]) / static_cast<float>(points);
}

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

std::optional<int> SdlWindow::monitor_index() const {
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (index < 0) return std::nullopt;
  return index;
}

WindowFacts SdlWindow::facts() const {
  WindowFacts f;
  const Uint32 flags = SDL_GetWindowFlags(window_);
  // The desktop flag includes the plain fullscreen bit, so it has to be compared as a whole and
  // tested first. With the tests swapped, a borderless window would be taken for an exclusive one.
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP)
    f.mode = DisplayMode::Borderless;
  else if (flags & SDL_WINDOW_FULLSCREEN)
    f.mode = DisplayMode::Exclusive;
  const auto size = inner_size();
  f.width = size[0];
  f.height = size[1];
  f.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  f.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
  if (const auto index = monitor_index()) {
    SDL_DisplayMode mode;
    // mode is not initialised, so it is read only after SDL reports success. On failure the
    // monitor's size keeps its default.
    if (SDL_GetCurrentDisplayMode(*index, &mode) == 0) {
      f.monitor_width = static_cast<std::uint32_t>(std::max(mode.w, 0));
      f.monitor_height = static_cast<std::uint32_t>(std::max(mode.h, 0));
    }
  }
  f.monitor_hz = display::monitor_refresh_hz(monitor_index());
  return f;
}

void SdlWindow::request_inner_size(std::uint32_t width, std::uint32_t height) {
  SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
}

render::NativeWindow SdlWindow::native() const {
  render::NativeWindow n;
  SDL_SysWMinfo info;
  // SDL compares this version with its own and refuses to fill in the struct if it was not set, so
  // it must come before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info)) return n;
#ifdef _WIN32
  if (info.subsystem == SDL_SYSWM_WINDOWS) {
    n.hwnd = info.info.win.window;
    n.hinstance = info.info.win.hinstance;
  }
#else
  // Under another window system, such as Wayland, the handles keep their defaults.
  if (info.subsystem == SDL_SYSWM_X11) {
    n.x11_display = info.info.x11.display;
    n.x11_window = info.info.x11.window;
  }
#endif
  return n;
}

// Relative mode hides the cursor and reports movement without end at the screen's edge. SDL
// answers 0 for success, and a negative number where it is not supported.
bool SdlWindow::lock_pointer() { return SDL_SetRelativeMouseMode(SDL_TRUE) == 0; }

bool SdlWindow::confine_pointer() {
  SDL_SetWindowMouseGrab(window_, SDL_TRUE);
  // Setting the grab returns nothing, so the state is read back to learn whether it took hold.
  return SDL_GetWindowMouseGrab(window_) == SDL_TRUE;
}

// Undoes both lock_pointer and confine_pointer, so the caller need not know which was in force.
// The result speaks for relative mode alone.
bool SdlWindow::release_pointer() {
  const bool ok = SDL_SetRelativeMouseMode(SDL_FALSE) == 0;
  SDL_SetWindowMouseGrab(window_, SDL_FALSE);
  return ok;
}

void SdlWindow::show_pointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

frontend::FullscreenState SdlWindow::fullscreen_state() const {
  frontend::FullscreenState s;
  s.mode = facts().mode;
  // Size and rate are filled in for exclusive mode only. In the other modes they keep their
  // defaults.
  if (s.mode == DisplayMode::Exclusive) {
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0) {
      s.width = static_cast<std::uint32_t>(std::max(mode.w, 0));
      s.height = static_cast<std::uint32_t>(std::max(mode.h, 0));
      // SDL gives whole hertz here, so 60 becomes 60000.
      s.millihertz = static_cast<std::uint32_t>(std::max(mode.refresh_rate, 0)) * 1000;
    }
  }
  return s;
}

std::string SdlWindow::set_display_mode(DisplayMode mode, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t refresh_hz) {
  int failed = 0;
  switch (mode) {
    case DisplayMode::Windowed:
      failed = SDL_SetWindowFullscreen(window_, 0);
      // The size is asked for only once the window has left fullscreen, and a zero in either
      // number keeps the size it has.
      if (failed == 0 && width > 0 && height > 0) request_inner_size(width, height);
      break;
    case DisplayMode::Borderless:
      failed = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      break;
    case DisplayMode::Exclusive: {
      SDL_DisplayMode want{};
      want.w = static_cast<int>(width);
      want.h = static_cast<int>(height);
      want.refresh_rate = static_cast<int>(refresh_hz);
      SDL_DisplayMode closest{};
      const int index = monitor_index().value_or(0);
      // The mode has to be chosen before fullscreen is entered, as the switch uses the mode stored
      // on the window. With a zero size, or when SDL finds no match, the mode stored earlier is
      // used.
      if (width > 0 && height > 0 && SDL_GetClosestDisplayMode(index, &want, &closest))
        SDL_SetWindowDisplayMode(window_, &closest);
      failed = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
      break;
    }
  }
  // SDL keeps only its latest error, so the text is fetched before any further SDL call.
  if (failed != 0) return kq::format("the window stayed as it was ({})", SDL_GetError());
  return describe_window(facts());
}

// SDL numbers the buttons left 1, middle 2, right 3. Here they become left 0, right 1, middle 2,
// so right and middle change order.
std::uint8_t routing_button(std::uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return sdl_button;  // X1 (4) and X2 (5) and beyond stay above the three
  }
}

// alt_seen belongs to the caller and must be kept between calls: it is how a change of Alt is told
// from Alt simply being held.
std::vector<LoopEvent> loop_events_of(const SDL_Event& e, bool& alt_seen) {
  std::vector<LoopEvent> out;
  auto push = [&](auto event) { out.push_back(LoopEvent{WindowEvent{event}}); };
  switch (e.type) {
    case SDL_QUIT:
      // SDL sends a quit after the close of its last window, so one click on the close button can
      // give two close requests.
      push(WindowEvent::CloseRequested{});
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          int w = e.window.data1, h = e.window.data2;
          // The event carries window units, so the pixel size is asked from the window. The
          // event's numbers remain only if the window is already gone.
          if (SDL_Window* window = SDL_GetWindowFromID(e.window.windowID))
            SDL_GetWindowSizeInPixels(window, &w, &h);
          push(WindowEvent::Resized{static_cast<std::uint32_t>(std::max(w, 0)),
                                    static_cast<std::uint32_t>(std::max(h, 0))});
          break;
        }
        case SDL_WINDOWEVENT_CLOSE:
          push(WindowEvent::CloseRequested{});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          push(WindowEvent::Focused{true});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          push(WindowEvent::Focused{false});
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // The key goes out before any change of Alt. A key without a code is still passed on, with
      // none in place of the code.
      push(WindowEvent::Key{key_code_of_scancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN,
                            e.key.repeat != 0});
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      if (alt != alt_seen) {
        alt_seen = alt;
        push(WindowEvent::Modifiers{alt});
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      push(WindowEvent::Wheel{static_cast<double>(e.wheel.preciseY)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      push(
          WindowEvent::MouseButton{routing_button(e.button.button), e.type == SDL_MOUSEBUTTONDOWN});
      break;
    case SDL_MOUSEMOTION:
      // Motion is not wrapped as a window event like the others. It carries the movement since the
      // last event and the position as well, since under relative mode only the movement is
      // meaningful.
      out.push_back(LoopEvent{LoopEvent::Motion{
          static_cast<double>(e.motion.xrel), static_cast<double>(e.motion.yrel),
          std::array{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}}});
      break;
    default:
      break;
  }
  return out;
}

std::vector<LoopEvent> SdlEvents::poll_events() {
  std::vector<LoopEvent> out;
  SDL_Event e;
  // Runs until the queue is empty, so events keep the order in which SDL queued them.
  while (SDL_PollEvent(&e)) {
    auto events = loop_events_of(e, alt_seen_);
    for (LoopEvent& event : events) out.push_back(std::move(event));
  }
  return out;
}

}  // namespace kq::alpha
