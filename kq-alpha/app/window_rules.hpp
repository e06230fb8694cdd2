#pragma once
// The window application's rules that need no window: the argument lists of the two restarts,
// the window's first size, its description line, the keys that stand for the game's controller
// buttons in dialogs, and the typed cheat code.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/input/action.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

// The arguments (the program's path left out) for starting again at the front end: "--load"
// with the argument after it and every "--to-front-end" are dropped, then "--to-front-end" is
// appended.
std::vector<std::string> restart_arguments(std::span<const std::string> args);

// The arguments for starting again from the save at `path`: "--load" and "--load-at" are
// dropped with the argument after each, then "--load" and the path are appended. A whole game
// asked for by its options alone would stop being one once "--load" is on its command line,
// so `whole_game` adds "--alpha" when the arguments lack it.
std::vector<std::string> load_restart_arguments(std::span<const std::string> args,
                                                std::string_view path, bool whole_game);

struct MonitorSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The window's inner size: at least 320 x 200, scaled down to fit 90 % of the monitor.
WindowSize fit_window_size(std::uint32_t width, std::uint32_t height,
                           std::optional<MonitorSize> monitor);

// What the description line and the display memory need of the window.
struct WindowFacts {
  DisplayMode mode = DisplayMode::Windowed;  // Borderless: fullscreen without a video mode
  std::uint32_t width = 0, height = 0;       // inner size
  std::uint32_t monitor_width = 0, monitor_height = 0, monitor_hz = 0;
  bool maximised = false, minimised = false;
};

// "Windowed, window 1600x900, monitor 1920x1080 60 Hz"
std::string describe_window(const WindowFacts& window);

// A size the program asked of the window, with the retries left before it gives up waiting.
struct PendingSize {
  std::uint32_t width = 0, height = 0;
  std::uint32_t retries = 0;
};

// What a resize does to the remembered windowed size.
struct RememberedSize {
  std::uint32_t width = 0, height = 0;  // the windowed size kept for the fullscreen toggle
};
enum class ResizeAnswer : std::uint8_t { Ignored, AskAgain, Kept, Remembered };

// A resize to `width` x `height` of the window `facts` describes. `AskAgain` means the pending
// size is to be asked of the window again (one retry used).
ResizeAnswer remember_window_size(RememberedSize& memory, std::optional<PendingSize>& pending,
                                  const WindowFacts& facts, std::uint32_t width,
                                  std::uint32_t height);

// The controller button name a physical key stands for in the game's dialogs.
std::optional<std::string_view> pad_button_name(input::KeyCode code);

// The letter of "KeyA" to "KeyZ".
std::optional<char> key_letter(input::KeyCode code);

inline constexpr std::string_view kCheatCode = "TOPAZ";

// Feeds one typed key into the last letters; true when they have just spelt the cheat code.
// A key without a letter starts the code over.
bool cheat_code_typed(std::string& letters, std::optional<char> letter);

}  // namespace kq::alpha
