// The window's mission session and catalogue thread on the small island: the scripts of a
// mission archive run in the window's ticks and their requests reach the game, saves of the
// scripts' data restart the program, and the catalogue's messages reach the scene.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/scene/catalogue_thread.hpp"
#include "kq-alpha/tests/app/running_game_fixture.hpp"
#include "kq-alpha/tests/mission/mission_install.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::alpha {
namespace {

using std::chrono::milliseconds;
using testing::IslandSetup;
using testing::IslandWindow;
using testing::TempDir;

// The data folder of a mission archive whose boot runs `init`.
std::filesystem::path mission_archive(const TempDir& dir, const std::string& init) {
  return testing::write_mission_install(dir, init, {{0x20, "Barrel 3"}});
}

// The data files (saves) go to the working directory while a settings file stands there.
struct InFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InFolder(const std::filesystem::path& dir) {
    std::ofstream(dir / "kq-alpha.toml") << "";
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(previous); }
};

void tick_frame(IslandWindow& w) {
  w.clock += milliseconds(17);
  w.game->on_window_event(WindowEvent{WindowEvent::Redraw{}});
}

// Frames until the session's scripts run (they are read on the session's own thread).
bool scripts_start(IslandWindow& w) {
  for (int i = 0; i < 5000 && !mission::running_host(w.game->mission()->session); ++i) {
    tick_frame(w);
    std::this_thread::sleep_for(milliseconds(1));
  }
  return mission::running_host(w.game->mission()->session) != nullptr;
}

TEST(WindowMission, TheScriptsRunInTheTicksAndTheirRequestsReachTheGame) {
  TempDir scripts;
  const auto data =
      mission_archive(scripts,
                      "Event.Create('TimerRelative', {0.5}, function() Object.SetHealth(1, 40) "
                      "Tq.SaveGame('save3') Sys.RequestAutosave() end)");
  IslandWindow w(IslandSetup{{}, {}, data});
  ASSERT_TRUE(w.game && w.game->mission());
  InFolder here(w.dir.path());
  w.game->config().options.autosave = false;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(scripts_start(w)) << log.text();
  kq::take_profile();
  for (int i = 0; i < 60 && w.game->game().scene.combat.health > 41; ++i) tick_frame(w);
  tick_frame(w);
  EXPECT_EQ(w.game->game().scene.combat.health, 40.0f);
  // The numbered save is written; the autosave is left out, as the options say.
  EXPECT_TRUE(std::filesystem::exists(w.dir / "kq-alpha-save3.toml")) << log.text();
  EXPECT_FALSE(std::filesystem::exists(w.dir / "kq-alpha-autosave.toml"));
  EXPECT_NE(log.text().find("save: the scripts' autosave left out (Auto Save is off)\n"),
            std::string::npos)
      << log.text();
  bool scripts_phase = false, game_phase = false;
  for (const auto& e : kq::take_profile()) {
    scripts_phase = scripts_phase || e.label == "scripts";
    game_phase = game_phase || e.label == "game";
  }
  EXPECT_TRUE(scripts_phase);
  EXPECT_TRUE(game_phase);
}

// A HUD link that keeps the saving flag of every request it is sent.
class SavingFlags final : public HudExchange {
 public:
  gamehud::HudLinkState status() const override { return gamehud::HudLinkState::Answered; }
  void pump(GuiContext&, OverlayHudRequest r) override { saving.push_back(r.base.values.saving); }
  bool pump_until(GuiContext&, OverlayHudRequest r, double) override {
    saving.push_back(r.base.values.saving);
    return true;
  }
  std::optional<gamehud::HudPrompt> changed_prompt(const std::optional<gamehud::HudPrompt>& p) override {
    return p;
  }
  void forget_prompt() override {}
  std::vector<bool> saving;
};

// The scripts' save shows the HUD's save icon for its two seconds of ticks; their loading-screen
// request holds play as a far move does, until the world around her has loaded.
TEST(WindowMission, TheScriptsSaveShowsTheSaveIconAndTheirLoadingScreenHoldsPlay) {
  TempDir scripts;
  const auto data = mission_archive(
      scripts, "Event.Create('TimerRelative', {0.5}, function() Tq.SaveGame('save5') "
               "Net.SetLoadingScreen(true) end)");
  IslandWindow w(IslandSetup{{}, {}, data});
  ASSERT_TRUE(w.game && w.game->mission() && w.game->overlay());
  InFolder here(w.dir.path());
  auto recording = std::make_unique<SavingFlags>();
  SavingFlags& hud = *recording;
  w.game->overlay()->hud = std::move(recording);
  kq::ScopedLogCapture log;
  ASSERT_TRUE(scripts_start(w)) << log.text();
  for (int i = 0; i < 120 && w.game->flags().save_indicator == 0; ++i) tick_frame(w);
  ASSERT_GT(w.game->flags().save_indicator, 0.0f) << log.text();
  EXPECT_TRUE(w.game->game().arrival_clock.has_value()) << log.text();
  tick_frame(w);
  ASSERT_FALSE(hud.saving.empty());
  EXPECT_TRUE(hud.saving.back());
  for (int i = 0; i < 200 && w.game->flags().save_indicator > 0; ++i) tick_frame(w);
  tick_frame(w);
  EXPECT_FALSE(hud.saving.back());
  EXPECT_NE(log.text().find("arrival: loaded after"), std::string::npos) << log.text();
}

TEST(WindowMission, ASaveWithTheScriptsDataStartsTheProgramAgainFromIt) {
  TempDir scripts;
  IslandWindow w(IslandSetup{{"--mission"}, {}, mission_archive(scripts, "")});
  ASSERT_TRUE(w.game && w.game->mission());
  SaveGame save;
  save.scripts = "{}";
  const auto path = w.dir / "kq-alpha-save4.toml";
  ASSERT_TRUE(write_save(save, path));
  kq::ScopedLogCapture log;
  w.game->load_save_in_play(w.game->flags(), path);
  EXPECT_EQ(log.text(),
            "load: " + path.string() + " has the scripts' data: the game starts again from it\n");
  EXPECT_EQ(w.game->flags().restart_with_load, path);
  // The next event starts the program again with the save.
  w.game->on_window_event(WindowEvent{WindowEvent::Other{}});
  ASSERT_EQ(w.launcher->started.size(), 1u);
  EXPECT_EQ(w.launcher->started[0],
            (std::vector<std::string>{"--mission", "--load", path.string()}));
  EXPECT_TRUE(w.game->exit_requested());
}

TEST(WindowMission, TheSessionTakesTheLaunchsChoices) {
  AppInputs in;
  TempDir dir;
  in.install = engine::GameInstall{dir.path(), dir.path() / "data"};
  SaveGame save;
  save.scripts = "{ cash = 5 }";
  save.pmc = PmcSave{1250.5, 30, {{"crate", 2}}};
  in.load_save = save;
  in.support_keys = {"medevac", "airstrike"};
  in.skip_to = std::pair<std::string, bool>{"c7", true};
  in.skip_mode_off = false;
  in.mission_drivers = {"print(1)", "print(2)"};
  in.config.keys.erase(input::Action::Fire);
  kq::ScopedLogCapture quiet;
  auto play = start_window_mission(in, dir / "kq-alpha-mission.log");
  ASSERT_TRUE(play);
  const mission::MissionSession& s = play->session;
  EXPECT_EQ(s.pending_restore, "{ cash = 5 }");
  // The save's cash, fuel and stock wait for the scripts to run, as their data does.
  ASSERT_TRUE(s.pending_resources);
  EXPECT_EQ(s.pending_resources->cash, 1250.5);
  EXPECT_EQ(s.pending_resources->fuel, 30.0);
  EXPECT_EQ(s.pending_resources->stock,
            (std::vector<std::pair<std::string, std::int64_t>>{{"crate", 2}}));
  EXPECT_FALSE(s.movies);      // only the whole game plays the scripts' movies
  EXPECT_FALSE(in.load_save);  // taken out of the inputs
  EXPECT_EQ(s.support_to_call, in.support_keys);
  ASSERT_TRUE(s.skip_to);
  EXPECT_EQ(s.skip_to->contract, "c7");
  EXPECT_TRUE(s.skip_to->briefing);
  EXPECT_FALSE(s.end_skip_mode);
  EXPECT_EQ(s.key_bindings, in.config.keys);
  ASSERT_EQ(s.extra_snippets.size(), 2u);
  EXPECT_EQ(s.extra_snippets[1], (mission::Snippet{"--mission-driver 2", "print(2)"}));
  // No install, no session.
  AppInputs none;
  EXPECT_FALSE(start_window_mission(none));
  // The whole game turns the scripts' movies on.
  AppInputs whole;
  whole.install = in.install;
  whole.whole_game = true;
  auto whole_play = start_window_mission(whole, dir / "kq-alpha-mission-2.log");
  ASSERT_TRUE(whole_play);
  EXPECT_TRUE(whole_play->session.movies);
  EXPECT_FALSE(whole_play->session.pending_resources);
}

// Play started from a save the front end chose: the scripts' data, cash, fuel and stock wait
// for the scripts, who get them once they run.
TEST(WindowMission, AFrontEndsSaveGivesTheScriptsTheirResourcesOnceTheyRun) {
  TempDir scripts;
  const auto data = mission_archive(scripts, R"(
local cash = 10
rawset(getfenv(0), 'ZuvPmc', { GetCashQty = function() return cash end, GetFuelQty = function() return 0 end,
  AddCashQty = function(n) cash = cash + n end, AddFuelQty = function() end }))");
  IslandWindow w(IslandSetup{{}, {}, data});
  ASSERT_TRUE(w.game && w.game->mission());
  SaveGame save;
  save.scripts = "{}";
  save.pmc = PmcSave{640, 0, {}};
  kq::ScopedLogCapture log;
  w.game->start_scripts_from(save);
  const mission::MissionSession& s = w.game->mission()->session;
  EXPECT_EQ(s.pending_restore, "{}");
  ASSERT_TRUE(s.pending_resources);
  ASSERT_TRUE(scripts_start(w)) << log.text();
  EXPECT_FALSE(s.pending_resources);
  EXPECT_EQ(s.scripts_cash_fuel, (std::pair<float, float>{640.0f, 0.0f})) << log.text();
}

TEST(WindowMission, TheLoadSavesWorldIsPutIntoTheWorldJustSpawned) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  SaveGame save;
  save.player.position = {30, 0, 40};
  save.player.hp = 55;
  kq::ScopedLogCapture quiet;
  put_save_into_world(w.game->game(), save);
  const auto at = w.game->game().scene.hero->body.position;
  EXPECT_FLOAT_EQ(at.x, 30.0f);
  EXPECT_FLOAT_EQ(at.z, 40.0f);
  // No save leaves the world as it spawned.
  put_save_into_world(w.game->game(), std::nullopt);
  EXPECT_FLOAT_EQ(w.game->game().scene.hero->body.position.x, 30.0f);
}

TEST(WindowCatalogue, TheIslandsCatalogueReachesTheSceneAndIsKept) {
  TempDir kept;
  const auto file = kept / "kq-alpha-catalogue.toml";
  IslandSetup setup;
  setup.catalogue = [file](Sender<scene::SceneLoad> results, scene::CatalogueJob job) {
    catalogue::build_catalogue_at(std::move(results), std::move(job), file);
  };
  IslandWindow w(std::move(setup));
  ASSERT_TRUE(w.game);
  ASSERT_TRUE(w.game->game().scene.island_loads);
  kq::ScopedLogCapture log;
  // The frames' streaming takes the thread's messages until it ends.
  for (int i = 0; i < 5000 && w.game->game().scene.island_loads; ++i) {
    tick_frame(w);
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_FALSE(w.game->game().scene.island_loads) << log.text();
  // The scene holds the catalogue's lists, and the catalogue is kept for the next start.
  EXPECT_TRUE(w.game->game().scene.catalogue_tables) << log.text();
  EXPECT_TRUE(std::filesystem::exists(file)) << log.text();
}

}  // namespace
}  // namespace kq::alpha
