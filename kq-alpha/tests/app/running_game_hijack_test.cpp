#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "kq-alpha/tests/app/running_game_fixture.hpp"
#include "kq-alpha/tests/hijack/rider_scene.hpp"
#include "kq-core/profile.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha {
namespace {

using std::chrono::milliseconds;
using testing::IslandSetup;
using testing::IslandWindow;
namespace kg = ::kq::game;

// One frame a tick later.
void tick_frame(IslandWindow& w) {
  w.clock += milliseconds(17);
  w.game->on_window_event(WindowEvent{WindowEvent::Redraw{}});
}

// The window's game over the archive reader's record with its receiving end.
IslandWindow window_over(Receiver<scene::HijackDataMessage> rx) {
  scene::HijackLoad load;
  load.rx.emplace(std::move(rx));
  load.name = "VZ Soldier";
  IslandSetup setup;
  setup.archive_reader = std::move(load);
  return IslandWindow(std::move(setup));
}

TEST(RunningGameHijack, TheScriptsWaitOnTheArchiveReaderAndAFailedLoadEndsThem) {
  struct Case {
    const char* name;
    bool send_error;  // else the sender is dropped: the channel closes
    const char* line;
  };
  const Case cases[] = {
      {"an error text", true, "hijacks: could not load the scripts: vz.wad is not there"},
      {"a closed channel", false, nullptr},
  };
  for (const Case& c : cases) {
    auto [tx, rx] = unbounded_channel<scene::HijackDataMessage>();
    IslandWindow w = window_over(std::move(rx));
    ASSERT_TRUE(w.game) << c.name;
    game::Game& g = w.game->game();
    EXPECT_TRUE(std::holds_alternative<hijack::ScriptsLoading>(g.hijack.script_host)) << c.name;
    EXPECT_EQ(g.hijack.fallback_crew, std::optional<std::string>("VZ Soldier")) << c.name;

    kq::ScopedLogCapture log;
    // One tick on its own (the frame takes the profile for its pace report): nothing sent yet,
    // the slot keeps waiting.
    (void)kq::take_profile();
    w.game->tick(w.game->flags(), w.game->config());
    EXPECT_TRUE(std::holds_alternative<hijack::ScriptsLoading>(g.hijack.script_host)) << c.name;
    const auto phases = kq::take_profile();
    EXPECT_TRUE(std::any_of(phases.begin(), phases.end(),
                            [](const auto& e) { return e.label == "hijacks"; }))
        << c.name;

    if (c.send_error) {
      (void)tx.send(std::unexpected(std::string("vz.wad is not there")));
    } else {
      Sender<scene::HijackDataMessage>(std::move(tx));
    }
    tick_frame(w);
    tick_frame(w);
    EXPECT_TRUE(std::holds_alternative<hijack::ScriptsGone>(g.hijack.script_host)) << c.name;
    const auto lines = log.lines();
    const auto hijack_lines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("hijacks: ");
    });
    EXPECT_EQ(hijack_lines, c.line ? 1 : 0) << c.name << "\n" << log.text();
    if (c.line) {
      EXPECT_EQ(hijack::testing::count_lines(log, c.line), 1u) << c.name;
    }
  }
}

// The car's hijack script: it shows her, shakes the pad and completes the hijack as soon as it
// starts.
constexpr std::string_view kCarHijack = R"(
Scripts["000005c1"] = {
  StartHijack = function(her, crewman, direction, car)
    Object.SetVisible(her, true)
    Tq.Rumble(her, 1.5)
    Vehicle.HijackComplete(her)
    return true
  end
}
)";

TEST(RunningGameHijack, TheTickRunsTheHijackAndPosesTheRidersInTheScenesList) {
  IslandWindow w;
  ASSERT_TRUE(w.game);
  // The hijack scene (its car with a driver and a gunner, the soldier template, the seat
  // tables) takes the island's place in the window's game, with the hijack scripts running.
  hijack::testing::RiderScene s;
  auto host = kg::setup_host(kg::MissionScripts{}, "Rosalyn", {});
  ASSERT_TRUE(host);
  ASSERT_TRUE(kg::run_snippet(**host, kCarHijack, "car hijack"));
  std::get<hijack::ScriptsRunning>(s.state.script_host).host = std::move(*host);
  s.car(0, 0, {{"Driver", "VZ Soldier"}, {"seat_gunner", "VZ Soldier"}});
  s.hero_in_car(0);
  s.scene.hero->seat.reset();
  s.scene.hero->body.position = hijack::Vec3(2.5f, 0, 0);  // beside the car, within reach
  game::Game& g = w.game->game();
  g.scene = std::move(s.scene);
  g.hijack = std::move(s.state);
  g.camera_follows_hero = true;

  kq::ScopedLogCapture log;
  // Before she acts: the gunner (the one seat the car's tables place) is posed in the scene's
  // list, and the car's entrance is in her reach.
  tick_frame(w);
  ASSERT_EQ(g.scene.riders.size(), 1u) << log.text();
  EXPECT_EQ(g.scene.riders[0].seat, assets::hash_name("seat_gunner"));
  EXPECT_TRUE(g.hijack.entrance);

  w.game->flags().input.pressed.insert(input::Action::Use);
  for (int t = 0; t < 3; ++t) tick_frame(w);
  EXPECT_EQ(hijack::testing::count_lines(log, "hijack: Car started"), 1u) << log.text();
  EXPECT_EQ(hijack::testing::count_lines(log, "hijack: done"), 1u) << log.text();
  EXPECT_FALSE(game::hijacking(g));
  EXPECT_FALSE(g.hijack_game.hijack_in_progress);
  // The pad's shake waits for the next frame's pad poll (the window has no focus here).
  EXPECT_EQ(w.game->flags().rumble_request, 1.5);
  EXPECT_EQ(g.hijack_game.rumble, 0.0);
  // She sits in the driver's seat, drawn there; the gunner is the one rider left.
  ASSERT_TRUE(g.scene.hero->seat);
  EXPECT_EQ(g.scene.hero->seat->vehicle, 0u);
  EXPECT_TRUE(g.hijack_game.hero_seated_drawn);
  ASSERT_EQ(g.scene.riders.size(), 1u);
  EXPECT_EQ(g.scene.riders[0].seat, assets::hash_name("seat_gunner"));
  const hijack::Vec3 car(
      (*engine::vehicle_matrix(g.scene.stream_world->physics, *g.scene.vehicles[0].body))[3]);
  hijack::testing::expect_near(hijack::Vec3(g.scene.riders[0].world[3]),
                               car + hijack::testing::kGunnerPoint);
}

}  // namespace
}  // namespace kq::alpha
