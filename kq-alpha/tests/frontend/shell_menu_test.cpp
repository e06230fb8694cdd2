/*
 * Sends named commands with text arguments to a ShellMenu and checks three results: the calls it
 * queues in reply, its saved and working copies of the settings, and the requests it leaves to be
 * acted on. The Menu fixture makes the opening calls as it is built, so a test meets only what its
 * own commands cause. Reading the queue also empties it, which makes the order of commands and
 * reads part of a case.
 */
#include "kq-alpha/frontend/shell_menu.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::frontend {
namespace {

std::vector<std::string> names(const std::vector<MenuCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.function);
  return out;
}

struct Menu {
  Menu() {
    snapshot = default_video_settings();
    snapshot.saves = {SaveEntry{.number = 1}, SaveEntry{.number = 2}};
    snapshot.modes = {{1280, 720, 60}, {1920, 1080, 60}};
    first = initial_shell_calls(m, snapshot);
  }
  // After the first time the same function returns only what was queued since the last read.
  std::vector<MenuCall> queued() { return initial_shell_calls(m, snapshot); }
  bool options(std::string_view name, std::string_view arg = "") {
    return handle_options_command(m, name, arg, snapshot.video, snapshot.modes);
  }
  Settings snapshot;
  ShellMenu m;
  std::vector<MenuCall> first;
};

TEST(ShellMenu, FirstCallsThenOnlyTheQueue) {
  Menu t;
  // The first five groups come to 21 calls, so index 21 clears the saves and 22 and 23 add the two
  // from the snapshot; with the last 72 the total is 96.
  ASSERT_EQ(t.first.size(), 5u + 3 + 3 + 7 + 3 + 1 + 2 + 72);
  EXPECT_EQ(t.first[1], (MenuCall{"firstTimeLoad", {true}}));
  EXPECT_EQ(t.first[20], (MenuCall{"LTIVideoSetVSync", {1.0}}));  // this menu's switch: 1 when on
  EXPECT_EQ(names(t.first)[21], "clearSaveGames");
  EXPECT_EQ(names(t.first)[23], "addSaveGame");
  EXPECT_TRUE(t.queued().empty());
}

TEST(ShellMenu, LoadSaveGameTable) {
  struct Case {
    const char* arg;
    bool handled, cont;
    std::optional<std::uint32_t> slot;
  };
  const Case cases[] = {
      {"-1", true, true, 9},  {"+3", true, false, 3}, {"-2", true, false, std::nullopt},
      {"-", false, false, 9}, {"", false, false, 9},  {"4294967296", true, false, std::nullopt}};
  for (const auto& c : cases) {
    ShellMenu m;
    // Preset to 9 so that a slot left alone can be told from one that was cleared: "-1" keeps 9
    // and asks to continue, "-2" and 4294967296, one past the 32-bit range, empty it, and text
    // without a number is refused with nothing changed.
    m.update.load_slot = 9;
    EXPECT_EQ(handle_shell_command(m, "LoadSaveGame", c.arg), c.handled) << c.arg;
    EXPECT_EQ(m.update.continue_game, c.cont) << c.arg;
    EXPECT_EQ(m.update.load_slot, c.slot) << c.arg;
  }
}

TEST(ShellMenu, PreoperationAndProfile) {
  Menu t;
  EXPECT_TRUE(handle_shell_command(t.m, "preoperation", "load,newGame"));
  EXPECT_EQ(names(t.queued()), (std::vector<std::string>{"clearSaveGames", "addSaveGame",
                                                         "addSaveGame", "preopComplete"}));
  EXPECT_EQ(t.m.pending_op, "newGame");
  // Two saves give one call, which carries the operation kept from the preoperation.
  handle_shell_command(t.m, "onlineSaveProfile", "");
  handle_shell_command(t.m, "onlineSaveProfile", "");
  EXPECT_EQ(t.queued(),
            (std::vector<MenuCall>{{"saveCompleteContinue", {std::string("newGame")}}}));
  // Without the space after the comma the parameter is not taken.
  handle_shell_command(t.m, "onlineSetParameters", "profileCharacter,3");
  EXPECT_EQ(t.m.profile_character, std::nullopt);
  handle_shell_command(t.m, "onlineSetParameters", "profileCharacter, 3");
  EXPECT_EQ(t.m.profile_character, "rosalyn");
  EXPECT_TRUE(handle_shell_command(t.m, "DeleteSaveGame", " 2 "));
  EXPECT_EQ(t.m.update.delete_slot, 2u);
  EXPECT_EQ(t.m.saved.saves.size(), 1u);
  EXPECT_TRUE(handle_shell_command(t.m, "onlineLTIIsConnected", "4"));
  EXPECT_EQ(names(t.queued()), (std::vector<std::string>{"LTIgotoGame"}));
  EXPECT_FALSE(handle_shell_command(t.m, "unknown", ""));
}

TEST(ShellMenu, AdvancedSwitchesAndGeneralOptions) {
  Menu t;
  // The last digit is the value and the one before it picks the entry, though not by a fixed
  // offset: 31 sets entry 2 to 1, and 75 sets entry 7 to 5.
  EXPECT_TRUE(t.options("LTIVideoSwitchOpt1", "31"));
  EXPECT_EQ(t.m.saved.advanced[2], 1);
  EXPECT_TRUE(t.options("LTIVideoSwitchOpt1", "75"));
  EXPECT_EQ(t.m.working.advanced[7], 5);
  EXPECT_FALSE(t.options("LTIVideoSwitchOpt1", "80"));
  EXPECT_FALSE(t.options("LTIVideoSwitchOpt1", "9"));
  // Emptied first so that the check below shows the general option itself asking for the settings
  // to be applied.
  t.m.settings_to_apply.reset();
  EXPECT_TRUE(t.options("LTIInputGeneralOptions", "4&true"));
  EXPECT_TRUE(t.m.saved.rumble && t.m.working.rumble);
  EXPECT_TRUE(t.m.settings_to_apply);
  EXPECT_FALSE(t.options("LTIInputGeneralOptions", "1&abc"));
  EXPECT_FALSE(t.options("LTIInputGeneralOptions", "9&1"));
}

TEST(ShellMenu, VideoPage) {
  Menu t;
  EXPECT_TRUE(t.options("LTIVideoEnter"));
  EXPECT_EQ(t.queued().size(), 7u);
  EXPECT_TRUE(t.options("LTIVideoNextRes"));
  EXPECT_EQ(names(t.queued()), (std::vector<std::string>{"LTIVideoSetRes", "LTIVideoSetRefresh"}));
  EXPECT_TRUE(t.options("LTIVideoApplyChanges"));
  EXPECT_EQ(t.m.video_to_apply, (Video{1920, 1080, std::nullopt}));
  // Enter then apply without stepping: no video, but the settings go.
  t.m.settings_to_apply.reset();
  // video_to_apply still holds 1920 by 1080 from the first pass; this second pass has to clear it.
  t.options("LTIVideoEnter");
  t.options("LTIVideoApplyChanges");
  EXPECT_EQ(t.m.video_to_apply, std::nullopt);
  EXPECT_TRUE(t.m.settings_to_apply);
}

TEST(ShellMenu, ItemsAndAssignments) {
  Menu t;
  EXPECT_TRUE(t.options("LTIPauseItemChanged", "videoViewDistance=95"));
  EXPECT_EQ(t.m.working.view_distance, 100);
  EXPECT_TRUE(t.options("LTIPauseItemChanged", "videoViewDistance=-20"));
  EXPECT_EQ(t.m.working.view_distance, 10);
  EXPECT_TRUE(t.options("LTIPauseItemChanged", "audioMusicVolumeVar=40"));
  EXPECT_EQ(t.m.update.volumes_preview, (std::array<double, 3>{100, 40, 100}));
  // An unknown name with a value is passed on as written, while a bare unknown word is refused.
  EXPECT_TRUE(t.options("LTIPauseItemChanged", "mystery=1"));
  EXPECT_EQ(t.m.update.changed_variables, (std::vector<std::string>{"mystery=1"}));
  EXPECT_TRUE(t.options("LTIPauseItemChanged", "audioCancel"));
  EXPECT_EQ(t.m.update.volumes_preview, (std::array<double, 3>{100, 100, 100}));
  EXPECT_FALSE(t.options("LTIPauseItemChanged", "nothing"));
  EXPECT_TRUE(t.options("LTIPauseItemChanged", "VSyncOff"));
  EXPECT_FALSE(t.m.working.vsync);
  EXPECT_TRUE(t.options("LTIPauseItemChanged", "gameApply"));
  EXPECT_FALSE(t.m.saved.vsync);
}

TEST(ShellMenu, KeymapApplyReachesBothCopies) {
  Menu t;
  EXPECT_TRUE(t.options("LTIInputKMChangeInput", "0"));
  // The command before picks row 0, and the arguments 1 and 0 here become mouse slot 0 in it.
  pause::handle_key_mapping_command(t.m.keymap, 1, 0, t.m.queued, t.m.keymap_requests);
  EXPECT_TRUE(t.options("LTIInputKMApplyChanges"));
  EXPECT_EQ(t.m.saved.keys.rows[0][0], (input::KeySlot{input::KeySlot::kMouse, 0}));
  EXPECT_EQ(t.m.working.keys, t.m.saved.keys);
}

}  // namespace
}  // namespace kq::alpha::frontend
