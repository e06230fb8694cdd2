/*
 * Checks how an ActionScript 1 interpreter behaves against a clip tree: path lookup, variable
 * scope, clip properties, arrays, timeline moves, URL requests and cloning. The tests build small
 * SWF movies and action bytes in memory, run them through a Rig, and compare the lines it gives
 * back or read the player's state directly. Operands are pushed in order, so the last one pushed
 * is the first one popped. A Rig keeps its variables, frames and recorded requests between runs,
 * so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kq-assets/flash/avm1/members.hpp"
#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;

namespace {

// Root: sprite 1 named "menu" at depth 1. Sprite 1: frame 1 places sprite 2 "button"; frame 2
// is labelled "start"; frame 3 traces "f3"; frame 4 calls itself.
Rig clip_rig() {
  // Call takes the one-based frame number as a string here, so "4" names the frame that holds this
  // very action and the call recurses.
  auto self_call = tw::action_block({tw::push({std::string("4")}), tw::op(0x9E)});
  // Each show_frame closes one frame. There are four, matching the count given to define_sprite(1,
  // 4, ...) below; adding a frame means changing both, and the tests expect _totalframes to read
  // 4.
  std::vector<tw::Bytes> sprite1 = {
      tw::place_object2({.depth = 1, .character_id = 2, .name = "button"}), tw::show_frame(),
      tw::frame_label("start"), tw::show_frame(),
      tw::do_action(tw::action_block({tw::trace_of({std::string("f3")})})), tw::show_frame(),
      tw::do_action(self_call), tw::show_frame()};
  // Sprite 2 is defined ahead of sprite 1, whose first frame places it.
  return Rig({tw::define_sprite(2, 1, {tw::show_frame()}), tw::define_sprite(1, 4, sprite1),
              tw::place_object2({.depth = 1, .character_id = 1, .name = "menu"}), tw::show_frame()});
}

// Looks up a direct child by name. ASSERT macros cannot be used in a function that returns a
// value, so a missing child only records a failure and yields 0, the root's id; checks that follow
// would then run against the root.
uint32_t child(Rig& r, uint32_t parent, const char* name) {
  auto c = fl::find_child_by_name(r.player, parent, name);
  EXPECT_TRUE(c) << name;
  return c.value_or(0);
}

}  // namespace

// Runs the same kind of lookup from the root and from the nested button, so that absolute,
// relative, dot and slash forms must agree on one clip.
TEST(Paths, ResolveAcrossClips) {
  Rig r = clip_rig();
  uint32_t menu = child(r, 0, "menu");
  uint32_t button = child(r, menu, "button");
  EXPECT_EQ(av::clip_path(r.player, button), "_level0.menu.button");
  // The clip field is the target the lookup starts from: 0 is the root, and other values are
  // object ids found above.
  struct Case {
    const char* expr;
    uint32_t clip;
    const char* want;
  };
  // Doubled and trailing slashes are ignored, and a leading slash restarts at the root whatever
  // the target. From button, ".." is menu, so "../button" comes back to button itself. The root
  // has no parent, which makes ".." undefined there. A level name needs digits and nothing after
  // them: "_level2x" and "_level" both fail.
  const Case cases[] = {
      {"menu/button:_name", 0, "trace: button"},
      {"menu.button:_name", 0, "trace: button"},
      {"menu//button/", 0, "trace: _level0.menu.button"},
      {"/menu/button", button, "trace: _level0.menu.button"},
      {"/", button, "trace: _level0"},
      {"_parent/button", button, "trace: _level0.menu.button"},
      {"../button:_name", button, "trace: button"},
      {"..", 0, "trace: undefined"},
      {"_LEVEL0", button, "trace: _level0"},
      {"_level2x", 0, "trace: undefined"},
      {"_level", 0, "trace: undefined"},
  };
  for (const Case& c : cases) {
    auto lines = r.run({get_var(c.expr), trace_top()}, c.clip);
    EXPECT_EQ(lines, std::vector<std::string>{c.want}) << c.expr;
  }
  // :score on the target, /:score on the root.
  r.run({set_var("score", 3)}, 0);
  // The same name now holds 3 on the root and 5 on menu, so a lookup that ignored the path before
  // the colon would show up as the wrong number.
  r.run({set_var("score", 5)}, menu);
  EXPECT_EQ(r.run({get_var("/:score"), trace_top(), get_var(":score"), trace_top()}, menu),
            (std::vector<std::string>{"trace: 3", "trace: 5"}));
}

// An assignment in a function changes a local of that name if there is one, and otherwise lands on
// the clip: count stays inside f, while other is still readable after the call.
TEST(Variables, SetVariableScopeOrder) {
  Rig r = clip_rig();
  // function f() { var count = 1; count = 2; trace(count); other = 3; } ; Count = 9 reuses count.
  auto body = tw::seq({tw::push({std::string("count"), 1}), tw::op(0x3C), set_var("count", 2),
                       get_var("count"), trace_top(), set_var("other", 3)});
  // The call pushes an argument count of 0 and then the name; the Pop after it drops the return
  // value so that it does not stay on the stack.
  auto lines = r.run({set_var("count", 0), tw::define_function("f", {}, body),
                      tw::push({0, std::string("f")}), tw::op(0x3D), tw::op(0x17),
                      get_var("count"), trace_top(), get_var("other"), trace_top(),
                      set_var("Count", 9), get_var("count"), trace_top(),
                      // DefineLocal2 at top level does nothing; Delete2 of a _global name is false.
                      tw::push({std::string("nothing")}), tw::op(0x41),
                      get_var("_global"), tw::push({std::string("g"), 1}), tw::op(0x4F),
                      tw::push({std::string("g")}), tw::op(0x3B), trace_top()});
  // The 2 comes from inside f, and the 0 right after it shows that the clip's own count was left
  // alone.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 2", "trace: 0", "trace: 3", "trace: 9",
                                             "trace: false"}));
  // Neither "Count" nor "nothing" nor "g" may appear: the first reused an entry, the second made
  // none, and the third went to _global.
  EXPECT_EQ(av::object_property_names(*av::clip_object(*r.in, 0)),
            (std::vector<std::string>{"count", "f", "other"}));
}

TEST(ClipProperties, ReadAndWrite) {
  Rig r = clip_rig();
  uint32_t menu = child(r, 0, "menu");
  // Scales are read as percentages of the matrix: 2 gives 200 and 3 gives 300. Unequal values keep
  // the two axes apart in the rotation check below.
  r.player.objects[menu].matrix = {2, 0, 0, 3, 0, 0};
  // SetProperty takes target, index and value. Index 6 is _alpha, 10 is _rotation, 0 is _x and 13
  // is _name; 22 lies past the last property and reads as undefined. Frame numbers shown to
  // scripts start at 1, so current_frame 0 reads as 1.
  auto lines = r.run({get_var("menu._xscale"), trace_top(), get_var("menu._yscale"), trace_top(),
                      tw::push({std::string("menu"), 6, 50}), tw::op(0x23),
                      tw::push({std::string("menu"), 10, 90}), tw::op(0x23),
                      tw::push({std::string("menu"), 0, std::string("12px")}), tw::op(0x23),
                      tw::push({std::string("menu"), 6}), tw::op(0x22), trace_top(),
                      tw::push({std::string("menu"), 13}), tw::op(0x22), trace_top(),
                      tw::push({std::string("menu"), 22}), tw::op(0x22), trace_top(),
                      get_var("menu._currentframe"), trace_top(), get_var("menu._totalframes"), trace_top(),
                      // _target set makes an own property that reads never show.
                      get_var("menu"), tw::push({std::string("_target"), std::string("x")}), tw::op(0x4F),
                      get_var("menu._target"), trace_top()});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 200", "trace: 300", "trace: 50", "trace: menu",
                                             "trace: undefined", "trace: 1", "trace: 4",
                                             "trace: _level0.menu"}));
  // Turning by 90 degrees must keep both scales: a = 2 cos 90 = 0, b = 2 sin 90 = 2, c = -3 sin 90
  // = -3, d = 3 cos 90 = 0. The cosine is not exactly 0 in floating point, hence the tolerance.
  const auto& m = r.player.objects[menu].matrix;
  EXPECT_NEAR(m.a, 0, 1e-5);
  EXPECT_NEAR(m.b, 2, 1e-5);
  EXPECT_NEAR(m.c, -3, 1e-5);
  EXPECT_NEAR(m.d, 0, 1e-5);
  // "12px" is not a number, so setting _x to it leaves the position as it was instead of using the
  // leading 12.
  EXPECT_EQ(m.tx, 0);
  // An alpha of 50 percent is stored as a multiplier of 0.5.
  EXPECT_FLOAT_EQ(r.player.objects[menu].color_transform.multiply.a, 0.5f);
}

TEST(ArrayMembers, IndicesAndLength) {
  Rig r;
  // InitArray pops the count and then the elements from index 0 up, so pushing 3, 2, 1 and the
  // count 3 builds [1, 2, 3]. "01" counts as index 1, while "-1" is no index. A length of 1.9 is
  // cut to 1 and drops two elements; writing index 4 then stretches the array to five, and a
  // length of -3 becomes 0.
  auto lines = r.run({tw::push({std::string("a"), 3, 2, 1, 3}), tw::op(0x42), tw::op(0x1D),
                      get_var("a.length"), trace_top(), get_var("a"), tw::push({std::string("01")}),
                      tw::op(0x4E), trace_top(), get_var("a"), tw::push({std::string("-1")}), tw::op(0x4E),
                      trace_top(), get_var("a"), tw::push({std::string("length"), 1.9}), tw::op(0x4F),
                      get_var("a"), trace_top(), get_var("a"), tw::push({std::string("4"), 7}), tw::op(0x4F),
                      get_var("a"), trace_top(), get_var("a"), tw::push({std::string("length"), -3}),
                      tw::op(0x4F), get_var("a.length"), trace_top(),
                      // Enumerate of [x, y] with a key k.
                      tw::push({std::string("b"), std::string("y"), std::string("x"), 2}), tw::op(0x42),
                      tw::op(0x1D), get_var("b"), tw::push({std::string("k"), 1}), tw::op(0x4F),
                      tw::push({std::string("b")}), tw::op(0x46), trace_top(), trace_top(), trace_top(),
                      trace_top()});
  // Enumerate pushes null first and the keys after it, so the traces pop them backwards: k, 1, 0
  // and then the null that ends a for-in loop.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 3", "trace: 2", "trace: undefined", "trace: 1",
                                             "trace: 1,undefined,undefined,undefined,7", "trace: 0",
                                             "trace: k", "trace: 1", "trace: 0", "trace: null"}));
}

// Follows menu's frame through a chain of moves, each starting where the last one left it. Script
// frame numbers start at 1, current_frame at 0.
TEST(TimelineActions, GotoTargetCallAndRequests) {
  Rig r = clip_rig();
  uint32_t menu = child(r, 0, "menu");
  r.in->trace = true;
  // Builds GotoFrame2. Flag bit 0 means play after the move, and bit 1 means that the bias is to
  // be added; the bias is written low byte first, and is present here even when bit 1 is clear.
  auto goto2 = [](uint8_t flags, uint16_t bias) {
    return tw::action(0x9F, {flags, static_cast<uint8_t>(bias), static_cast<uint8_t>(bias >> 8)});
  };
  // The label is on menu's second frame, so current_frame becomes 1, and flag 1 leaves the clip
  // playing.
  auto lines = r.run({tw::push({std::string("menu:start")}), goto2(1, 0)});
  EXPECT_EQ(lines, std::vector<std::string>{"goto menu:start"});
  EXPECT_EQ(r.player.objects[menu].current_frame, 1u);
  EXPECT_TRUE(r.player.objects[menu].playing);
  // A path to a clip that does not exist moves nothing, neither the root nor menu.
  r.run({tw::push({std::string("nomenu:start")}), goto2(0, 0)});
  EXPECT_EQ(r.player.objects[menu].current_frame, 1u);
  // A number far below the first frame, and far outside any integer type, ends on frame 0.
  r.run({tw::push({-1e300}), goto2(0, 0)}, menu);
  EXPECT_EQ(r.player.objects[menu].current_frame, 0u);
  // Frame 1 is index 0, and the bias of 2 moves it on to index 2. Flags 3 also set the clip
  // playing, which the PrevFrame check below relies on.
  r.run({tw::push({1}), goto2(3, 2)}, menu);
  EXPECT_EQ(r.player.objects[menu].current_frame, 2u);
  r.run({tw::op(0x05)}, menu);
  EXPECT_EQ(r.player.objects[menu].current_frame, 1u);
  EXPECT_FALSE(r.player.objects[menu].playing);
  // Empties the player's action queue after the moves above, so the Call checks start with nothing
  // pending.
  r.player.actions.clear();
  // Call runs the frame's actions without moving; a frame that calls itself is bounded.
  auto set_target = tw::action(0x8B, {'m', 'e', 'n', 'u', 0});
  // SetTarget comes first, so that "3" and "4" name frames of menu rather than of the root.
  lines = r.run({set_target, tw::push({std::string("3")}), tw::op(0x9E),
                 tw::push({std::string("4")}), tw::op(0x9E), tw::action(0x8B, {0}),
                 tw::op(0x45)});
  // Stops the test here if nothing was written, because lines[0] and lines.back() are undefined on
  // an empty vector.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "trace: f3");
  EXPECT_EQ(lines.back(), "call of frame 4 nested too deep");
  EXPECT_EQ(r.player.objects[menu].current_frame, 1u);
  // The depth counter must be back at 0 once the nested calls unwind, or the limit would be
  // reached sooner by later scripts.
  EXPECT_EQ(r.in->frame_call_depth, 0u);
  // GetURL: fscommands and requests.
  lines = r.run({tw::get_url("FSCommand:quit", "now"), tw::get_url("menu.swf", "_level1"),
                 tw::push({0}), tw::op(0x30), trace_top()});
  // Only the ordinary URL writes a getURL line; the fscommand is taken out by its prefix, whatever
  // its case, and recorded apart. RandomNumber with a bound of 0 gives 0.
  EXPECT_EQ(lines, (std::vector<std::string>{"getURL menu.swf into _level1 from #0", "trace: 0"}));
  ASSERT_EQ(r.in->fs_commands.size(), 1u);
  EXPECT_EQ(r.in->fs_commands[0], (av::FsCommand{"quit", "now"}));
  ASSERT_EQ(r.in->url_requests.size(), 1u);
  // The last field is the id of the clip that asked, the same 0 as in "from #0".
  EXPECT_EQ(r.in->url_requests[0], (av::UrlRequest{"menu.swf", "_level1", 0}));
}

// CloneSprite takes source, new name and depth. RemoveSprite works on the clone a script made, but
// has no effect on a clip the timeline placed.
TEST(TimelineActions, CloneAndRemove) {
  Rig r = clip_rig();
  uint32_t menu = child(r, 0, "menu");
  r.run({tw::push({std::string("menu"), std::string("copy"), 5}), tw::op(0x24),
         tw::push({std::string("menu")}), tw::op(0x25)});
  EXPECT_TRUE(r.player.live(menu));  // placed by the timeline: stays
  auto copy = fl::find_child_by_name(r.player, 0, "copy");
  ASSERT_TRUE(copy);
  r.run({tw::push({std::string("copy")}), tw::op(0x25)});
  EXPECT_FALSE(r.player.live(*copy));
}

TEST(ScriptRunner, RunsQueuedFrameActions) {
  Rig r({tw::do_action(tw::action_block({tw::trace_of({std::string("frame 1")})})), tw::show_frame()});
  // A new player for the same movie takes the old one's place, so the pass below works on that
  // player's own queue, which should hold the one frame action.
  r.player = fl::new_player(r.movie);
  av::ScriptActionRunner runner(*r.in);
  EXPECT_EQ(fl::run_action_pass(r.player, runner), 1u);
  // The pass is started without Rig::run, so its output is collected with take().
  EXPECT_EQ(r.take(), std::vector<std::string>{"trace: frame 1"});
}

// The jump in frame 2 is five bytes long (code, two length bytes, two offset bytes) and its offset
// counts from its end, so -5 lands on the jump again.
TEST(TimelineActions, FrameEdgesDragTargetsAndCalls) {
  // The root has two frames; the second one's actions loop forever.
  Rig r({tw::show_frame(), tw::do_action(tw::action_block({tw::jump(-5)})), tw::show_frame()}, 2);
  // Set by hand so that the later check for a stopped clip proves PrevFrame stopped it even though
  // it had no frame to move to.
  r.player.objects[0].playing = true;
  r.in->trace = true;
  // PrevFrame on frame 0 stays there and stops; a missing label only writes its trace line.
  EXPECT_EQ(r.run({tw::op(0x05), tw::action(0x8C, {'n', 'o', 'n', 'e', 0})}),
            std::vector<std::string>{"goto none"});
  EXPECT_EQ(r.player.objects[0].current_frame, 0u);
  EXPECT_FALSE(r.player.objects[0].playing);
  // In the drag runs below, "kept" lies under the operands. Tracing it afterwards shows that the
  // right number of values was popped: one too few would trace an operand, one too many would lose
  // it.
  r.in->trace = false;
  // StartDrag pops three values, seven with the constrain flag set.
  EXPECT_EQ(
      r.run({tw::push({std::string("kept"), 0, 0, std::string("")}), tw::op(0x27), trace_top(),
             tw::push({std::string("kept"), 1, 2, 3, 4, true, 0, std::string("")}), tw::op(0x27),
             trace_top()}),
      (std::vector<std::string>{"trace: kept", "trace: kept"}));
  // The Call of an endless frame stops that frame's run; the caller goes on with its own count.
  EXPECT_EQ(
      r.run({tw::push({std::string("2")}), tw::op(0x9E), tw::trace_of({std::string("after")})}),
      (std::vector<std::string>{"script stopped: too long", "trace: after"}));
}

TEST(TimelineActions, SetTargetAndPropertyIndices) {
  Rig r = clip_rig();
  uint32_t menu = child(r, 0, "menu");
  // A nonzero position makes the _x that index -1 falls back to recognisable as 7.
  r.player.objects[menu].matrix.tx = 7;
  // SetTarget "" after SetTarget menu keeps menu; GetProperty 21.5 is _ymouse, -1 is _x.
  auto lines = r.run({tw::action(0x8B, {'m', 'e', 'n', 'u', 0}), tw::action(0x8B, {0}),
                      tw::push({std::string(""), 13}), tw::op(0x22), trace_top(),
                      tw::push({std::string(""), -1}), tw::op(0x22), trace_top(),
                      tw::push({std::string(""), 21.5}), tw::op(0x22), tw::op(0x44), trace_top()});
  // An empty target in GetProperty means the current one, which is why the name is menu's. The
  // index 21.5 is cut to 21, and only the type of _ymouse is checked, not its value.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: menu", "trace: 7", "trace: number"}));
}

TEST(Variables, LocalsEnumerationAndMissingMembers) {
  Rig r;
  // Emits this.createEmptyMovieClip(name, depth). Arguments are pushed last to first, followed by
  // their count, the object and the method name; the final Pop drops the result.
  auto make = [](const std::string& name, int depth) {
    return tw::seq({tw::push({depth, name, 2}), get_var("this"),
                    tw::push({std::string("createEmptyMovieClip")}), tw::op(0x52), tw::op(0x17)});
  };
  // function f(a) { var a; trace(a); }  DefineLocal2 keeps a local that exists.
  auto f = tw::define_function(
      "f", {"a"}, tw::seq({tw::push({std::string("a")}), tw::op(0x41), get_var("a"), trace_top()}));
  auto lines =
      r.run({f, tw::push({5, 1, std::string("f")}), tw::op(0x3D), tw::op(0x17),
             // DefineLocal at top level sets a member of the target clip.
             tw::push({std::string("k"), 1}), tw::op(0x3C), get_var("_root.k"), trace_top(),
             // Enumerate2 of a clip: its own keys, then its children by ascending depth.
             make("b", 3), make("a", 1), get_var("this"), tw::op(0x55), trace_top(), trace_top(),
             trace_top(), trace_top(), trace_top()});
  // Values pop in the reverse of the order they were pushed: f, k, a (depth 1), b (depth 3) on top
  // of the null come out as b, a, k, f, null. The 5 shows that DefineLocal2 did not reset the
  // parameter.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 5", "trace: 1", "trace: b", "trace: a",
                                             "trace: k", "trace: f", "trace: null"}));
  // With tracing on, reading a member that is not there writes a line of its own before the
  // script's output.
  r.in->trace = true;
  EXPECT_EQ(r.run({tw::push({0}), tw::op(0x43), tw::push({std::string("nope")}), tw::op(0x4E),
                   trace_top()}),
            (std::vector<std::string>{"[object Object].nope is undefined", "trace: undefined"}));
}

TEST(Paths, OtherLevels) {
  Rig r = clip_rig();
  // The same movie goes into level 2, so both levels have a clip named menu and the lookup has to
  // start from this level's root.
  auto level = fl::load_into_level(r.player, 2, r.movie);
  ASSERT_TRUE(level);
  uint32_t menu = child(r, *level, "menu");
  // Paths of clips in other levels still begin with _level0; _LEVEL2 finds the level's root.
  EXPECT_EQ(av::clip_path(r.player, menu), "_level0.menu");
  EXPECT_EQ(r.run({get_var("_LEVEL2"), tw::op(0x44), trace_top(), get_var("_LEVEL2.menu._name"),
                   trace_top(), get_var("_level3"), trace_top()}),
            (std::vector<std::string>{"trace: movieclip", "trace: menu", "trace: undefined"}));
}

TEST(TimelineActions, GetUrl2AndRemoveByObject) {
  Rig r = clip_rig();
  // GetURL2 pops the target, then the URL; its flags are not read.
  r.run({tw::push({std::string("fscommand:Show"), std::string("3")}), tw::action(0x9A, {0xC0}),
         tw::push({std::string("a.swf"), std::string("_level3")}), tw::action(0x9A, {0x01})});
  ASSERT_EQ(r.in->fs_commands.size(), 1u);
  EXPECT_EQ(r.in->fs_commands[0], (av::FsCommand{"Show", "3"}));
  ASSERT_EQ(r.in->url_requests.size(), 1u);
  // The second GetURL2 differs from the first in its flags, yet the request holds just the URL,
  // the target and the asking clip's id.
  EXPECT_EQ(r.in->url_requests[0], (av::UrlRequest{"a.swf", "_level3", 0}));
  // RemoveSprite of a clone's object removes it; of a plain object does nothing.
  r.run({tw::push({std::string("menu"), std::string("copy"), 5}), tw::op(0x24)});
  auto copy = fl::find_child_by_name(r.player, 0, "copy");
  ASSERT_TRUE(copy);
  // The plain object is tried first, then the clone; the check after it sees only the end state,
  // in which the clone must be gone.
  r.run({tw::push({0}), tw::op(0x43), tw::op(0x25), get_var("copy"), tw::op(0x25)});
  EXPECT_FALSE(r.player.live(*copy));
}

TEST(ClipProperties, PointerParentsAndVisibility) {
  Rig r = clip_rig();
  uint32_t menu = child(r, 0, "menu");
  // The pointer is mapped back through this matrix: x is (30 - 10) / 2 = 10 and y is (40 - 20) / 2
  // = 10.
  r.player.objects[menu].matrix = {2, 0, 0, 2, 10, 20};
  r.in->pointer[0] = 30;
  r.in->pointer[1] = 40;
  r.in->trace = true;
  auto lines = r.run({get_var("menu._xmouse"), trace_top(), get_var("menu._ymouse"), trace_top(),
                      get_var("menu._framesloaded"), trace_top(), get_var("_parent"), trace_top(),
                      get_var("menu._parent"), trace_top(), get_var("menu._level0"), trace_top(),
                      get_var("menu"), tw::push({std::string("_visible"), 0}), tw::op(0x4F),
                      get_var("menu._visible"), trace_top()});
  // The root has no _parent, so that read writes a notice and then traces undefined. The 0 given
  // to _visible is turned into a boolean, as both the set's line and the read back show.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 10", "trace: 10", "trace: 4", "_parent is undefined",
                                             "trace: undefined", "trace: _level0", "trace: _level0",
                                             "menu._visible = false", "trace: false"}));
  // Scaled to 0 the pointer cannot be mapped: 0.
  r.player.objects[menu].matrix.a = 0;
  EXPECT_EQ(r.run({get_var("menu._xmouse"), trace_top()}), std::vector<std::string>{"trace: 0"});
}

// A set of a name the object already has writes the entry in place, unless the object takes
// the name itself (an array's length, a clip's property names): each row must read back as
// the full set would leave it.
TEST(Variables, SetsOfAFoundNameGiveTheSetsAnswer) {
  // The With action carries its body's length in two bytes, low byte first. The high byte is fixed
  // at 0, so a body must stay under 256 bytes or the cast would cut its length.
  auto with_block = [](const std::string& object, const tw::Bytes& body) {
    return tw::seq({get_var(object), tw::action(0x94, {static_cast<uint8_t>(body.size()), 0}), body});
  };
  auto set_member = [](const std::string& object, const std::string& name, tw::PushItem v) {
    return tw::seq({get_var(object), tw::push({name, std::move(v)}), tw::op(0x4F)});
  };
  auto trace_member = [](const std::string& object, const std::string& name) {
    return tw::seq({get_var(object), tw::push({name}), tw::op(0x4E), trace_top()});
  };
  // InitObject pops the pair count, then value and name, which makes o = {v: 1}.
  auto object = tw::seq({tw::push({std::string("o"), std::string("v"), 1, 1}), tw::op(0x43),
                         tw::op(0x1D)});
  // Gives a = [1, 2], since the element pushed last before the count becomes index 0.
  auto array = tw::seq({tw::push({std::string("a"), 2, 1, 2}), tw::op(0x42), tw::op(0x1D)});
  // A row holds a title, its actions and the traced values without their prefix. In the prototype
  // row, o reads 5 while Object.prototype.toString is still a function: writing to the inherited
  // entry would have changed it for other objects too. In the with row on length, the array stays
  // at 2 and the 0 turns up as a variable outside the block. In the last row, p becomes 4 in the
  // call and is undefined after it.
  run_rows({
      {"a root variable set again", {set_var("n", 1), set_var("n", 2), get_var("n"), trace_top()},
       {"2"}},
      {"another case writes the one entry",
       {set_var("n", 1), set_var("N", 2), get_var("n"), trace_top()}, {"2"}},
      {"a clip's own entry under a text field's name",
       {set_var("text", 1), set_var("TEXT", 2), get_var("text"), trace_top()}, {"2"}},
      {"a member set again, in another case",
       {object, set_member("o", "V", 2), trace_member("o", "v"), trace_member("o", "V")},
       {"2", "2"}},
      {"a member only the prototype has becomes the object's own",
       {object, get_var("o"), tw::push({std::string("toString"), 5}), tw::op(0x4F),
        trace_member("o", "toString"), get_var("_global"), tw::push({std::string("Object")}),
        tw::op(0x4E), tw::push({std::string("prototype")}), tw::op(0x4E),
        tw::push({std::string("toString")}), tw::op(0x4E), tw::op(0x44), trace_top()},
       {"5", "function"}},
      {"an array's length and elements",
       {array, set_member("a", "length", 1), trace_member("a", "length"),
        set_member("a", "0", 7), trace_member("a", "0"), set_member("a", "k", 1),
        set_member("a", "k", 3), trace_member("a", "k")},
       {"1", "7", "3"}},
      {"a clip property set as a member", {set_member("menu", "_x", 5), set_member("menu", "_x", 6),
                                           trace_member("menu", "_x")},
       {"6"}},
      {"a found name inside with",
       {object, with_block("o", set_var("v", 3)), trace_member("o", "v")}, {"3"}},
      {"an array's length inside with is not its entry",
       {array, with_block("a", set_var("length", 0)), trace_member("a", "length"),
        get_var("length"), trace_top()},
       {"2", "0"}},
      {"a local set again in a call",
       {tw::define_function("f", {"p"}, tw::seq({set_var("p", 4), get_var("p"), trace_top()})),
        tw::push({1, 1, std::string("f")}), tw::op(0x3D), tw::op(0x17), get_var("p"), trace_top()},
       {"4", "undefined"}},
  }, [] { return clip_rig(); });
}
