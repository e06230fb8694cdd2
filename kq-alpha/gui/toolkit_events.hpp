#pragma once
// The frame's input events as the GUI toolkit takes them: keys by name, typed text, and the
// rest (pointer, wheel) that only the toolkit reads.
#include <string>
#include <variant>

namespace kq::alpha {

// A key event of the GUI toolkit: the key's name ("A", "7", "ArrowUp", "Enter", ...).
struct ToolkitKeyEvent {
  std::string key;
  bool pressed = false;
  bool repeat = false;
};
// Text typed in the frame, for the toolkit's text fields; the HUD request skips it.
struct ToolkitTextEvent {
  std::string text;
};
// Any other input event of the frame (pointer, wheel): the HUD request skips it.
struct ToolkitOtherEvent {};
using ToolkitEvent = std::variant<ToolkitKeyEvent, ToolkitOtherEvent, ToolkitTextEvent>;

}  // namespace kq::alpha
