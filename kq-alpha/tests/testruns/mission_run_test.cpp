// The mission run: its tick budget and end test, the contract count that starts the
// after-contract phase and finishes self-play, and whole runs over a flat game whose scripts
// come from a mission archive read on the session's own thread.
#include "kq-alpha/testruns/mission_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "kq-alpha/testruns/mission_self_play.hpp"
#include "kq-alpha/tests/mission/mission_install.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;

TEST(MissionTickBudget, SecondsBecomeTicksOfTheStepAndNoneGivesTheDefault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float seconds;
    std::uint32_t budget, after;
  };
  for (const Case c : {Case{0, 600, 0}, Case{-1, 600, 0}, Case{nan, 600, 0}, Case{0.001f, 0, 0},
                       Case{10, 600, 600}, Case{1, 60, 60}, Case{50, 3000, 3000},
                       Case{0.0083f, 0, 0}, Case{0.0084f, 1, 1}, Case{1e30f, 4294967295u, 4294967295u}}) {
    EXPECT_EQ(mission_tick_budget(c.seconds), c.budget) << c.seconds;
    EXPECT_EQ(after_contract_tick_count(c.seconds), c.after) << c.seconds;
  }
}

TEST(MissionRunEnd, TheBudgetsLastTickOrTheAfterContractTicksOnceSelfPlayIsDone) {
  LaunchOptions o;
  o.autoplay = true;
  o.mission_seconds = 10;
  MissionRun run = new_mission_run(o);
  EXPECT_EQ(run.draw_interval, 10u);
  EXPECT_EQ(run.contracts_wanted, 1u);  // --contracts 0 counts as 1
  ASSERT_TRUE(run.self_play);
  run.tick = 598;
  EXPECT_FALSE(mission_run_ends(run));
  run.tick = 599;
  EXPECT_TRUE(mission_run_ends(run));

  // --after-contract 0 ends the run on the tick the contract is completed.
  kq::ScopedLogCapture log;
  run.tick = 40;
  note_completed_contracts(run, 1, 2.5);
  EXPECT_TRUE(run.after_contract && run.self_play_finished);
  EXPECT_EQ(run.finish_tick, 40u);
  EXPECT_TRUE(mission_run_ends(run));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "autoplay: contract 1 completed after 0.7 s of play (2.5 s here)"}));

  // Two contracts: the phase starts at the first, self-play stops at the second; a count seen
  // before changes nothing.
  o.contracts = 2;
  o.after_contract = 1;
  o.autoplay = false;
  MissionRun two = new_mission_run(o);
  EXPECT_EQ(two.draw_interval, 30u);
  EXPECT_EQ(two.after_contract_ticks, 60u);
  two.tick = 100;
  note_completed_contracts(two, 1, 0);
  EXPECT_TRUE(two.after_contract);
  EXPECT_FALSE(two.self_play_finished);
  two.tick = 200;
  note_completed_contracts(two, 1, 0);
  note_completed_contracts(two, 2, 0);
  EXPECT_EQ(two.contract_done_tick, 100u);
  EXPECT_EQ(two.finish_tick, 200u);
  two.tick = 259;
  EXPECT_FALSE(mission_run_ends(two));
  two.tick = 260;
  EXPECT_TRUE(mission_run_ends(two));
}

TEST(SelfPlayMarkers, EveryListedMarkerIsShownUnderItsLabel) {
  mission::ObjectiveMarker m;
  m.label = "verify";
  m.name = "Soldier 1";
  m.guid = 0x40;
  m.position = {1, 2, 3};
  m.alive = false;
  const auto out = self_play_markers({m});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (autoplay::ObjectiveMarker{"verify", "Soldier 1", 0x40, Vec3(1, 2, 3), true}));
}

TEST(SelfPlayTutorial, EachChangeOfTheBoxIsLoggedOnce) {
  kq::ScopedLogCapture log;
  MissionRun run;
  run.tick = 120;
  note_tutorial_box(run, std::nullopt);
  note_tutorial_box(run, std::string("Press E"));
  note_tutorial_box(run, std::string("Press E"));
  note_tutorial_box(run, std::nullopt);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "autoplay: the tutorial box reads Some(\"Press E\") at 2.0 s",
                             "autoplay: the tutorial box reads None at 2.0 s"}));
}

// A flat game with her on the ground and the mission install's scripts.
struct MissionShot : ::testing::Test, testing::FlatScenario {
  alpha::testing::TempDir dir;

  void with_scripts(const std::string& init) {
    const auto data = alpha::testing::write_mission_install(dir, init, {{0x20, "Barrel 3"}});
    install = engine::GameInstall{dir.path(), data};
    flat.her_at(Vec3(0, 0, 0));
  }
  std::expected<std::shared_ptr<mission::MissionPlay>, Error> run() {
    auto in = inputs();
    // The HUD's log and the pictures go beside the picture: into the test's own folder.
    in.out = dir.path() / "a.ppm";
    return run_mission_shot(in, dir.path() / "mission.log");
  }
  static std::vector<std::string> starting(const kq::ScopedLogCapture& log, std::string_view head) {
    return testing::lines_starting(log, head);
  }
};

TEST_F(MissionShot, SelfPlayCompletesTheContractAndTheRunEndsAfterItsTicks) {
  with_scripts(
      "Event.Create('TimerRelative', {0.5}, function() "
      "Player.SetOutfit(1, 'Jungle_Outfit') Tq.ContractCompleted() end)");
  auto& jeep = flat.vehicle("jeep", "car", Vec3(10, 1, 10));
  jeep.guid = 0x77;
  // One the scripts placed whose body is gone.
  traffic::VehicleInPlay gone;
  gone.name = "truck";
  gone.guid = 0x78;
  flat.game.scene.vehicles.push_back(std::move(gone));
  flat.vehicle("traffic car", "car", Vec3(50, 1, 10));
  options.autoplay = true;
  options.mission_seconds = 20;
  options.after_contract = 1;
  kq::ScopedLogCapture log;
  const auto played = run();
  ASSERT_TRUE(played) << kq::display(played.error());
  ASSERT_TRUE(*played);
  EXPECT_TRUE(mission::running_host((*played)->session));
  // The HUD started after the contract keeps its log beside the picture.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a-late-hud.log"));

  const auto waited = starting(log, "mission scripts ");
  ASSERT_EQ(waited.size(), 1u);
  EXPECT_TRUE(waited[0].starts_with("mission scripts running after ")) << waited[0];
  EXPECT_EQ(starting(log, "outfit: "), (std::vector<std::string>{"outfit: rosalyn dressed as Jungle_Outfit"}));
  EXPECT_EQ(flat.game.scene.model_override, assets::hash_name("Jungle_Outfit"));
  const auto done = starting(log, "autoplay: contract ");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].starts_with("autoplay: contract 1 completed after 0.")) << done[0];
  // Self-play stepped up to the contract, then the run played on 60 ticks.
  const auto report = starting(log, "autoplay: ");
  const auto closing = std::find_if(report.begin(), report.end(),
                                    [](const std::string& l) { return l.find(" s played, ") != l.npos; });
  ASSERT_NE(closing, report.end());
  EXPECT_TRUE(closing->ends_with(" s played, 0 hops")) << *closing;
  EXPECT_EQ(report.back(), "autoplay: no story character within 40 m");
  const auto vehicles = starting(log, "mission vehicle ");
  ASSERT_EQ(vehicles.size(), 2u);
  EXPECT_TRUE(vehicles[0].starts_with("mission vehicle jeep at [10.0, ")) << vehicles[0];
  EXPECT_EQ(vehicles[1], "mission vehicle truck not placed");
  const auto summary = starting(log, "mission: player at ");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_TRUE(summary[0].ends_with("; objectives []; 0 markers; message None; status None")) << summary[0];
  // Frames every 10th tick from tick 0 of the loop, then the settle loop's.
  EXPECT_GE(flat.frames.frames(), 4u);
}

TEST_F(MissionShot, WithoutSelfPlayTheBudgetIsPlayedAndSheIsHurtAtTick480) {
  with_scripts("");
  options.mission_seconds = 8.02f;  // 481 ticks
  options.hurt = 30;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(run());
  EXPECT_EQ(starting(log, "hurt: "), (std::vector<std::string>{"hurt: her health 100.0 -> 30.0"}));
  EXPECT_TRUE(starting(log, "autoplay").empty());
  // One tick short of 481, she is never hurt.
  options.mission_seconds = 8.0f;
  kq::ScopedLogCapture again;
  ASSERT_TRUE(run());
  EXPECT_TRUE(starting(again, "hurt: ").empty());
}

TEST_F(MissionShot, ABudgetOfNoTicksGoesStraightToTheEnd) {
  with_scripts("");
  options.mission_seconds = 0.001f;
  options.autoplay = true;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(run());
  const auto closing = starting(log, "autoplay: ");
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing[0], "autoplay: 0.0 s played, 0 hops; the contract was not completed");
  EXPECT_EQ(starting(log, "mission: player at ").size(), 1u);
}

TEST_F(MissionShot, ScriptsThatStopEndTheWaitAndTheTicksArePlayedAnyway) {
  // No archive at all: the reader fails, the status says the scripts stopped.
  install = engine::GameInstall{dir.path(), dir.path() / "data"};
  flat.her_at(Vec3(0));
  options.mission_seconds = 1;
  kq::ScopedLogCapture log;
  const auto played = run();
  ASSERT_TRUE(played);
  const auto waited = starting(log, "mission scripts ");
  ASSERT_EQ(waited.size(), 1u);
  EXPECT_TRUE(waited[0].starts_with("mission scripts not running after ")) << waited[0];
  const auto summary = starting(log, "mission: player at ");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_NE(summary[0].find("status Some(\"Mission scripts stopped: "), std::string::npos) << summary[0];
}

}  // namespace
}  // namespace kq::alpha::testruns
