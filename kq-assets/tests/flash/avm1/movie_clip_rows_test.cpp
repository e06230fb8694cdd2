// MovieClip timeline and depth methods at their edges, on a movie with one exported sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;
using tw::PushItem;

namespace {

// Builds small movies in memory, runs hand-assembled AVM1 bytecode against them and checks the
// trace lines it yields, or the player's object state. Small helpers turn a method call into
// bytes. Table tests hand rows of code and expected lines to a shared runner, while the other
// tests keep one rig and run code on it step by step, so later steps there build on the clips,
// drawings and pen left by earlier ones. Clips placed by the timeline sit at their tag depth minus
// 16384, which is where depths such as -16383 come from.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sprite 1 has 10 frames, "intro" on frame 4 and "true" on frame 6; it is exported as Dialog
// and placed on the root as "bar" (tag depth 1). Sprite 2 holds sprite 1 as "inner" at tag
// depth 7 and stands on the root as "box" (tag depth 3).
Rig clip_rig() {
  // A label belongs to the frame closed by the next show_frame, so it must be pushed first: f == 3
  // puts "intro" on the fourth frame, index 3 in the player.
  std::vector<tw::Bytes> frames;
  for (int f = 0; f < 10; ++f) {
    if (f == 3) frames.push_back(tw::frame_label("intro"));
    if (f == 5) frames.push_back(tw::frame_label("true"));
    frames.push_back(tw::show_frame());
  }
  return Rig(
      {tw::define_sprite(1, 10, frames), tw::export_assets({{1, "Dialog"}}),
       tw::define_sprite(
           2, 1,
           {tw::place_object2({.depth = 7, .character_id = 1, .name = "inner"}), tw::show_frame()}),
       tw::place_object2({.depth = 1, .character_id = 1, .name = "bar"}),
       tw::place_object2({.depth = 3, .character_id = 2, .name = "box"}), tw::show_frame()});
}

// Emits target.name(args...) and leaves the result on the stack. CallMethod (0x52) pops the name,
// the object, the argument count and then the arguments from first to last, so the arguments are
// pushed in reverse: for (x, y) the stack from the bottom is y, x, 2, target, name. A caller must
// trace or pop the result.
tw::Bytes call_on(const std::string& target, const std::string& name, std::vector<PushItem> args) {
  std::vector<PushItem> items(args.rbegin(), args.rend());
  items.push_back(static_cast<int32_t>(args.size()));
  return tw::seq({tw::push(items), get_var(target), tw::push({name}), tw::op(0x52)});
}
// target.name(args...) with the result dropped.
tw::Bytes run_on(const std::string& target, const std::string& name, std::vector<PushItem> args) {
  // Pop (0x17) takes off the one value that every call leaves, so calls can be chained without the
  // stack growing.
  return tw::seq({call_on(target, name, std::move(args)), tw::op(0x17)});
}
tw::Bytes trace_var(const std::string& name) { return tw::seq({get_var(name), trace_top()}); }

// Finds a child's object index by name under a parent index, where 0 is the root. A missing name
// fails the test without stopping it and gives 0, so the lines after it would then look at the
// root.
uint32_t child(Rig& r, uint32_t parent, const char* name) {
  auto c = fl::find_child_by_name(r.player, parent, name);
  EXPECT_TRUE(c) << name;
  return c.value_or(0);
}

void run_clip_rows(const std::vector<Row>& rows) {
  // The predicate picks out messages that start with "attachMovie"; the row with the missing
  // symbol expects such a message among its traced values. Rows list bare values, without the
  // "trace: " that direct runs compare against.
  run_rows(rows, clip_rig,
                      [](const std::string& w) { return w.starts_with("attachMovie"); });
}

}  // namespace

TEST(MovieClipRows, GotoFrames) {
  // Jumps and then reads _currentframe back, so each go() adds exactly one expected value.
  auto go = [](PushItem frame) {
    return tw::seq({run_on("bar", "gotoAndStop", {frame}), trace_var("bar._currentframe")});
  };
  // Numbers are truncated and then clamped to 1..10: 2.9 gives 2, 999 gives 10, and NaN gives 1
  // like the negatives. The text "3" matches no label and is read as a number, while the boolean
  // true is looked up as the text "true" and lands on frame 6.
  run_clip_rows({
      {"numbers count from 1 and are held to the timeline",
       {go(3), go(0), go(-4), go(kNaN), go(2.9), go(999), go(-1e300)},
       {"3", "1", "1", "1", "2", "10", "1"}},
      {"texts are labels in any case, else frame numbers; true is a label",
       {go(std::string("3")), go(std::string("Intro")), go(true)},
       {"3", "4", "6"}},
      {"next and previous frame stop at the ends",
       {go(10), run_on("bar", "nextFrame", {}), trace_var("bar._currentframe"), go(1),
        run_on("bar", "prevFrame", {}), trace_var("bar._currentframe")},
       {"10", "10", "1", "1"}},
  });
  Rig r = clip_rig();
  uint32_t bar = child(r, 0, "bar");
  // The unknown label must leave the frame alone yet still start playback, which is why a stopping
  // jump comes first.
  r.run({run_on("bar", "gotoAndStop", {std::string("Intro")}),
         run_on("bar", "gotoAndPlay", {std::string("nolabel")})});
  // The player counts frames from 0, so "intro" on frame 4 is index 3 here, while _currentframe
  // would show 4.
  EXPECT_EQ(r.player.objects[bar].current_frame, 3u);
  EXPECT_TRUE(r.player.objects[bar].playing);
  // Without an argument there is no frame to go to, but the stop half of the call still takes
  // effect.
  r.run({run_on("bar", "gotoAndStop", {})});
  EXPECT_EQ(r.player.objects[bar].current_frame, 3u);
  EXPECT_FALSE(r.player.objects[bar].playing);
  // With this flag on, a run also reports each jump as the clip's path and the requested frame.
  // The root's path is empty, hence ".goto x", and the unknown label is reported as it was given.
  r.in->trace = true;
  EXPECT_EQ(
      r.run({run_on("bar", "gotoAndStop", {5}), run_on("this", "gotoAndStop", {std::string("x")})}),
      (std::vector<std::string>{"bar.goto 5", ".goto x"}));
}

TEST(MovieClipRows, MakingAndReplacingClips) {
  // The first row builds {_x: 10, foo: 1} with InitObject (0x43), parks it in register 1 and
  // passes it as the fourth argument; "DIALOG" also shows that export names match in any case. In
  // the fourth depth case a child at 2147483647 leaves no higher depth, and the answer is 0
  // instead of a wrapped number. With children at 2 and 5 it is 6, and a lone child at -3 gives 0.
  run_clip_rows({
      {"attachMovie copies an init object's keys, clip properties included",
       {tw::push({std::string("_x"), 10, std::string("foo"), 1, 2}), tw::op(0x43),
        tw::store_register(1), tw::op(0x17),
        tw::push({tw::PushRegister{1}, 5, std::string("d"), std::string("DIALOG"), 4}),
        get_var("this"), tw::push({std::string("attachMovie")}), tw::op(0x52), tw::op(0x17),
        trace_var("d._x"), trace_var("d.foo"),
        call_on("this", "attachMovie", {std::string("Missing"), std::string("m"), 6}), trace_top()},
       {"10", "1", "attachMovie Missing: no such symbol", "undefined"}},
      {"attachMovie onto an occupied depth releases what stood there",
       {run_on("this", "attachMovie", {std::string("dialog"), std::string("d"), 5}),
        run_on("this", "attachMovie", {std::string("dialog"), std::string("e"), 5}), trace_var("d"),
        trace_var("e"),
        run_on("this", "attachMovie", {std::string("dialog"), std::string("f"), -16383}),
        trace_var("bar"), trace_var("f")},
       {"undefined", "_level0.e", "undefined", "_level0.f"}},
      {"createTextField places an empty clip; width and height are not read",
       {run_on("this", "createTextField", {std::string("t"), 1, 20, 30, 100, 40}),
        trace_var("t._x"), trace_var("t._y"), trace_var("t._width"), trace_var("t._totalframes")},
       {"20", "30", "0", "1"}},
      {"duplicateMovieClip of a level root makes nothing",
       {call_on("this", "duplicateMovieClip", {std::string("copy"), 4}), trace_top(),
        trace_var("copy")},
       {"undefined", "undefined"}},
      {"getNextHighestDepth",
       {run_on("this", "createEmptyMovieClip", {std::string("e"), 1}),
        call_on("e", "getNextHighestDepth", {}), trace_top(),
        run_on("e", "createEmptyMovieClip", {std::string("a"), 2}),
        run_on("e", "createEmptyMovieClip", {std::string("b"), 5}),
        call_on("e", "getNextHighestDepth", {}), trace_top(),
        run_on("this", "createEmptyMovieClip", {std::string("n"), 2}),
        run_on("n", "createEmptyMovieClip", {std::string("a"), -3}),
        call_on("n", "getNextHighestDepth", {}), trace_top(),
        run_on("this", "createEmptyMovieClip", {std::string("h"), 3}),
        run_on("h", "createEmptyMovieClip", {std::string("a"), 2147483647}),
        call_on("h", "getNextHighestDepth", {}), trace_top(), call_on("this", "getDepth", {}),
        trace_top()},
       {"0", "6", "0", "0", "0"}},
  });
  // The second createEmptyMovieClip at a depth replaces the first.
  Rig r = clip_rig();
  // Name and depth are both the same, so a lookup by name alone could not tell a replacement from
  // a second clip; the child list has to be counted.
  r.run({run_on("this", "createEmptyMovieClip", {std::string("x"), 3}),
         run_on("this", "createEmptyMovieClip", {std::string("x"), 3})});
  size_t at_three = 0;
  // Only live objects at script depth 3 count. The "box" clip does not interfere: its tag depth 3
  // is stored as 3 - 16384 = -16381.
  for (const auto& [depth, index] : r.player.objects[0].children)
    at_three += depth == 3 && r.player.live(index);
  EXPECT_EQ(at_three, 1u);
  EXPECT_EQ(r.run({call_on("this", "getInstanceAtDepth", {3}), trace_top()}),
            std::vector<std::string>{"trace: _level0.x"});
}

TEST(MovieClipRows, DuplicateCarriesPlacementAndDrawing) {
  Rig r = clip_rig();
  uint32_t bar = child(r, 0, "bar");
  // SetMember (0x4F) takes the object, the property name and the value in that push order, here
  // bar._x = 15. Stopping on frame 7 makes the source differ from a fresh clip in both frame and
  // play state.
  r.run({run_on("bar", "gotoAndStop", {7}), get_var("bar"), tw::push({std::string("_x"), 15}),
         tw::op(0x4F)});
  // Colour and drawing are set directly on the object, so the test does not depend on the drawing
  // methods. The two triangles stay blank because only their number is compared.
  r.player.objects[bar].color_transform.add.g = 0.5f;
  r.player.objects[bar].drawn_triangles.resize(2);
  // The copy takes the position but not the frame: it starts at 1 while bar stays on 7. The extra
  // 99 is no init object and changes nothing.
  EXPECT_EQ(r.run({run_on("bar", "duplicateMovieClip", {std::string("copy"), 4, 99}),
                   trace_var("copy._currentframe"), trace_var("copy._x"),
                   trace_var("bar._currentframe")}),
            (std::vector<std::string>{"trace: 1", "trace: 15", "trace: 7"}));
  // The index can be looked up only now, since the clip did not exist before the run above.
  uint32_t copy = child(r, 0, "copy");
  EXPECT_EQ(r.player.objects[copy].depth, 4);
  EXPECT_FLOAT_EQ(r.player.objects[copy].color_transform.add.g, 0.5f);
  EXPECT_EQ(r.player.objects[copy].drawn_triangles.size(), 2u);
  // bar was stopped, so this shows that play state is not copied either.
  EXPECT_TRUE(r.player.objects[copy].playing);
}

TEST(MovieClipRows, SwapDepthsAndRemoval) {
  // Swapping onto an occupied depth exchanges the two clips: bar goes from 10 to 11 and e from 11
  // to 10. In the third row inner has tag depth 7, so bar gets 7 - 16384 = -16377 but stays a
  // child of the root. In the last row the first removal is ignored, and the same call works once
  // bar has moved to depth 20.
  run_clip_rows({
      {"onto an empty depth, then onto an occupied one",
       {run_on("bar", "swapDepths", {10}), call_on("bar", "getDepth", {}), trace_top(),
        run_on("this", "createEmptyMovieClip", {std::string("e"), 11}),
        run_on("bar", "swapDepths", {11}), call_on("bar", "getDepth", {}), trace_top(),
        call_on("e", "getDepth", {}), trace_top(), call_on("this", "getInstanceAtDepth", {10}),
        trace_top()},
       {"10", "11", "10", "_level0.e"}},
      {"a text and no argument do nothing",
       {run_on("bar", "swapDepths", {std::string("abc")}), run_on("bar", "swapDepths", {}),
        call_on("bar", "getDepth", {}), trace_top()},
       {"-16383"}},
      {"a clip of another parent gives its depth",
       {get_var("box.inner"), tw::push({1}), get_var("bar"), tw::push({std::string("swapDepths")}),
        tw::op(0x52), tw::op(0x17), call_on("bar", "getDepth", {}), trace_top(), trace_var("bar")},
       {"-16377", "_level0.bar"}},
      {"a timeline clip is removed only after it was swapped",
       {run_on("bar", "removeMovieClip", {}), trace_var("bar"), run_on("bar", "swapDepths", {20}),
        run_on("bar", "removeMovieClip", {}), trace_var("bar")},
       {"_level0.bar", "undefined"}},
  });
}

TEST(MovieClipRows, DepthArgumentsHeldTo32Bits) {
  // Depths are truncated toward zero and held to the signed 32-bit range, never wrapped.
  const double inf = std::numeric_limits<double>::infinity();
  // 3e9 is held at 2147483647 and -1e300 at -2147483648, while -2.9 becomes -2, not -3. Lookups
  // clamp the same way as creation, so infinity finds the clip made with 3e9. The swapDepths row
  // moves one clip three times, so each step starts from the depth the last one set.
  run_clip_rows({
      {"createEmptyMovieClip and getInstanceAtDepth",
       {run_on("this", "createEmptyMovieClip", {std::string("big"), 3e9}),
        call_on("big", "getDepth", {}), trace_top(),
        run_on("this", "createEmptyMovieClip", {std::string("low"), -1e300}),
        call_on("low", "getDepth", {}), trace_top(),
        run_on("this", "createEmptyMovieClip", {std::string("neg"), -2.9}),
        call_on("neg", "getDepth", {}), trace_top(),
        call_on("this", "getInstanceAtDepth", {inf}), trace_top(),
        call_on("this", "getInstanceAtDepth", {-inf}), trace_top()},
       {"2147483647", "-2147483648", "-2", "_level0.big", "_level0.low"}},
      {"attachMovie, createTextField and duplicateMovieClip",
       {run_on("this", "attachMovie", {std::string("dialog"), std::string("d"), 5e9}),
        call_on("d", "getDepth", {}), trace_top(),
        run_on("this", "createTextField", {std::string("t"), -5e9, 0, 0, 10, 10}),
        call_on("t", "getDepth", {}), trace_top(),
        run_on("bar", "duplicateMovieClip", {std::string("copy"), inf}),
        call_on("copy", "getDepth", {}), trace_top()},
       {"2147483647", "-2147483648", "2147483647"}},
      {"swapDepths",
       {run_on("bar", "swapDepths", {3e9}), call_on("bar", "getDepth", {}), trace_top(),
        run_on("bar", "swapDepths", {-inf}), call_on("bar", "getDepth", {}), trace_top(),
        run_on("bar", "swapDepths", {7.9}), call_on("bar", "getDepth", {}), trace_top()},
       {"2147483647", "-2147483648", "7"}},
  });
}

TEST(MovieClipRows, LevelRootDepth) {
  Rig r = clip_rig();
  // The checks below need a clip at _level2, so a failed load ends the test here. The rig's own
  // movie is loaded a second time to fill the level.
  ASSERT_TRUE(fl::load_into_level(r.player, 2, r.movie));
  // A level root reports its level number as its depth, without the timeline offset.
  EXPECT_EQ(r.run({call_on("_level2", "getDepth", {}), trace_top()}),
            std::vector<std::string>{"trace: 2"});
}

namespace {

// A root with two empty clips made by script: "a" at (0, 0) and "b" at (20, 0).
Rig two_clips() {
  Rig r;
  // createTextField serves for "b" because it takes a position along with the depth, which saves
  // setting _x separately. The width and height are left out.
  r.run({run_on("this", "createEmptyMovieClip", {std::string("a"), 1}),
         run_on("this", "createTextField", {std::string("b"), 2, 20, 0})});
  return r;
}
// Adds a closed outline to the clip's current path, ending where it began. It sets no fill or line
// style, so the caller brackets it with beginFill and endFill. Every square runs through its
// corners in the same order, which the nested-square check relies on.
tw::Bytes square(const std::string& clip, double x0, double y0, double x1, double y1) {
  return tw::seq({run_on(clip, "moveTo", {x0, y0}), run_on(clip, "lineTo", {x1, y0}),
                  run_on(clip, "lineTo", {x1, y1}), run_on(clip, "lineTo", {x0, y1}),
                  run_on(clip, "lineTo", {x0, y0})});
}
// Two numbers ask about the clip's bounds, a true third argument asks about its drawn shape, and a
// lone argument names another clip to compare with.
tw::Bytes hit(const std::string& clip, std::vector<PushItem> args) {
  return tw::seq({call_on(clip, "hitTest", std::move(args)), trace_top()});
}

}  // namespace

TEST(MovieClipRows, HitTests) {
  Rig r = two_clips();
  auto lines = r.run({
      // Nothing drawn yet: the shape test has no triangles and no bounds.
      hit("a", {10, 10, true}),
      run_on("a", "beginFill", {0xFF}),
      square("a", 0, 0, 20, 20),
      run_on("a", "endFill", {}),
      hit("a", {10, 10}),
      hit("a", {20, 20}),
      hit("a", {20.5, 20}),
      hit("a", {10, 10, true}),
      // b draws 0..10 at x 20: its stage bounds touch a's at x 20.
      run_on("b", "beginFill", {0xFF}),
      square("b", 0, 0, 10, 10),
      run_on("b", "endFill", {}),
      get_var("b"),
      tw::push({1}),
      get_var("a"),
      tw::push({std::string("hitTest")}),
      tw::op(0x52),
      trace_top(),
      hit("a", {std::string("b")}),
      hit("a", {}),
  });
  // The far edge counts as a hit: (20, 20) is inside and 20.5 is not. Bounds that merely touch at
  // x 20 also hit when b is passed as a clip, whereas its name as a text, or no argument, gives
  // false.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: false", "trace: true", "trace: true",
                                             "trace: false", "trace: true", "trace: true",
                                             "trace: false", "trace: false"}));
  // A triangle fill: the bounds test and the shape test differ off the triangle.
  r.run({run_on("a", "clear", {}), run_on("a", "beginFill", {0xFF}), run_on("a", "lineTo", {20, 0}),
         run_on("a", "lineTo", {20, 20}), run_on("a", "endFill", {})});
  // The triangle (0, 0), (20, 0), (20, 20) covers the points with y no greater than x. So (2, 18)
  // is within the bounds but off the shape: a third argument of 0 tests the bounds and hits, "x"
  // tests the shape and misses. (18, 2) lies on the shape.
  EXPECT_EQ(
      r.run({hit("a", {2, 18, 0}), hit("a", {2, 18, std::string("")}),
             hit("a", {2, 18, std::string("x")}), hit("a", {18, 2, true})}),
      (std::vector<std::string>{"trace: true", "trace: true", "trace: false", "trace: true"}));
}

TEST(MovieClipRows, DrawnFillStopsAtTheTriangleLimit) {
  // A path gathered over many frames can pass the limit of one fill: 500,001 unit squares in a
  // row would give 1,000,002 triangles.
  Rig r = two_clips();
  // The fill must be opened by script first, because at() below throws when the clip has no
  // drawing entry yet.
  r.run({run_on("a", "beginFill", {0xFF})});
  uint32_t a = child(r, 0, "a");
  // Edges go straight into the stored path, which avoids running about two million lineTo calls
  // through the interpreter.
  auto& path = r.in->drawing.at(a).path;
  for (int i = 0; i < 500'001; ++i) {
    // Squares start 2 apart and are 1 wide, so a gap keeps neighbours from touching. The largest x
    // is 1,000,000, which a float still holds exactly.
    float x = 2.0f * i;
    // Each entry is one edge as start x, start y, end x, end y; the four together close the
    // square.
    path.push_back({x, 0, x + 1, 0});
    path.push_back({x + 1, 0, x + 1, 1});
    path.push_back({x + 1, 1, x, 1});
    path.push_back({x, 1, x, 0});
  }
  // Filling happens at endFill. At two triangles per square the limit is reached after 500,000
  // squares, and the last one is dropped with a message.
  EXPECT_EQ(r.run({run_on("a", "endFill", {})}),
            std::vector<std::string>{"fill stopped at 1000000 triangles"});
  EXPECT_EQ(r.player.objects[a].drawn_triangles.size(), 1'000'000u);
}

TEST(MovieClipRows, BoundsAndPoints) {
  Rig r = two_clips();
  // a stands at (100, 50) inside p at (10, 10); a draws a 10 by 10 square at its origin.
  auto lines = r.run({
      run_on("this", "createEmptyMovieClip", {std::string("p"), 3}),
      get_var("p"),
      tw::push({std::string("_x"), 10}),
      tw::op(0x4F),
      get_var("p"),
      tw::push({std::string("_y"), 10}),
      tw::op(0x4F),
      run_on("p", "createEmptyMovieClip", {std::string("c"), 1}),
      get_var("p.c"),
      tw::push({std::string("_x"), 100}),
      tw::op(0x4F),
      get_var("p.c"),
      tw::push({std::string("_y"), 50}),
      tw::op(0x4F),
      run_on("p.c", "beginFill", {0}),
      square("p.c", 0, 0, 10, 10),
      run_on("p.c", "endFill", {}),
      call_on("p.c", "getBounds", {}),
      tw::store_register(1),
      tw::op(0x17),
      tw::push({tw::PushRegister{1}}),
      tw::push({std::string("xMin")}),
      tw::op(0x4E),
      trace_top(),
      tw::push({tw::PushRegister{1}}),
      tw::push({std::string("yMax")}),
      tw::op(0x4E),
      trace_top(),
      get_var("_root"),
      tw::push({1}),
      get_var("p.c"),
      tw::push({std::string("getBounds")}),
      tw::op(0x52),
      tw::push({std::string("xMax")}),
      tw::op(0x4E),
      trace_top(),
      // pt = {x: 0, y: 0}; p.c.localToGlobal(pt), then globalToLocal(pt).
      tw::push({std::string("pt"), std::string("x"), 0, std::string("y"), 0, 2}),
      tw::op(0x43),
      tw::op(0x1D),
      get_var("pt"),
      tw::push({1}),
      get_var("p.c"),
      tw::push({std::string("localToGlobal")}),
      tw::op(0x52),
      tw::op(0x17),
      trace_var("pt.x"),
      trace_var("pt.y"),
      get_var("pt"),
      tw::push({1}),
      get_var("p.c"),
      tw::push({std::string("globalToLocal")}),
      tw::op(0x52),
      tw::op(0x17),
      trace_var("pt.x"),
      trace_var("pt.y"),
      // Scaled to 0, the clip leaves the point alone; a point without x and y gets NaN.
      get_var("p.c"),
      tw::push({std::string("_xscale"), 0}),
      tw::op(0x4F),
      tw::push({std::string("q"), std::string("x"), 7, std::string("y"), 8, 2}),
      tw::op(0x43),
      tw::op(0x1D),
      get_var("q"),
      tw::push({1}),
      get_var("p.c"),
      tw::push({std::string("globalToLocal")}),
      tw::op(0x52),
      tw::op(0x17),
      trace_var("q.x"),
      trace_var("q.y"),
      tw::push({std::string("e"), 0}),
      tw::op(0x43),
      tw::op(0x1D),
      get_var("e"),
      tw::push({1}),
      get_var("a"),
      tw::push({std::string("localToGlobal")}),
      tw::op(0x52),
      tw::op(0x17),
      trace_var("e.x"),
      trace_var("e.y"),
  });
  // The point methods write their result back into the object passed in. For pt, x goes 0 + 100 +
  // 10 = 110 and y goes 0 + 50 + 10 = 60, and globalToLocal brings both back to 0. A scale of 0
  // cannot be inverted, so q keeps 7 and 8.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 0", "trace: 10", "trace: 10", "trace: 110",
                                             "trace: 60", "trace: 0", "trace: 0", "trace: 7",
                                             "trace: 8", "trace: NaN", "trace: NaN"}));
}

TEST(MovieClipRows, DrawingSequences) {
  Rig r = two_clips();
  uint32_t a = child(r, 0, "a");
  // A reference, so each check sees the triangles left by the latest run without a new lookup.
  auto& tris = r.player.objects[a].drawn_triangles;
  // Empties the drawing between cases, since triangles otherwise pile up and the counts below
  // would include earlier shapes.
  auto fresh = [&] { r.run({run_on("a", "clear", {})}); };
  // lineStyle(0) strokes with width 1: the quad lies half a pixel off the line.
  r.run({run_on("a", "lineStyle", {0}), run_on("a", "lineTo", {10, 0})});
  // Fatal on purpose: the next lines index the first triangle.
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_FLOAT_EQ(tris[0].positions[0].y, 0.5f);
  EXPECT_FLOAT_EQ(tris[0].colour.a, 1);
  // A curve is 8 segments: 16 stroke triangles.
  fresh();
  // Each of the 8 segments becomes a quad of two triangles, so 8 * 2 = 16.
  r.run({run_on("a", "lineStyle", {1}), run_on("a", "curveTo", {5, 5, 10, 0})});
  EXPECT_EQ(tris.size(), 16u);
  // lineStyle() stops the strokes and keeps the fill, which runs from the pen at (0, 0).
  fresh();
  r.run({run_on("a", "lineStyle", {1}), run_on("a", "lineStyle", {}),
         run_on("a", "beginFill", {0x00FF00, 50}), run_on("a", "lineTo", {100, 0}),
         run_on("a", "lineTo", {100, 100}), run_on("a", "endFill", {})});
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(tris.empty());
  // The fill's alpha of 50 percent becomes 0.5. A leftover stroke triangle would show up here with
  // alpha 1.
  for (const auto& t : tris) EXPECT_FLOAT_EQ(t.colour.a, 0.5f);
  // Only two lines are drawn, and endFill closes the path back to the pen's start at (0, 0). That
  // gives the triangle where y is at most x: (90, 10) is in it and (10, 90) is not.
  EXPECT_EQ(r.run({hit("a", {90, 10, true}), hit("a", {10, 90, true})}),
            (std::vector<std::string>{"trace: true", "trace: false"}));
  // Two squares split by moveTo are both filled; a square inside one drawn the same way stays
  // filled.
  fresh();
  r.run({run_on("a", "beginFill", {0}), square("a", 0, 0, 10, 10), square("a", 20, 0, 30, 10),
         square("a", 40, 0, 60, 20), square("a", 45, 5, 55, 15), run_on("a", "endFill", {})});
  // (15, 5) falls in the gap between the first two squares, so moveTo must not join them. (50, 10)
  // is inside both the outer square 40..60 and the inner 45..55; a rule that filled only odd
  // overlaps would leave a hole there.
  EXPECT_EQ(
      r.run({hit("a", {5, 5, true}), hit("a", {25, 5, true}), hit("a", {15, 5, true}),
             hit("a", {50, 10, true})}),
      (std::vector<std::string>{"trace: true", "trace: true", "trace: false", "trace: true"}));
  // beginFill() commits the open fill and then fills nothing more.
  fresh();
  r.run({run_on("a", "beginFill", {0}), run_on("a", "lineTo", {10, 0}),
         run_on("a", "lineTo", {10, 10})});
  // No line style is set, so an open fill shows nothing until it is committed.
  EXPECT_TRUE(tris.empty());
  r.run({run_on("a", "beginFill", {})});
  // Remembers the size after the commit; the edges and the endFill that follow must not add to it.
  size_t committed = tris.size();
  EXPECT_GT(committed, 0u);
  r.run(
      {run_on("a", "lineTo", {0, 10}), run_on("a", "lineTo", {0, 0}), run_on("a", "endFill", {})});
  EXPECT_EQ(tris.size(), committed);
  // clear() drops the line style: a following lineTo draws nothing.
  r.run({run_on("a", "lineStyle", {2}), run_on("a", "clear", {}), run_on("a", "lineTo", {10, 0})});
  EXPECT_TRUE(tris.empty());
}

TEST(MovieClipRows, ImageSubstitutionsAndBytes) {
  Rig r;
  // The substitutions live on the root object, the target of every call below. This reference
  // follows them from run to run.
  const auto& images = r.player.objects[0].text_images;
  // set(list) with list given as pushed code.
  auto set = [](tw::Bytes list) {
    // The pushed code must leave exactly one value, which becomes the single argument under the
    // count of 1.
    return tw::seq({list, tw::push({1}), get_var("this"),
                    tw::push({std::string("setImageSubstitutions")}), tw::op(0x52), tw::op(0x17)});
  };
  // {subString: s, id: "star", image: {texture: "pic"}} or, with no texture, {image: {}}.
  auto descriptor = [](const std::string& sub, bool textured) {
    tw::Bytes image =
        textured
            ? tw::seq({tw::push({std::string("texture"), std::string("pic"), 1}), tw::op(0x43)})
            : tw::seq({tw::push({0}), tw::op(0x43)});
    // The key "image" is pushed last so that the nested object's code leaves its value right after
    // it, completing the third name and value pair for InitObject.
    return tw::seq({tw::push({std::string("subString"), sub, std::string("id"), std::string("star"),
                              std::string("image")}),
                    image, tw::push({3}), tw::op(0x43)});
  };
  // A single descriptor is accepted without being wrapped in an array.
  r.run({set(descriptor(":)", true))});
  ASSERT_EQ(images.size(), 1u);
  // No coordinates were given, so the picture covers the whole texture, from 0 to 1 both ways.
  EXPECT_EQ(images[0].uv, (std::array<float, 4>{0, 0, 1, 1}));
  // Null clears the whole list.
  r.run({set(tw::push({tw::PushNull{}}))});
  EXPECT_TRUE(images.empty());
  // The list skips a descriptor without a texture and one with an empty subString.
  r.run({set(tw::seq({descriptor(":(", false), descriptor("", true), descriptor(":)", true),
                      tw::push({3}), tw::op(0x42)}))});
  // Three descriptors go in through InitArray (0x42) and one survives; the match text below shows
  // which.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].match, ":)");
  // An update holding only a texture leaves the coordinates NaN; an empty image hides the picture.
  auto update = [](tw::Bytes image) {
    // Arguments go in reverse here too: the image is the second argument and is pushed first, then
    // the id "star" and the count 2. The id must equal the one in the descriptor for the update to
    // find its entry.
    return tw::seq({image, tw::push({std::string("star"), 2}), get_var("this"),
                    tw::push({std::string("updateImageSubstitution")}), tw::op(0x52),
                    tw::op(0x17)});
  };
  r.run({update(
      tw::seq({tw::push({std::string("texture"), std::string("other"), 1}), tw::op(0x43)}))});
  EXPECT_EQ(images[0].texture, "other");
  // The earlier 0..1 coordinates are not kept by the update, unlike what a new descriptor without
  // coordinates gets. First and last are checked as the ends of the four.
  EXPECT_TRUE(std::isnan(images[0].uv[0]));
  EXPECT_TRUE(std::isnan(images[0].uv[3]));
  r.run({update(tw::seq({tw::push({0}), tw::op(0x43)}))});
  EXPECT_EQ(images[0].texture, "");
  // getBytesLoaded and getBytesTotal give 1 even on a plain object.
  EXPECT_EQ(r.run({tw::push({0}), tw::op(0x43), tw::push({1}),
                   get_var("MovieClip.prototype.getBytesLoaded"), tw::push({std::string("call")}),
                   tw::op(0x52), trace_top()}),
            std::vector<std::string>{"trace: 1"});
}
