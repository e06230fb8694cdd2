#pragma once
// The operating system's services the shell needs: the registry, the clipboard and the Xbox
// pad. Windows answers through Win32 and XInput; Linux has no registry and reaches the
// clipboard and pads through SDL2. Tests and headless runs use a null or scripted platform.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kq::alpha::platform {

// One raw pad reading as XInput gives it.
struct RawPad {
  int16_t thumb_lx = 0, thumb_ly = 0;  // y positive when pushed up
  int16_t thumb_rx = 0, thumb_ry = 0;
  uint8_t left_trigger = 0, right_trigger = 0;
  uint16_t buttons = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // A string value under HKEY_LOCAL_MACHINE.
  virtual std::optional<std::string> read_registry_string(std::string_view key,
                                                          std::string_view value) = 0;
  virtual std::optional<std::string> get_clipboard_text() = 0;
  virtual bool set_clipboard_text(std::string_view text) = 0;
  // Pad users 0 to 3: a reading when that user is connected.
  virtual std::optional<RawPad> pad_state(int user) = 0;
  // Sets both motor speeds; true when that user took them.
  virtual bool set_pad_motors(int user, uint16_t left, uint16_t right) = 0;
};

// No registry, no clipboard, no pad.
class NullPlatform : public Platform {
 public:
  std::optional<std::string> read_registry_string(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> get_clipboard_text() override { return std::nullopt; }
  bool set_clipboard_text(std::string_view) override { return false; }
  std::optional<RawPad> pad_state(int) override { return std::nullopt; }
  bool set_pad_motors(int, uint16_t, uint16_t) override { return false; }
};

// The machine's own services (Win32 and XInput on Windows, SDL2 on Linux).
std::unique_ptr<Platform> make_system_platform();

}  // namespace kq::alpha::platform
