/*
 * Holds window decisions as plain functions over values, so the caller passes in what it knows of
 * the window and carries out the answer. Two of them rebuild argument lists, others turn key codes
 * into button names or letters. remember_window_size leans on fit_window_size to tell a size the
 * program shrank from one that was chosen. The remembered size, the pending request and the typed
 * letters belong to the caller and are changed in place between calls.
 */
#include "kq-alpha/app/window_rules.hpp"

#include <algorithm>

#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

std::vector<std::string> restart_arguments(std::span<const std::string> args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--load") {
      // Steps over the option's value as well; a trailing "--load" without a value just ends the
      // loop.
      ++i;
      continue;
    }
    if (args[i] == "--to-front-end") continue;
    out.push_back(args[i]);
  }
  out.push_back("--to-front-end");
  return out;
}

std::vector<std::string> load_restart_arguments(std::span<const std::string> args,
                                                std::string_view path, bool whole_game) {
  std::vector<std::string> out;
  bool has_alpha = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--load" || args[i] == "--load-at") {
      ++i;
      continue;
    }
    has_alpha = has_alpha || args[i] == "--alpha";
    out.push_back(args[i]);
  }
  // Tested after the loop, so "--alpha" is found wherever it stands and is not added twice.
  if (whole_game && !has_alpha) out.push_back("--alpha");
  out.push_back("--load");
  out.push_back(std::string(path));
  return out;
}

WindowSize fit_window_size(std::uint32_t width, std::uint32_t height,
                           std::optional<MonitorSize> monitor) {
  const std::uint32_t w = std::max<std::uint32_t>(width, 320);
  const std::uint32_t h = std::max<std::uint32_t>(height, 200);
  if (!monitor) return {w, h};
  // In 64 bits, so that a monitor side past 477 million cannot wrap.
  const std::uint64_t w9 = std::uint64_t{monitor->width} * 9, h9 = std::uint64_t{monitor->height} * 9;
  // True for a monitor side of 0 or 1, whose 90 % would round down to 0 and scale the window away;
  // the size is then left unfitted.
  if (w9 <= 9 || h9 <= 9) return {w, h};
  const std::uint64_t mw = w9 / 10, mh = h9 / 10;
  if (w <= mw && h <= mh) return {w, h};
  // The tighter side decides, which keeps the proportions: 1600x1200 on a 1920x1080 monitor has
  // 1728x972 to fit in, so the scale is min(1.08, 0.81) and the result 1296x972. On a small
  // monitor this can go below the 320x200 minimum.
  const double scale = std::min(static_cast<double>(mw) / w, static_cast<double>(mh) / h);
  std::uint32_t fw = sat_cast<std::uint32_t>(w * scale);
  std::uint32_t fh = sat_cast<std::uint32_t>(h * scale);
  return {std::max<std::uint32_t>(fw, 1), std::max<std::uint32_t>(fh, 1)};
}

std::string describe_window(const WindowFacts& window) {
  std::string_view kind = window.mode == DisplayMode::Windowed     ? "Windowed"
                          : window.mode == DisplayMode::Borderless ? "Borderless Fullscreen"
                                                                   : "Fullscreen";
  return kq::format("{}, window {}x{}, monitor {}x{} {} Hz", kind, window.width, window.height,
                    window.monitor_width, window.monitor_height, window.monitor_hz);
}

ResizeAnswer remember_window_size(RememberedSize& memory, std::optional<PendingSize>& pending,
                                  const WindowFacts& facts, std::uint32_t width,
                                  std::uint32_t height) {
  if (facts.mode != DisplayMode::Windowed || facts.maximised || facts.minimised) return ResizeAnswer::Ignored;
  // A resize that no longer matches the window's present size is ignored, as is one with an empty
  // side.
  if (width == 0 || height == 0 || width != facts.width || height != facts.height) return ResizeAnswer::Ignored;
  // While a request is pending, a different size costs one retry and is not remembered. Once the
  // size matches or the retries are spent, the request is dropped and the size is judged like any
  // other.
  if (pending) {
    if ((width != pending->width || height != pending->height) && pending->retries > 0) {
      --pending->retries;
      return ResizeAnswer::AskAgain;
    }
    pending.reset();
  }
  std::optional<MonitorSize> monitor;
  if (facts.monitor_width != 0 || facts.monitor_height != 0)
    monitor = MonitorSize{facts.monitor_width, facts.monitor_height};
  // Compares with the fitted memory, not the raw one. If 1600x1200 is remembered and this monitor
  // cuts it to 1296x972, a resize to 1296x972 keeps the larger size in memory.
  if (fit_window_size(memory.width, memory.height, monitor) == WindowSize{width, height})
    return ResizeAnswer::Kept;
  memory = {width, height};
  return ResizeAnswer::Remembered;
}

std::optional<std::string_view> pad_button_name(input::KeyCode code) {
  const std::string_view name = input::key_code_name(code);
  struct Row {
    std::string_view keys[4];
    std::string_view button;
  };
  static constexpr Row kRows[] = {
      {{"KeyW", "ArrowUp"}, "BUTTON_PAD1_U"},
      {{"KeyS", "ArrowDown"}, "BUTTON_PAD1_D"},
      {{"KeyA", "ArrowLeft"}, "BUTTON_PAD1_L"},
      {{"KeyD", "ArrowRight"}, "BUTTON_PAD1_R"},
      {{"KeyE", "Enter", "Space", "NumpadEnter"}, "BUTTON_PAD2_D"},
      {{"Backspace", "Escape"}, "BUTTON_PAD2_R"},
  };
  // Rows with fewer than four keys are padded with empty strings, so an unnamed key would
  // otherwise match the first row.
  if (name.empty()) return std::nullopt;
  for (const Row& row : kRows)
    for (std::string_view key : row.keys)
      if (key == name) return row.button;
  return std::nullopt;
}

std::optional<char> key_letter(input::KeyCode code) {
  const std::string_view name = input::key_code_name(code);
  if (name.size() == 4 && name.starts_with("Key") && name[3] >= 'A' && name[3] <= 'Z') return name[3];
  return std::nullopt;
}

bool cheat_code_typed(std::string& letters, std::optional<char> letter) {
  if (!letter) {
    letters.clear();
    return false;
  }
  char c = *letter;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  letters.push_back(c);
  // Keeps a sliding window as long as the code, so a false start does no harm: after "TOTOPAZ" the
  // window holds "TOPAZ" and the code is found.
  if (letters.size() > kCheatCode.size()) letters.erase(0, 1);
  if (letters == kCheatCode) {
    letters.clear();
    return true;
  }
  return false;
}

}  // namespace kq::alpha
