#pragma once
// The controls page of both Flash menus: 24 game functions, two keys each. The page picks a
// slot, the game captures the player's next key or mouse input, and it goes into the slot.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/menu_settings.hpp"
#include "kq-alpha/input/keytable.hpp"

namespace kq::alpha::pause {

inline constexpr std::uint8_t kEscapeKeyCode = 114;

struct KeymapEdit {
  bool waiting = false;
  std::size_t row = 0;
  std::size_t slot = 0;
  input::KeyTable committed;  // last applied, or the snapshot's
  input::KeyTable working;    // what the page shows and edits
};

// What the page asks of its owner's requests to the game.
struct KeymapRequests {
  std::optional<bool> key_capture;  // true: capture the next input; false: stop
  std::optional<input::KeyTable> keys_to_apply;
  friend bool operator==(const KeymapRequests&, const KeymapRequests&) = default;
};

enum class KeymapAnswer : std::uint8_t { NotKeymap, Handled, Refused };

KeymapAnswer handle_keymap_page_command(KeymapEdit& edit, std::string_view name,
                                        std::string_view argument, std::vector<MenuCall>& queue,
                                        KeymapRequests& requests);
// One input the game captured: kind 0 a key by physical code, 1 a mouse input.
void handle_key_mapping_command(KeymapEdit& edit, std::uint8_t kind, std::uint8_t code,
                                std::vector<MenuCall>& queue, KeymapRequests& requests);
// Both tables become `keys` and the page stops waiting (a fresh settings snapshot).
void take_keymap_snapshot(KeymapEdit& edit, const input::KeyTable& keys);

std::vector<MenuCall> keymap_row_calls(const KeymapEdit& edit, std::size_t row);
// Rows 0 to 23 in order, three calls each.
std::vector<MenuCall> keymap_page_calls(const KeymapEdit& edit);

}  // namespace kq::alpha::pause
