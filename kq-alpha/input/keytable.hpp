#pragma once
// Key labels for the HUD's [tag] texts, and the 24-row key-remap table of the game's own
// controls page with its conversions to and from the bindings.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/input/action.hpp"

namespace kq::alpha::input {

// One slot: tag 0 a key, 1 a mouse input, 2 the wheel (either direction; the code is the
// direction it was made from and is never compared), 255 empty.
struct KeySlot {
  static constexpr uint8_t kKey = 0, kMouse = 1, kWheel = 2, kEmpty = 255;
  uint8_t tag = kEmpty;
  uint8_t code = 0;
  bool empty() const { return tag == kEmpty; }
  friend bool operator==(const KeySlot&, const KeySlot&) = default;
};
static_assert(sizeof(KeySlot) == 2);

inline constexpr size_t kKeyTableRows = 24;
using KeyRow = std::array<KeySlot, 2>;
struct KeyTable {
  std::array<KeyRow, kKeyTableRows> rows{};
  friend bool operator==(const KeyTable&, const KeyTable&) = default;
};

// The string id of a row's line on the controls page, and the actions it drives (the first
// is the one whose controls fill the row).
std::string_view keymap_row_string_id(size_t row);
std::span<const Action> keymap_row_actions(size_t row);

// The label of the action's first control ("W", "1", "Shift", "Left click"), or none.
std::optional<std::string> action_key_label(const Bindings& b, Action a);
// (tag, label) pairs for substitution, in the tag table's order, then "pfire" and "move".
std::vector<std::pair<std::string, std::string>> action_tag_labels(const Bindings& b);
// Replaces every known [tag] with [label]; unknown tags and a "[" without "]" are kept.
std::string substitute_action_tags(std::string_view text, const Bindings& b);

KeyTable keymap_table_from_bindings(const Bindings& b);
// Every action of each row gets the row's controls as its whole binding; a wheel slot gives
// both wheel directions. Actions outside the table keep their bindings.
void bindings_from_keymap_table(const KeyTable& t, Bindings& b);
// Sets one slot and frees an equal value on every other slot; returns the changed rows,
// `row` first. `row` < 24, `slot` < 2.
std::vector<size_t> set_keymap_slot(KeyTable& t, size_t row, size_t slot, uint8_t tag,
                                    uint8_t code);
// The controls page's text of a slot ("W", "LSHIFT", "MOUSE1", "MWHEEL", ...).
std::string keymap_slot_label(const KeyTable& t, size_t row, size_t slot);
// Slot-by-slot equality of the first `count` rows, wheel codes ignored.
bool same_key_bindings(std::span<const KeyRow> a, std::span<const KeyRow> b, size_t count);

}  // namespace kq::alpha::input
