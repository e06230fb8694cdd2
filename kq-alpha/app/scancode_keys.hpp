#pragma once
// The window library's physical keys as the game's key codes: one table, by scancode.
#include <optional>

#include "kq-alpha/input/action.hpp"

namespace kq::alpha {

// None for a scancode the key code list has no name for.
std::optional<input::KeyCode> key_code_of_scancode(int scancode);

}  // namespace kq::alpha
