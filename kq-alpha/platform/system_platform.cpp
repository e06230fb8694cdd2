/*
 * Implements the Platform interface over the real system, with one class chosen at compile time.
 * The Windows class forwards registry and clipboard calls to the shared functions over the Win32
 * table, and reaches XInput through pointers looked up at run time. The SDL class starts each
 * subsystem on first use and keeps up to four open controllers, whose slot numbers serve as user
 * numbers. Asking it for user 0 rebuilds that list, which the queries for other users and the
 * rumble then rely on.
 */
#include "kq-alpha/platform/platform.hpp"

#ifdef _WIN32
#include <windows.h>
#include <xinput.h>

#include "kq-alpha/platform/win32_calls.hpp"
#else
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#endif

namespace kq::alpha::platform {
namespace {

#ifdef _WIN32

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform() {
    // XInput is looked up at run time, so the program still starts where the DLL is absent: the
    // pointers stay null and every pad query answers none. The library is not released, which
    // keeps the pointers valid.
    if (HMODULE m = LoadLibraryW(L"xinput1_4.dll")) {
      get_state_ = reinterpret_cast<decltype(get_state_)>(GetProcAddress(m, "XInputGetState"));
      set_state_ = reinterpret_cast<decltype(set_state_)>(GetProcAddress(m, "XInputSetState"));
    }
  }
  std::optional<std::string> read_registry_string(std::string_view key, std::string_view value) override {
    // The platform:: prefix is needed: the bare name would find this member function, not the free
    // one.
    return platform::read_registry_string(system_win32_calls(), key, value);
  }
  std::optional<std::string> get_clipboard_text() override {
    return platform::get_clipboard_text(system_win32_calls());
  }
  bool set_clipboard_text(std::string_view text) override {
    return platform::set_clipboard_text(system_win32_calls(), text);
  }
  std::optional<RawPad> pad_state(int user) override {
    XINPUT_STATE s{};
    if (!get_state_ || get_state_(static_cast<DWORD>(user), &s) != ERROR_SUCCESS) return std::nullopt;
    const auto& g = s.Gamepad;
    // The values are matched by position, so this list must keep the order of RawPad's fields.
    return RawPad{g.sThumbLX, g.sThumbLY, g.sThumbRX, g.sThumbRY, g.bLeftTrigger, g.bRightTrigger, g.wButtons};
  }
  bool set_pad_motors(int user, uint16_t left, uint16_t right) override {
    XINPUT_VIBRATION v{left, right};
    return set_state_ && set_state_(static_cast<DWORD>(user), &v) == ERROR_SUCCESS;
  }

 private:
  DWORD(WINAPI* get_state_)(DWORD, XINPUT_STATE*) = nullptr;
  DWORD(WINAPI* set_state_)(DWORD, XINPUT_VIBRATION*) = nullptr;
};

#else

// SDL's game controllers stand in for XInput users 0 to 3, in the order SDL lists them.
class SdlPlatform : public Platform {
 public:
  // Controllers are closed while their subsystem still runs, and only subsystems that started are
  // quit.
  ~SdlPlatform() override {
    for (auto* c : controllers_)
      if (c) SDL_GameControllerClose(c);
    if (pads_ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (video_ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Linux has no registry.
  std::optional<std::string> read_registry_string(std::string_view, std::string_view) override {
    return std::nullopt;
  }

  std::optional<std::string> get_clipboard_text() override {
    if (!video_ready() || !SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    // The text is copied first because SDL's buffer must go back through SDL_free.
    std::string out(text);
    SDL_free(text);
    return out;
  }

  bool set_clipboard_text(std::string_view text) override {
    if (!video_ready()) return false;
    // A string_view need not end in a NUL, which SDL's C string needs, hence the temporary string.
    return SDL_SetClipboardText(std::string(text).c_str()) == 0;
  }

  std::optional<RawPad> pad_state(int user) override {
    if (user < 0 || user >= 4 || !ready()) return std::nullopt;
    // Only user 0 triggers a refresh, so a pass over users 0 to 3 works on one list. Asking for
    // user 1 alone sees the slots as the last refresh left them.
    if (user == 0) refresh();
    SDL_GameController* c = controllers_[static_cast<size_t>(user)];
    if (!c || !SDL_GameControllerGetAttached(c)) return std::nullopt;
    auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a); };
    // SDL's y axes grow downwards; XInput's grow upwards.
    auto up = [](int16_t v) { return static_cast<int16_t>(v == -32768 ? 32767 : -v); };
    // Maps 0..32767 onto 0..255, rounded to the nearest by adding about half the divisor: 16384
    // gives 128 and 32767 gives 255.
    auto trigger = [](int16_t v) { return static_cast<uint8_t>(v <= 0 ? 0 : (v * 255 + 16383) / 32767); };
    RawPad p;
    p.thumb_lx = axis(SDL_CONTROLLER_AXIS_LEFTX);
    p.thumb_ly = up(axis(SDL_CONTROLLER_AXIS_LEFTY));
    p.thumb_rx = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    p.thumb_ry = up(axis(SDL_CONTROLLER_AXIS_RIGHTY));
    p.left_trigger = trigger(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    p.right_trigger = trigger(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // The masks equal those in pad_button, so callers test the same bits on either system.
    static constexpr std::pair<SDL_GameControllerButton, uint16_t> bits[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},      {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},          {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},          {SDL_CONTROLLER_BUTTON_Y, 0x8000},
    };
    for (auto [b, bit] : bits)
      if (SDL_GameControllerGetButton(c, b)) p.buttons |= bit;
    return p;
  }

  // Does not refresh: until pad_state has been asked for user 0, every slot is null and the answer
  // is false.
  bool set_pad_motors(int user, uint16_t left, uint16_t right) override {
    if (user < 0 || user >= 4 || !ready()) return false;
    SDL_GameController* c = controllers_[static_cast<size_t>(user)];
    // XInput's motor speeds hold until changed; SDL's rumble needs a duration.
    return c && SDL_GameControllerRumble(c, left, right, 0xFFFFFFFFu) == 0;
  }

 private:
  // SDL's clipboard belongs to its video subsystem, which the command line's clipboard read
  // comes before; it is started for the clipboard alone. Without a desktop session there is no
  // clipboard, and trying the video drivers would only print their complaints.
  bool video_ready() {
    // The attempt is marked before it is made, so a failure is remembered and not retried on each
    // clipboard call.
    if (!video_tried_) {
      video_tried_ = true;
      bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
      video_ready_ = desktop && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    return video_ready_;
  }
  // Starts the controller subsystem once, on the first pad or rumble call, and remembers the
  // outcome either way.
  bool ready() {
    if (!tried_) {
      tried_ = true;
      pads_ready_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    return pads_ready_;
  }
  // Rebuilds the slots from SDL's current device list. Slots are filled without gaps, so when the
  // pad in slot 0 is unplugged, the one in slot 1 becomes user 0.
  void refresh() {
    SDL_GameControllerUpdate();
    int n = SDL_NumJoysticks();
    size_t slot = 0;
    std::array<SDL_GameController*, 4> next{};
    for (int i = 0; i < n && slot < 4; ++i) {
      if (!SDL_IsGameController(i)) continue;
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      // A controller that is already open is reused; opening it again would raise its reference
      // count, and the single close would no longer release it.
      SDL_GameController* c = SDL_GameControllerFromInstanceID(id);
      if (!c) c = SDL_GameControllerOpen(i);
      if (c) next[slot++] = c;
    }
    // Handles that did not make it into the new list are closed here, before the old array is
    // overwritten and they are lost.
    for (auto* old : controllers_)
      if (old && std::find(next.begin(), next.end(), old) == next.end()) SDL_GameControllerClose(old);
    controllers_ = next;
  }

  bool video_tried_ = false;
  bool video_ready_ = false;
  bool tried_ = false;
  bool pads_ready_ = false;
  // Open handles owned by this object, indexed by user; null marks an empty slot.
  std::array<SDL_GameController*, 4> controllers_{};
};

#endif

}  // namespace

std::unique_ptr<Platform> make_system_platform() {
#ifdef _WIN32
  return std::make_unique<WindowsPlatform>();
#else
  return std::make_unique<SdlPlatform>();
#endif
}

}  // namespace kq::alpha::platform
