/*
 * Drives the keymap page through its two entry points: named menu commands, and key inputs sent
 * while the page waits for one. Both work on one edit state, append calls for the menu to a queue,
 * and leave wishes such as starting or ending a key capture in a requests struct. A change command
 * must come first to pick a row and slot, which the next input then fills. Edits stay in the
 * working table until they are applied.
 */
#include "kq-alpha/pause/keymap_page.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/input/action.hpp"

namespace kq::alpha::pause {
namespace {

struct Page {
  Page() {
    take_keymap_snapshot(edit, input::keymap_table_from_bindings(input::default_key_bindings()));
  }
  KeymapAnswer command(std::string_view name, std::string_view arg = "") {
    return handle_keymap_page_command(edit, name, arg, queue, requests);
  }
  KeymapEdit edit;
  std::vector<MenuCall> queue;
  KeymapRequests requests;
};

TEST(KeymapPage, ChangeInputParseTable) {
  struct Case {
    const char* arg;
    KeymapAnswer answer;
    std::size_t row, slot;
  };
  // The argument is slot * 100 + row, with rows 0 to 23 and slots 0 and 1: 105 is row 5 of slot 1,
  // 124 fails on the row and 200 on the slot. Outer blanks and a plus sign are accepted.
  const Case cases[] = {
      {"0", KeymapAnswer::Handled, 0, 0},      {"105", KeymapAnswer::Handled, 5, 1},
      {" +23 ", KeymapAnswer::Handled, 23, 0}, {"24", KeymapAnswer::Refused, 0, 0},
      {"124", KeymapAnswer::Refused, 0, 0},    {"199", KeymapAnswer::Refused, 0, 0},
      {"200", KeymapAnswer::Refused, 0, 0},    {"-1", KeymapAnswer::Refused, 0, 0},
      {"", KeymapAnswer::Refused, 0, 0},
  };
  for (const auto& c : cases) {
    Page p;
    EXPECT_EQ(p.command("LTIInputKMChangeInput", c.arg), c.answer) << c.arg;
    const bool waits = c.answer == KeymapAnswer::Handled;
    EXPECT_EQ(p.edit.waiting, waits) << c.arg;
    // A refused argument must leave key_capture unset, which is not the same as false, the request
    // that ends a capture.
    EXPECT_EQ(p.requests.key_capture, waits ? std::optional(true) : std::nullopt) << c.arg;
    if (waits) EXPECT_EQ(std::pair(p.edit.row, p.edit.slot), std::pair(c.row, c.slot)) << c.arg;
  }
  Page p;
  EXPECT_EQ(p.command("SomethingElse"), KeymapAnswer::NotKeymap);
}

TEST(KeymapPage, EscapeCancelsAndAnInputWhileIdleIsIgnored) {
  Page p;
  const auto before = p.edit.working;
  handle_key_mapping_command(p.edit, 0, 5, p.queue, p.requests);
  EXPECT_TRUE(p.queue.empty());
  p.command("LTIInputKMChangeInput", "3");
  handle_key_mapping_command(p.edit, 0, kEscapeKeyCode, p.queue, p.requests);
  EXPECT_EQ(p.queue, (std::vector<MenuCall>{{"LTIInputKMCancel", {}}}));
  EXPECT_EQ(p.edit.working, before);
  EXPECT_EQ(p.requests.key_capture, false);
  EXPECT_FALSE(p.edit.waiting);
}

TEST(KeymapPage, ADuplicateKeyIsClearedAndBothRowsResent) {
  Page p;
  const auto taken = p.edit.working.rows[1][0];  // the key of row 1
  ASSERT_FALSE(taken.empty());
  // 100 picks slot 1 of row 0, so the duplicate is found across both rows and slots.
  p.command("LTIInputKMChangeInput", "100");
  handle_key_mapping_command(p.edit, taken.tag, taken.code, p.queue, p.requests);
  EXPECT_EQ(p.edit.working.rows[0][1], taken);
  EXPECT_TRUE(p.edit.working.rows[1][0].empty());
  // Three calls for row 0, three for row 1, then the finish and the table update make 8.
  ASSERT_EQ(p.queue.size(), 8u);
  EXPECT_EQ(p.queue[0], (MenuCall{"LTIInputKMSetActionName",
                                  {0.0, std::string("[SHELL.PCShell.MoveForward]")}}));
  EXPECT_EQ(p.queue[3].args[0], game::gui::FlashArg(1.0));
  EXPECT_EQ(p.queue[4],
            (MenuCall{"LTIInputKMKeyMap", {1.0, false, std::string("[SHELL.PCShell.EMPTY]")}}));
  EXPECT_EQ(p.queue[6], (MenuCall{"LTIFinishedGettingInput", {false}}));
  EXPECT_EQ(p.queue[7], (MenuCall{"LTIInputKMUpdateTable", {}}));
}

TEST(KeymapPage, MouseKindsAndTheTablesLifeCycle) {
  Page p;
  p.command("LTIInputKMChangeInput", "2");
  // Tag 1 covers both mouse kinds: code 3 is stored as kWheel, code 2 below as kMouse.
  handle_key_mapping_command(p.edit, 1, 3, p.queue, p.requests);
  EXPECT_EQ(p.edit.working.rows[2][0].tag, input::KeySlot::kWheel);
  p.command("LTIInputKMChangeInput", "2");
  handle_key_mapping_command(p.edit, 1, 2, p.queue, p.requests);
  EXPECT_EQ(p.edit.working.rows[2][0], (input::KeySlot{input::KeySlot::kMouse, 2}));
  // Exit without applying shows the committed table again.
  p.queue.clear();
  EXPECT_EQ(p.command("LTIInputKMExit"), KeymapAnswer::Handled);
  EXPECT_EQ(p.edit.working, p.edit.committed);
  // 24 rows of three calls each, plus the closing update, make 73.
  EXPECT_EQ(p.queue.size(), 73u);
  EXPECT_EQ(p.queue.back().function, "LTIInputKMUpdateTable");
  // Defaults, then apply: committed and handed over.
  p.edit.working.rows[0][0] = {};
  // Committed loses the key too, so if row 0 has a default key, only the apply can bring the
  // defaults back into it.
  p.edit.committed = p.edit.working;
  p.command("LTIInputKMDefault");
  p.command("LTIInputKMApplyChanges");
  const auto defaults = input::keymap_table_from_bindings(input::default_key_bindings());
  EXPECT_EQ(p.edit.committed, defaults);
  EXPECT_EQ(p.requests.keys_to_apply, defaults);
}

}  // namespace
}  // namespace kq::alpha::pause
