// The runtime's tick: sprite animations, interpolations, update and completion callbacks,
// `ZuvGuiBase.Run`, and the errors they leave.
#include <gtest/gtest.h>

#include "kq-game/tests/gui/gui_fixture.hpp"

namespace kq::game::gui {
namespace {

using Tick = testing::GuiState;

TEST_F(Tick, SpriteAnimationSteps) {
  run("S = G.CreateSpriteWidget('s') G.AnimateSprite(S, 5, 2, 1)");
  EXPECT_EQ(widget(1).sprite_frame, 5u);
  std::vector<std::uint32_t> frames;
  // Frames 5 down to 2 are four frames in one second, so each lasts 0.25 s. The third tick already
  // shows frame 2; the fourth uses up the last frame's time and ends the animation there.
  for (int i = 0; i < 4; ++i) {
    tick_gui_runtime(L(), 0.25);
    frames.push_back(widget(1).sprite_frame);
  }
  EXPECT_EQ(frames, (std::vector<std::uint32_t>{4, 3, 2, 2}));
  EXPECT_FALSE(widget(1).sprite_animation);

  struct Case {
    const char* call;
    double dt;
    std::uint32_t frame;
    bool running;
  };
  // Both end frames count. Looping over 0 to 3 for 1.25 s is five steps of four, which lands on
  // frame 1; from 9 down to 6, half a second is two steps, so 7. The range 0 to 4294967295 has
  // 2^32 frames, one more than 32 bits can count, and half of it is 2147483648. With no duration a
  // looping animation stays on its first frame and keeps running.
  const Case cases[] = {
      {"G.AnimateSprite(S, 3, 8, 0)", 0.01, 8, false},           // no duration: straight to the end
      {"G.AnimateSprite(S, 0, 3, 1, true)", 1.25, 1, true},      // looping wraps
      {"G.AnimateSprite(S, 9, 6, 1, 1)", 0.5, 7, true},           // looping downwards
      {"G.AnimateSprite(S, 0, 4294967295, 1, true)", 0.5, 2147483648u, true},
      {"G.AnimateSprite(S, 0, 4294967295, 0, true)", 0.5, 0, true},  // 2^32 steps: no wrap to zero
      {"G.AnimateSprite(S, 0, 4294967295, 0)", 0.5, 4294967295u, false},
  };
  for (const auto& c : cases) {
    run(c.call);
    tick_gui_runtime(L(), c.dt);
    EXPECT_EQ(widget(1).sprite_frame, c.frame) << c.call;
    EXPECT_EQ(widget(1).sprite_animation.has_value(), c.running) << c.call;
  }
  // AnimateSprite shows the first frame at once, before a tick, and halting keeps the frame
  // reached instead of going to the end.
  run("G.AnimateSprite(S, 1, 9, 10, true) G.HaltSpriteAnimation(S)");
  EXPECT_FALSE(widget(1).sprite_animation);
  EXPECT_EQ(widget(1).sprite_frame, 1u);
}

TEST_F(Tick, InterpolationMovesAndTurns) {
  // Only the top left corner is given a target, and the 100 by 50 size is kept. After one of two
  // seconds the corner is half-way, at 100,50, and the opposite corner has moved with it to
  // 200,100.
  run("W = G.CreateImageWidget('w') G.SetWidgetLocation(W, 0, 0, 100, 50) G.InterpolateWidget(W, 2, 200, 100)");
  tick_gui_runtime(L(), 1.0);
  EXPECT_EQ(text("return table.concat({G.GetWidgetLocation(W)}, ',')"), "100,50,200,100");
  tick_gui_runtime(L(), 1.0);
  EXPECT_EQ(text("return table.concat({G.GetWidgetLocation(W)}, ',')"), "200,100,300,150");
  EXPECT_FALSE(widget(1).interpolation);

  struct Case {
    const char* args;
    float target;
  };
  // Turning from 350 to 10 with direction 1 goes upwards through 360, so the target is stored as
  // 370, a turn of 20 degrees. With -1, or with no direction, it stays 10.
  const Case turns[] = {{"17, 1", 370}, {"17, -1", 10}, {"17", 10}};
  for (const auto& c : turns) {
    // The direction is whatever follows the first four characters, "1" or "-1". A bare "17" stands
    // for leaving that argument out of the call.
    std::string dir = std::string(c.args) == "17" ? "" : std::string(c.args).substr(4);
    run("G.SetImageRotation(W, 350) G.InterpolateWidget(W, 1, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil,"
        " nil, nil, nil, nil, 10" + (dir.empty() ? std::string() : ", " + dir) + ")");
    // No tick comes before this, because the target is settled when InterpolateWidget is called.
    EXPECT_EQ(widget(1).interpolation->rotation_target, c.target) << c.args;
  }
  // Three colour numbers: the colour is not interpolated; a uv target of -1 leaves it alone.
  run("G.SetImageRotation(W, 0) G.InterpolateWidget(W, 1, 0, 0, nil, nil, -1, 0.5, nil, nil, nil, nil, 0, 0, 0)");
  tick_gui_runtime(L(), 1.0);
  EXPECT_EQ(widget(1).colour, (Colour{255, 255, 255, 255}));
  EXPECT_EQ(widget(1).uv, (std::array<float, 4>{0, 0.5f, 1, 1}));
  EXPECT_EQ(widget(1).rect, (Rect{0, 0, 100, 50}));
  // Starting half-way, colour to every descendant.
  run("C = G.CreateWidget('c') G.AddWidgetChild(W, C)"
      " G.InterpolateWidget(W, 1, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, 0, 0, 0, 0, nil, nil, 0.5)");
  // A tick of zero seconds adds no progress, so the starting fraction 0.5 alone takes 255 down to
  // 127.5. The child shows it though only its parent was interpolated.
  tick_gui_runtime(L(), 0.0);
  EXPECT_EQ(widget(2).colour, (Colour{127.5f, 127.5f, 127.5f, 127.5f}));
}

TEST_F(Tick, CompletionCallbacksRunOnceInTheFinishingTick) {
  run(R"(
    Log = {}
    W = G.CreateWidget('w')
    G.InterpolateWidget(W, 0, 10, 20, nil, nil, nil, nil, nil, nil, function(o) Log[#Log + 1] = o.n end, {n = 'done'})
  )");
  tick_gui_runtime(L(), 0.016);
  EXPECT_EQ(text("return table.concat(Log, ',')"), "done");
  EXPECT_EQ(widget(1).rect[0], 10);
  tick_gui_runtime(L(), 0.016);
  EXPECT_EQ(text("return table.concat(Log, ',')"), "done");
  // The finished callback has to leave the registry's list as well; otherwise every completed
  // interpolation would keep its function alive.
  EXPECT_EQ(number("return #debug.getregistry().kq_gui_callbacks"), 0);
  // A replaced interpolation's callback never runs.
  run(R"(
    G.InterpolateWidget(W, 1, 0, 0, nil, nil, nil, nil, nil, nil, function() Log[#Log + 1] = 'first' end)
    G.InterpolateWidget(W, 1, 0, 0, nil, nil, nil, nil, nil, nil, function() Log[#Log + 1] = 'second' end)
  )");
  // Two half-second ticks finish the one-second interpolation, and the third would show a callback
  // that ran again.
  for (int i = 0; i < 3; ++i) tick_gui_runtime(L(), 0.5);
  EXPECT_EQ(text("return table.concat(Log, ',')"), "done,second");
}

TEST_F(Tick, UpdateCallbacksErrorsAndRun) {
  run(R"(
    Log = {}
    A = G.CreateWidget('a') B = G.CreateWidget('b')
    G.SetWidgetUpdateCallback(A, function(dt) Log[#Log + 1] = dt end)
    G.SetWidgetUpdateCallback(B, function() error('bad update') end)
    ZuvGuiBase = {Run = function() Runs = (Runs or 0) + 1 error('bad run') end}
  )");
  tick_gui_runtime(L(), 0.25);
  tick_gui_runtime(L(), 0.5);
  EXPECT_EQ(text("return table.concat(Log, ',')"), "0.25,0.5");
  EXPECT_EQ(number("return Runs"), 2);
  // Each tick leaves two errors, the update callback's first and then Run's, so a failing callback
  // does not keep Run from being called. The line numbers belong to the expected texts: a line
  // added to the script above them changes both.
  ASSERT_EQ(rt->errors.size(), 4u);
  EXPECT_EQ(rt->errors[0], "gui callback: test:6: bad update");
  EXPECT_EQ(rt->errors[1], "ZuvGuiBase.Run: test:7: bad run");
  // A sleeping widget's update callback waits; the callback stays registered.
  run("G.SetWidgetSleep(A, true)");
  tick_gui_runtime(L(), 1);
  EXPECT_EQ(text("return table.concat(Log, ',')"), "0.25,0.5");
  // Setting something that is not a function removes the callback, and a ZuvGuiBase that is not a
  // table is passed over without an error.
  run("G.SetWidgetUpdateCallback(B, 'not a function') ZuvGuiBase = 'x'");
  rt->errors.clear();
  tick_gui_runtime(L(), 1);
  EXPECT_TRUE(rt->errors.empty());
  EXPECT_FALSE(widget(2).update_callback);
}

TEST_F(Tick, NativesCalledFromCallbacksFindTheRuntime) {
  // The widget deletes itself while its own update callback is running, so the tick must not count
  // on it still being there afterwards. The new widget is made first, while 1 is still in use, and
  // so gets id 2.
  run(R"(
    W = G.CreateWidget('w')
    G.SetWidgetUpdateCallback(W, function()
      local n = G.CreateWidget('made in a callback')
      G.DeleteWidget(W)
      G.PlayMovie(n)
    end)
  )");
  tick_gui_runtime(L(), 0.1);
  EXPECT_FALSE(find_widget(*rt, 1));
  EXPECT_EQ(widget(2).name, "made in a callback");
  EXPECT_TRUE(rt->errors.empty());
}

}  // namespace
}  // namespace kq::game::gui
