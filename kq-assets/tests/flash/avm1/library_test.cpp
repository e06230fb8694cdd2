/*
 * Runs small hand-assembled AVM1 scripts through a test player and compares the lines they trace,
 * or the player state they change, with fixed expected values. The helpers push operands in the
 * order the stack machine takes them, and a script's calls run in sequence on one stack. State
 * inside a Rig outlives a single run: variables, interval ids and changes to placed clips carry
 * over, so the order of steps within a test matters. Covered are global functions, arrays,
 * strings, Math, Color, point conversion, bitmap loading and the order in which built-in names are
 * installed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;
using tw::PushItem;

namespace {

// obj.name(args...) with the result left on the stack.
tw::Bytes method(const std::string& obj, const std::string& name, std::vector<PushItem> args) {
  // Arguments go on the stack last to first, so that the first one lies just under the count,
  // where the call takes it first. For example, a.splice(1, 2, "x") pushes "x", 2, 1, then the
  // count 3, then the object and finally the method name.
  std::vector<PushItem> items(args.rbegin(), args.rend());
  items.push_back(static_cast<int32_t>(args.size()));
  return tw::seq({tw::push(items), get_var(obj), tw::push({name}), tw::op(0x52)});
}

// Works like method() but without an object: the name goes on top of the count. The result stays
// on the stack, so a caller must trace it, use it or drop it with 0x17.
tw::Bytes function(const std::string& name, std::vector<PushItem> args) {
  std::vector<PushItem> items(args.rbegin(), args.rend());
  items.push_back(static_cast<int32_t>(args.size()));
  items.push_back(name);
  return tw::seq({tw::push(items), tw::op(0x3D)});
}

// Pushes the variable name first so that it ends up beneath the finished array, which is the order
// the assignment needs. array_var("a", {3, 1, 2}) pushes "a", 2, 1, 3 and the count 3; 0x42 turns
// the top four into [3, 1, 2], and 0x1D stores it and leaves nothing behind.
tw::Bytes array_var(const std::string& name, std::vector<PushItem> elements) {
  std::vector<PushItem> items{name};
  items.insert(items.end(), elements.rbegin(), elements.rend());
  items.push_back(static_cast<int32_t>(elements.size()));
  return tw::seq({tw::push(items), tw::op(0x42), tw::op(0x1D)});
}

}  // namespace

TEST(Library, GlobalFunctions) {
  Rig r;
  struct Case {
    std::string name;
    std::vector<PushItem> args;
    const char* want;
  };
  // The rows share one Rig and run in order, which is why the two identical setInterval rows
  // expect ids 1 and then 2. In the parseInt rows, a 0x prefix is honoured with no radix or with
  // 16; with radix 8 parsing stops at the x and yields 0. An explicit radix of 0 acts as if none
  // were given, and a number far too large gives NaN instead of a rounded value.
  const Case cases[] = {
      {"parseInt", {std::string(" 0x1A ")}, "trace: 26"},
      {"parseInt", {std::string("0x1A"), 16}, "trace: 26"},
      {"parseInt", {std::string("0x1A"), 8}, "trace: 0"},
      {"parseInt", {std::string("-12px")}, "trace: -12"},
      {"parseInt", {std::string("z"), 36}, "trace: 35"},
      {"parseInt", {std::string("12"), 0}, "trace: 12"},
      {"parseInt", {std::string("")}, "trace: NaN"},
      {"parseInt", {std::string("99999999999999999999")}, "trace: NaN"},
      {"Number", {std::string("1e3")}, "trace: 1000"},
      {"Number", {}, "trace: 0"},
      {"Boolean", {std::string("0")}, "trace: true"},
      {"isNaN", {std::string("x")}, "trace: true"},
      {"isFinite", {1}, "trace: true"},
      {"setInterval", {tw::PushNull{}, 10}, "trace: 1"},
      {"setInterval", {tw::PushNull{}, 10}, "trace: 2"},
      {"getTimer", {}, "trace: 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r.run({function(c.name, c.args), trace_top()}), std::vector<std::string>{c.want}) << c.name;
  // Both intervals are registered although their callback is null.
  ASSERT_EQ(r.in->intervals.size(), 2u);
  // The script passes milliseconds while the player stores seconds, so 10 becomes 0.01.
  EXPECT_DOUBLE_EQ(r.in->intervals[0].interval, 0.01);
  // The argument is an id, not a position: clearing 1 must leave the interval whose id is 2.
  r.run({function("clearInterval", {1}), tw::op(0x17)});
  ASSERT_EQ(r.in->intervals.size(), 1u);
  EXPECT_EQ(r.in->intervals[0].id, 2u);
  // The command keeps its FSCommand: prefix, and the numeric argument 3 is recorded as the string
  // "3".
  r.run({function("fscommand", {std::string("FSCommand:x"), 3}), tw::op(0x17)});
  ASSERT_EQ(r.in->fs_commands.size(), 1u);
  EXPECT_EQ(r.in->fs_commands[0], (av::FsCommand{"FSCommand:x", "3"}));
  // trace() with no argument.
  EXPECT_EQ(r.run({function("trace", {}), tw::op(0x17)}), std::vector<std::string>{"trace: undefined"});
}

TEST(Library, ArrayMethods) {
  Rig r;
  // These calls change the array in place, so each result depends on the steps before it. [3,1,2]
  // grows to length 5 with push, loses 5 to pop and 3 to shift, and becomes [9,1,2,4] after
  // unshift, which reverse turns into 4,2,1,9.
  auto lines = r.run({
      array_var("a", {3, 1, 2}),
      method("a", "push", {4, 5}), trace_top(), method("a", "pop", {}), trace_top(),
      method("a", "shift", {}), trace_top(), method("a", "unshift", {9}), trace_top(),
      method("a", "join", {std::string("-")}), trace_top(),
      method("a", "reverse", {}), trace_top(),
      array_var("s", {std::string("b"), std::string("B"), std::string("a"), 10, 9}),
      method("s", "sort", {}), trace_top(), method("s", "sort", {1}), trace_top(),
      method("s", "sort", {18}), trace_top(),
      function("Array", {3}), tw::push({std::string("length")}), tw::op(0x4E), trace_top(),
      function("Array", {2.7}), tw::push({std::string("length")}), tw::op(0x4E), trace_top(),
      function("Array", {std::string("x")}), trace_top(), function("Array", {1, 2}), trace_top(),
  });
  // The three sorts start from each other's results. The plain one compares as strings, so 10
  // comes before 9 and B before a. Option 1 ignores case, leaving B ahead of b as it already was.
  // Option 18 is 16 (numeric) plus 2 (descending), which puts 10 ahead of 9, where a descending
  // string order would give 9 first. A lone numeric argument to Array is a length, with 2.7 cut to
  // 2; other arguments become elements.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "trace: 5", "trace: 5", "trace: 3", "trace: 4", "trace: 9-1-2-4",
                       "trace: 4,2,1,9", "trace: 10,9,B,a,b", "trace: 10,9,a,B,b",
                       "trace: b,B,a,10,9", "trace: 3", "trace: 2", "trace: x", "trace: 1,2"}));
}

TEST(Library, ArraySlicesAndKeys) {
  Rig r;
  // Later steps use the array that splice leaves behind: it returns the removed 2,3 and turns a
  // into 1,x,4, which slice and concat then read. The objects for sortOn are taken off the stack
  // last pushed first, so o starts as {}, {k: 1}, {k: 2} and the sort has to move {} from the
  // front to the back.
  auto lines = r.run({
      array_var("a", {1, 2, 3, 4}),
      method("a", "splice", {1, 2, std::string("x")}), trace_top(), get_var("a"), trace_top(),
      method("a", "slice", {-2}), trace_top(), method("a", "slice", {1, std::nan("")}), trace_top(),
      array_var("n", {5}), method("a", "concat", {6, tw::PushRegister{0}}), trace_top(),
      array_var("u", {tw::PushUndefined{}, tw::PushNull{}, 1}), method("u", "join", {}), trace_top(),
      // sortOn by a field: objects {k: 2}, {k: 1}, {} (no field goes last numerically).
      tw::push({std::string("o"), std::string("k"), 2, 1}), tw::op(0x43),
      tw::push({std::string("k"), 1, 1}), tw::op(0x43), tw::push({0}), tw::op(0x43),
      tw::push({3}), tw::op(0x42), tw::op(0x1D),
      method("o", "sortOn", {std::string("k"), 16}), tw::op(0x17),
      get_var("o"), tw::push({std::string("0")}), tw::op(0x4E), tw::push({std::string("k")}), tw::op(0x4E), trace_top(),
      get_var("o"), tw::push({std::string("2")}), tw::op(0x4E), tw::push({std::string("k")}), tw::op(0x4E), trace_top(),
  });
  // A NaN end for slice counts as 0, hence the empty line. An undefined element is spelled out
  // when the array itself is traced, but join leaves undefined and null empty.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 2,3", "trace: 1,x,4", "trace: x,4", "trace: ",
                                             "trace: 1,x,4,6,undefined", "trace: ,,1", "trace: 1",
                                             "trace: undefined"}));
}

TEST(Library, SortCompareCallOrder) {
  Rig r;
  // function cmp(x, y) { trace(x + "," + y); return x - y; }
  auto body = tw::seq({get_var("x"), tw::push({std::string(",")}), tw::op(0x47), get_var("y"),
                       tw::op(0x47), trace_top(), get_var("x"), get_var("y"), tw::op(0x0B), tw::op(0x3E)});
  // The comparator is a function value, which has to be fetched by name at run time, so the call
  // is assembled by hand instead of through method().
  auto lines = r.run({tw::define_function("cmp", {"x", "y"}, body), array_var("a", {3, 1, 2}),
                      tw::push({0}), get_var("cmp"), tw::push({1}), get_var("a"),
                      tw::push({std::string("sort")}), tw::op(0x52), trace_top()});
  // Pins an insertion sort, since scripts can observe the calls. For [3,1,2], cmp(1,3) is negative
  // and 1 moves ahead of 3; cmp(2,3) is negative, so 2 moves left; cmp(2,1) is positive, so it
  // stops there. Another algorithm could give the same final array and still fail here.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 1,3", "trace: 2,3", "trace: 2,1",
                                             "trace: 1,2,3"}));
}

TEST(Library, StringsObjectsAndMath) {
  Rig r;
  // For call, the first argument becomes this and the rest are passed on, so f.call("t", "z")
  // returns "tz". For apply, the arguments come as an array, built first so that it lies beneath
  // "p" and the count, giving "pq".
  auto lines = r.run({
      set_var("s", std::string("stra\u00dfe \u03a3\u039f\u03a3")),
      method("s", "toUpperCase", {}), trace_top(), method("s", "toLowerCase", {}), trace_top(),
      set_var("e", std::string("\xf0\x9f\x98\x80x")), get_var("e.length"), trace_top(),
      method("e", "charAt", {1}), trace_top(),
      function("String", {5}), trace_top(),
      // Function.call and apply pass this and the arguments.
      tw::define_function("f", {"a"}, tw::seq({get_var("this"), get_var("a"), tw::op(0x47), tw::op(0x3E)})),
      tw::push({std::string("z"), std::string("t"), 2}), get_var("f"), tw::push({std::string("call")}),
      tw::op(0x52), trace_top(),
      tw::push({std::string("q"), 1}), tw::op(0x42), tw::push({std::string("p"), 2}), get_var("f"),
      tw::push({std::string("apply")}), tw::op(0x52), trace_top(),
      tw::push({std::string("o"), std::string("k"), 1, 1}), tw::op(0x43), tw::op(0x1D),
      method("o", "hasOwnProperty", {std::string("K")}), trace_top(),
      method("o", "hasOwnProperty", {std::string("toString")}), trace_top(),
      method("Math", "max", {2, 5}), trace_top(), method("Math", "floor", {-1.5}), trace_top(),
      get_var("Math.PI"), trace_top(),
  });
  // Case mapping goes beyond single characters: the sharp s expands to SS, and a sigma at the end
  // of a word lowers to its final form. The emoji counts as one character, so length is 2 and
  // charAt(1) is x. Property names match without regard to case, so K finds k, while the inherited
  // toString is not an own property.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "trace: STRASSE \u03a3\u039f\u03a3", "trace: stra\u00dfe \u03c3\u03bf\u03c2",
                       "trace: 2", "trace: x", "trace: 5", "trace: tz", "trace: pq", "trace: true",
                       "trace: false", "trace: 5", "trace: -2", "trace: 3.141592653589793"}));
}

TEST(Library, ColorAndPoints) {
  Rig r({tw::define_sprite(1, 1, {tw::show_frame()}),
         tw::place_object2({.depth = 1, .character_id = 1, .name = "m"}), tw::show_frame()});
  auto m = fl::find_child_by_name(r.player, 0, "m");
  ASSERT_TRUE(m);
  // A scale of 2 with an offset of (10, 20) makes the two coordinate spaces differ, so an
  // unconverted point would be noticed.
  r.player.objects[*m].matrix = {2, 0, 0, 2, 10, 20};
  auto lines = r.run({
      // A Color on a text target changes nothing; on the clip object it colours the clip.
      tw::push({std::string("t"), std::string("m"), 1, std::string("Color")}), tw::op(0x40), tw::op(0x1D),
      method("t", "setRGB", {0x102030}), tw::op(0x17),
      tw::push({std::string("c")}), get_var("m"), tw::push({1, std::string("Color")}), tw::op(0x40),
      tw::op(0x1D),
      method("c", "setRGB", {0x102030}), tw::op(0x17),
      tw::push({std::string("pt"), std::string("x"), 1, std::string("y"), 2, 2}), tw::op(0x43), tw::op(0x1D),
  });
  EXPECT_TRUE(lines.empty());
  // setRGB replaces the colour instead of tinting it: the red multiplier drops to 0 and the
  // components of 0x102030 become offsets, 0x10 giving 16/255 and 0x30 giving 48/255. The alpha
  // multiplier stays 1.
  const auto& cx = r.player.objects[*m].color_transform;
  EXPECT_EQ(cx.multiply.r, 0);
  EXPECT_FLOAT_EQ(cx.add.r, 16.f / 255);
  EXPECT_FLOAT_EQ(cx.add.b, 48.f / 255);
  EXPECT_EQ(cx.multiply.a, 1);
  // The point object goes in through a variable.
  lines = r.run({tw::push({0}), get_var("pt"), tw::push({1}), get_var("m"),
                 tw::push({std::string("localToGlobal")}), tw::op(0x52), tw::op(0x17),
                 get_var("pt.x"), trace_top(), get_var("pt.y"), trace_top(),
                 tw::push({0}), get_var("pt"), tw::push({1}), get_var("m"),
                 tw::push({std::string("globalToLocal")}), tw::op(0x52), tw::op(0x17),
                 get_var("pt.x"), trace_top()});
  // The conversions write into the point passed in, so the second undoes the first: x goes 1 * 2 +
  // 10 = 12 and back to 1, and y goes 2 * 2 + 20 = 24.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 12", "trace: 24", "trace: 1"}));
}

TEST(Library, ParseFloatAndMath) {
  Rig r;
  struct Case {
    std::string name;
    std::vector<PushItem> args;
    const char* want;
  };
  // parseFloat takes the longest valid prefix: an exponent without digits is dropped, and a second
  // dot ends the number. Text without a usable prefix, even a lone dot, gives NaN.
  const Case cases[] = {
      {"parseFloat", {std::string(" 3.5e2px")}, "trace: 350"},
      {"parseFloat", {std::string("1e")}, "trace: 1"},
      {"parseFloat", {std::string("-.5.5")}, "trace: -0.5"},
      {"parseFloat", {std::string("Infinityx")}, "trace: Infinity"},
      {"parseFloat", {std::string("x1")}, "trace: NaN"},
      {"parseFloat", {std::string(".")}, "trace: NaN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r.run({function(c.name, c.args), trace_top()}), std::vector<std::string>{c.want}) << c.name;
  struct MathCase {
    std::string name;
    std::vector<PushItem> args;
    const char* want;
  };
  // Halves round upwards, so -2.5 gives -2 and 2.5 gives 3. pow(1, NaN) is 1, as in the C library
  // and unlike ECMAScript. One argument that does not convert to a number makes max NaN, and min
  // without arguments returns its starting value, Infinity.
  const MathCase math[] = {
      {"abs", {-0.0}, "trace: 0"},     {"round", {-2.5}, "trace: -2"}, {"round", {2.5}, "trace: 3"},
      {"log", {0}, "trace: -Infinity"}, {"pow", {std::nan(""), 0}, "trace: 1"},
      {"pow", {1, std::nan("")}, "trace: 1"}, {"min", {}, "trace: Infinity"},
      {"max", {1, std::string("x"), 3}, "trace: NaN"}, {"max", {1, 7, 3}, "trace: 7"},
      {"atan2", {1, 0}, "trace: 1.5707963267948966"}, {"asin", {2}, "trace: NaN"},
  };
  for (const MathCase& c : math)
    EXPECT_EQ(r.run({method("Math", c.name, c.args), trace_top()}), std::vector<std::string>{c.want}) << c.name;
}

TEST(Library, LoadBitmapFromLevels) {
  Rig r({tw::external_image(7, 0, 64, 32, "hud_icons", std::nullopt), tw::export_assets({{7, "Icon"}}),
         tw::show_frame()});
  // The asset is exported as Icon but requested as ICON, so the lookup must ignore case. Register
  // 1 keeps the loaded bitmap so that texture can be read from the same object after width has
  // used up the stack copy.
  auto lines = r.run({
      tw::push({std::string("ICON"), 1, std::string("flash.display.BitmapData")}), tw::op(0x1C),
      tw::push({std::string("loadBitmap")}), tw::op(0x52), tw::store_register(1),
      tw::push({std::string("width")}), tw::op(0x4E), trace_top(),
      tw::push({tw::PushRegister{1}, std::string("texture")}), tw::op(0x4E), trace_top(),
      tw::push({std::string("none"), 1, std::string("flash.display.BitmapData")}), tw::op(0x1C),
      tw::push({std::string("loadBitmap")}), tw::op(0x52), trace_top()});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "trace: 64");
  // An unknown export name yields undefined and still lets the script go on to its trace.
  EXPECT_EQ(lines[2], "trace: undefined");
}

TEST(Library, InstalledNamesInOrder) {
  Rig r;
  auto& in = *r.in;
  // The comparison covers order as well as content, so adding, removing or moving an installed
  // property on this prototype means updating the list.
  EXPECT_EQ(av::object_property_names(*in.object_prototype),
            (std::vector<std::string>{"toString", "valueOf", "hasOwnProperty", "addProperty", "watch",
                                      "constructor"}));
  auto mc = av::object_property_names(*in.movieclip_prototype);
  // Stops the test before the iterator range below could run past the end of a shorter list.
  ASSERT_GE(mc.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(mc.begin(), mc.begin() + 3),
            (std::vector<std::string>{"constructor", "gotoAndStop", "gotoAndPlay"}));
  auto g = av::object_property_names(*in.global);
  EXPECT_EQ(std::vector<std::string>(g.begin(), g.begin() + 8),
            (std::vector<std::string>{"Object", "Array", "String", "Number", "Boolean", "MovieClip",
                                      "TextField", "TextFormat"}));
  auto key = av::object_property_names(*av::object_get_property(*in.global, "Key")->as_object());
  EXPECT_EQ(key.front(), "LEFT");
  EXPECT_EQ(key.back(), "removeListener");
  auto lines = r.run({
      get_var("MovieClip"), get_var("TextField"), tw::op(0x66), trace_top(),
      get_var("Object.prototype.addProperty"), get_var("Object.prototype.watch"), tw::op(0x66), trace_top(),
      tw::push({0, std::string("MovieClip")}), tw::op(0x40), trace_top(),
      get_var("Color.prototype"), trace_top(),
      tw::push({0}), tw::push({2, 1, 2}), tw::op(0x42), get_var("Object.prototype.toString"),
      tw::push({std::string("call")}), tw::op(0x52), tw::op(0x17),
      tw::push({2, 1, 2}), tw::op(0x42), tw::push({1}), get_var("Object.prototype.toString"),
      tw::push({std::string("call")}), tw::op(0x52), trace_top(),
      tw::push({0, std::string("Key")}), tw::op(0x1C), tw::push({std::string("getAscii")}), tw::op(0x52), trace_top(),
      tw::push({0}), get_var("this"), tw::push({std::string("getBytesTotal")}), tw::op(0x52), trace_top(),
      tw::push({0}), get_var("this"), tw::push({std::string("getBounds")}), tw::op(0x52),
      tw::push({std::string("xMax")}), tw::op(0x4E), trace_top(),
      tw::push({5, 5, 2}), get_var("this"), tw::push({std::string("hitTest")}), tw::op(0x52), trace_top(),
  });
  // MovieClip and TextField compare as the same constructor, while addProperty and watch are
  // distinct functions. Object.prototype.toString called on an array gives its joined elements,
  // 1,2, instead of a generic object string.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: true", "trace: false", "trace: undefined",
                                             "trace: undefined", "trace: 1,2", "trace: 0", "trace: 1",
                                             "trace: 0", "trace: false"}));
}

TEST(Library, ColorSetTransform) {
  Rig r({tw::define_sprite(1, 1, {tw::show_frame()}),
         tw::place_object2({.depth = 1, .character_id = 1, .name = "m"}), tw::show_frame()});
  auto m = fl::find_child_by_name(r.player, 0, "m");
  ASSERT_TRUE(m);
  // Starts from a non-default offset, so that keeping it can be told apart from resetting it to 0.
  r.player.objects[*m].color_transform.add.g = 0.25f;
  EXPECT_TRUE(r.run({tw::push({std::string("c")}), get_var("m"), tw::push({1, std::string("Color")}), tw::op(0x40),
                     tw::op(0x1D), tw::push({std::string("ra"), 50, std::string("ab"), 255, 2}), tw::op(0x43),
                     tw::push({1}), get_var("c"), tw::push({std::string("setTransform")}), tw::op(0x52),
                     tw::op(0x17)})
                  .empty());
  // ra is a percentage, so 50 becomes a multiplier of 0.5, and ab is an offset out of 255, so 255
  // becomes 1. Components the object does not name keep their values, as both green checks show.
  const auto& cx = r.player.objects[*m].color_transform;
  EXPECT_FLOAT_EQ(cx.multiply.r, 0.5f);
  EXPECT_FLOAT_EQ(cx.add.a, 1.f);
  EXPECT_FLOAT_EQ(cx.add.g, 0.25f);
  EXPECT_FLOAT_EQ(cx.multiply.g, 1.f);
}
