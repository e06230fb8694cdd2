#include "kq-alpha/testruns/hijack_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kq-alpha/hijack/hijack_hud.hpp"
#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-alpha/tests/hijack/hijack_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::testruns {
namespace {

namespace kg = ::kq::game;
using engine::Vec3;
using hijack::RecordedGuiCall;
using testing::FlatGame;
using testing::lines_starting;

// The car's hijack script: two buttons shown at its start, a press asked for, and the hijack
// completed after `seconds`.
std::string car_hijack(double seconds) {
  return R"(
Scripts["000005c1"] = {
  StartHijack = function(her, crewman, direction, car)
    ZuvGuiHudActionHijack.ShowButton({}, 6)
    ZuvGuiHudActionHijack.ShowButton({}, 7)
    Event.Create('Minigame', {her, 5, 'press', 6}, function() end)
    Event.Create('TimerRelative', {)" +
         std::to_string(seconds) + R"(}, function() Vehicle.HijackComplete(her) end)
    return true
  end
}
)";
}

struct HijackRun : ::testing::Test {
  FlatGame flat;
  game::Game& game = flat.game;
  LaunchOptions options;
  std::optional<engine::GameInstall> install;
  kq::alpha::testing::TempDir dir;
  std::filesystem::path out = dir.path() / "shot.ppm";
  double now = 0;

  ScenarioInputs inputs() {
    // Each reading of the clock is a tick's time, as a round of the crewman's wait reads it
    // once: the wait ends at 60 s of the game's time and says 60 s.
    return ScenarioInputs{flat.frames, game, 60, 1, options, install, out,
                          [this] { return now += 1.0 / 60; }};
  }

  // A hijackable car with a driver beside her, the scripts running with `script`.
  void car_and_scripts(const std::string& script) {
    hijack::testing::name_class(flat.world->tables, hijack::testing::kCarClass, "Car",
                                hijack::testing::kCarModel);
    flat.world->tables.vehicle_entrances[hijack::testing::kCarClass] = {
        hijack::testing::entrance(0x5c1, 0)};
    traffic::VehicleInPlay& v = flat.vehicle("civ_car", "car", Vec3(0, 1, 0));
    auto rig = std::make_shared<engine::DrivableRig>(*v.rig);
    rig->model_key = hijack::testing::kCarModel;
    v.rig = std::move(rig);
    v.crew = {{"Driver", "VZ Soldier"}};
    flat.her_at(Vec3(10, 0, 0));
    auto host = kg::setup_host(kg::MissionScripts{}, "Rosalyn", {});
    ASSERT_TRUE(host);
    ASSERT_TRUE(hijack::run_gui_call_recorder(**host));
    ASSERT_TRUE(kg::run_snippet(**host, script, "car hijack"));
    hijack::ScriptsRunning running;
    running.host = std::move(*host);
    game.hijack.script_host = std::move(running);
    bool follows = true;
    ASSERT_EQ(hijack::find_hijack_entry(game.scene, follows, Vec3(0), game.hijack, std::nullopt),
              0u);
    // The run's settling beside it: the scripts find the entrance in her reach.
    input::InputState settling;
    for (int i = 0; i < 3; ++i) hijack_scripts_tick(game, settling);
    ASSERT_TRUE(game.hijack.entrance);
  }

  // The run's HUD drains the scripts' calls into a request of its own and draws plain frames.
  HijackRunHud fake_hud(ScenarioInputs& in) {
    return HijackRunHud{[this](float) {
                          gamehud::HudRequest request;
                          return hijack::add_hijack_hud(game.hijack, request);
                        },
                        [&in] { return frame(in); }};
  }
};

TEST_F(HijackRun, ThePromptThePressTheHudCallsAndThePicturesToTheEnd) {
  car_and_scripts(car_hijack(2.5));
  ScenarioInputs in = inputs();
  input::InputState input;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(hijack_from_prompt(in, 0, input, std::nullopt, fake_hud(in)));
  const auto lines = lines_starting(log, "hijack: ");
  ASSERT_GE(lines.size(), 3u) << log.text();
  EXPECT_EQ(lines[0], "hijack: prompt \"Hijack Car\"");
  // Without a crew name the wait runs to its end.
  EXPECT_EQ(lines[1], "hijack: crewman not in after 60.0 s");
  const auto calls = lines_starting(log, "hijack: t=0.0 HUD call ");
  EXPECT_EQ(calls, (std::vector<std::string>{"hijack: t=0.0 HUD call ZuvGuiHudActionHijack.ShowButton",
                                             "hijack: t=0.0 HUD call ZuvGuiHudActionHijack.ShowButton"}))
      << log.text();
  EXPECT_EQ(lines_starting(log, "hijack: t=0.0 prompt press 6 ").size(), 1u) << log.text();
  // Two ShowButton calls in one tick queue four pictures, one a tick in the order queued.
  const auto buttons = lines_starting(log, "hijack: t=");
  std::vector<std::string> pictured;
  for (const auto& l : buttons)
    if (l.find(" button picture ") != std::string::npos) pictured.push_back(l);
  const std::string at = (dir.path() / "shot-button").string();
  EXPECT_EQ(pictured, (std::vector<std::string>{
                          "hijack: t=0.1 button picture " + at + "01.ppm",
                          "hijack: t=0.1 button picture " + at + "02.ppm",
                          "hijack: t=1.0 button picture " + at + "03.ppm",
                          "hijack: t=1.0 button picture " + at + "04.ppm",
                      }))
      << log.text();
  for (const char* name : {"shot-button01.ppm", "shot-button04.ppm", "shot-01.ppm"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "shot-02.ppm"));
  EXPECT_EQ(lines_starting(log, "hijack: t=2.0 her feet in the vehicle's space ").size(), 1u)
      << log.text();
  EXPECT_EQ(lines_starting(log, "hijack: over after 2.").size(), 1u) << log.text();
  EXPECT_EQ(lines.back().substr(lines.back().find(';')), "; driving it: true");
  EXPECT_FALSE(game::hijacking(game));
}

TEST_F(HijackRun, WithoutAnOutPathOrAHud) {
  car_and_scripts(car_hijack(0.5));
  out.clear();
  ScenarioInputs in = inputs();
  input::InputState input;
  {
    // No out path: the HUD calls are logged, no picture is written and no button line.
    kq::ScopedLogCapture log;
    ASSERT_TRUE(hijack_from_prompt(in, 0, input, std::string("VZ Soldier"), fake_hud(in)));
    EXPECT_EQ(lines_starting(log, "hijack: t=0.0 HUD call ").size(), 2u) << log.text();
    for (const auto& l : lines_starting(log, "hijack: t="))
      EXPECT_EQ(l.find(" button picture "), std::string::npos) << l;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  // The hijack is over and she drives: the next prompt step finds the scripts but no prompt.
  kq::ScopedLogCapture log;
  game.hijack.entrance.reset();
  ASSERT_TRUE(hijack_from_prompt(in, 0, input, std::nullopt, std::nullopt));
  EXPECT_EQ(lines_starting(log, "hijack: "),
            (std::vector<std::string>{"hijack: no prompt beside the civ_car"}));
}

TEST_F(HijackRun, WithoutAHudNoCallIsDrainedNorPictured) {
  car_and_scripts(car_hijack(1.5));
  ScenarioInputs in = inputs();
  input::InputState input;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(hijack_from_prompt(in, 0, input, std::nullopt, std::nullopt));
  EXPECT_TRUE(lines_starting(log, "hijack: t=0.0 HUD call ").empty());
  for (const auto& l : lines_starting(log, "hijack: t="))
    EXPECT_EQ(l.find(" button picture "), std::string::npos) << l;
  // The calls are still kept for a later drain.
  EXPECT_EQ(hijack::install_gui_call_recorder(hijack::running_hijack_host(game.hijack)).size(), 2u);
}

TEST_F(HijackRun, WithoutAnInstallNothingRuns) {
  kq::ScopedLogCapture log;
  ScenarioInputs in = inputs();
  EXPECT_TRUE(run_hijack_shot(in));
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST(HijackButtonPictures, EachShowButtonQueuesTwoTimesTakenInOrderOncePerCall) {
  std::vector<float> times;
  const std::vector<RecordedGuiCall> calls{{"ZuvGuiHudActionHijack", "ShowButton", {}},
                                           {"ZuvGuiHudActionHijack", "HideButton", {}},
                                           {"ZuvGuiManager", "ShowButton", {}}};
  queue_button_pictures(times, calls, 1.0f);
  EXPECT_EQ(times, (std::vector<float>{1.1f, 2.0f, 1.1f, 2.0f}));
  EXPECT_FALSE(take_due_button_picture(times, 1.05f));
  EXPECT_EQ(take_due_button_picture(times, 2.5f), 1.1f);
  EXPECT_EQ(take_due_button_picture(times, 2.5f), 2.0f);
  EXPECT_EQ(take_due_button_picture(times, 2.5f), 1.1f);
  EXPECT_EQ(take_due_button_picture(times, 2.5f), 2.0f);
  EXPECT_FALSE(take_due_button_picture(times, 2.5f));
  EXPECT_EQ(hijack_stem("shots/a.ppm"), "a");
  EXPECT_EQ(hijack_stem(""), "hijack");
}

}  // namespace
}  // namespace kq::alpha::testruns
