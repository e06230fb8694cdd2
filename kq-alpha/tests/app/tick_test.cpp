/*
 * Drives step_tick and start_from_save against fakes that append the calls they get to a list, so
 * the order of the work is what gets compared. A test sets up PlayFlags and Config, runs one or
 * more ticks, and checks the list, the flags left behind and the captured log. Flags carry over
 * between ticks, so a key, an open menu or a pending load from one tick can decide what the next
 * one does. The fakes answer from plain fields, which a test sets before the tick that should see
 * them.
 */
#include "kq-alpha/app/tick.hpp"

#include <gtest/gtest.h>

#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

using input::Action;
using Calls = std::vector<std::string>;

// Records every call by name; answers from its fields.
class RecordingTick : public TickCalls {
 public:
  Calls calls;
  // Empty means there is no front end, and then run_front_end leaves no entry, so tests without
  // one compare with kPlay directly. True means its menus still hold the tick, false that play is
  // handed over.
  std::optional<bool> front_end;
  bool saves_work = true;
  Clock::time_point clock{};
  std::vector<std::string> script_saves;

  std::optional<bool> run_front_end(PlayFlags&, Config&) override {
    if (front_end) calls.push_back("front end");
    return front_end;
  }
  void close_menus(PlayFlags& f) override {
    calls.push_back("close menus");
    f.menu_open = false;
  }
  // Leaves menu_open alone, so a test that finds it set after a Quit knows that step_tick set it.
  void open_pause(PlayFlags&, const Config&) override { calls.push_back("open pause"); }
  void open_shop(PlayFlags& f, std::uint32_t faction, bool unlock_all) override {
    calls.push_back(kq::format("open shop {} {}", faction, unlock_all));
    f.menu_open = true;
  }
  std::string open_cheats(PlayFlags&) override {
    calls.push_back("open cheats");
    return "2 weapons, 1 vehicles, 0 support items";
  }
  void update_capture(PlayFlags&) override { calls.push_back("capture"); }
  void camera_and_voices() override { calls.push_back("camera and voices"); }
  std::string toggle_fullscreen(Config&) override {
    calls.push_back("toggle fullscreen");
    return "Borderless Fullscreen";
  }
  void save_settings(const Config&, std::string_view prefix) override {
    calls.push_back(kq::format("save settings {}", prefix));
  }
  bool save_now(const std::filesystem::path& path) override {
    calls.push_back("save " + path.filename().string());
    return saves_work;
  }
  void load_save_in_play(PlayFlags&, const std::filesystem::path& path) override {
    calls.push_back("load " + path.filename().string());
  }
  // This path and the newest quick save differ in name, so the recorded calls show which was asked
  // for: a quick save goes here, a quick load takes the newest. Neither lookup is recorded itself.
  std::filesystem::path quick_save_path() override { return "kq-alpha-save.toml"; }
  std::filesystem::path newest_quick_save() override { return "autosave.toml"; }
  Clock::time_point now() override { return clock; }
  void next_music_track() override { calls.push_back("next music"); }
  void cycle_model_gait() override { calls.push_back("gait"); }
  std::optional<std::string> set_double_sided(bool on) override {
    calls.push_back(kq::format("double sided {}", on));
    return std::nullopt;
  }
  void hijack_scripts(PlayFlags&) override { calls.push_back("hijack scripts"); }
  void grapple(PlayFlags&) override { calls.push_back("grapple"); }
  void world_step(PlayFlags&, const Config&) override { calls.push_back("world step"); }
  void hold_cheats(bool, bool) override { calls.push_back("held cheats"); }
  void coop_step() override { calls.push_back("coop"); }
  void hijack_driver() override { calls.push_back("hijack driver"); }
  std::vector<std::string> mission_scripts(PlayFlags&) override {
    calls.push_back("scripts");
    // Takes the requests out of the field as it returns them, so a later tick on the same fake
    // sees none unless the test fills it again.
    return std::exchange(script_saves, {});
  }
  void sounds(PlayFlags&) override { calls.push_back("sounds"); }
};

// The calls of a tick with no menu, no keys and no front end. Tests index into this list and
// insert before its last entry, so a step added or moved here shifts those positions too.
const Calls kPlay = {"hijack scripts", "grapple",       "world step", "held cheats",
                     "coop",           "hijack driver", "scripts",    "sounds"};

Calls with_play(Calls first) {
  first.insert(first.end(), kPlay.begin(), kPlay.end());
  return first;
}

// Fills both sets, as a key going down would, so a test can check that opening the pause empties
// held and that handled keys leave pressed.
void press(PlayFlags& f, Action a) {
  f.input.pressed.insert(a);
  f.input.held.insert(a);
}

TEST(StepTick, PlayRunsEveryStepInOrder) {
  RecordingTick calls;
  PlayFlags flags;
  Config config;
  step_tick(flags, config, calls);
  EXPECT_EQ(calls.calls, kPlay);
}

TEST(StepTick, QuitOpensThePauseAndTheGameStandsStill) {
  RecordingTick calls;
  PlayFlags flags;
  Config config;
  press(flags, Action::Quit);
  press(flags, Action::MoveForward);
  step_tick(flags, config, calls);
  EXPECT_EQ(calls.calls, (Calls{"open pause", "capture", "camera and voices"}));
  EXPECT_TRUE(flags.menu_open);
  EXPECT_TRUE(flags.input.held.empty());

  // Frozen: no world step, scripts, co-op or hijack while it is open.
  calls.calls.clear();
  // No key is pressed anew here: had the first Quit stayed in pressed, this tick would close the
  // menu instead of standing still. Capture is updated on the tick that opens the pause and not
  // again.
  step_tick(flags, config, calls);
  EXPECT_EQ(calls.calls, (Calls{"camera and voices"}));

  // Quit again closes the menus, and the game goes on in the same tick.
  calls.calls.clear();
  press(flags, Action::Quit);
  step_tick(flags, config, calls);
  EXPECT_EQ(calls.calls, with_play({"close menus"}));
}

TEST(StepTick, ShopAndCheatsOpenOnlyWithNoMenu) {
  kq::ScopedLogCapture log;
  RecordingTick calls;
  PlayFlags flags;
  Config config;
  config.enhanced.shop.unlock_all = true;
  press(flags, Action::Shop);
  flags.cheat_request = true;  // the typed code, which the shop's menu now blocks
  step_tick(flags, config, calls);
  // The shop comes first and its fake sets menu_open, so the cheat request meets an open menu. It
  // is dropped, not kept, or the cheats would open by themselves once the shop closes.
  EXPECT_EQ(calls.calls, (Calls{"open shop 0 true", "camera and voices"}));
  EXPECT_FALSE(flags.cheat_request);

  // The cheat key needs the developer keys; the typed code does not.
  for (bool dev : {false, true}) {
    RecordingTick c;
    PlayFlags f;
    f.dev_keys = dev;
    press(f, Action::Cheats);
    step_tick(f, config, c);
    EXPECT_EQ(c.calls.front(), dev ? "open cheats" : "hijack scripts");
  }
  RecordingTick c;
  PlayFlags f;
  f.cheat_request = true;
  step_tick(f, config, c);
  EXPECT_EQ(c.calls, (Calls{"open cheats", "capture", "camera and voices"}));
  // One line comes from the pass with the developer keys on and one from the typed code. The pass
  // with them off and the request blocked by the shop add nothing.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"cheats: 2 weapons, 1 vehicles, 0 support items",
                                      "cheats: 2 weapons, 1 vehicles, 0 support items"}));
}

TEST(StepTick, FrontEndMenusEndTheTick) {
  RecordingTick calls;
  PlayFlags flags;
  Config config;
  press(flags, Action::Quit);
  // While the front end's menus hold the tick, Quit must not open the pause behind them. It is
  // also cleared, so it cannot do so on the hand-over tick below.
  calls.front_end = true;
  step_tick(flags, config, calls);
  EXPECT_EQ(calls.calls, (Calls{"front end", "camera and voices"}));
  EXPECT_TRUE(flags.input.pressed.empty());

  // Handed over: the rest of the tick runs in the same tick.
  calls.calls.clear();
  calls.front_end = false;
  step_tick(flags, config, calls);
  EXPECT_EQ(calls.calls, with_play({"front end"}));
}

TEST(StepTick, DeveloperKeys) {
  kq::ScopedLogCapture log;
  Config config;
  const Action keys[] = {Action::QuickSave, Action::QuickLoad, Action::ToggleFly, Action::NextGait,
                         Action::ToggleCulling};
  {
    // Off: taken and dropped, nothing stays pressed for a later tick.
    RecordingTick calls;
    PlayFlags flags;
    for (Action a : keys) press(flags, a);
    step_tick(flags, config, calls);
    EXPECT_EQ(calls.calls, kPlay);
    EXPECT_TRUE(flags.input.pressed.empty());
  }
  RecordingTick calls;
  PlayFlags flags;
  flags.dev_keys = true;
  for (Action a : keys) press(flags, a);
  step_tick(flags, config, calls);
  // Four of the five keys act before play begins; the free camera's makes no call here. The first
  // culling toggle asks for double-sided drawing, true, and so logs culling as off.
  EXPECT_EQ(calls.calls, with_play({"save kq-alpha-save.toml", "load autosave.toml", "gait",
                                    "double sided true"}));
  // Still the full two seconds: the tick that saves takes nothing off yet.
  EXPECT_EQ(flags.save_indicator, 2.0f);
  // The free camera's key stays pressed for the world step.
  EXPECT_TRUE(flags.input.pressed.contains(Action::ToggleFly));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"back-face culling off"}));

  // A failed quick save leaves the indicator as it was.
  RecordingTick failing;
  failing.saves_work = false;
  PlayFlags f;
  f.dev_keys = true;
  press(f, Action::QuickSave);
  step_tick(f, config, failing);
  EXPECT_EQ(f.save_indicator, 0.0f);

  // The icon shows for two seconds of ticks, menus open or not, and then stays out.
  RecordingTick still;
  PlayFlags shown;
  shown.save_indicator = kSaveIndicatorSeconds;
  shown.menu_open = true;
  // At 60 ticks a second, 119 ticks take about 1.98 off the 2 seconds, so a little is left. Two
  // more follow instead of one because repeated float subtraction may leave a trace after the
  // 120th. The exact zero shows that the count stops there and does not go negative.
  for (int i = 0; i < 119; ++i) step_tick(shown, config, still);
  EXPECT_GT(shown.save_indicator, 0.0f);
  step_tick(shown, config, still);
  step_tick(shown, config, still);
  EXPECT_EQ(shown.save_indicator, 0.0f);
}

TEST(StepTick, MouseFullscreenAndMusicKeys) {
  kq::ScopedLogCapture log;
  RecordingTick calls;
  PlayFlags flags;
  Config config;
  flags.capture = {true, false};
  press(flags, Action::ToggleMouse);
  press(flags, Action::Fullscreen);
  press(flags, Action::ToggleMusic);
  step_tick(flags, config, calls);
  // These keys act with dev_keys at its default, off. A fullscreen change is followed at once by a
  // settings save under the prefix display.
  EXPECT_EQ(calls.calls,
            with_play({"capture", "toggle fullscreen", "save settings display", "next music"}));
  EXPECT_TRUE(flags.capture.let_go);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"display: F11: Borderless Fullscreen"}));
}

TEST(StepTick, LoadAtFiresOnceWithTheNewestQuickSave) {
  kq::ScopedLogCapture log;
  RecordingTick calls;
  PlayFlags flags;
  Config config;
  flags.load_at = Clock::time_point{} + std::chrono::seconds(30);
  // One second short of the load time, so nothing may load yet. The next tick is at exactly 30,
  // which already counts as reached, and the third, at the same time, must not load again because
  // the request is used up.
  calls.clock = Clock::time_point{} + std::chrono::seconds(29);
  step_tick(flags, config, calls);
  EXPECT_EQ(calls.calls, kPlay);
  calls.calls.clear();
  calls.clock += std::chrono::seconds(1);
  step_tick(flags, config, calls);
  step_tick(flags, config, calls);
  Calls twice = with_play({"load autosave.toml"});
  twice.insert(twice.end(), kPlay.begin(), kPlay.end());
  EXPECT_EQ(calls.calls, twice);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"load: --load-at: loading as the pause menu does"}));
}

TEST(StepTick, ScriptsSaveRequestsAndTheAutosaveSwitch) {
  kq::ScopedLogCapture log;
  RecordingTick calls;
  PlayFlags flags;
  Config config;
  config.options.autosave = false;
  // Two requests in one tick: the switch holds back the one named autosave, while the numbered one
  // still goes through, with its name in lower case: Save3 becomes kq-alpha-save3.toml. Saves are
  // written between the scripts step and the sounds.
  calls.script_saves = {"autosave", "Save3"};
  step_tick(flags, config, calls);
  Calls expected = kPlay;
  expected.insert(expected.end() - 1, "save kq-alpha-save3.toml");
  EXPECT_EQ(calls.calls, expected);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"save: the scripts' autosave left out (Auto Save is off)"}));

  config.options.autosave = true;
  calls.calls.clear();
  calls.script_saves = {"autosave"};
  step_tick(flags, config, calls);
  // Index 7 is where sounds stands in plain play; the save takes that place and pushes sounds to
  // 8.
  EXPECT_EQ(calls.calls[kPlay.size() - 1], "save kq-alpha-autosave.toml");
}

// Answers start_from_save's questions from its fields and records what it then does. Reading the
// save and asking for the hero or the scripts' state leave no entry, so the list holds actions
// alone.
class RecordingSaveStart : public SaveStartCalls {
 public:
  Calls calls;
  std::optional<SaveGame> save;
  Hero hero = Hero::Rosalyn;
  bool started = false;
  Result<SaveGame> read_save(const std::filesystem::path& p) override {
    if (!save)
      return std::unexpected(
          Error::msg("no such file").context(kq::format("reading {}", p.string())));
    return *save;
  }
  Hero game_hero() override { return hero; }
  void apply_hero(Hero h) override { calls.push_back(kq::format("hero {}", hero_name(h))); }
  bool scripts_started() override { return started; }
  void start_scripts_from(SaveGame) override { calls.push_back("scripts from the save"); }
  void load_save_in_play(PlayFlags&, const std::filesystem::path& p) override {
    calls.push_back("load " + p.string());
  }
};

// The scripts start from the save when it has their data and they have not started yet; otherwise
// the save is loaded into the world alone. A hero in the save is applied before that, but only if
// it differs from the one in play. An unreadable save makes no call and just logs the error.
TEST(StartFromSave, TheScriptsStartFromItOrOnlyTheWorldLoads) {
  struct Case {
    const char* name;
    bool readable, scripts_data, scripts_started;
    std::optional<Hero> hero;
    Calls calls;
    std::string log;
  };
  const Case cases[] = {
      {"scripts' data before the scripts",
       true,
       true,
       false,
       std::nullopt,
       {"scripts from the save"},
       "front end: play starts from s.toml\n"},
      {"scripts' data, scripts running",
       true,
       true,
       true,
       std::nullopt,
       {"load s.toml"},
       "front end: play starts from s.toml (world only: the scripts already run)\n"},
      {"no scripts' data",
       true,
       false,
       false,
       Hero::Dario,
       {"hero dario", "load s.toml"},
       "hero: playing as dario\nfront end: play starts from s.toml (world only: the save has no "
       "scripts' data)\n"},
      {"the same hero is not applied again",
       true,
       false,
       true,
       Hero::Rosalyn,
       {"load s.toml"},
       "front end: play starts from s.toml (world only: the save has no scripts' data)\n"},
      {"unreadable",
       false,
       false,
       false,
       std::nullopt,
       {},
       "front end: could not load: reading s.toml: no such file\n"},
  };
  for (const Case& c : cases) {
    RecordingSaveStart calls;
    if (c.readable) {
      calls.save = SaveGame{};
      calls.save->hero = c.hero;
      if (c.scripts_data) calls.save->scripts = "{}";
    }
    calls.started = c.scripts_started;
    PlayFlags flags;
    Config config;
    kq::ScopedLogCapture log;
    start_from_save(flags, config, "s.toml", calls);
    EXPECT_EQ(calls.calls, c.calls) << c.name;
    EXPECT_EQ(log.text(), c.log) << c.name;
    // Config takes the save's hero, Dario in the third row, and otherwise keeps its default,
    // Rosalyn.
    EXPECT_EQ(config.hero, c.hero.value_or(Hero::Rosalyn)) << c.name;
  }
}

}  // namespace
}  // namespace kq::alpha
