/*
 * Turns the controls page's commands and the captured input into edits of two key tables and into
 * calls queued for the menu. Edits go into the working table: applying copies it to the committed
 * one and requests it for the game, while entering or leaving the page throws unapplied edits
 * away. A change command records a row and slot and starts waiting, and the next captured input
 * ends the wait.
 */
#include "kq-alpha/pause/keymap_page.hpp"

#include "kq-alpha/input/action.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::pause {

namespace {

// Touches the request only when a capture is pending, so a command that finds none leaves any
// earlier capture request as it stands.
void stop_waiting(KeymapEdit& edit, KeymapRequests& requests) {
  if (!edit.waiting) return;
  edit.waiting = false;
  requests.key_capture = false;
}

void queue_page(const KeymapEdit& edit, std::vector<MenuCall>& queue) {
  auto calls = keymap_page_calls(edit);
  queue.insert(queue.end(), calls.begin(), calls.end());
  queue.push_back({"LTIInputKMUpdateTable", {}});
}

}  // namespace

void take_keymap_snapshot(KeymapEdit& edit, const input::KeyTable& keys) {
  edit.waiting = false;
  edit.committed = keys;
  edit.working = keys;
}

KeymapAnswer handle_keymap_page_command(KeymapEdit& edit, std::string_view name,
                                        std::string_view argument, std::vector<MenuCall>& queue,
                                        KeymapRequests& requests) {
  if (name == "LTIInputKMEnter" || name == "LTIInputKMExit") {
    stop_waiting(edit, requests);
    edit.working = edit.committed;
    queue_page(edit, queue);
    return KeymapAnswer::Handled;
  }
  if (name == "LTIInputKMDefault") {
    stop_waiting(edit, requests);
    edit.working = input::keymap_table_from_bindings(input::default_key_bindings());
    queue_page(edit, queue);
    return KeymapAnswer::Handled;
  }
  // One number names both row and slot: 5 is row 5 in the first slot, 105 is row 5 in the second.
  // 24 and 124 are refused because their row is past the table, and 200 or more has no slot.
  if (name == "LTIInputKMChangeInput") {
    const auto n = parse_int<std::uint32_t>(trim_ascii_space(argument));
    if (!n || *n >= 200 || *n % 100 >= input::kKeyTableRows) return KeymapAnswer::Refused;
    edit.waiting = true;
    edit.row = *n % 100;
    edit.slot = *n >= 100 ? 1 : 0;
    requests.key_capture = true;
    return KeymapAnswer::Handled;
  }
  if (name == "LTIInputKMCancelInput") {
    stop_waiting(edit, requests);
    return KeymapAnswer::Handled;
  }
  if (name == "LTIInputKMApplyChanges") {
    stop_waiting(edit, requests);
    edit.committed = edit.working;
    requests.keys_to_apply = edit.working;
    return KeymapAnswer::Handled;
  }
  return KeymapAnswer::NotKeymap;
}

void handle_key_mapping_command(KeymapEdit& edit, std::uint8_t kind, std::uint8_t code,
                                std::vector<MenuCall>& queue, KeymapRequests& requests) {
  // An input that arrives after the wait was cancelled must not change a key.
  if (!edit.waiting) return;
  edit.waiting = false;
  requests.key_capture = false;
  // Escape gives up the capture with the table untouched, so it cannot be bound from this page.
  if (kind == 0 && code == kEscapeKeyCode) {
    queue.push_back({"LTIInputKMCancel", {}});
    return;
  }
  // Mouse inputs 3 and 4 are stored as wheel steps, the others as buttons.
  const std::uint8_t tag = kind == 0                  ? input::KeySlot::kKey
                           : (code == 3 || code == 4) ? input::KeySlot::kWheel
                                                      : input::KeySlot::kMouse;
  // The edit comes first and reports the rows to redraw, so the calls built in the loop already
  // carry the new labels.
  for (std::size_t row : input::set_keymap_slot(edit.working, edit.row, edit.slot, tag, code)) {
    auto calls = keymap_row_calls(edit, row);
    queue.insert(queue.end(), calls.begin(), calls.end());
  }
  queue.push_back({"LTIFinishedGettingInput", {false}});
  queue.push_back({"LTIInputKMUpdateTable", {}});
}

std::vector<MenuCall> keymap_row_calls(const KeymapEdit& edit, std::size_t row) {
  const double r = static_cast<double>(row);
  return {
      {"LTIInputKMSetActionName", {r, std::string(input::keymap_row_string_id(row))}},
      {"LTIInputKMKeyMap", {r, false, input::keymap_slot_label(edit.working, row, 0)}},
      {"LTIInputKMKeyMap", {r, true, input::keymap_slot_label(edit.working, row, 1)}},
  };
}

std::vector<MenuCall> keymap_page_calls(const KeymapEdit& edit) {
  std::vector<MenuCall> out;
  for (std::size_t row = 0; row < input::kKeyTableRows; ++row) {
    auto calls = keymap_row_calls(edit, row);
    out.insert(out.end(), calls.begin(), calls.end());
  }
  return out;
}

}  // namespace kq::alpha::pause
