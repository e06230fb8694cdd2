/*
 * Presents bindings to the player in two ways: as short labels put into [tag] texts, and as a
 * table of rows with two slots each that can be edited and turned back into bindings. The table
 * path runs from keymap_table_from_bindings through set_keymap_slot to bindings_from_keymap_table,
 * with keymap_slot_label giving the text of a slot. Both wheel directions collapse into one wheel
 * slot on the way in and expand again on the way out. same_slot is the one test of equality for
 * dropping duplicates, freeing slots and comparing tables.
 */
#include "kq-alpha/input/keytable.hpp"

#include <algorithm>

namespace kq::alpha::input {
namespace {

using A = Action;

// A one-action row leaves the second array element at value 0, which is MoveForward, so readers
// must go by `count` and not by the array's size.
struct RowDef {
  std::string_view id;
  std::array<Action, 2> actions;
  size_t count;
};

// The row index is the position in a KeyTable, so reordering rows changes what a stored table
// means. The first action fills the row and the others only receive its controls: Crouch2 shows
// the keys of MoveDown and writes them to Aim too.
constexpr std::array<RowDef, kKeyTableRows> kRows = {{
    {"[SHELL.PCShell.MoveForward]", {A::MoveForward}, 1},
    {"[SHELL.PCShell.MoveBackward]", {A::MoveBack}, 1},
    {"[SHELL.PCShell.StrafeLeft]", {A::MoveLeft}, 1},
    {"[SHELL.PCShell.StrafeRight]", {A::MoveRight}, 1},
    {"[SHELL.PCShell.PrimaryAttack2]", {A::Fire}, 1},
    {"[SHELL.PCShell.PrimarySwitch2]", {A::SwitchWeapon}, 1},
    {"[SHELL.PCShell.Reload2]", {A::Reload, A::Reset}, 2},
    {"[SHELL.PCShell.SecondaryAttack2]", {A::Throw}, 1},
    {"[SHELL.PCShell.SecondarySwitch2]", {A::Explosive}, 1},
    {"[SHELL.PCShell.MeleeAttack2]", {A::Melee}, 1},
    {"[SHELL.PCShell.Use2]", {A::Use}, 1},
    {"[SHELL.PCShell.Jump2]", {A::MoveUp}, 1},
    {"[SHELL.PCShell.Crouch2]", {A::MoveDown, A::Aim}, 2},
    {"[SHELL.PCShell.Binoculars2]", {A::Binoculars}, 1},
    {"[SHELL.PCShell.PDA2]", {A::Pda}, 1},
    {"[SHELL.PCShell.LookUp2]", {A::LookUp}, 1},
    {"[SHELL.PCShell.LookDown2]", {A::LookDown}, 1},
    {"[SHELL.PCShell.LookLeft2]", {A::LookLeft}, 1},
    {"[SHELL.PCShell.LookRight2]", {A::LookRight}, 1},
    {"[0xf98f60b1]", {A::Support}, 1},
    {"[0xd7c932d9]", {A::SupportDown}, 1},
    {"[0x768777b1]", {A::ViewSwitch}, 1},
    {"[SHELL.PCShell.Walk3]", {A::Walk}, 1},
    {"[SHELL.Controls.Sprint]", {A::Sprint}, 1},
}};

struct TagDef {
  std::string_view tag;
  Action action;
};
// An action may have a tag here without owning a row of the table, and the reverse; the two lists
// are independent. `pfire` and `move` are added in action_tag_labels.
constexpr std::array<TagDef, 8> kTags = {{
    {"pda", A::Pda},
    {"support", A::Support},
    {"confirm", A::Use},
    {"sprint", A::Sprint},
    {"reload", A::Reload},
    {"jump", A::MoveUp},
    {"bash", A::Melee},
    {"zoom", A::Binoculars},
}};

// Left and right modifiers share one label here, so ShiftLeft and ShiftRight both read "Shift".
// slot_key_label keeps the sides apart, as "LSHIFT" and "RSHIFT".
std::string key_label(std::string_view name) {
  if (name.starts_with("Key")) return std::string(name.substr(3));
  if (name.starts_with("Digit")) return std::string(name.substr(5));
  if (name == "AltLeft" || name == "AltRight") return "Alt";
  if (name == "ControlLeft" || name == "ControlRight") return "Ctrl";
  if (name == "ShiftLeft" || name == "ShiftRight") return "Shift";
  if (name == "ArrowDown") return "Down";
  if (name == "ArrowLeft") return "Left";
  if (name == "ArrowRight") return "Right";
  if (name == "ArrowUp") return "Up";
  if (name == "Escape") return "Esc";
  return std::string(name);
}

std::string slot_key_label(std::string_view name) {
  if (name.starts_with("Key") && name.size() > 3) return std::string(name.substr(3));
  if (name.starts_with("Digit") && name.size() > 5) return std::string(name.substr(5));
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"AltLeft", "LALT"},       {"AltRight", "RALT"},     {"ControlLeft", "LCTRL"},
      {"ControlRight", "RCTRL"}, {"ShiftLeft", "LSHIFT"},  {"ShiftRight", "RSHIFT"},
      {"Space", "SPACE"},        {"Tab", "TAB"},           {"ArrowDown", "DOWN"},
      {"ArrowLeft", "LEFT"},     {"ArrowRight", "RIGHT"},  {"ArrowUp", "UP"},
      {"Escape", "ESC"},
  };
  for (const auto& [from, to] : kNames)
    if (name == from) return std::string(to);
  return std::string(name);
}

bool is_wheel(Control c) {
  return c.kind == Control::Kind::Mouse &&
         (c.code == static_cast<uint8_t>(Mouse::WheelUp) ||
          c.code == static_cast<uint8_t>(Mouse::WheelDown));
}

// Equality of two slots on the controls page: wheel codes are never compared.
bool same_slot(KeySlot a, KeySlot b) {
  // An empty slot equals another empty slot whatever code either still carries.
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  if (a.tag == KeySlot::kWheel || b.tag == KeySlot::kWheel)
    return a.tag == KeySlot::kWheel && b.tag == KeySlot::kWheel;
  return a.tag == b.tag && a.code == b.code;
}

}  // namespace

std::string_view keymap_row_string_id(size_t row) {
  return row < kKeyTableRows ? kRows[row].id : std::string_view{};
}

std::span<const Action> keymap_row_actions(size_t row) {
  if (row >= kKeyTableRows) return {};
  return std::span<const Action>(kRows[row].actions.data(), kRows[row].count);
}

std::optional<std::string> action_key_label(const Bindings& b, Action a) {
  auto it = b.find(a);
  // An action missing from the map and one with an empty list both count as unbound, and its tag
  // then gets no label.
  if (it == b.end() || it->second.empty()) return std::nullopt;
  const Control c = it->second.front();
  if (c.kind == Control::Kind::Mouse) {
    static constexpr std::string_view kMouse[] = {"Left click", "Right click", "Middle click",
                                                  "Wheel up", "Wheel down"};
    if (c.code < kMouseCount) return std::string(kMouse[c.code]);
    return std::nullopt;
  }
  return key_label(key_code_name(c.code));
}

std::vector<std::pair<std::string, std::string>> action_tag_labels(const Bindings& b) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& t : kTags)
    if (auto l = action_key_label(b, t.action)) out.emplace_back(std::string(t.tag), *l);
  if (auto l = action_key_label(b, A::Fire)) out.emplace_back("pfire", *l);
  std::vector<std::string> moves;
  // This order makes the default movement keys read "WASD".
  for (A a : {A::MoveForward, A::MoveLeft, A::MoveBack, A::MoveRight})
    if (auto l = action_key_label(b, a)) moves.push_back(*l);
  if (!moves.empty()) {
    // Count characters, not bytes, so a one-letter non-ASCII label still joins tightly.
    auto chars = [](const std::string& s) {
      // A byte of the form 10xxxxxx continues a UTF-8 character and is skipped, so the two bytes
      // C3 A9 count as one character.
      return std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };
    const bool single = std::all_of(moves.begin(), moves.end(),
                                    [&](const std::string& s) { return chars(s) == 1; });
    std::string joined;
    for (size_t i = 0; i < moves.size(); ++i) {
      // Single characters join directly, as in "WASD"; one longer label puts slashes between all
      // of them, as in "Up/Left/Down/Right".
      if (i > 0 && !single) joined += '/';
      joined += moves[i];
    }
    out.emplace_back("move", joined);
  }
  return out;
}

std::string substitute_action_tags(std::string_view text, const Bindings& b) {
  const auto labels = action_tag_labels(b);
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('[', pos);
    if (open == std::string_view::npos) break;
    const size_t close = text.find(']', open + 1);
    // An unclosed "[" ends the loop with `pos` still before it, so the final append copies the
    // rest of the text unchanged.
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    // The tag runs from the first "[" to the next "]". In "[a[pda]" it is "a[pda", which matches
    // no label and is kept as it stands.
    const auto tag = text.substr(open + 1, close - open - 1);
    auto it = std::find_if(labels.begin(), labels.end(),
                           [&](const auto& p) { return p.first == tag; });
    out += '[';
    out.append(it != labels.end() ? std::string_view(it->second) : tag);
    out += ']';
    // Scanning resumes after the closing bracket in the source text, so an inserted label is not
    // itself searched for tags.
    pos = close + 1;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

KeyTable keymap_table_from_bindings(const Bindings& b) {
  KeyTable t;
  for (size_t row = 0; row < kKeyTableRows; ++row) {
    // Only the row's first action is read; where the second is bound differently, the table does
    // not show it.
    auto it = b.find(kRows[row].actions[0]);
    if (it == b.end()) continue;
    std::vector<KeySlot> list;
    for (Control c : it->second) {
      KeySlot s = is_wheel(c) ? KeySlot{KeySlot::kWheel, c.code}
                              : KeySlot{static_cast<uint8_t>(c.kind), c.code};
      // The duplicate check runs before the cut to two slots. The default SwitchWeapon list Tab,
      // WheelUp, WheelDown becomes Tab and one wheel slot, so nothing is lost there; a third
      // distinct control would be left out of the row.
      if (std::none_of(list.begin(), list.end(), [&](KeySlot o) { return same_slot(o, s); }))
        list.push_back(s);
    }
    for (size_t i = 0; i < 2 && i < list.size(); ++i) t.rows[row][i] = list[i];
  }
  return t;
}

void bindings_from_keymap_table(const KeyTable& t, Bindings& b) {
  for (size_t row = 0; row < kKeyTableRows; ++row) {
    std::vector<Control> list;
    for (KeySlot s : t.rows[row]) {
      if (s.empty()) continue;
      if (s.tag == KeySlot::kWheel) {
        // The slot stands for both directions, so both are bound whichever one it was made from.
        list.push_back(Control::mouse(Mouse::WheelUp));
        list.push_back(Control::mouse(Mouse::WheelDown));
      } else {
        // Tags 0 and 1 have the same values as Control::Kind, which is what makes this cast work.
        list.push_back(Control{static_cast<Control::Kind>(s.tag), s.code});
      }
    }
    // The whole list is replaced, so a row with two empty slots unbinds its actions, and controls
    // that did not fit in the table are gone after a round trip.
    for (Action a : keymap_row_actions(row)) b[a] = list;
  }
}

std::vector<size_t> set_keymap_slot(KeyTable& t, size_t row, size_t slot, uint8_t tag,
                                    uint8_t code) {
  std::vector<size_t> changed{row};
  const KeySlot value{tag, code};
  // Out-of-range arguments leave the table untouched, yet the result still names `row`.
  if (row >= kKeyTableRows || slot >= 2) return changed;
  for (size_t r = 0; r < kKeyTableRows; ++r) {
    for (size_t s = 0; s < 2; ++s) {
      if (r == row && s == slot) continue;
      KeySlot& cur = t.rows[r][s];
      // An empty value frees nothing elsewhere, so clearing one slot does not disturb the others.
      if (cur.empty() || value.empty() || !same_slot(cur, value)) continue;
      cur = KeySlot{};
      // The other slot of the same row can be freed as well; the search keeps that row from being
      // listed twice.
      if (std::find(changed.begin(), changed.end(), r) == changed.end()) changed.push_back(r);
    }
  }
  t.rows[row][slot] = value;
  return changed;
}

std::string keymap_slot_label(const KeyTable& t, size_t row, size_t slot) {
  if (row >= kKeyTableRows || slot >= 2) return "[SHELL.PCShell.EMPTY]";
  const KeySlot s = t.rows[row][slot];
  if (s.empty()) return "[SHELL.PCShell.EMPTY]";
  if (s.tag == KeySlot::kWheel) return "MWHEEL";
  if (s.tag == KeySlot::kMouse) {
    switch (static_cast<Mouse>(s.code)) {
      case Mouse::Left: return "MOUSE1";
      case Mouse::Right: return "MOUSE2";
      case Mouse::Middle: return "MOUSE3";
      case Mouse::WheelUp:
      case Mouse::WheelDown: return "MWHEEL";
    }
    return "[SHELL.PCShell.EMPTY]";
  }
  // An out-of-range key code has an empty name and so gives an empty label, not the EMPTY string
  // id.
  return slot_key_label(key_code_name(s.code));
}

bool same_key_bindings(std::span<const KeyRow> a, std::span<const KeyRow> b, size_t count) {
  // Both spans must hold at least `count` rows, or they count as different; a count of 0 makes any
  // two equal.
  if (a.size() < count || b.size() < count) return false;
  for (size_t r = 0; r < count; ++r)
    for (size_t s = 0; s < 2; ++s)
      if (!same_slot(a[r][s], b[r][s])) return false;
  return true;
}

}  // namespace kq::alpha::input
