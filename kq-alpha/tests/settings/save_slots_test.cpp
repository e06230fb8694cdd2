/*
 * Checks the numbered save slots (which is newest, what the list shows, how a file time becomes
 * text) and two HUD helpers, for key codes and for new calls. The fixture makes a fresh folder the
 * working directory, since slot paths are found from there, and its helper writes a save and then
 * sets its file time. The timestamp and HUD tests touch no files, so they do without the fixture.
 */
#include "kq-alpha/settings/save_slots.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "kq-alpha/overlay/hud_request.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-alpha/tests/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha;

// Slot files live beside the default settings file, so each test works in a folder of its own.
struct SlotFolder : ::testing::Test {
  fs::path dir, previous;
  void SetUp() override {
    previous = fs::current_path();
    // The process id and test name keep runs side by side out of each other's folder.
    dir = fs::temp_directory_path() / ("kq-slots-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "kq-alpha.toml") << "";
    fs::current_path(dir);
  }
  void TearDown() override {
    // Step out of the folder before deleting it, so the process is not left in a directory that is
    // gone.
    fs::current_path(previous);
    fs::remove_all(dir);
  }
  // The time is set after the write, which would otherwise leave the current time on the file. A
  // failed ASSERT here returns from this helper only, not from the calling test.
  void save(uint32_t slot, const SaveGame& s, int64_t unix_seconds) {
    ASSERT_TRUE(write_save(s, slot_path(slot)));
    ASSERT_TRUE(kq::alpha::testing::set_mtime(slot_path(slot), unix_seconds));
  }
};

TEST_F(SlotFolder, NoSavesAtAll) {
  EXPECT_FALSE(newest_save_slot());
  EXPECT_TRUE(list_save_slots(Hero::Rosalyn).empty());
}

TEST_F(SlotFolder, NewestAndTheList) {
  SaveGame with_pmc;
  with_pmc.hero = Hero::Torben;
  with_pmc.pmc = PmcSave{1234.5, 66, {}};
  save(3, with_pmc, 1'700'000'000);
  save(7, SaveGame{}, 1'700'000'000);  // the same instant: the higher slot wins
  save(0, SaveGame{}, 1'600'000'000);
  EXPECT_EQ(slot_path(0).filename(), "kq-alpha-autosave.toml");
  EXPECT_EQ(slot_path(20).filename(), "kq-alpha-save20.toml");
  EXPECT_EQ(newest_save_slot(), 7u);

  // A newest file that does not parse is neither Continue's pick nor listed.
  std::ofstream(slot_path(12)) << "not toml [";
  ASSERT_TRUE(kq::alpha::testing::set_mtime(slot_path(12), 1'800'000'000));
  EXPECT_EQ(newest_save_slot(), 7u);

  // The hero passed in stands for saves that name none, so slots without one show character 2. The
  // list runs by slot number, not by time: 0, 3, 7.
  auto list = list_save_slots(Hero::Dario);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].number, 0u);
  EXPECT_TRUE(list[0].auto_);
  EXPECT_EQ(list[0].character, 2u);  // no hero in the save: the default
  EXPECT_EQ(list[0].money, 0.0);
  EXPECT_EQ(list[1].number, 3u);
  EXPECT_EQ(list[1].character, 1u);
  EXPECT_EQ(list[1].money, 1234.5);
  EXPECT_EQ(list[1].fuel, 66.0);
  EXPECT_EQ(list[1].timestamp, "22:13:20 | 11/14/2023");
  EXPECT_FALSE(list[1].auto_);
  EXPECT_EQ(list[2].number, 7u);
}

TEST_F(SlotFolder, BeforeNineteenSeventy) {
  // A negative file time is shown as second 0, not as a date in 1969.
  save(1, SaveGame{}, -5000);
  EXPECT_EQ(read_save_slot(Hero::Rosalyn, 1)->timestamp, "00:00:00 | 01/01/1970");
  EXPECT_EQ(read_save_slot(Hero::Rosalyn, 1)->character, 3u);
}

// The dates sit on leap-year edges: 2000 has a 29 February, while 2100 has none, so the day after
// its 28 February is 1 March.
TEST(SlotTimestamp, DaysToCivil) {
  const struct {
    int64_t secs;
    const char* text;
  } cases[] = {
      {0, "00:00:00 | 01/01/1970"},         {86399, "23:59:59 | 01/01/1970"},
      {951782400, "00:00:00 | 02/29/2000"}, {4107542400, "00:00:00 | 03/01/2100"},
      {1709164800, "00:00:00 | 02/29/2024"}, {253402300799, "23:59:59 | 12/31/9999"},
  };
  for (const auto& c : cases) EXPECT_EQ(slot_timestamp(c.secs), c.text) << c.secs;
}

// Twelve events give eight codes: the repeated A, F1, the other event and OpenBracket give
// nothing. Letters use the upper-case code, so `z` is 90; the second number is 1 for down and 0
// for up.
TEST(HudRequest, KeyCodes) {
  std::vector<ToolkitEvent> events = {
      ToolkitKeyEvent{"A", true, false},      ToolkitKeyEvent{"A", true, true},
      ToolkitKeyEvent{"A", false, false},     ToolkitKeyEvent{"z", true, false},
      ToolkitKeyEvent{"7", true, false},      ToolkitKeyEvent{"F1", true, false},
      ToolkitOtherEvent{},                    ToolkitKeyEvent{"Enter", true, false},
      ToolkitKeyEvent{"BracketLeft", true, false}, ToolkitKeyEvent{"PageDown", false, false},
      // The window's names for the brackets are the keys' own; a name no key has gives nothing.
      ToolkitKeyEvent{"BracketRight", false, false}, ToolkitKeyEvent{"OpenBracket", true, false},
  };
  EXPECT_EQ(hud_key_codes(events), (std::vector<gamehud::HudKeyEvent>{{65, 1}, {65, 0}, {90, 1}, {55, 1},
                                                                      {13, 1}, {219, 1}, {34, 0}, {221, 0}}));
}

TEST(HudRequest, OnlyNewCalls) {
  struct Call {
    uint64_t stamp;
    int tag;
  };
  std::vector<Call> calls = {{3, 1}, {5, 2}, {4, 3}, {6, 4}};
  // A call is new only if its stamp is above 4, so the one stamped exactly 4 is left out. The
  // stamps are not sorted, so 5 and 6 must be found on either side of it, and they keep their list
  // order.
  auto fresh = new_hud_calls<Call>(calls, 4);
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].tag, 2);
  EXPECT_EQ(fresh[1].tag, 4);
  EXPECT_TRUE(new_hud_calls<Call>(calls, 6).empty());
}

}  // namespace
