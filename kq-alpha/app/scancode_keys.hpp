#pragma once
// The window library's physical keys as the game's key codes: one table, by scancode.
#include <optional>

#include "kq-alpha/input/action.hpp"

namespace kq::alpha {

// None for a scancode the key code list has no name for.
std::optional<input::KeyCode> key_code_of_scancode(int scancode);

// The toolkit's name of a key ("A" for KeyA, "7" for Digit7, else the key's own name).
std::string toolkit_key_name(input::KeyCode code);

}  // namespace kq::alpha
