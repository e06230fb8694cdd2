/*
 * Turns SDL scancodes into the game's key codes, so that bindings follow a key's place on the
 * keyboard and not the letter printed on it. A constant list pairs scancodes with key names. On
 * the first lookup each name is resolved through key_code_from_name into an array indexed by
 * scancode, and later lookups only check the range and read that array. Nothing changes the array
 * after it is built. A scancode without a row, or with a name the key code list does not know,
 * gives none.
 */
#include "kq-alpha/app/scancode_keys.hpp"

#include <SDL_scancode.h>

#include <array>
#include <string>
#include <utility>

namespace kq::alpha {

namespace {

// The name is a view of a string literal, which lives as long as the program, so rows can be
// constant and own nothing.
struct Row {
  SDL_Scancode scancode;
  std::string_view name;
};

// The names say where a key sits on a US keyboard: KeyZ is the key left of KeyX, even where a
// German layout prints Y on it. Order matters only for scancodes with two rows. LANG3 is listed as
// Lang3 and again near the end as Katakana, LANG4 as Lang4 and again as Hiragana, so the Lang
// names are tried first. A new row needs a name that key_code_from_name knows, or it has no
// effect.
constexpr Row kRows[] = {
    {SDL_SCANCODE_GRAVE, "Backquote"}, {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"}, {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
    {SDL_SCANCODE_COMMA, "Comma"}, {SDL_SCANCODE_0, "Digit0"}, {SDL_SCANCODE_1, "Digit1"},
    {SDL_SCANCODE_2, "Digit2"}, {SDL_SCANCODE_3, "Digit3"}, {SDL_SCANCODE_4, "Digit4"},
    {SDL_SCANCODE_5, "Digit5"}, {SDL_SCANCODE_6, "Digit6"}, {SDL_SCANCODE_7, "Digit7"},
    {SDL_SCANCODE_8, "Digit8"}, {SDL_SCANCODE_9, "Digit9"}, {SDL_SCANCODE_EQUALS, "Equal"},
    {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"}, {SDL_SCANCODE_INTERNATIONAL1, "IntlRo"},
    {SDL_SCANCODE_INTERNATIONAL3, "IntlYen"}, {SDL_SCANCODE_A, "KeyA"}, {SDL_SCANCODE_B, "KeyB"},
    {SDL_SCANCODE_C, "KeyC"}, {SDL_SCANCODE_D, "KeyD"}, {SDL_SCANCODE_E, "KeyE"}, {SDL_SCANCODE_F, "KeyF"},
    {SDL_SCANCODE_G, "KeyG"}, {SDL_SCANCODE_H, "KeyH"}, {SDL_SCANCODE_I, "KeyI"}, {SDL_SCANCODE_J, "KeyJ"},
    {SDL_SCANCODE_K, "KeyK"}, {SDL_SCANCODE_L, "KeyL"}, {SDL_SCANCODE_M, "KeyM"}, {SDL_SCANCODE_N, "KeyN"},
    {SDL_SCANCODE_O, "KeyO"}, {SDL_SCANCODE_P, "KeyP"}, {SDL_SCANCODE_Q, "KeyQ"}, {SDL_SCANCODE_R, "KeyR"},
    {SDL_SCANCODE_S, "KeyS"}, {SDL_SCANCODE_T, "KeyT"}, {SDL_SCANCODE_U, "KeyU"}, {SDL_SCANCODE_V, "KeyV"},
    {SDL_SCANCODE_W, "KeyW"}, {SDL_SCANCODE_X, "KeyX"}, {SDL_SCANCODE_Y, "KeyY"}, {SDL_SCANCODE_Z, "KeyZ"},
    {SDL_SCANCODE_MINUS, "Minus"}, {SDL_SCANCODE_PERIOD, "Period"}, {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_SLASH, "Slash"}, {SDL_SCANCODE_LALT, "AltLeft"},
    {SDL_SCANCODE_RALT, "AltRight"}, {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_APPLICATION, "ContextMenu"}, {SDL_SCANCODE_LCTRL, "ControlLeft"},
    {SDL_SCANCODE_RCTRL, "ControlRight"}, {SDL_SCANCODE_RETURN, "Enter"}, {SDL_SCANCODE_LGUI, "SuperLeft"},
    {SDL_SCANCODE_RGUI, "SuperRight"}, {SDL_SCANCODE_LSHIFT, "ShiftLeft"}, {SDL_SCANCODE_RSHIFT, "ShiftRight"},
    {SDL_SCANCODE_SPACE, "Space"}, {SDL_SCANCODE_TAB, "Tab"}, {SDL_SCANCODE_INTERNATIONAL4, "Convert"},
    {SDL_SCANCODE_INTERNATIONAL2, "KanaMode"}, {SDL_SCANCODE_LANG1, "Lang1"}, {SDL_SCANCODE_LANG2, "Lang2"},
    {SDL_SCANCODE_LANG3, "Lang3"}, {SDL_SCANCODE_LANG4, "Lang4"}, {SDL_SCANCODE_LANG5, "Lang5"},
    {SDL_SCANCODE_INTERNATIONAL5, "NonConvert"}, {SDL_SCANCODE_DELETE, "Delete"}, {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_HELP, "Help"}, {SDL_SCANCODE_HOME, "Home"}, {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"}, {SDL_SCANCODE_PAGEUP, "PageUp"}, {SDL_SCANCODE_DOWN, "ArrowDown"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"}, {SDL_SCANCODE_RIGHT, "ArrowRight"}, {SDL_SCANCODE_UP, "ArrowUp"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"}, {SDL_SCANCODE_KP_0, "Numpad0"}, {SDL_SCANCODE_KP_1, "Numpad1"},
    {SDL_SCANCODE_KP_2, "Numpad2"}, {SDL_SCANCODE_KP_3, "Numpad3"}, {SDL_SCANCODE_KP_4, "Numpad4"},
    {SDL_SCANCODE_KP_5, "Numpad5"}, {SDL_SCANCODE_KP_6, "Numpad6"}, {SDL_SCANCODE_KP_7, "Numpad7"},
    {SDL_SCANCODE_KP_8, "Numpad8"}, {SDL_SCANCODE_KP_9, "Numpad9"}, {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    {SDL_SCANCODE_KP_BACKSPACE, "NumpadBackspace"}, {SDL_SCANCODE_KP_CLEAR, "NumpadClear"},
    {SDL_SCANCODE_KP_CLEARENTRY, "NumpadClearEntry"}, {SDL_SCANCODE_KP_COMMA, "NumpadComma"},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"}, {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"}, {SDL_SCANCODE_KP_EQUALS, "NumpadEqual"},
    {SDL_SCANCODE_KP_HASH, "NumpadHash"}, {SDL_SCANCODE_KP_MEMADD, "NumpadMemoryAdd"},
    {SDL_SCANCODE_KP_MEMCLEAR, "NumpadMemoryClear"}, {SDL_SCANCODE_KP_MEMRECALL, "NumpadMemoryRecall"},
    {SDL_SCANCODE_KP_MEMSTORE, "NumpadMemoryStore"}, {SDL_SCANCODE_KP_MEMSUBTRACT, "NumpadMemorySubtract"},
    {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"}, {SDL_SCANCODE_KP_LEFTPAREN, "NumpadParenLeft"},
    {SDL_SCANCODE_KP_RIGHTPAREN, "NumpadParenRight"}, {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
    {SDL_SCANCODE_ESCAPE, "Escape"}, {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"}, {SDL_SCANCODE_PAUSE, "Pause"}, {SDL_SCANCODE_AC_BACK, "BrowserBack"},
    {SDL_SCANCODE_AC_BOOKMARKS, "BrowserFavorites"}, {SDL_SCANCODE_AC_FORWARD, "BrowserForward"},
    {SDL_SCANCODE_AC_HOME, "BrowserHome"}, {SDL_SCANCODE_AC_REFRESH, "BrowserRefresh"},
    {SDL_SCANCODE_AC_SEARCH, "BrowserSearch"}, {SDL_SCANCODE_AC_STOP, "BrowserStop"},
    {SDL_SCANCODE_EJECT, "Eject"}, {SDL_SCANCODE_COMPUTER, "LaunchApp1"}, {SDL_SCANCODE_CALCULATOR, "LaunchApp2"},
    {SDL_SCANCODE_MAIL, "LaunchMail"}, {SDL_SCANCODE_AUDIOPLAY, "MediaPlayPause"},
    {SDL_SCANCODE_MEDIASELECT, "MediaSelect"}, {SDL_SCANCODE_AUDIOSTOP, "MediaStop"},
    {SDL_SCANCODE_AUDIONEXT, "MediaTrackNext"}, {SDL_SCANCODE_AUDIOPREV, "MediaTrackPrevious"},
    {SDL_SCANCODE_POWER, "Power"}, {SDL_SCANCODE_SLEEP, "Sleep"}, {SDL_SCANCODE_VOLUMEDOWN, "AudioVolumeDown"},
    {SDL_SCANCODE_MUTE, "AudioVolumeMute"}, {SDL_SCANCODE_VOLUMEUP, "AudioVolumeUp"},
    {SDL_SCANCODE_STOP, "Abort"}, {SDL_SCANCODE_AGAIN, "Again"}, {SDL_SCANCODE_COPY, "Copy"},
    {SDL_SCANCODE_CUT, "Cut"}, {SDL_SCANCODE_FIND, "Find"}, {SDL_SCANCODE_EXECUTE, "Open"},
    {SDL_SCANCODE_PASTE, "Paste"}, {SDL_SCANCODE_MENU, "Props"}, {SDL_SCANCODE_SELECT, "Select"},
    {SDL_SCANCODE_UNDO, "Undo"}, {SDL_SCANCODE_LANG4, "Hiragana"}, {SDL_SCANCODE_LANG3, "Katakana"},
    {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"}, {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"}, {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_F11, "F11"}, {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_F13, "F13"}, {SDL_SCANCODE_F14, "F14"}, {SDL_SCANCODE_F15, "F15"}, {SDL_SCANCODE_F16, "F16"},
    {SDL_SCANCODE_F17, "F17"}, {SDL_SCANCODE_F18, "F18"}, {SDL_SCANCODE_F19, "F19"}, {SDL_SCANCODE_F20, "F20"},
    {SDL_SCANCODE_F21, "F21"}, {SDL_SCANCODE_F22, "F22"}, {SDL_SCANCODE_F23, "F23"}, {SDL_SCANCODE_F24, "F24"},
};

// Built once from the rows; a scancode listed twice keeps its first name.
const std::array<std::optional<input::KeyCode>, SDL_NUM_SCANCODES>& by_scancode() {
  // A function-local static is built on the first call, and the language makes that happen once
  // even if several threads arrive together. The lambda lets the table be filled in a loop and
  // still be const.
  static const auto table = [] {
    // The braces start every slot as none, which is what a scancode without a row keeps.
    std::array<std::optional<input::KeyCode>, SDL_NUM_SCANCODES> t{};
    for (const Row& row : kRows) {
      // The scancode is the index itself. SDL_SCANCODE_A is 4, so slot 4 takes the code for KeyA.
      // The reference lets the next line both test and fill the slot.
      auto& slot = t[static_cast<std::size_t>(row.scancode)];
      // Only an empty slot is filled. For LANG3 the first row stores the code for Lang3 and the
      // Katakana row finds the slot taken. Had the first name been unknown, the slot would still
      // be empty and the second name would get its turn.
      if (!slot) slot = input::key_code_from_name(row.name);
    }
    return t;
  }();
  // The table lasts until the program ends, so handing out a reference is enough and no lookup
  // copies it.
  return table;
}

}  // namespace

// Takes a plain int so that callers need no SDL header for it. The same scancode gives the same
// answer for the whole run.
std::optional<input::KeyCode> key_code_of_scancode(int scancode) {
  // Guards the array index below. SDL_NUM_SCANCODES is the array's length and not a key, so -1 and
  // the length itself both give none, while 0 passes and finds an empty slot, as no row names it.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  return by_scancode()[static_cast<std::size_t>(scancode)];
}

}  // namespace kq::alpha
