/*
 * Runs single operator actions on pushed operands and compares the traced text, which pins down
 * conversion rules as well as results. Two tables cover binary operators and unary or string ones;
 * the last two tests build objects, functions and clips to check conversion through valueOf,
 * identity and type names. Operators are given as raw action codes, and a failing row prints its
 * code in decimal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;
using tw::PushItem;

namespace {

// Pushes a and b, runs the code, traces the result.
std::string binary(Rig& r, PushItem a, PushItem b, uint8_t code) {
  // a is pushed first and b ends up on top, so the operator computes a op b: 5 and 3 under 0x0B
  // give 2, not -2.
  auto lines = r.run({tw::push({a, b}), tw::op(code), trace_top()});
  // An extra or missing message turns into a text that matches no expected value, so the row fails
  // without an index past the end.
  return lines.size() == 1 ? lines[0] : "lines: " + std::to_string(lines.size());
}

}  // namespace

TEST(Operators, OperandPairs) {
  Rig r;
  struct Case {
    PushItem a, b;
    uint8_t code;
    const char* want;
  };
  // Pairs of rows show where operators differ. "1" and 2 give 3 under 0x0A, which adds numbers,
  // but 12 under 0x47, which joins when a side is a string. Two strings compare as text, so "10"
  // is less than "9", while 10 against "9" compares as numbers. NaN makes 0x48 undefined but 0x0F
  // false. A shift count uses its low five bits: 1 shifted by 33 is 2. Numbers too large for 32
  // bits are not wrapped: 1e20 gives -1 and -1e20 gives 0.
  const Case cases[] = {
      {std::string("1"), 2, 0x0A, "trace: 3"},
      {std::string("1"), 2, 0x47, "trace: 12"},
      {true, 1, 0x47, "trace: 2"},
      {std::string("10"), std::string("9"), 0x48, "trace: true"},
      {10, std::string("9"), 0x48, "trace: false"},
      {std::nan(""), 1, 0x48, "trace: undefined"},
      {std::nan(""), 1, 0x0F, "trace: false"},
      {tw::PushNull{}, tw::PushUndefined{}, 0x49, "trace: true"},
      {tw::PushNull{}, 0, 0x49, "trace: false"},
      {std::string("1"), true, 0x49, "trace: true"},
      {1, std::string("1"), 0x66, "trace: false"},
      {std::nan(""), std::nan(""), 0x66, "trace: false"},
      // Two numbers take the operators' own path; the order of the operands must hold.
      {5, 3, 0x0B, "trace: 2"},
      {6, 4, 0x0D, "trace: 1.5"},
      {2, 3, 0x47, "trace: 5"},
      {1, 2, 0x48, "trace: true"},
      {2, 1, 0x48, "trace: false"},
      {1, std::nan(""), 0x48, "trace: undefined"},
      {7, -3, 0x3F, "trace: 1"},
      {-7, 3, 0x3F, "trace: -1"},
      {5, 0, 0x3F, "trace: NaN"},
      {1, 0, 0x0D, "trace: Infinity"},
      {-1, 0, 0x65, "trace: 4294967295"},
      {-8, 1, 0x64, "trace: -4"},
      {1, 33, 0x63, "trace: 2"},
      {1e20, 0, 0x61, "trace: -1"},
      {-1e20, 0, 0x61, "trace: 0"},
      {std::nan(""), 7, 0x60, "trace: 0"},
      {std::string("b"), std::string("a"), 0x67, "trace: true"},
      {std::string("a"), std::string("b"), 0x68, "trace: false"},
      {std::string("ab"), std::string("ab"), 0x13, "trace: true"},
      {std::string("x"), 3, 0x21, "trace: x3"},
      {1, 0, 0x10, "trace: false"},
      {1, 0, 0x11, "trace: true"},
  };
  // The cast makes the failure message print a number; a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(binary(r, c.a, c.b, c.code), c.want) << int(c.code);
  // One number alone: the missing operand is undefined, below it.
  for (uint8_t code : {0x0A, 0x47, 0x48})
    EXPECT_EQ(r.run({tw::push({5}), tw::op(code), trace_top()}),
              (std::vector<std::string>{code == 0x48 ? "trace: undefined" : "trace: NaN"}))
        << int(code);
}

TEST(Operators, UnaryAndStrings) {
  Rig r;
  struct Case {
    // Pushed in order, so the last item is on top: text, start, count for the extract actions.
    std::vector<PushItem> items;
    uint8_t code;
    const char* want;
  };
  // The accented letter takes two bytes in UTF-8, so this is six bytes but five characters; a byte
  // count would show up as 6.
  const std::string five = "a\u00e9cde";
  // Extraction starts counting at 1, so start 2 and count 3 give the second to fourth characters.
  // A start of 0 or -1e300 is raised to the first character, and a count of -1 yields nothing
  // here. 55296 is a lone surrogate and gives empty text. Under 0x12 the string "0" counts as true
  // because it is not empty, and the number parser accepts spaces around a hex value.
  const Case cases[] = {
      {{five}, 0x14, "trace: 5"},
      {{five, 2, 3}, 0x15, "trace: \u00e9cd"},
      {{five, 0, 2}, 0x35, "trace: a\u00e9"},
      {{five, 1, -1}, 0x15, "trace: "},
      {{five, -1e300, 2}, 0x15, "trace: a\u00e9"},
      {{std::string("")}, 0x32, "trace: 0"},
      {{55296}, 0x33, "trace: "},
      {{233}, 0x37, "trace: \u00e9"},
      {{-2.7}, 0x18, "trace: -2"},
      {{tw::PushUndefined{}}, 0x18, "trace: 0"},
      {{std::string("")}, 0x12, "trace: true"},
      {{std::string("0")}, 0x12, "trace: false"},
      {{std::nan("")}, 0x12, "trace: true"},
      {{tw::PushNull{}}, 0x44, "trace: null"},
      {{std::string("s")}, 0x44, "trace: string"},
      {{4}, 0x50, "trace: 5"},
      {{std::string(" 0x10 ")}, 0x4A, "trace: 16"},
      {{true}, 0x4A, "trace: 1"},
      {{tw::PushNull{}}, 0x4A, "trace: NaN"},
  };
  for (const Case& c : cases) {
    auto lines = r.run({tw::push(c.items), tw::op(c.code), trace_top()});
    // Stops the test before lines[0] is read from an empty list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.want) << int(c.code);
  }
}

TEST(Operators, ObjectsConvertThroughValueOf) {
  Rig r;
  // o = {}; o.valueOf = function() { return 5; }; trace(o + 1);
  auto lines = r.run({
      set_var("o", 0), tw::push({std::string("o"), 0}), tw::op(0x43), tw::op(0x1D),
      get_var("o"), tw::push({std::string("valueOf")}),
      tw::define_function("", {}, tw::seq({tw::push({5}), tw::op(0x3E)})), tw::op(0x4F),
      get_var("o"), tw::push({1}), tw::op(0x47), trace_top(),
      // A plain object without a primitive valueOf concatenates its text.
      tw::push({0}), tw::op(0x43), tw::push({1}), tw::op(0x47), trace_top(),
      // TypeOf of functions and clips.
      tw::push({std::string("this")}), tw::op(0x1C), tw::op(0x44), trace_top(),
      tw::define_function("", {}, {}), tw::op(0x44), trace_top(),
  });
  // The first sum takes 5 from valueOf and gives 6. The bare object has only its text to offer, so
  // the same operator joins instead of adding.
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 6", "trace: [object Object]1",
                                             "trace: movieclip", "trace: function"}));
}

TEST(Operators, ObjectIdentityAndTypeOfClips) {
  Rig r({tw::define_edit_text({.id = 3, .text = "x"}),
         tw::place_object2({.depth = 1, .character_id = 3, .name = "field"}), tw::show_frame()});
  // Action 0x4C duplicates the top of the stack, which gives the second comparison the same object
  // on both sides. The new clip is kept in register 1, since after removeMovieClip it could no
  // longer be reached by name for the last type check.
  auto lines =
      r.run({// Two different objects are not loosely equal; one object is equal to itself.
             tw::push({0}), tw::op(0x43), tw::push({0}), tw::op(0x43), tw::op(0x49), trace_top(),
             tw::push({0}), tw::op(0x43), tw::op(0x4C), tw::op(0x49), trace_top(),
             // A text field's object is "object"; a removed clip's object stays "movieclip".
             get_var("field"), tw::op(0x44), trace_top(), tw::push({1, std::string("c"), 2}),
             get_var("this"), tw::push({std::string("createEmptyMovieClip")}), tw::op(0x52),
             tw::store_register(1), tw::op(0x17), tw::push({0}), tw::push({tw::PushRegister{1}}),
             tw::push({std::string("removeMovieClip")}), tw::op(0x52), tw::op(0x17),
             tw::push({tw::PushRegister{1}}), tw::op(0x44), trace_top()});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: false", "trace: true", "trace: object",
                                             "trace: movieclip"}));
}
