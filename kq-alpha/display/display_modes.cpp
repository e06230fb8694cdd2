/*
 * Turns the display settings and a monitor's mode list into a window choice with a note, and reads
 * that monitor through SDL. read_monitor gathers the modes, size and refresh rate into a Monitor;
 * choose_display_mode then works on that snapshot alone, without calling SDL. Only an exclusive
 * request with a monitor searches the modes, falling back step by step to borderless fullscreen.
 * read_monitor and monitor_refresh_hz expect the video subsystem to be running already, while
 * list_display_modes starts it for itself when needed.
 */
#include "kq-alpha/display/display_modes.hpp"

#include <SDL.h>

#include <tuple>

#include "kq-alpha/platform/display_refresh.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::display {

namespace {

// Entry i comes from mode i, so the bit depth, which the entries lack, is read back by the same
// index and i is kept as the handle.
std::vector<VideoMode> whole_hertz_modes(const Monitor& monitor) {
  const auto entries = monitor_video_modes(monitor.modes);
  std::vector<VideoMode> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out.push_back({entries[i].width, entries[i].height, entries[i].refresh,
                   monitor.modes[i].bit_depth, i});
  }
  return out;
}

// The greatest mode by `key` among those `admits` takes; the later of equals wins.
template <class Admits, class Key>
std::optional<VideoMode> greatest(const std::vector<VideoMode>& modes, Admits admits, Key key) {
  // Stays empty when `admits` takes no mode, which is how exclusive_choice knows to try its next
  // rule.
  std::optional<VideoMode> best;
  for (const VideoMode& m : modes) {
    if (!admits(m)) continue;
    if (!best || key(m) >= key(*best)) best = m;
  }
  return best;
}

WindowChoice exclusive_choice(const Monitor& monitor, std::uint32_t width, std::uint32_t height,
                              std::uint32_t refresh) {
  const auto modes = whole_hertz_modes(monitor);
  // Width and height count only as a pair: a setting of 1920x0 takes the monitor's own size.
  const bool sized = width != 0 && height != 0;
  const std::uint32_t w = sized ? width : monitor.width;
  const std::uint32_t h = sized ? height : monitor.height;
  const std::uint32_t hz = refresh != 0 ? refresh : monitor.refresh_hz;
  const auto depth = [](const VideoMode& m) { return m.bit_depth; };
  const auto of_size = [&](const VideoMode& m) { return m.width == w && m.height == h; };

  std::string tail;
  auto found =
      greatest(modes, [&](const VideoMode& m) { return of_size(m) && m.refresh_hz == hz; }, depth);
  if (!found) {
    // Every refresh at or below the sought one ranks above every one over it: nearest first.
    found = greatest(modes, of_size, [&](const VideoMode& m) {
      const bool within = m.refresh_hz <= hz;
      // For 120 Hz sought among 60, 100 and 144, 100 wins with {true, 100}; among 144 and 165, 144
      // wins because -144 is above -165. The signed 64-bit type keeps the negation from wrapping.
      return std::tuple{within, within ? std::int64_t{m.refresh_hz} : -std::int64_t{m.refresh_hz},
                        m.bit_depth};
    });
    if (found) tail = kq::format(" ({} Hz isn't offered at that size)", hz);
  }
  // Reached when the size is missing at every rate. The requested refresh is dropped too: only the
  // monitor's own size at its own rate will do.
  if (!found) {
    found = greatest(
        modes,
        [&](const VideoMode& m) {
          return m.width == monitor.width && m.height == monitor.height &&
                 m.refresh_hz == monitor.refresh_hz;
        },
        depth);
    if (found) tail = kq::format(" ({}x{} isn't offered: the monitor's own mode)", w, h);
  }
  if (!found) {
    // Fullscreen without an exclusive mode means borderless, so the window still covers the
    // monitor.
    return {true, std::nullopt, monitor.index,
            "borderless fullscreen (the monitor lists no mode to switch to)"};
  }
  return {true, found, monitor.index,
          kq::format("exclusive fullscreen at {}x{} {} Hz{}", found->width, found->height,
                     found->refresh_hz, tail)};
}

// The video subsystem for one question, started only when nobody else has.
struct VideoSession {
  bool ours = false;
  bool ready = false;
  VideoSession() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
      ready = true;
    } else {
      // `ours` is set only when this object started video, so the destructor never shuts down a
      // subsystem that was already running. After a failed start both flags are false and nothing
      // is quit.
      ours = ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
  }
  ~VideoSession() {
    if (ours) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // A copy would quit the subsystem a second time.
  VideoSession(const VideoSession&) = delete;
  VideoSession& operator=(const VideoSession&) = delete;
};

std::vector<MonitorMode> modes_of(int index) {
  std::vector<MonitorMode> out;
  // SDL reports an error as a negative count; the loop then doesn't run and the list is empty.
  const int n = SDL_GetNumDisplayModes(index);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(index, i, &m) != 0) continue;
    // A negative rate would become a huge number when cast to unsigned, so it is raised to 0
    // first.
    const auto hz = static_cast<std::uint32_t>(m.refresh_rate < 0 ? 0 : m.refresh_rate);
    out.push_back({static_cast<std::uint32_t>(m.w), static_cast<std::uint32_t>(m.h), hz * 1000,
                   static_cast<std::uint16_t>(SDL_BITSPERPIXEL(m.format))});
  }
  return out;
}

// Windows asks the system's display settings; elsewhere the window library's current mode
// says. Either way an unknown rate is 60 Hz.
std::uint32_t refresh_of(int index) {
#ifdef _WIN32
  return platform::display_refresh_hz(index).value_or(60);
#else
  SDL_DisplayMode m{};
  // SDL gives 0 for an unspecified rate, which falls through to 60 like a failed call.
  if (SDL_GetCurrentDisplayMode(index, &m) == 0 && m.refresh_rate > 0)
    return static_cast<std::uint32_t>(m.refresh_rate);
  return 60;
#endif
}

}  // namespace

WindowChoice choose_display_mode(const Monitor* monitor, DisplayMode mode, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t refresh) {
  switch (mode) {
    case DisplayMode::Windowed: return {false, std::nullopt, std::nullopt, "windowed"};
    case DisplayMode::Borderless:
      return {true, std::nullopt, monitor ? std::optional<int>(monitor->index) : std::nullopt,
              "borderless fullscreen at the monitor's own mode"};
    case DisplayMode::Exclusive: break;
  }
  // From here on the mode is exclusive; the cases above accept a null monitor as well.
  if (!monitor) {
    return {true, std::nullopt, std::nullopt,
            "borderless fullscreen (no monitor to change the mode of)"};
  }
  return exclusive_choice(*monitor, width, height, refresh);
}

std::optional<Monitor> read_monitor(int index) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::nullopt;
  SDL_DisplayMode current{};
  // The desktop mode keeps its size even while a fullscreen window has switched the display to
  // another mode.
  if (SDL_GetDesktopDisplayMode(index, &current) != 0) return std::nullopt;
  Monitor m;
  m.index = index;
  m.modes = modes_of(index);
  m.width = static_cast<std::uint32_t>(current.w);
  m.height = static_cast<std::uint32_t>(current.h);
  m.refresh_hz = refresh_of(index);
  return m;
}

std::uint32_t monitor_refresh_hz(std::optional<int> index) {
  if (!index || SDL_WasInit(SDL_INIT_VIDEO) == 0) return 60;
  return refresh_of(*index);
}

std::vector<MonitorMode> list_display_modes() {
  // Must live until modes_of has returned, since the destructor may stop the video subsystem.
  const VideoSession session;
  if (!session.ready || SDL_GetNumVideoDisplays() < 1) return {};
  return modes_of(0);
}

}  // namespace kq::alpha::display
