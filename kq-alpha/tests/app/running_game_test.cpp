/*
 * Drives a whole running game on the small island through window events, direct calls and a clock
 * the tests move by hand, and checks ticks, recorded frames, log lines, settings files and started
 * processes. Game time passes only when a test adds to the window's clock, and a redraw event then
 * turns that time into ticks and one frame. Tests that need a window build a fresh one, per case
 * where they use a table, so no state carries over. Log captures open after the window is built,
 * which keeps its start-up lines out of the exact log comparisons.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kq-alpha/tests/app/running_game_fixture.hpp"

namespace kq::alpha {
namespace {

using std::chrono::milliseconds;
using testing::IslandWindow;

// Hands back the event's own outcome, which is empty unless handling it failed.
std::optional<Error> send(RunningGame& g, WindowEvent::Key key) {
  return g.on_window_event(WindowEvent{key});
}

// Finds a code by trying each one in turn. An unknown name gives an empty code instead of failing
// here, so a misspelt key shows up only as an effect that never comes. The counter is a uint8_t:
// the loop can end only while the number of codes is at most 255.
std::optional<input::KeyCode> key(std::string_view name) {
  for (std::uint8_t c = 0; c < input::kKeyCodeCount; ++c)
    if (input::key_code_name(c) == name) return c;
  return std::nullopt;
}

TEST(RunningGame, AFrameRunsTheTicksItsTimePaysForAndDraws) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  // Opened before the focus event so that the mouse line checked at the end is caught.
  kq::ScopedLogCapture log;
  w.game->on_window_event(WindowEvent{WindowEvent::Focused{true}});
  // The fixture sets the last frame's time to the clock's start, so these 50 ms are all the time
  // the first frame has to spend. They pay for three ticks, which puts a tick at no more than 50 /
  // 3, about 16.7 ms.
  w.clock += milliseconds(50);
  EXPECT_FALSE(w.game->on_window_event(WindowEvent{WindowEvent::Redraw{}}));
  EXPECT_EQ(w.game->ticks_run(), 3u);
  // Ticks and frames are counted apart: three ticks ran, but one redraw draws one frame.
  EXPECT_EQ(w.surface->gpu_.frames().size(), 1u);
  // The overlay paints over the frame.
  EXPECT_EQ(w.surface->surface_calls, (std::vector<std::string>{"overlay"}));
  // The island's world came with her start: the game streams around her.
  EXPECT_TRUE(w.game->game().scene.stream_world);
  EXPECT_TRUE(log.text().find("mouse: captured, pointer hidden (play)") != std::string::npos)
      << log.text();
}

TEST(RunningGame, APausedTickLeavesTheWorldStill) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  kq::ScopedLogCapture quiet;
  w.game->on_window_event(WindowEvent{WindowEvent::Focused{true}});
  // Escape is bound to the pause menu: the next tick opens it, and from then on no world step runs.
  send(*w.game, {key("Escape"), true, false});
  // Slightly more than a tick's length, so this frame runs the tick in which the binding is read.
  w.clock += milliseconds(17);
  w.game->on_window_event(WindowEvent{WindowEvent::Redraw{}});
  EXPECT_TRUE(w.game->flags().menu_open);
  const auto before = w.game->game().scene.combat.health;
  // Taking the profile also empties it. Without this, the "game" entry left by the ticks before
  // the pause could be mistaken for a world step in the next frame.
  const auto profile_before = kq::take_profile();
  // Enough time for several ticks, so a missing world step can't be put down to a frame that was
  // too short to run one.
  w.clock += milliseconds(100);
  w.game->on_window_event(WindowEvent{WindowEvent::Redraw{}});
  bool stepped = false;
  for (const auto& e : kq::take_profile()) stepped = stepped || e.label == "game";
  EXPECT_FALSE(stepped);
  EXPECT_EQ(w.game->game().scene.combat.health, before);
}

TEST(RunningGame, CloseEndsTheLoopAndSavesNothing) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  kq::ScopedLogCapture log;
  EXPECT_FALSE(w.game->on_window_event(WindowEvent{WindowEvent::CloseRequested{}}));
  EXPECT_TRUE(w.game->exit_requested());
  // The fixture only names this settings file and never writes it, so finding it here would mean
  // that closing had saved.
  EXPECT_FALSE(std::filesystem::exists(w.dir.path() / "kq-alpha.toml"));
}

// A restart request is a flag that the next event acts on, whatever that event is. The new process
// gets the old arguments with any earlier --load and its file taken out and the new target added
// at the end: "--load old.toml --dev" becomes "--dev --load s.toml". Leaving the old pair in would
// ask for two saves at once.
TEST(RunningGame, RestartsSpawnFromTheArgumentsAndAFailureIsTheOutcome) {
  struct Case {
    bool to_front_end;
    bool starts;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {true, true, {"--dev", "--to-front-end"}, "quit: started again at the front end"},
      {false, true, {"--dev", "--load", "s.toml"}, "load: started again with --load s.toml"},
      {true,
       false,
       {"--dev", "--to-front-end"},
       "quit: could not start again: No such file or directory"},
  };
  for (const Case& c : cases) {
    IslandWindow w({"--load", "old.toml", "--dev"});
    ASSERT_TRUE(w.game);
    w.launcher->works = c.starts;
    if (c.to_front_end)
      w.game->flags().restart_to_front_end = true;
    else
      w.game->flags().restart_with_load = std::filesystem::path("s.toml");
    kq::ScopedLogCapture log;
    // An event with no effect of its own, so all that follows comes from the restart flag.
    const auto outcome = w.game->on_window_event(WindowEvent{WindowEvent::Other{}});
    // A failed start comes back as the event's error, yet the game asks to exit either way.
    EXPECT_EQ(outcome.has_value(), !c.starts) << c.line;
    EXPECT_TRUE(w.game->exit_requested());
    // The recording launcher notes the arguments before it fails, so the failing case counts one
    // start too.
    ASSERT_EQ(w.launcher->started.size(), 1u);
    EXPECT_EQ(w.launcher->started[0], c.args);
    EXPECT_EQ(log.text(), c.line + "\n");
  }
}

TEST(RunningGame, VideoChoices) {
  struct Case {
    const char* name;
    frontend::FullscreenState now;
    std::array<std::uint32_t, 2> size;
    mission::Video choice;
    std::string line;  // empty: nothing happens
  };
  const frontend::FullscreenState windowed{};
  // The rate is in thousandths of a hertz, as the recording window's hz * 1000 shows. 59940 is
  // therefore 59.94 Hz and has to match a choice of 60; compared exactly, the "same exclusive
  // mode" case would switch the display for nothing.
  const frontend::FullscreenState exclusive{DisplayMode::Exclusive, 1920, 1080, 59940};
  // In the first case the sizes differ, 1600 x 900 against 800 x 600, and still nothing happens: a
  // windowed choice doesn't resize a game that is already windowed. The word "switched" at the end
  // of the lines is what the recording window returns from its mode change.
  const Case cases[] = {
      {"a window while windowed", windowed, {1600, 900}, {800, 600, std::nullopt}, ""},
      {"the same exclusive mode", exclusive, {1920, 1080}, {1920, 1080, 60}, ""},
      {"fullscreen from a window",
       windowed,
       {1600, 900},
       {1920, 1080, 60},
       "pause: video kept: 1920 x 1080, 60 Hz: switched"},
      {"another rate",
       exclusive,
       {1920, 1080},
       {1920, 1080, 75},
       "pause: video kept: 1920 x 1080, 75 Hz: switched"},
      {"a window from fullscreen",
       exclusive,
       {1920, 1080},
       {1280, 720, std::nullopt},
       "pause: video kept: 1280 x 720, Windowed: switched"},
  };
  for (const Case& c : cases) {
    IslandWindow w;
    ASSERT_TRUE(w.game);
    // Set directly, not through set_display_mode, so the list of calls is still empty when the
    // choice is applied.
    w.window->state = c.now;
    w.window->size = c.size;
    kq::ScopedLogCapture log;
    w.game->apply_video_choice(c.choice, "pause");
    EXPECT_EQ(log.text(), c.line.empty() ? "" : c.line + "\n") << c.name;
    EXPECT_EQ(w.window->calls.empty(), c.line.empty()) << c.name;
  }
}

TEST(RunningGame, LoadsInPlay) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  const auto bad = w.dir.path() / "bad.toml";
  // Well-formed TOML whose version is text, so the file opens but can't be read as a save.
  std::ofstream(bad) << "version = \"one\"\n";
  kq::ScopedLogCapture log;
  const auto before = w.game->game().scene.hero->body.position;
  w.game->load_save_in_play(w.game->flags(), bad);
  EXPECT_TRUE(log.text().starts_with("could not load: reading " + bad.string())) << log.text();
  // A load that fails must leave the running world as it was, with her still in the same place.
  EXPECT_EQ(w.game->game().scene.hero->body.position, before);
  w.game->load_save_in_play(w.game->flags(), w.dir.path() / "missing.toml");
  // One line for each of the two failed loads: a missing file is reported and does not end play.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(RunningGame, ShopWithoutScriptsOpensAsAMenu) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  kq::ScopedLogCapture log;
  // This window has no mission session, so the shop has no scripts to fill it. The request still
  // opens the menu and logs the reason.
  w.game->open_shop(w.game->flags(), 3, false);
  EXPECT_EQ(log.text(), "shop: Pirates's shop isn't there until the scripts run\n");
  EXPECT_TRUE(w.game->flags().menu_open);
}

TEST(RunningGame, TheOptionsReachTheRunningWorld) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  Config c;
  c.options.view_distance = 5;  // behaves as 10
  c.options.brightness = 70;
  // The options come in a Config separate from the game's own, and the call carries them into the
  // world already streaming. The distances below are those of a view distance of 10, the lowest
  // that counts, not of the 5 asked for.
  w.game->apply_game_options(c);
  const engine::StreamSettings& s = w.game->game().scene.stream_world->settings;
  EXPECT_FLOAT_EQ(s.object_distance, 500.0f);
  EXPECT_FLOAT_EQ(s.scatter_radius, 37.5f);
  EXPECT_FLOAT_EQ(s.object_distance_cap, 200.0f);
  EXPECT_EQ(w.game->game().brightness, 70.0);
}

TEST(RunningGame, SavesInPlayAndLoadsTheSaveBack) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  const auto path = w.dir.path() / "kq-alpha-save1.toml";
  kq::ScopedLogCapture log;
  ASSERT_TRUE(w.game->save_now(path)) << log.text();
  EXPECT_TRUE(std::filesystem::exists(path));
  // With no mission session there is no scripts' data to restore, so the save goes into the
  // running world. A save that has such data makes the program start again instead.
  w.game->load_save_in_play(w.game->flags(), path);
  EXPECT_NE(log.text().find("game loaded from " + path.string()), std::string::npos) << log.text();
}

}  // namespace
}  // namespace kq::alpha

namespace kq::alpha {
namespace {

using std::chrono::milliseconds;
using testing::IslandWindow;

// One frame a tick later.
void tick_frame(IslandWindow& w) {
  // Just over a tick's length, since 50 ms pays for three, so each call runs at least one tick.
  w.clock += milliseconds(17);
  w.game->on_window_event(WindowEvent{WindowEvent::Redraw{}});
}

std::optional<input::KeyCode> key_named(std::string_view name) {
  for (std::uint8_t c = 0; c < input::kKeyCodeCount; ++c)
    if (input::key_code_name(c) == name) return c;
  return std::nullopt;
}

// Press and release both arrive before any tick runs. The game has to remember the press until
// then, so callers follow this with tick_frame before they look for the effect.
void press(RunningGame& g, std::string_view name) {
  g.on_window_event(WindowEvent{WindowEvent::Key{key_named(name), true, false}});
  g.on_window_event(WindowEvent{WindowEvent::Key{key_named(name), false, false}});
}

TEST(RunningGame, TheTickHandsHerActionsToTheActionContext) {
  struct Case {
    const char* key;
    bool (*done)(const game::Game&);
  };
  const Case cases[] = {
      // The developer's free camera takes the view from her.
      {"F4", [](const game::Game& g) { return !g.camera_follows_hero; }},
      // The binoculars come up at their first level.
      {"KeyB", [](const game::Game& g) { return g.scene.hero && g.scene.hero->binoculars; }},
  };
  for (const Case& c : cases) {
    IslandWindow w;
    ASSERT_TRUE(w.game);
    kq::ScopedLogCapture quiet;
    w.game->on_window_event(WindowEvent{WindowEvent::Focused{true}});
    // She lands first: the binoculars come up only on the ground, which streams in on the
    // loader's thread.
    auto grounded = [&] {
      return w.game->game().scene.hero && w.game->game().scene.hero->body.grounded;
    };
    // Each round moves the game's clock 17 ms and also sleeps for a real millisecond, because the
    // loader's thread needs real time that the test's clock can't give it. The limit of 2000
    // rounds is 34 seconds of game time.
    for (int i = 0; i < 2000 && !grounded(); ++i) {
      tick_frame(w);
      std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_TRUE(grounded());
    // The effect must be absent before the key is pressed, or the check after it would prove
    // nothing.
    ASSERT_FALSE(c.done(w.game->game())) << c.key;
    press(*w.game, c.key);
    tick_frame(w);
    EXPECT_TRUE(c.done(w.game->game())) << c.key;
  }
}

TEST(RunningGame, DisplaySwitchesAreKeptInTheWindowSettings) {
  struct Case {
    frontend::DisplayResult result;
    WindowConfig expected;
  };
  WindowConfig start;
  start.width = 1600;
  start.height = 900;
  start.refresh = 60;
  auto with = [&](DisplayMode mode, std::uint32_t w, std::uint32_t h, std::uint32_t hz) {
    WindowConfig c = start;
    c.mode = mode;
    c.width = w;
    c.height = h;
    c.refresh = hz;
    return c;
  };
  // A refresh of 0 in a result means no rate was given, and the remembered one stays: the
  // borderless and windowed rows both keep the 60 from the start, and only the exclusive row's 75
  // replaces it.
  const Case cases[] = {
      // Borderless keeps the remembered window size for the way back.
      {{1920, 1080, 0, DisplayMode::Borderless}, with(DisplayMode::Borderless, 1600, 900, 60)},
      {{1280, 720, 75, DisplayMode::Exclusive}, with(DisplayMode::Exclusive, 1280, 720, 75)},
      {{1024, 768, 0, DisplayMode::Windowed}, with(DisplayMode::Windowed, 1024, 768, 60)},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, so one switch can't affect the next.
    WindowConfig window = start;
    keep_display_result(window, c.result);
    EXPECT_EQ(window.mode, c.expected.mode);
    EXPECT_EQ(window.width, c.expected.width);
    EXPECT_EQ(window.height, c.expected.height);
    EXPECT_EQ(window.refresh, c.expected.refresh);
  }
}

TEST(RunningGame, CarriesOutTheOverlayWindowsRequests) {
  struct Case {
    const char* name;
    OverlayOutcome outcome;
    bool cheat_window_open;
    // Left empty it asks for nothing, since a search for an empty string succeeds in any log.
    std::string line;  // a line the log holds (the streaming's loader may log beside it)
    // An ASSERT that fails in here leaves only this function, so the remaining cases still run.
    std::function<void(IslandWindow&)> check;
  };
  const Case cases[] = {
      {"close", outcome::CloseMenus{}, true, "",
       [](IslandWindow& w) {
         EXPECT_FALSE(w.game->flags().menu_open);
         EXPECT_FALSE(w.game->flags().key_capture);
       }},
      {"a cheat tab", outcome::CheatSelect{2}, true, "",
       [](IslandWindow& w) {
         // The window shows the support tab with no status.
         ASSERT_TRUE(w.game->overlay() && w.game->overlay()->cheat_window);
         EXPECT_EQ(w.game->overlay()->cheat_window->tab, CheatTab::Support);
         EXPECT_FALSE(w.game->overlay()->cheat_window->status);
       }},
      {"god mode", outcome::Cheat{cheat::SetInvincible{true}}, true, "cheat: God mode on.\n",
       [](IslandWindow& w) {
         EXPECT_TRUE(w.game->flags().invincible);
         EXPECT_TRUE(w.game->flags().menu_open);
         ASSERT_TRUE(w.game->overlay()->cheat_window);
         EXPECT_EQ(w.game->overlay()->cheat_window->status, "God mode on.");
         EXPECT_TRUE(w.game->overlay()->cheat_window->invincible);
       }},
      {"quit", outcome::QuitGame{}, false, "",
       [](IslandWindow& w) { EXPECT_TRUE(w.game->exit_requested()); }},
      {"another hero", outcome::ChooseHero{Hero::Torben}, false, "hero: playing as torben\n",
       [](IslandWindow& w) {
         EXPECT_EQ(w.game->game().scene.hero_choice, Hero::Torben);
         EXPECT_EQ(w.game->config().hero, Hero::Torben);
       }},
      {"exclusive fullscreen", outcome::ChangeDisplay{DisplayMode::Exclusive}, false,
       "pause: display: ",
       [](IslandWindow& w) {
         EXPECT_EQ(w.game->config().window.mode, DisplayMode::Exclusive);
         // The display change goes to the window at once and is also written to the settings file,
         // unlike a close, which writes none.
         ASSERT_FALSE(w.window->calls.empty());
         EXPECT_TRUE(std::filesystem::exists(w.dir / "kq-alpha.toml"));
       }},
      {"a shop tab without scripts", outcome::ShopFaction{4}, false,
       "shop: Ruzidavur Udavivoda's shop isn't there until the scripts run\n",
       [](IslandWindow& w) { EXPECT_TRUE(w.game->flags().menu_open); }},
      {"unlock all", outcome::SetUnlockAll{true}, false,
       "shop: Rorera Ruzevez's shop isn't there until the scripts run\n",
       [](IslandWindow& w) { EXPECT_TRUE(w.game->config().enhanced.shop.unlock_all); }},
  };
  for (const Case& c : cases) {
    IslandWindow w;
    ASSERT_TRUE(w.game);
    if (c.cheat_window_open) {
      kq::ScopedLogCapture quiet;
      // Opens the cheat window the way a request in play does: the flag is read in the next tick.
      // Its log lines go to a capture that ends with this block.
      w.game->flags().cheat_request = true;
      tick_frame(w);
      ASSERT_TRUE(w.game->flags().menu_open) << c.name;
    }
    kq::ScopedLogCapture log;
    // Puts the outcome where the overlay would leave it, so the request is carried out without any
    // clicks.
    w.game->set_overlay_outcome(c.outcome);
    w.game->carry_out_overlay_outcome(w.game->flags(), w.game->config());
    EXPECT_NE(log.text().find(c.line), std::string::npos) << c.name << ": " << log.text();
    c.check(w);
  }
}

TEST(RunningGame, TheCheatSwitchesHoldHerHealthAndRoundsEveryTick) {
  // Off, a tick leaves what combat took; on, it gives back her health, a full clip and the
  // weapon's reserve.
  struct Case {
    bool on;
    float health;
    combat::Rounds rounds;
  };
  // With the switches off, 10 health and rounds of {0, 5} come through the tick unchanged. With
  // them on, health goes to 100 and the rounds to {30, 90}, the clip size and reserve set below.
  const Case cases[] = {{false, 10, {0, 5}}, {true, 100, {30, 90}}};
  for (const Case& c : cases) {
    IslandWindow w;
    ASSERT_TRUE(w.game);
    kq::ScopedLogCapture quiet;
    combat::HeroCombat& hero = w.game->game().scene.combat;
    w.game->flags().invincible = c.on;
    w.game->flags().endless_ammo = c.on;
    hero.health = 10;
    hero.held.clip_size = 30;
    hero.held.stored = 90;
    hero.rifle_rounds = {0, 5};
    tick_frame(w);
    EXPECT_EQ(hero.health, c.health) << c.on;
    EXPECT_EQ(hero.rifle_rounds, c.rounds) << c.on;
  }
}

TEST(RunningGame, TheCullingKeyMakesEveryMaterialAgain) {
  // F3 (developer keys) turns back-face culling off on the materials already made, not only on
  // those made later, and on again to each material as it was first made.
  IslandWindow w;
  ASSERT_TRUE(w.game);
  kq::ScopedLogCapture log;
  w.game->on_window_event(WindowEvent{WindowEvent::Focused{true}});
  // Holds the description each material was first made with, while the recording renderer holds
  // what it has now. Comparing the two shows whether the key reached materials that already
  // existed.
  const auto& records = w.game->game().scene.render_cache.records;
  for (int frame = 0; frame < 120 && records.empty(); ++frame) tick_frame(w);
  // With no materials the loops below would pass without checking any.
  ASSERT_FALSE(records.empty());
  const auto double_sided = [&](bool want) {
    std::size_t made = 0;
    for (const auto& [id, desc] : records) {
      const render::MaterialDesc* now = w.surface->gpu_.material(id);
      ASSERT_NE(now, nullptr);
      // With culling off every material must be double-sided; with it on, each must match its
      // first description. One made single-sided goes false, true, false over the two presses, and
      // one made double-sided stays true.
      EXPECT_EQ(now->double_sided, want || desc.double_sided) << id.value;
      ++made;
    }
    EXPECT_EQ(made, records.size());
  };
  double_sided(false);
  press(*w.game, "F3");
  tick_frame(w);
  double_sided(true);
  press(*w.game, "F3");
  tick_frame(w);
  double_sided(false);
  EXPECT_NE(log.text().find("back-face culling off\n"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("back-face culling on\n"), std::string::npos) << log.text();
}

TEST(RunningGame, SettingsSavedFromTheWindowsSayWhere) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  const std::string file = (w.dir / "kq-alpha.toml").string();
  {
    kq::ScopedLogCapture log;
    w.game->set_overlay_outcome(outcome::SaveSettings{});
    w.game->carry_out_overlay_outcome(w.game->flags(), w.game->config());
    EXPECT_NE(log.text().find("settings saved to " + file + "\n"), std::string::npos) << log.text();
  }
  // A folder where the file should be cannot be written over.
  std::filesystem::remove(w.dir / "kq-alpha.toml");
  // The inner folder keeps the outer one from being empty, so it can't simply be removed or
  // replaced by a file, and the save has to fail.
  std::filesystem::create_directories(w.dir / "kq-alpha.toml" / "in-the-way");
  kq::ScopedLogCapture log;
  w.game->set_overlay_outcome(outcome::SaveSettings{});
  w.game->carry_out_overlay_outcome(w.game->flags(), w.game->config());
  EXPECT_NE(log.text().find("could not save " + file + ": "), std::string::npos) << log.text();
}

TEST(RunningGame, TheCheatKeyOpensTheCheatWindowWhichTheOverlayDraws) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  kq::ScopedLogCapture log;
  w.game->on_window_event(WindowEvent{WindowEvent::Focused{true}});
  press(*w.game, "F7");
  tick_frame(w);
  EXPECT_TRUE(w.game->flags().menu_open);
  EXPECT_NE(log.text().find("cheats: "), std::string::npos) << log.text();
  // The next frame draws the window; an action then updates its status line.
  tick_frame(w);
  // The cheat window is open at this point, so the action runs with a window whose status it can
  // update.
  w.game->set_overlay_outcome(outcome::Cheat{cheat::SetEndlessAmmo{true}});
  w.game->carry_out_overlay_outcome(w.game->flags(), w.game->config());
  EXPECT_TRUE(w.game->flags().endless_ammo);
  // Escape closes every menu.
  press(*w.game, "Escape");
  // In play Escape opens the pause menu; with a menu already open, the same key closes it.
  tick_frame(w);
  EXPECT_FALSE(w.game->flags().menu_open);
}

// A pad held by the test, and the motor speeds the game asked of it.
class HeldPad final : public platform::NullPlatform {
 public:
  // Public so that a test can change buttons between ticks; the next poll returns whatever is
  // here.
  platform::RawPad raw;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> motors;
  std::optional<platform::RawPad> pad_state(int user) override {
    // Only the first user has a pad; the other slots read as unplugged.
    if (user == 0) return raw;
    return std::nullopt;
  }
  bool set_pad_motors(int, std::uint16_t left, std::uint16_t right) override {
    motors.emplace_back(left, right);
    return true;
  }
};

TEST(RunningGame, ThePadIsPolledWithFocusAndRumblesWhenAsked) {
  auto owned = std::make_unique<HeldPad>();
  // Taken before ownership moves into the setup and on to the game. The pad lives as long as the
  // game does, so the reference is good while the window stands.
  HeldPad& pad = *owned;
  testing::IslandSetup setup;
  setup.platform = std::move(owned);
  IslandWindow w(std::move(setup));
  ASSERT_TRUE(w.game);
  kq::ScopedLogCapture log;
  // Without focus the pad is not read.
  pad.raw.buttons = platform::pad_button::a;
  tick_frame(w);
  EXPECT_FALSE(w.game->pad().connected);
  w.game->on_window_event(WindowEvent{WindowEvent::Focused{true}});
  // Asked for after focus is gained, because the pad poll that carries the request to the motors
  // runs only with focus.
  w.game->flags().rumble_request = 0.5;
  tick_frame(w);
  EXPECT_TRUE(w.game->pad().connected);
  EXPECT_NE(log.text().find("pad: Xbox controller connected\n"), std::string::npos) << log.text();
  ASSERT_FALSE(pad.motors.empty());
  // The first motor call must already be the shake, not a stop.
  EXPECT_GT(pad.motors.front().first, 0);
  // The options' pad page: sensitivity past 100 counts as 100, and rumble off stops it.
  Config c;
  c.options.pad_sensitivity = 150;
  c.options.rumble = false;
  w.game->apply_game_options(c);
  // The look speed for a sensitivity of 100; 150 is held to that and doesn't go beyond it.
  EXPECT_EQ(w.game->pad().look_speed, 4.0);
  EXPECT_FALSE(w.game->pad().rumble_enabled);
  w.game->flags().rumble_request = 1.0;
  tick_frame(w);
  // With rumble off, neither the new request nor what was left of the earlier one keeps the motors
  // running.
  EXPECT_EQ(w.game->pad().rumble_time, 0.0);
}

}  // namespace
}  // namespace kq::alpha
