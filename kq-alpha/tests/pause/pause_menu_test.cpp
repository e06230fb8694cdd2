/*
 * Exercises the pause menu as a state object between the game's settings and the menu's script.
 * Commands go in through two handlers, which return whether they took the command; answers for the
 * script collect in a queue, and work for the game is left in fields such as save_request or
 * settings_to_apply. initial_pause_calls must run first: it copies the snapshot into the working
 * settings and returns the full set of calls, and afterwards it only hands out what has been
 * queued. A reset makes the next call a first one again.
 */
#include "kq-alpha/pause/pause_menu.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::pause {
namespace {

using game::gui::FlashArg;

std::vector<std::string> names(const std::vector<MenuCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.function);
  return out;
}

SaveEntry save(std::uint32_t n) {
  SaveEntry e;
  e.number = n;
  e.timestamp = "t";
  e.money = 1234.5;
  return e;
}

// A menu that is already past its first answer, so that queued() returns only what a test itself
// caused. The video starts as 1600 x 900 without a refresh rate, which means windowed, and that
// size is deliberately absent from the mode list.
struct Menu {
  Menu() {
    snapshot = default_video_settings();
    snapshot.saves = {save(1), save(2), save(3)};
    snapshot.modes = {{1280, 720, 60}, {1920, 1080, 144}, {1920, 1080, 60}, {1280, 720, 60}};
    snapshot.video = {1600, 900, std::nullopt};
    (void)initial_pause_calls(m, snapshot);
  }
  // Taking the calls also empties the queue, so each use shows only what was added since the one
  // before.
  std::vector<MenuCall> queued() { return initial_pause_calls(m, snapshot); }
  Settings snapshot;
  PauseMenu m;
};

TEST(PauseMenuInitialCalls, FirstAnswerThenOnlyWhatIsQueued) {
  PauseMenu m;
  auto s = default_video_settings();
  const auto first = initial_pause_calls(m, s);
  // 6 opening calls, 18 for the settings and 72 for the keymap, which is 24 rows of three calls.
  // The keymap part therefore starts at index 24.
  ASSERT_EQ(first.size(), 6u + 18u + 72u);
  EXPECT_EQ(first[0], (MenuCall{"setPlatform", {std::string("PC")}}));
  EXPECT_EQ(first[6].function, "LTIGameSetAutosave");
  EXPECT_EQ(first[14], (MenuCall{"LTIVideoSetVsync", {0.0}}));  // vsync on sends 0
  EXPECT_EQ(first[20], (MenuCall{"LTIVideoSetMode", {1.0}}));
  EXPECT_EQ(first[21], (MenuCall{"LTIVideoSetResolution", {std::string("1600 x 900")}}));
  EXPECT_EQ(first[22], (MenuCall{"LTIVideoSetRefresh", {std::string("Windowed")}}));
  EXPECT_EQ(first[23].function, "applyChanges");
  EXPECT_EQ(first[24].function, "LTIInputKMSetActionName");
  // Later snapshots are ignored until a reset.
  s.sfx = 10;
  EXPECT_TRUE(initial_pause_calls(m, s).empty());
  EXPECT_EQ(m.working.sfx, 100);
  reset_pause_menu(m);
  // The whole set of 96 comes again, and this time the changed snapshot is taken over.
  EXPECT_EQ(initial_pause_calls(m, s).size(), 96u);
  EXPECT_EQ(m.working.sfx, 10);
}

TEST(PauseMenuCommands, SlotsTable) {
  struct Case {
    const char* arg;
    std::optional<std::uint32_t> slot;
  };
  // Slots are unsigned 32-bit numbers: 4294967295 is the largest that fits and one more is
  // refused, not wrapped to 0. A plus sign and outer blanks are accepted, but a minus sign or
  // trailing letters are not.
  const Case cases[] = {{"+3", 3},
                        {" 7 ", 7},
                        {"-3", std::nullopt},
                        {"", std::nullopt},
                        {"3x", std::nullopt},
                        {"4294967296", std::nullopt},
                        {"4294967295", 4294967295u}};
  for (const auto& c : cases) {
    PauseMenu m;
    // An older request is put in place to show that a refused argument also clears it, so a bad
    // command can't leave slot 9 to be saved.
    m.save_request = 9;
    EXPECT_EQ(handle_pause_command(m, "saveGame", c.arg), c.slot.has_value()) << c.arg;
    EXPECT_EQ(m.save_request, c.slot) << c.arg;
    EXPECT_EQ(handle_pause_command(m, "LoadSaveGame", c.arg), c.slot.has_value()) << c.arg;
    EXPECT_EQ(m.load_request, c.slot) << c.arg;
  }
}

TEST(PauseMenuCommands, SaveListAndConfirmations) {
  Menu t;
  // The part after the comma names the operation, which fills the save list before preopComplete
  // echoes the name. Without a comma, as further down, the name is empty and no list is sent.
  EXPECT_TRUE(handle_pause_command(t.m, "preoperation", "a,listLoadGame"));
  auto q = t.queued();
  EXPECT_EQ(names(q), (std::vector<std::string>{"clearSaveGames", "addSaveGame", "addSaveGame",
                                                "addSaveGame", "preopComplete"}));
  // Money is rounded to a whole number with halves going up, so 1234.5 is sent as 1235.
  EXPECT_EQ(q[1].args, (std::vector<FlashArg>{1.0, std::string("t"), 0.0, 1235.0, 0.0,
                                              std::string(), std::string(), false, 0.0, false}));
  EXPECT_EQ(q[4], (MenuCall{"preopComplete", {true, std::string("listLoadGame")}}));
  EXPECT_TRUE(handle_pause_command(t.m, "preoperation", "listLoadGame"));
  EXPECT_EQ(t.queued(), (std::vector<MenuCall>{{"preopComplete", {true, std::string()}}}));
  EXPECT_TRUE(handle_pause_command(t.m, "messageSaveGame", "x"));
  EXPECT_EQ(t.queued(),
            (std::vector<MenuCall>{{"onlineMessage",
                                    {std::string("[0x229c06dc]"), std::string("[0x29dd2ac5]"), 2.0,
                                     std::string("[0x2d95aa31]"), std::string("[0x399868dd]"),
                                     std::string("messageSaveGame"), true}}}));
  EXPECT_TRUE(handle_pause_command(t.m, "Sound.Loop", " a "));
  EXPECT_TRUE(handle_pause_command(t.m, "Sound.Stop", "b"));
  // The sound name is kept with its blanks, unlike the slot numbers, which are trimmed.
  EXPECT_EQ(t.m.sounds_to_play, (std::vector<std::string>{" a "}));
  EXPECT_EQ(t.m.sounds_to_stop, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(handle_pause_command(t.m, "onlineSetParameters", ""));
  EXPECT_FALSE(handle_pause_command(t.m, "nothing", ""));
}

TEST(PauseMenuCommands, VolumePreview) {
  Menu t;
  t.m.working.sfx = 40;
  EXPECT_TRUE(handle_pause_command(t.m, "audioSetMusicVolume", "150"));
  // The preview starts from the working volumes, hence the 40, and replaces only the one being
  // moved, with 150 limited to 100.
  EXPECT_EQ(t.m.volumes_preview, (Volumes{40, 100, 100}));
  EXPECT_FALSE(handle_pause_command(t.m, "audioSetFXVolume", "loud"));
  EXPECT_TRUE(handle_pause_command(t.m, "audioSetFXVolume", "-5"));
  EXPECT_EQ(t.m.volumes_preview, (Volumes{0, 100, 100}));
  // Moving a slider must not write to the working settings; only the preview went to 0.
  EXPECT_EQ(t.m.working.sfx, 40);
}

TEST(PauseMenuVideo, SteppingAndRefreshChoices) {
  const std::vector<Mode> modes = {
      {1280, 720, 60}, {1920, 1080, 144}, {1920, 1080, 60}, {1920, 1080, 144}};
  // 144 is listed twice for this size but offered once. The empty entry at the end is windowed,
  // which is offered even when no mode matches.
  EXPECT_EQ(refresh_choices(modes, 1920, 1080),
            (std::vector<std::optional<std::uint32_t>>{144, 60, std::nullopt}));
  EXPECT_EQ(refresh_choices({}, 1, 1), (std::vector<std::optional<std::uint32_t>>{std::nullopt}));
  // Sizes: 1280x720, 1600x900 (the settings' own), 1920x1080.
  struct Case {
    Video from;
    int dir;
    Video to;
  };
  const Case cases[] = {
      {{1920, 1080, std::nullopt}, 1, {1280, 720, std::nullopt}},  // wraps, stays windowed
      {{1280, 720, 60}, -1, {1920, 1080, 60}},                     // wraps back; 60 offered there
      {{1920, 1080, 144}, 1, {1280, 720, 60}},                     // 144 not offered: the highest
      {{1600, 900, 60}, 1, {1920, 1080, 60}},
      {{800, 600, std::nullopt}, 1, {1280, 720, std::nullopt}},    // not listed: first
      {{800, 600, std::nullopt}, -1, {1920, 1080, std::nullopt}},  // not listed: last
  };
  // The 1600 and 900 are the settings' own size, which joins the steps although no mode has it;
  // that is why 1280 x 720 and 1920 x 1080 are not neighbours.
  for (const auto& c : cases) EXPECT_EQ(step_resolution(c.from, modes, 1600, 900, c.dir), c.to);
  EXPECT_EQ(step_refresh({1920, 1080, 144}, modes, 1), (Video{1920, 1080, 60}));
  EXPECT_EQ(step_refresh({1920, 1080, 60}, modes, 1), (Video{1920, 1080, std::nullopt}));
  EXPECT_EQ(step_refresh({1920, 1080, std::nullopt}, modes, 1), (Video{1920, 1080, 144}));
  // 75 is not among the choices, so a step back lands on the last one, windowed, just as an
  // unlisted size does.
  EXPECT_EQ(step_refresh({1920, 1080, 75}, modes, -1), (Video{1920, 1080, std::nullopt}));
}

TEST(PauseMenuOptions, VideoPageSaveAndCancel) {
  Menu t;
  EXPECT_TRUE(handle_pause_options_command(t.m, "LTIVideoNextRes", ""));
  EXPECT_EQ(t.m.video_choice, (Video{1920, 1080, std::nullopt}));
  EXPECT_EQ(names(t.queued()), (std::vector<std::string>{"LTIVideoSetMode", "LTIVideoSetResolution",
                                                         "LTIVideoSetRefresh"}));
  t.m.wide_choice = 0;
  EXPECT_TRUE(handle_pause_options_command(t.m, "LTIPauseItemChanged", "pauseSave"));
  // Saving hands over the video on its own and also inside the full settings, and both must carry
  // the same choice.
  EXPECT_EQ(t.m.video_to_apply, (Video{1920, 1080, std::nullopt}));
  ASSERT_TRUE(t.m.settings_to_apply);
  EXPECT_FALSE(t.m.settings_to_apply->wide);
  EXPECT_EQ(t.m.settings_to_apply->video, (Video{1920, 1080, std::nullopt}));
  EXPECT_TRUE(handle_pause_options_command(t.m, "LTIVideoPrevRes", ""));
  t.m.wide_choice = 1;
  EXPECT_TRUE(handle_pause_options_command(t.m, "LTIPauseItemChanged", "pauseCancel"));
  // Cancel goes back to what was last saved, not to the 1600 x 900 the menu opened with. The wide
  // choice likewise returns to the saved 0.
  EXPECT_EQ(t.m.video_choice, (Video{1920, 1080, std::nullopt}));
  EXPECT_EQ(t.m.wide_choice, 0);
  EXPECT_EQ(t.m.volumes_preview, (Volumes{100, 100, 100}));
  EXPECT_TRUE(handle_pause_options_command(t.m, "KQMedEvac", ""));
  EXPECT_TRUE(t.m.medevac);
  EXPECT_FALSE(handle_pause_options_command(t.m, "LTIPauseItemChanged", "noEquals"));
  EXPECT_FALSE(handle_pause_options_command(t.m, "Unknown", ""));
  (void)t.queued();
  // This assignment is accepted but queues no answer. The queue was emptied just before, so
  // leftovers from the video steps can't hide that.
  EXPECT_TRUE(handle_pause_options_command(t.m, "LTIPauseItemChanged", "loadPauseMenuVariables=1"));
  EXPECT_TRUE(t.queued().empty());
}

TEST(PauseMenuVariables, AssignmentsTable) {
  struct Case {
    const char* item;
    double Settings::*field;
    double value;
  };
  // The view distance is reached with or without the Var ending, and 95 and 5 are stored as 100
  // and 10. Brightness stays at 50 when the text is no number, and 120 is limited to 100 after the
  // blanks are dropped.
  const Case cases[] = {
      {"videoViewDistance=95", &Settings::view_distance, 100},
      {"videoViewDistanceVar=5", &Settings::view_distance, 10},
      {"videoGammaVar=abc", &Settings::brightness, 50},
      {"videoGammaVar= 120 ", &Settings::brightness, 100},
      {"audioSFXVolumeVar=33.5", &Settings::sfx, 33.5},
      {"controlsMouseSensVar=7", &Settings::mouse, 7},
  };
  for (const auto& c : cases) {
    // A fresh menu for each case keeps one assignment from showing up in the next.
    Menu t;
    EXPECT_TRUE(handle_pause_options_command(t.m, "LTIPauseItemChanged", c.item));
    EXPECT_EQ(t.m.working.*(c.field), c.value) << c.item;
  }
  Settings s;
  EXPECT_TRUE(set_menu_variable(s, "gameRumbleVar", "0"));
  EXPECT_FALSE(s.rumble);
  EXPECT_TRUE(set_menu_variable(s, "videoVsyncVar", "true"));
  EXPECT_TRUE(set_menu_variable(s, "advvideoEnableShadowsVar", "1"));
  EXPECT_EQ(s.advanced[3], 1);
  // Set directly, a bad number is reported as false, while the same text sent as a menu command
  // above still counts as handled.
  EXPECT_FALSE(set_menu_variable(s, "videoGammaVar", "abc"));
}

TEST(PauseMenuVariables, UnknownOnesReportOnlyAChange) {
  Menu t;
  // The first x=1 only records the value and the repeats change nothing, so of the four
  // assignments just the first x=2 is reported.
  for (const char* v : {"x=1", "x=1", "x=2", "x=2"})
    EXPECT_TRUE(handle_pause_options_command(t.m, "LTIPauseItemChanged", v));
  EXPECT_EQ(t.m.changed_variables, (std::vector<std::string>{"x=2"}));
  EXPECT_EQ(t.m.other_variables.at("x"), "2");
}

TEST(PauseMenuKeymap, CommandsReachThePageAndItsTableTheWorkingKeys) {
  Menu t;
  EXPECT_TRUE(handle_pause_options_command(t.m, "LTIInputKMChangeInput", "0"));
  // The refusal must not disturb the capture already waiting for row 0, since the input on the
  // next line still has to land there.
  EXPECT_FALSE(handle_pause_options_command(t.m, "LTIInputKMChangeInput", "24"));
  handle_key_mapping_command(t.m.keymap, 1, 4, t.m.queued, t.m.keymap_requests);
  EXPECT_TRUE(handle_pause_options_command(t.m, "LTIInputKMApplyChanges", ""));
  EXPECT_EQ(t.m.working.keys.rows[0][0], (input::KeySlot{input::KeySlot::kWheel, 4}));
  EXPECT_EQ(t.m.keymap_requests.keys_to_apply, t.m.working.keys);
  // A reset while waiting cancels the capture.
  EXPECT_TRUE(handle_pause_options_command(t.m, "LTIInputKMChangeInput", "1"));
  // The requests are emptied first, so that the false seen afterwards can only come from the
  // reset.
  t.m.keymap_requests = {};
  reset_pause_menu(t.m);
  EXPECT_EQ(t.m.keymap_requests.key_capture, false);
}

}  // namespace
}  // namespace kq::alpha::pause
