/*
 * Calls string methods on a text holding a character outside the 16-bit range, so positions and
 * lengths must count whole characters and not bytes or surrogate halves. Each row becomes one
 * method call on the same string, and its traced result is compared. Two global functions are
 * checked at the end.
 */
#include <gtest/gtest.h>

#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;
using tw::PushItem;

TEST(StringMethods, CountedInCharacters) {
  Rig r;
  // The literal is split because a hex escape would otherwise swallow the following b as another
  // digit.
  const std::string smile = "a\xf0\x9f\x98\x80" "bcb";  // a, U+1F600, b, c, b
  struct Case {
    std::string method;
    std::vector<PushItem> args;
    const char* want;
  };
  // substring(3, 1) swaps its ends, while slice(3, 1) is empty. An empty search text is found up
  // to position 5, the length, and not at 6.
  const Case cases[] = {
      {"charCodeAt", {1}, "trace: 128512"},
      {"charCodeAt", {9}, "trace: NaN"},
      {"charAt", {-1}, "trace: "},
      {"indexOf", {std::string("b")}, "trace: 2"},
      {"indexOf", {std::string("b"), 3}, "trace: 4"},
      {"indexOf", {std::string(""), 5}, "trace: 5"},
      {"indexOf", {std::string(""), 6}, "trace: -1"},
      {"lastIndexOf", {std::string("b")}, "trace: 4"},
      {"lastIndexOf", {std::string("")}, "trace: 5"},
      {"substring", {3, 1}, "trace: \xf0\x9f\x98\x80" "b"},
      {"substring", {-2}, "trace: a\xf0\x9f\x98\x80" "bcb"},
      {"substr", {-2}, "trace: cb"},
      {"substr", {1, 2}, "trace: \xf0\x9f\x98\x80" "b"},
      {"substr", {1, 0}, "trace: "},
      {"slice", {1, -1}, "trace: \xf0\x9f\x98\x80" "bc"},
      {"slice", {3, 1}, "trace: "},
      {"split", {std::string("b")}, "trace: a\xf0\x9f\x98\x80,c,"},
      {"split", {std::string("")}, "trace: a,\xf0\x9f\x98\x80,b,c,b"},
      {"split", {}, "trace: a\xf0\x9f\x98\x80" "bcb"},
      {"concat", {1, tw::PushNull{}}, "trace: a\xf0\x9f\x98\x80" "bcb1null"},
      {"toUpperCase", {}, "trace: A\xf0\x9f\x98\x80" "BCB"},
  };
  for (const Case& c : cases) {
    // Reversed so that the first argument lies on top, directly under the count.
    std::vector<PushItem> items(c.args.rbegin(), c.args.rend());
    items.push_back(static_cast<int32_t>(c.args.size()));
    items.push_back(smile);
    items.push_back(c.method);
    EXPECT_EQ(r.run({tw::push(items), tw::op(0x52), trace_top()}), std::vector<std::string>{c.want})
        << c.method;
  }
  EXPECT_EQ(r.run({tw::push({0, std::string("String")}), tw::op(0x3D), trace_top(),
                   tw::push({std::string("a b"), 1, std::string("escape")}), tw::op(0x3D), trace_top()}),
            (std::vector<std::string>{"trace: undefined", "trace: a b"}));
}
