/*
 * Translates between the small numeric codes of actions, keys and mouse inputs and the text names
 * that stand for them, and builds the default bindings out of such names. Each kind has one
 * constant table in which the position is the code, so code to name is a bounds-checked index and
 * name to code is a linear search of the same table. A control picks the key or the mouse table by
 * its kind. An out-of-range code gives an empty name, and an unknown name gives nullopt.
 */
#include "kq-alpha/input/action.hpp"

namespace kq::alpha::input {
namespace {

// Entry i names the Action whose value is i, so this list and the enum must change together and in
// the same order: `use` is entry 10 and Action::Use is 10.
constexpr std::array<std::string_view, kActionCount> kActionNames = {
    "move_forward", "move_back", "move_left", "move_right", "move_up", "move_down", "sprint",
    "walk", "toggle_fly", "toggle_music", "use", "reset", "reload", "fire", "aim", "throw",
    "explosive", "detonate", "seat", "melee", "rifle", "launcher", "support", "pda", "shop",
    "toggle_mouse", "fullscreen", "next_gait", "toggle_culling", "quick_save", "quick_load",
    "cheats", "quit", "pad_y", "pad_a", "pad_x", "pad_b", "switch_weapon", "support_down",
    "view_switch", "binoculars", "zoom_in", "zoom_out", "look_up", "look_down", "look_left",
    "look_right",
};

// A key's code is its position here: Digit0 is 5, KeyA is 19 and KeyW is 41. Inserting or moving a
// name renumbers the keys after it, so a code kept as a number would then mean another key.
constexpr std::array<std::string_view, kKeyCodeCount> kKeyNames = {
    "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Digit0", "Digit1",
    "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "Equal",
    "IntlBackslash", "IntlRo", "IntlYen", "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG",
    "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS",
    "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ", "Minus", "Period", "Quote",
    "Semicolon", "Slash", "AltLeft", "AltRight", "Backspace", "CapsLock", "ContextMenu",
    "ControlLeft", "ControlRight", "Enter", "SuperLeft", "SuperRight", "ShiftLeft", "ShiftRight",
    "Space", "Tab", "Convert", "KanaMode", "Lang1", "Lang2", "Lang3", "Lang4", "Lang5",
    "NonConvert", "Delete", "End", "Help", "Home", "Insert", "PageDown", "PageUp", "ArrowDown",
    "ArrowLeft", "ArrowRight", "ArrowUp", "NumLock", "Numpad0", "Numpad1", "Numpad2", "Numpad3",
    "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "NumpadAdd",
    "NumpadBackspace", "NumpadClear", "NumpadClearEntry", "NumpadComma", "NumpadDecimal",
    "NumpadDivide", "NumpadEnter", "NumpadEqual", "NumpadHash", "NumpadMemoryAdd",
    "NumpadMemoryClear", "NumpadMemoryRecall", "NumpadMemoryStore", "NumpadMemorySubtract",
    "NumpadMultiply", "NumpadParenLeft", "NumpadParenRight", "NumpadStar", "NumpadSubtract",
    "Escape", "Fn", "FnLock", "PrintScreen", "ScrollLock", "Pause", "BrowserBack",
    "BrowserFavorites", "BrowserForward", "BrowserHome", "BrowserRefresh", "BrowserSearch",
    "BrowserStop", "Eject", "LaunchApp1", "LaunchApp2", "LaunchMail", "MediaPlayPause",
    "MediaSelect", "MediaStop", "MediaTrackNext", "MediaTrackPrevious", "Power", "Sleep",
    "AudioVolumeDown", "AudioVolumeMute", "AudioVolumeUp", "WakeUp", "Meta", "Hyper", "Turbo",
    "Abort", "Resume", "Suspend", "Again", "Copy", "Cut", "Find", "Open", "Paste", "Props",
    "Select", "Undo", "Hiragana", "Katakana", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
    "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22",
    "F23", "F24", "F25", "F26", "F27", "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35",
};

// Same order as the Mouse enum, whose value is also the code a mouse Control carries: WheelUp is 3
// and WheelDown is 4.
constexpr std::array<std::string_view, kMouseCount> kMouseNames = {
    "MouseLeft", "MouseRight", "MouseMiddle", "WheelUp", "WheelDown",
};

// The default controls by action index, as control names.
const std::array<std::vector<std::string_view>, kActionCount>& default_names() {
  // Lists belong to actions by position alone: the eleventh, KeyE, is for `use` at index 10. An
  // empty {} holds the place of an unbound action; leaving it out would shift the later lists onto
  // the wrong actions. A control may serve several actions, as KeyR does for `reset` and `reload`.
  static const std::array<std::vector<std::string_view>, kActionCount> names = {{
      {"KeyW"}, {"KeyS"}, {"KeyA"}, {"KeyD"}, {"Space"}, {"KeyC"}, {"ShiftLeft"},
      {"ControlLeft"}, {"F4"}, {"KeyM"}, {"KeyE"}, {"KeyR"}, {"KeyR"}, {"MouseLeft"}, {"KeyC"},
      {"MouseRight", "KeyG"}, {"KeyV"}, {"KeyX"}, {"KeyY"}, {"KeyF", "MouseMiddle"}, {}, {},
      {"Digit1", "ArrowUp"}, {"F1"}, {"KeyH"}, {"F2"}, {"F11"}, {"KeyN"}, {"F3"}, {"F5"},
      {"F9"}, {"F7"}, {"Escape"}, {"KeyI", "ArrowUp"}, {"KeyK", "ArrowDown"},
      {"KeyJ", "ArrowLeft"}, {"KeyL", "ArrowRight"}, {"Tab", "WheelUp", "WheelDown"},
      {"Digit2", "ArrowDown"}, {"Digit4", "ArrowRight"}, {"KeyB"}, {"WheelUp"}, {"WheelDown"},
      {"KeyI"}, {"KeyK"}, {"KeyJ"}, {"KeyL"},
  }};
  return names;
}

}  // namespace

const std::array<Action, kActionCount>& all_actions() {
  static const std::array<Action, kActionCount> actions = [] {
    std::array<Action, kActionCount> a{};
    // The cast is valid for each index because the enum counts up from 0 without gaps.
    for (size_t i = 0; i < kActionCount; ++i) a[i] = static_cast<Action>(i);
    return a;
  }();
  return actions;
}

std::string_view action_name(Action a) {
  const auto i = static_cast<size_t>(a);
  // Action is stored in a byte, so a cast can produce 47 or more; that gives an empty name instead
  // of a read past the table.
  return i < kActionCount ? kActionNames[i] : std::string_view{};
}

// The match is exact and case-sensitive: "fire" is found, "Fire" is not.
std::optional<Action> action_from_name(std::string_view name) {
  for (size_t i = 0; i < kActionCount; ++i)
    if (kActionNames[i] == name) return static_cast<Action>(i);
  return std::nullopt;
}

std::string_view key_code_name(KeyCode code) {
  return code < kKeyCodeCount ? kKeyNames[code] : std::string_view{};
}

std::optional<KeyCode> key_code_from_name(std::string_view name) {
  for (size_t i = 0; i < kKeyCodeCount; ++i)
    if (kKeyNames[i] == name) return static_cast<KeyCode>(i);
  return std::nullopt;
}

std::string toolkit_key_name(KeyCode code) {
  const std::string_view name = key_code_name(code);
  // The length test leaves exactly one character after the prefix, so "KeyA" becomes "A"; the next
  // line turns "Digit7" into "7" the same way.
  if (name.size() == 4 && name.starts_with("Key")) return std::string(name.substr(3));
  if (name.size() == 6 && name.starts_with("Digit")) return std::string(name.substr(5));
  return std::string(name);
}

// Undoes toolkit_key_name: "w" and "W" both become KeyW, code 41, and "7" becomes Digit7. Any
// other single character falls through to the full-name search and finds nothing, since no table
// name is that short.
std::optional<KeyCode> key_code_of_toolkit_name(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= '0' && c <= '9') return key_code_from_name(std::string("Digit") + c);
    if (c >= 'a' && c <= 'z') return key_code_from_name(std::string("Key") + char(c - 'a' + 'A'));
    if (c >= 'A' && c <= 'Z') return key_code_from_name(std::string("Key") + c);
  }
  return key_code_from_name(name);
}

std::string_view mouse_name(Mouse m) {
  const auto i = static_cast<size_t>(m);
  return i < kMouseCount ? kMouseNames[i] : std::string_view{};
}

std::optional<Mouse> mouse_from_name(std::string_view name) {
  for (size_t i = 0; i < kMouseCount; ++i)
    if (kMouseNames[i] == name) return static_cast<Mouse>(i);
  return std::nullopt;
}

std::string_view control_name(Control c) {
  return c.kind == Control::Kind::Key ? key_code_name(c.code)
                                      : mouse_name(static_cast<Mouse>(c.code));
}

std::optional<Control> control_from_name(std::string_view name) {
  // The two tables share no name, so trying keys first cannot hide a mouse input.
  if (auto k = key_code_from_name(name)) return Control::key(*k);
  if (auto m = mouse_from_name(name)) return Control::mouse(*m);
  return std::nullopt;
}

Bindings default_key_bindings() {
  // Every settings record starts from these, so the names are looked up once.
  static const Bindings defaults = [] {
    Bindings b;
    const auto& names = default_names();
    for (size_t i = 0; i < kActionCount; ++i) {
      // Indexing the map creates the entry even when the name list is empty, so an unbound action
      // is present with an empty list rather than absent.
      auto& list = b[static_cast<Action>(i)];
      // The lookup result is dereferenced unchecked, so each name in default_names must match a
      // key or mouse table entry letter for letter.
      for (auto n : names[i]) list.push_back(*control_from_name(n));
    }
    return b;
  }();
  // The caller gets its own copy and can edit it without touching the shared defaults.
  return defaults;
}

void debug_fmt(DebugFormatter& f, Action a) { f.write(action_name(a)); }

void debug_fmt(DebugFormatter& f, const Control& c) {
  f.tuple(c.kind == Control::Kind::Key ? "Key" : "Mouse").field(std::string(control_name(c))).finish();
}

}  // namespace kq::alpha::input
