#pragma once
// The game's bindable actions, the two kinds of binding (a physical key or a mouse input),
// their names in the settings file's [keys] table, and the default bindings.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::alpha::input {

// Stored as one byte: the value is the action's index, which is also the [keys] table order.
enum class Action : uint8_t {
  MoveForward, MoveBack, MoveLeft, MoveRight, MoveUp, MoveDown, Sprint, Walk, ToggleFly,
  ToggleMusic, Use, Reset, Reload, Fire, Aim, Throw, Explosive, Detonate, Seat, Melee, Rifle,
  Launcher, Support, Pda, Shop, ToggleMouse, Fullscreen, NextGait, ToggleCulling, QuickSave,
  QuickLoad, Cheats, Quit, PadY, PadA, PadX, PadB, SwitchWeapon, SupportDown, ViewSwitch,
  Binoculars, ZoomIn, ZoomOut, LookUp, LookDown, LookLeft, LookRight,
};
inline constexpr size_t kActionCount = 47;

// Every action in index order.
const std::array<Action, kActionCount>& all_actions();
// The settings name ("move_forward" ...).
std::string_view action_name(Action a);
std::optional<Action> action_from_name(std::string_view name);

// Physical key codes: the position in the list of the window library's key names.
using KeyCode = uint8_t;
inline constexpr size_t kKeyCodeCount = 194;
std::string_view key_code_name(KeyCode code);  // "" past the last code
std::optional<KeyCode> key_code_from_name(std::string_view name);
// The toolkit's name of a key ("A" for KeyA, "7" for Digit7, else the key's own name), and
// the key a toolkit name names (a letter in either case).
std::string toolkit_key_name(KeyCode code);
std::optional<KeyCode> key_code_of_toolkit_name(std::string_view name);

enum class Mouse : uint8_t { Left, Right, Middle, WheelUp, WheelDown };
inline constexpr size_t kMouseCount = 5;
std::string_view mouse_name(Mouse m);  // "MouseLeft" ...
std::optional<Mouse> mouse_from_name(std::string_view name);

// One binding: two bytes, a variant (0 key, 1 mouse) and its code.
struct Control {
  enum class Kind : uint8_t { Key = 0, Mouse = 1 };
  Kind kind = Kind::Key;
  uint8_t code = 0;

  static Control key(KeyCode c) { return {Kind::Key, c}; }
  static Control mouse(Mouse m) { return {Kind::Mouse, static_cast<uint8_t>(m)}; }
  friend bool operator==(const Control&, const Control&) = default;
};
static_assert(sizeof(Control) == 2);

// The settings text of a control: its key name or mouse name.
std::string_view control_name(Control c);
// A name is tried as a key name first, then as a mouse name.
std::optional<Control> control_from_name(std::string_view name);

// Ordered by action index; an action may be absent, unbound (empty list) or bound many times.
using Bindings = std::map<Action, std::vector<Control>>;

// All 47 actions with the PC game's default controls (`rifle` and `launcher` unbound).
Bindings default_key_bindings();

void debug_fmt(DebugFormatter& f, Action a);
void debug_fmt(DebugFormatter& f, const Control& c);

}  // namespace kq::alpha::input
