// The whole game's front end in the running game on the small island, over its shell.wad and
// the real HUD thread: the menus hold the window and take the keys until their new game
// starts play with the hero they chose.
#include <gtest/gtest.h>

#include <thread>

#include "kq-alpha/tests/app/running_game_fixture.hpp"

namespace kq::alpha {
namespace {

using std::chrono::milliseconds;
using testing::IslandWindow;

input::KeyCode key(std::string_view name) { return input::key_code_from_name(name).value(); }

void press(RunningGame& g, std::string_view name) {
  g.on_window_event(WindowEvent{WindowEvent::Key{key(name), true, false}});
  g.on_window_event(WindowEvent{WindowEvent::Key{key(name), false, false}});
}

bool has_line(const kq::ScopedLogCapture& log, std::string_view line) {
  const auto lines = log.lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct FrontEndWindow {
  IslandWindow w{[] {
    testing::IslandSetup setup;
    setup.front_end = true;
    return setup;
  }()};
  // Frames 20 ms apart on the game's clock, each given a little of the HUD thread's time,
  // until `done` or about twenty seconds; `each` runs before every frame.
  bool frames_until(const std::function<bool()>& done, const std::function<void(int)>& each = {}) {
    for (int i = 0; i < 2000; ++i) {
      if (each) each(i);
      w.clock += milliseconds(20);
      w.game->on_window_event(WindowEvent{WindowEvent::Redraw{}});
      if (done()) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
  bool menus_running() {
    frontend::ShellFlow* flow = w.game->front_end();
    return flow && flow->link && flow->link->status() == frontend::MenuStatus::Running;
  }
};

TEST(RunningGameFrontEnd, TheMenusHoldTheWindowUntilTheirNewGameStartsPlay) {
  FrontEndWindow f;
  ASSERT_TRUE(f.w.game);
  RunningGame& g = *f.w.game;
  kq::ScopedLogCapture log;
  g.on_window_event(WindowEvent{WindowEvent::Focused{true}});
  ASSERT_TRUE(f.frames_until([&] { return f.menus_running(); })) << log.text();
  EXPECT_TRUE(has_line(log, "flow: front end")) << log.text();
  EXPECT_TRUE(g.front_end_menus());
  // The menus were handed the settings page, with the window's display.
  ASSERT_TRUE(g.front_end()->settings);
  EXPECT_EQ(g.front_end()->settings->video, (mission::Video{320, 200, std::nullopt}));
  // The mouse stays free for the menus.
  EXPECT_FALSE(g.flags().capture.captured);

  // Escape goes to the menus, not to the bindings: no pause menu opens, and the world stands
  // still; the frames draw the front end alone (no title, no HUD exchange).
  kq::take_profile();
  press(g, "Escape");
  ASSERT_TRUE(f.frames_until([&] { return g.front_end()->key_queue.empty(); }));
  EXPECT_FALSE(g.flags().menu_open);
  bool stepped = false, hud = false;
  for (const auto& e : kq::take_profile()) {
    stepped = stepped || e.label == "game";
    hud = hud || e.label == "hud";
  }
  EXPECT_FALSE(stepped);
  EXPECT_FALSE(hud);
  EXPECT_EQ(f.w.window->title, "");

  // Enter starts the shell (the menu movie's start prompt); N then starts a new game as
  // Rosalyn. N is pressed again now and then until the shell has started and takes it.
  press(g, "Enter");
  ASSERT_TRUE(f.frames_until([&] { return !g.front_end_menus(); },
                             [&](int i) {
                               if (i % 40 == 39) press(g, "KeyN");
                             }))
      << log.text();
  EXPECT_TRUE(has_line(log, "flow: the shell starts a new game as Rosalyn (Rosalyn)")) << log.text();
  EXPECT_TRUE(has_line(log, "hero: playing as rosalyn")) << log.text();
  EXPECT_EQ(g.config().hero, Hero::Rosalyn);
  EXPECT_EQ(g.game().scene.hero_choice, Hero::Rosalyn);
  EXPECT_EQ(g.front_end()->link, nullptr);

  // Play: the world steps, and Escape now reaches the bindings and opens the pause menu.
  kq::take_profile();
  f.w.clock += milliseconds(50);
  g.on_window_event(WindowEvent{WindowEvent::Redraw{}});
  stepped = false;
  for (const auto& e : kq::take_profile()) stepped = stepped || e.label == "game";
  EXPECT_TRUE(stepped);
  press(g, "Escape");
  f.w.clock += milliseconds(20);
  g.on_window_event(WindowEvent{WindowEvent::Redraw{}});
  EXPECT_TRUE(g.flags().menu_open);
}

TEST(RunningGameFrontEnd, InputsCaughtForTheKeyTableGoToTheMenusWhileTheyShow) {
  FrontEndWindow f;
  ASSERT_TRUE(f.w.game);
  RunningGame& g = *f.w.game;
  kq::ScopedLogCapture quiet;
  g.on_window_event(WindowEvent{WindowEvent::Focused{true}});
  ASSERT_TRUE(f.frames_until([&] { return f.menus_running(); }));
  g.flags().key_capture = true;
  g.on_window_event(WindowEvent{WindowEvent::Key{key("KeyQ"), true, false}});
  EXPECT_FALSE(g.flags().key_capture);
  EXPECT_EQ(g.front_end()->capture_queue,
            (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0, key("KeyQ")}}));
  EXPECT_TRUE(g.front_end()->key_queue.empty());
}

TEST(RunningGameFrontEnd, PauseQuitWithAFrontEndStartsTheProgramAgainAtIt) {
  FrontEndWindow f;
  ASSERT_TRUE(f.w.game);
  RunningGame& g = *f.w.game;
  kq::ScopedLogCapture log;
  PlayFlags flags;
  News news;
  news.unloading = true;
  carry_out_news(flags, g.config(), news, g);
  EXPECT_TRUE(flags.restart_to_front_end);
  EXPECT_FALSE(g.exit_requested());
  EXPECT_TRUE(has_line(log, "pause: Quit: back to the front end")) << log.text();
}

}  // namespace
}  // namespace kq::alpha
