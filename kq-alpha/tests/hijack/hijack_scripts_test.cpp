#include "kq-alpha/hijack/hijack_scripts.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/hijack/rider_scene.hpp"
#include "kq-core/log.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::hijack {
namespace {

namespace kg = ::kq::game;
using input::Action;
using testing::count_lines;

TEST(HijackScripts, AMouseFlick) {
  const struct {
    double x, y;
    std::optional<std::uint32_t> code;
  } cases[] = {
      {40, 0, std::nullopt}, {40.5, 0, kRPadRight}, {-41, 0, kRPadLeft},     {50, 50, kRPadRight},
      {0, 41, kRPadDown},    {0, -41, kRPadUp},     {30, -40, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(flick_code(c.x, c.y), c.code) << c.x << ", " << c.y;
}

// The hijack scene with the hijack scripts running in a real host, the car's table built, and
// her on foot 2 m beyond the car's right side.
struct ScriptsScene : testing::RiderScene {
  input::InputState input;
  HijackTick tick{input};
  ScriptsScene() {
    std::get<ScriptsRunning>(state.script_host).host =
        std::move(*kg::setup_host(kg::MissionScripts{}, "Rosalyn", {}));
    car(0, 0, {{"Driver", "VZ Soldier"}});
    hero_at(car_origin(0) + Vec3(3.0f, 0, 0));
  }
  kg::ScriptHost& host() { return *std::get<ScriptsRunning>(state.script_host).host; }
  void tick_once() { load_hijack_scripts(state, scene, game, tick, 1.0f / 60); }
};

TEST(HijackScripts, TheEntranceInReachAndItsTrigger) {
  ScriptsScene s;
  s.tick_once();
  // The table is built once and the hijackable models given to the game.
  EXPECT_EQ(s.game.hijackable_models, std::set<std::uint32_t>{testing::kCarModel});
  // Her distance to the footprint is exactly 2 m: in reach of the radius-0 entrance, which is
  // found first at the same (origin) point as the radius-1 one.
  ASSERT_TRUE(s.state.entrance);
  EXPECT_EQ(s.state.entrance->entrance.hijack_script, 0x5c1u);
  EXPECT_EQ(s.state.entrance->crew_name, "VZ Soldier");
  EXPECT_EQ(s.state.entrance->vehicle_name, "Car");

  // A grapple request with nothing in reach is logged once and cleared.
  s.scene.hero->body.position += Vec3(10, 0, 0);
  s.game.grapple_request = true;
  s.input.pressed.insert(Action::Use);
  ScopedLogCapture log;
  s.tick_once();
  s.tick_once();
  EXPECT_FALSE(s.state.entrance);
  EXPECT_EQ(count_lines(log, "grapple: no hijack in reach at the entrance"), 1u);
  EXPECT_FALSE(s.game.grapple_request);
  EXPECT_TRUE(s.input.pressed.contains(Action::Use));  // not taken without an entrance

  // Back in reach, `use` is taken even though the start fails (no script has the key).
  s.scene.hero->body.position -= Vec3(10, 0, 0);
  s.tick_once();
  EXPECT_FALSE(s.input.pressed.contains(Action::Use));
  EXPECT_FALSE(s.state.stage);
}

TEST(HijackScripts, PadPressesAreDroppedWhileNoHijackRuns) {
  for (const bool running : {false, true}) {
    ScriptsScene s;
    if (!running) s.state.script_host = ScriptsGone{};
    s.input.pressed.insert(Action::PadA);
    s.input.pressed.insert(Action::PadY);
    s.input.pressed.insert(Action::MoveLeft);
    s.tick_once();
    EXPECT_FALSE(s.input.pressed.contains(Action::PadA));
    EXPECT_FALSE(s.input.pressed.contains(Action::PadY));
    EXPECT_TRUE(s.input.pressed.contains(Action::MoveLeft));
  }
}

TEST(HijackScripts, DuringAHijackHerInputBecomesControllerCodes) {
  ScriptsScene s;
  s.state.stage = HijackStage::Zero;
  // A press and a hold in one tick: an input and a held report.
  s.input.pressed.insert(Action::PadA);
  s.input.held.insert(Action::PadA);
  s.input.mouse_delta = {0, 45};
  s.tick_once();
  EXPECT_EQ(s.host().context->pad_queue.size(), 2u);  // the flick and the press
  EXPECT_EQ(s.state.held_controls, std::vector<std::uint32_t>{kRPadDown});
  EXPECT_EQ(s.input.mouse_delta, (std::array<double, 2>{0, 0}));
  // Held on: reported once; a flick held on pushes once.
  s.input.mouse_delta = {0, 45};
  s.tick_once();
  EXPECT_EQ(s.host().context->pad_queue.size(), 2u);
  EXPECT_EQ(s.state.held_controls, std::vector<std::uint32_t>{kRPadDown});
  EXPECT_TRUE(s.host().context->held.contains(kRPadDown));
  // Let go: released once.
  s.input.held.erase(Action::PadA);
  s.tick_once();
  EXPECT_TRUE(s.state.held_controls.empty());
  EXPECT_FALSE(s.host().context->held.contains(kRPadDown));
}

TEST(HijackScripts, TheScriptsStepOnEverySixthTick) {
  ScriptsScene s;
  s.state.stage = HijackStage::Zero;
  s.state.hero_guid = 1;
  std::vector<int> stepped;
  double clock = s.host().clock;
  for (int t = 1; t <= 12; ++t) {
    s.tick_once();
    if (s.host().clock != clock) stepped.push_back(t);
    clock = s.host().clock;
  }
  EXPECT_EQ(stepped, (std::vector<int>{6, 12}));
  EXPECT_EQ(s.state.script_clock, 0.0f);
}

TEST(HijackScripts, TheSlotTakesTheLoadersMessage) {
  {
    auto [tx, rx] = unbounded_channel<HijackDataMessage>();
    HijackState state = new_hijack_state(std::move(rx));
    testing::RiderScene s;
    s.state = std::move(state);
    input::InputState input;
    HijackTick tick{input};
    (void)tx.send(std::unexpected(std::string("no archive")));
    ScopedLogCapture log;
    load_hijack_scripts(s.state, s.scene, s.game, tick, 1.0f / 60);
    EXPECT_EQ(count_lines(log, "hijacks: could not load the scripts: no archive"), 1u);
    EXPECT_TRUE(std::holds_alternative<ScriptsGone>(s.state.script_host));
  }
  {
    auto [tx, rx] = unbounded_channel<HijackDataMessage>();
    testing::RiderScene s;
    s.state = new_hijack_state(std::move(rx));
    input::InputState input;
    HijackTick tick{input};
    ScopedLogCapture log;
    load_hijack_scripts(s.state, s.scene, s.game, tick, 1.0f / 60);
    EXPECT_TRUE(std::holds_alternative<ScriptsLoading>(s.state.script_host));
    (void)tx.send(scene::IslandArchive<scene::VehicleAnimGroups>{});
    load_hijack_scripts(s.state, s.scene, s.game, tick, 1.0f / 60);
    EXPECT_TRUE(hijack_scripts_running(s.state));
    EXPECT_EQ(count_lines(log, "hijacks: scripts loaded"), 1u);
  }
}

}  // namespace
}  // namespace kq::alpha::hijack
