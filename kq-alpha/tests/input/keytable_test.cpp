/*
 * Checks how bindings turn into label text and into the rows of a key table, and how an edited
 * table turns back into bindings. keymap_table_from_bindings fills two slots per row,
 * set_keymap_slot changes one slot and clears the same value elsewhere, and
 * bindings_from_keymap_table writes the rows over an existing Bindings map. The wheel is one value
 * in a table but two controls in the bindings, so both conversions have to treat it specially.
 */
#include <gtest/gtest.h>

#include "kq-alpha/input/keytable.hpp"

namespace kq::alpha::input {
namespace {

Control k(std::string_view name) { return *control_from_name(name); }
// The tag is the control's kind as a byte, so the kind for a key has to have the same number as
// KeySlot::kKey.
KeySlot slot(std::string_view name) {
  Control c = k(name);
  return {static_cast<uint8_t>(c.kind), c.code};
}
// Code 3 is what the table stores when wheel up is bound first, and 4 when wheel down is.
const KeySlot kWheel{KeySlot::kWheel, 3};
const KeySlot kNone{};

// Letter case counts, so [Jump] stays as written, as do unknown, empty and unclosed tags. A stray
// bracket does not stop a later tag from being replaced.
TEST(Labels, SubstituteTagsWithTheDefaults) {
  const auto b = default_key_bindings();
  const std::pair<const char*, const char*> cases[] = {
      {"[move] to run, [sprint] to sprint, [pfire] to fire",
       "[WASD] to run, [Shift] to sprint, [Left click] to fire"},
      {"[jump]", "[Space]"},
      {"[zoom]", "[B]"},
      {"Press [confirm] to enter", "Press [E] to enter"},
      {"[pda] [support] [reload] [bash]", "[F1] [1] [R] [F]"},
      {"[Jump] [unknown] []", "[Jump] [unknown] []"},
      {"open [jump", "open [jump"},
      {"a ] b [jump] [", "a ] b [Space] ["},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(substitute_action_tags(in, b), want) << in;
}

TEST(Labels, KeyLabelForms) {
  Bindings b;
  const std::pair<const char*, const char*> cases[] = {
      {"KeyW", "W"},       {"Digit1", "1"},        {"AltRight", "Alt"},   {"ControlLeft", "Ctrl"},
      {"ShiftRight", "Shift"}, {"ArrowLeft", "Left"}, {"Escape", "Esc"}, {"F1", "F1"},
      {"Space", "Space"},  {"MouseRight", "Right click"}, {"WheelDown", "Wheel down"},
      {"MouseMiddle", "Middle click"},
  };
  for (const auto& [name, want] : cases) {
    b[Action::Use] = {k(name)};
    EXPECT_EQ(action_key_label(b, Action::Use), want) << name;
  }
  b[Action::Use] = {};
  // An empty list and a missing entry both mean no label.
  EXPECT_FALSE(action_key_label(b, Action::Use));
  EXPECT_FALSE(action_key_label(b, Action::Fire));
  // The tag is left as written when its action has no key.
  EXPECT_EQ(substitute_action_tags("[confirm]", b), "[confirm]");
}

TEST(Labels, MoveJoinsWithSlashesUnlessAllSingleCharacters) {
  auto b = default_key_bindings();
  // Up is longer than one character, so the joined label needs slashes. Once this action is
  // emptied it is skipped, and the three single letters left run together as ASD.
  b[Action::MoveForward] = {k("ArrowUp")};
  EXPECT_EQ(substitute_action_tags("[move]", b), "[Up/A/S/D]");
  b[Action::MoveForward] = {};
  EXPECT_EQ(substitute_action_tags("[move]", b), "[ASD]");
  for (auto a : {Action::MoveLeft, Action::MoveBack, Action::MoveRight}) b.erase(a);
  EXPECT_EQ(substitute_action_tags("[move]", b), "[move]");
}

TEST(KeyTable, DefaultTableRows) {
  const auto t = keymap_table_from_bindings(default_key_bindings());
  EXPECT_EQ(t.rows[5], (KeyRow{slot("Tab"), KeySlot{KeySlot::kWheel, 3}}));
  EXPECT_EQ(t.rows[4], (KeyRow{slot("MouseLeft"), kNone}));
  EXPECT_EQ(t.rows[6], (KeyRow{slot("KeyR"), kNone}));
  EXPECT_EQ(t.rows[12], (KeyRow{slot("KeyC"), kNone}));
  EXPECT_EQ(t.rows[9], (KeyRow{slot("KeyF"), slot("MouseMiddle")}));
  EXPECT_EQ(keymap_row_string_id(19), "[0xf98f60b1]");
  EXPECT_EQ(keymap_row_string_id(23), "[SHELL.Controls.Sprint]");
  // A missing action leaves its row empty; repeats are dropped, the wheel counts once.
  Bindings b;
  // The second Q is dropped, wheel down takes the other slot as code 4, and wheel up counts as the
  // same wheel. E finds no slot left.
  b[Action::Fire] = {k("KeyQ"), k("KeyQ"), k("WheelDown"), k("WheelUp"), k("KeyE")};
  auto t2 = keymap_table_from_bindings(b);
  EXPECT_EQ(t2.rows[4], (KeyRow{slot("KeyQ"), KeySlot{KeySlot::kWheel, 4}}));
  EXPECT_EQ(t2.rows[0], (KeyRow{kNone, kNone}));
}

TEST(KeyTable, SetSlotFreesTheValueElsewhere) {
  auto t = keymap_table_from_bindings(default_key_bindings());
  // The result lists the edited row first, then the row that lost the value: R moves from row 6 to
  // row 10.
  EXPECT_EQ(set_keymap_slot(t, 10, 0, KeySlot::kKey, slot("KeyR").code),
            (std::vector<size_t>{10, 6}));
  EXPECT_EQ(t.rows[6][0], kNone);
  EXPECT_EQ(t.rows[10][0], slot("KeyR"));
  // A wheel slot frees every other wheel slot, whichever direction it came from.
  EXPECT_EQ(set_keymap_slot(t, 0, 1, KeySlot::kWheel, 4), (std::vector<size_t>{0, 5}));
  EXPECT_EQ(t.rows[5][1], kNone);
  // Setting a slot to its own value changes only its row.
  EXPECT_EQ(set_keymap_slot(t, 0, 1, KeySlot::kWheel, 3), (std::vector<size_t>{0}));
}

TEST(KeyTable, ApplyingATableRebindsItsRowsOnly) {
  auto b = default_key_bindings();
  KeyTable t = keymap_table_from_bindings(b);
  // Row 12 feeds two actions, MoveDown and Aim, just as Reload and Reset share their keys.
  t.rows[12] = {slot("KeyC"), kNone};
  // An empty row unbinds its action instead of leaving the old controls in place.
  t.rows[5] = {kNone, kNone};
  // One wheel slot becomes both wheel directions in the bindings, though its code is 3.
  t.rows[0] = {slot("KeyW"), kWheel};
  bindings_from_keymap_table(t, b);
  EXPECT_EQ(b.at(Action::MoveDown), (std::vector<Control>{k("KeyC")}));
  EXPECT_EQ(b.at(Action::Aim), (std::vector<Control>{k("KeyC")}));
  EXPECT_TRUE(b.at(Action::SwitchWeapon).empty());
  EXPECT_EQ(b.at(Action::MoveForward),
            (std::vector<Control>{k("KeyW"), k("WheelUp"), k("WheelDown")}));
  EXPECT_EQ(b.at(Action::ZoomIn), default_key_bindings().at(Action::ZoomIn));
  EXPECT_EQ(b.at(Action::Reset), b.at(Action::Reload));
}

TEST(KeyTable, SlotLabels) {
  KeyTable t;
  const std::pair<KeySlot, const char*> cases[] = {
      {kNone, "[SHELL.PCShell.EMPTY]"}, {slot("MouseMiddle"), "MOUSE3"},
      {slot("MouseLeft"), "MOUSE1"},    {slot("WheelUp"), "MWHEEL"},
      {kWheel, "MWHEEL"},               {slot("Digit4"), "4"},
      {slot("NumpadEnter"), "NumpadEnter"}, {slot("ShiftLeft"), "LSHIFT"},
      {slot("ControlRight"), "RCTRL"},  {slot("Space"), "SPACE"},
      {slot("ArrowUp"), "UP"},          {slot("Escape"), "ESC"},
      {slot("KeyQ"), "Q"},
  };
  for (const auto& [s, want] : cases) {
    // These labels differ from those of action_key_label: they keep the side of a key, as in
    // RCTRL, where the others say just Ctrl. A key without a short form, such as NumpadEnter,
    // shows its own name.
    t.rows[3][1] = s;
    EXPECT_EQ(keymap_slot_label(t, 3, 1), want);
  }
}

TEST(KeyTable, SameBindingsIgnoresWheelCodes) {
  KeyTable a, b;
  EXPECT_TRUE(same_key_bindings(a.rows, b.rows, 24));
  a.rows[2][0] = KeySlot{KeySlot::kWheel, 3};
  b.rows[2][0] = KeySlot{KeySlot::kWheel, 4};
  EXPECT_TRUE(same_key_bindings(a.rows, b.rows, 24));
  b.rows[2][1] = slot("KeyQ");
  EXPECT_FALSE(same_key_bindings(a.rows, b.rows, 24));
  // The last argument is the number of rows to compare: 2 covers rows 0 and 1, so the difference
  // in row 2 is not seen.
  EXPECT_TRUE(same_key_bindings(a.rows, b.rows, 2));
  a.rows[2][1] = slot("MouseLeft");  // tag differs with the same code
  b.rows[2][1] = KeySlot{KeySlot::kKey, slot("MouseLeft").code};
  EXPECT_FALSE(same_key_bindings(a.rows, b.rows, 24));
}

TEST(KeyTable, RoundTripKeepsAtMostTwoControlsAndBothWheels) {
  auto b = default_key_bindings();
  // The table is complete before b is rewritten, so the same map can be both source and target.
  bindings_from_keymap_table(keymap_table_from_bindings(b), b);
  EXPECT_EQ(b.at(Action::SwitchWeapon),
            (std::vector<Control>{k("Tab"), k("WheelUp"), k("WheelDown")}));
  EXPECT_EQ(b.at(Action::Throw), (std::vector<Control>{k("MouseRight"), k("KeyG")}));
  EXPECT_EQ(b.at(Action::Rifle), std::vector<Control>{});
}

}  // namespace
}  // namespace kq::alpha::input
