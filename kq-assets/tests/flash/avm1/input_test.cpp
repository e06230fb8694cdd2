/*
 * Feeds pointer and key events to a scripted player and compares the trace lines its handlers
 * write with the exact lines expected. A small movie built in memory installs the handlers from a
 * frame action when its scripts start; the tests add listeners by running further blocks on the
 * root clip. Pointer place, pressed button, held keys and the message list carry over from one
 * call to the next, so the order of calls inside a test matters. Draining the messages after a
 * step ties its lines to the events that caused them.
 */
#include <gtest/gtest.h>

#include "kq-assets/flash/avm1/input.hpp"
#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;

namespace {

// Pushes the object, the event name and an unnamed function, in the order SetMember needs them.
// The clip is looked up at run time, so "this" works as well as a clip's name.
tw::Bytes handler(const std::string& clip, const std::string& event, const std::string& text) {
  return tw::seq({get_var(clip), tw::push({event}), tw::define_function("", {}, tw::trace_of({text})),
                  tw::op(0x4F)});
}

// Two 10x10 squares in sprites b1 (at 0, 0) and b2 (at 5, 0), b2 above b1; b2 is a button,
// b1 handles only onRollOut (still a button); the root listens to mouse moves.
av::ScriptedPlayer button_player() {
  tw::MovieSpec spec;
  // Lengths are in twips, twenty to a pixel: 200 gives the 10-pixel side and tx = 100 shifts b2 by
  // 5, so the squares cover x 0 to 10 and 5 to 15 and share 5 to 10.
  spec.tags = {tw::rect_shape(1, 0, 0, 200, 200, {255, 0, 0, 255}),
               tw::define_sprite(2, 1, {tw::place_object2({.depth = 1, .character_id = 1}), tw::show_frame()}),
               tw::place_object2({.depth = 1, .character_id = 2, .name = "b1"}),
               tw::place_object2({.depth = 2, .character_id = 2, .matrix = tw::MatrixSpec{.tx = 100}, .name = "b2"}),
               tw::do_action(tw::action_block({
                   handler("b2", "onRollOver", "over"), handler("b2", "onRollOut", "out"),
                   handler("b2", "onPress", "press"), handler("b2", "onRelease", "release"),
                   handler("b2", "onReleaseOutside", "outside"), handler("b1", "onRollOut", "b1 out"),
                   handler("this", "onMouseMove", "move"),
                   get_var("b1"), tw::push({std::string("onPress"), std::string("not a function")}), tw::op(0x4F),
               })),
               tw::show_frame()};
  auto movie = fl::load_movie(std::move(*fl::read_swf_header(tw::build_movie(spec))));
  return av::start_movie_scripts(fl::new_player(movie));
}

// The exchange leaves an empty list behind, so the next take sees just the lines written since.
std::vector<std::string> take(av::ScriptedPlayer& sp) { return std::exchange(sp.interpreter->messages, {}); }

}  // namespace

TEST(Input, PointerAndButtons) {
  auto sp = button_player();
  EXPECT_TRUE(take(sp).empty());
  av::player_mouse_move(sp, 12, 5);
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: move", "trace: over"}));
  // The pointer has not changed place, so not even the root's move handler runs.
  av::player_mouse_move(sp, 12, 5);
  EXPECT_TRUE(take(sp).empty());
  // Both overlap here: b1 comes later in display-object order (children descend by depth), so
  // it takes the pointer.
  av::player_mouse_move(sp, 7, 5);
  // b2 loses the pointer and says so; b1 gains it silently, having no onRollOver.
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: move", "trace: out"}));
  av::player_mouse_move(sp, 12, 5);
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: move", "trace: b1 out", "trace: over"}));
  av::player_mouse_down(sp);
  EXPECT_EQ(take(sp), std::vector<std::string>{"trace: press"});
  av::player_mouse_move(sp, 2, 5);  // onto b1 only
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: move", "trace: out"}));
  av::player_mouse_up(sp);
  // The press began on b2 and ends away from it, so b2 gets the outside form of the release.
  EXPECT_EQ(take(sp), std::vector<std::string>{"trace: outside"});
  av::player_mouse_move(sp, 50, 50);
  // The line from b1 shows that it had become the rolled-over button by then.
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: move", "trace: b1 out"}));
  auto regions = av::button_regions(sp);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].path, "_level0.b2");
  EXPECT_TRUE(regions[0].shown);
  ASSERT_TRUE(regions[0].bounds);
  EXPECT_FLOAT_EQ(regions[0].bounds->xmin, 5);
  EXPECT_FLOAT_EQ(regions[0].bounds->xmax, 15);
  // An invisible parent hides a button.
  auto b2 = fl::find_child_by_name(sp.player, 0, "b2");
  // Object 0 is the root. The same point gives no button while the root is hidden and b2 again
  // once it is shown.
  sp.player.objects[0].visible = false;
  EXPECT_FALSE(av::player_update_rollover(sp, 12, 5));
  sp.player.objects[0].visible = true;
  EXPECT_EQ(av::player_update_rollover(sp, 12, 5), b2);
}

TEST(Input, KeysAndListeners) {
  auto sp = button_player();
  take(sp);
  // l = {onKeyDown, onKeyUp}; Key.addListener(l) twice lists it once.
  auto block = std::make_shared<const std::vector<uint8_t>>(tw::action_block({
      tw::push({std::string("l"), 0}), tw::op(0x43), tw::op(0x1D), handler("l", "onKeyDown", "down"),
      handler("l", "onKeyUp", "up"),
      get_var("l"), tw::push({1, std::string("Key")}), tw::op(0x1C), tw::push({std::string("addListener")}),
      tw::op(0x52), tw::op(0x17),
      get_var("l"), tw::push({1, std::string("Key")}), tw::op(0x1C), tw::push({std::string("addListener")}),
      tw::op(0x52), tw::op(0x17)}));
  av::run_clip_actions(*sp.interpreter, sp.player, 0, block);
  EXPECT_EQ(sp.interpreter->key_listeners.size(), 1u);
  av::player_key_down(sp, 65);
  av::player_key_down(sp, 65);
  // The second key down calls the listener again but does not list the key twice, so one key up
  // empties the list.
  EXPECT_EQ(sp.interpreter->held_keys, std::vector<int32_t>{65});
  av::player_key_up(sp, 65);
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: down", "trace: down", "trace: up"}));
  EXPECT_TRUE(sp.interpreter->held_keys.empty());
  auto probe = std::make_shared<const std::vector<uint8_t>>(tw::action_block({
      tw::push({0, std::string("Key")}), tw::op(0x1C), tw::push({std::string("getCode")}), tw::op(0x52),
      tw::op(0x26), get_var("Key.LEFT"), tw::op(0x26)}));
  av::run_clip_actions(*sp.interpreter, sp.player, 0, probe);
  // getCode still answers 65 after the key is released.
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: 65", "trace: 37"}));
}

TEST(Input, WidthFromDrawnBounds) {
  auto sp = button_player();
  take(sp);
  auto b2 = fl::find_child_by_name(sp.player, 0, "b2");
  sp.player.objects[*b2].matrix.a = 2;
  auto probe = std::make_shared<const std::vector<uint8_t>>(tw::action_block({
      get_var("b2._width"), tw::op(0x26), get_var("b2"), tw::push({std::string("_width"), 40}), tw::op(0x4F),
      get_var("b2._width"), tw::op(0x26)}));
  av::run_clip_actions(*sp.interpreter, sp.player, 0, probe);
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: 20", "trace: 40"}));
  // Scale 2 makes the 10-pixel square 20 wide; asking for 40 doubles the scale to 4.
  EXPECT_FLOAT_EQ(sp.player.objects[*b2].matrix.a, 4);
}

TEST(Input, MouseListenersAndReleaseOnTheButton) {
  auto sp = button_player();
  take(sp);
  // m = {onMouseDown, onMouseUp, onMouseMove}; Mouse.addListener(m); the root also has onKeyDown,
  // which clips never get.
  auto block = std::make_shared<const std::vector<uint8_t>>(tw::action_block(
      {tw::push({std::string("m"), 0}), tw::op(0x43), tw::op(0x1D),
       handler("m", "onMouseDown", "m down"), handler("m", "onMouseUp", "m up"),
       handler("m", "onMouseMove", "m move"), handler("this", "onKeyDown", "root key"),
       get_var("m"), tw::push({1, std::string("Mouse")}), tw::op(0x1C),
       tw::push({std::string("addListener")}), tw::op(0x52), tw::op(0x17)}));
  av::run_clip_actions(*sp.interpreter, sp.player, 0, block);
  av::player_mouse_move(sp, 12, 5);
  // The clip's own handler runs first, then the listener, then the change of rollover.
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: move", "trace: m move", "trace: over"}));
  av::player_mouse_down(sp);
  av::player_mouse_up(sp);
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: m down", "trace: press", "trace: m up",
                                                "trace: release"}));
  av::player_key_down(sp, 65);
  EXPECT_TRUE(take(sp).empty());
  // The key is recorded even though no handler ran for it.
  EXPECT_EQ(sp.interpreter->last_key, 65);
}
