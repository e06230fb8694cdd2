// The library's methods at their edges: one table per class, each row a small block on a fresh
// player and the whole trace it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/avm1/text_services.hpp"
#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;
using tw::PushItem;

namespace {

// NaN arguments probe how a method turns a missing number into an index or a count.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// An undefined passed on purpose. Some rows set it against leaving the argument out, since the two
// can give different results.
const PushItem kUndef = tw::PushUndefined{};

// Lays out arguments as the call actions take them: the count on top, the first argument right
// below it. {7, 8} becomes 8, 7, 2, and an empty list becomes a lone 0.
std::vector<PushItem> reversed_with_count(const std::vector<PushItem>& args) {
  std::vector<PushItem> items(args.rbegin(), args.rend());
  items.push_back(static_cast<int32_t>(args.size()));
  return items;
}

// receiver.name(args...) with the result left on the stack; `receiver` pushes the object.
tw::Bytes call_on(const tw::Bytes& receiver, const std::string& name,
                  const std::vector<PushItem>& args) {
  // CallMethod takes the name, the object, the count and then the arguments, so they are pushed
  // the other way round. `receiver` must leave exactly one value on the stack, or the count is
  // read from the wrong place.
  return tw::seq({tw::push(reversed_with_count(args)), receiver, tw::push({name}), tw::op(0x52)});
}
tw::Bytes method(const std::string& var, const std::string& name,
                 const std::vector<PushItem>& args) {
  // The variable is read when the block runs, after the arguments are pushed, so it must be set by
  // an earlier record or be a built-in such as Math.
  return call_on(get_var(var), name, args);
}
tw::Bytes on_text(const std::string& text, const std::string& name,
                  const std::vector<PushItem>& args) {
  // The receiver is a plain text value, not an object made with new, so the call also depends on
  // string methods being found on primitives.
  return call_on(tw::push({text}), name, args);
}
// Calls a function by name. The arguments can only be push items; where one is a function or an
// object, the tests push the pieces by hand.
tw::Bytes function(const std::string& name, const std::vector<PushItem>& args) {
  auto items = reversed_with_count(args);
  // CallFunction pops the name first, so it goes on top of the count.
  items.push_back(name);
  return tw::seq({tw::push(items), tw::op(0x3D)});
}
// An array literal left on the stack.
tw::Bytes array_of(const std::vector<PushItem>& elements) {
  // InitArray reads its operands like a call does, count first and then element 0, so the same
  // reversed layout keeps the elements in reading order.
  return tw::seq({tw::push(reversed_with_count(elements)), tw::op(0x42)});
}
tw::Bytes array_var(const std::string& name, const std::vector<PushItem>& elements) {
  // The name has to lie under the finished array, because SetVariable pops the value first and the
  // name after it.
  return tw::seq({tw::push({name}), array_of(elements), tw::op(0x1D)});
}
// The member `name` of the value on the stack.
tw::Bytes member(const std::string& name) { return tw::seq({tw::push({name}), tw::op(0x4E)}); }
// trace(top); trace(top.length) for the value on the stack.
tw::Bytes trace_with_length() {
  // Trace consumes its operand, so a copy is kept in register 1 for the second line. The length
  // matters because an empty array and an array holding one empty text both trace as a blank line.
  return tw::seq({tw::store_register(1), trace_top(), tw::push({tw::PushRegister{1}}),
                  member("length"), trace_top()});
}
// name = {field: value} (or {} without a field).
tw::Bytes object_var(const std::string& name,
                     std::optional<std::pair<std::string, PushItem>> field) {
  // InitObject pops a field count, here 0, and puts the new object in its place. The name stays
  // below it for SetVariable.
  if (!field) return tw::seq({tw::push({name, 0}), tw::op(0x43), tw::op(0x1D)});
  // From the top down: one field, its value, its key, and at the bottom the variable's name, which
  // InitObject leaves alone.
  return tw::seq({tw::push({name, field->first, field->second, 1}), tw::op(0x43), tw::op(0x1D)});
}


}  // namespace

// Most rows trace both what a method returns and the array it leaves, as the two differ. Some rows
// borrow a method through call for a plain object: push of two values answers 2 and unshift of
// three answers 3, and the object still has no length afterwards.
TEST(LibraryRows, Array) {
  // Nearly all rows use this one name. They can't disturb each other, since run_rows builds a new
  // rig for each row.
  const std::string a = "a";
  // a = [{n: 2}, {}, {n: 1}]
  auto objects = [&] {
    // Built last element first, as InitArray takes element 0 from the top: {n: 1}, then {}, then
    // {n: 2}, then the count 3. The sortOn row calls this twice because sorting changes the array
    // in place. The element without n ends up last, with or without the numeric flag.
    return tw::seq({tw::push({a, std::string("n"), 1, 1}), tw::op(0x43), tw::push({0}),
                    tw::op(0x43), tw::push({std::string("n"), 2, 1}), tw::op(0x43), tw::push({3}),
                    tw::op(0x42), tw::op(0x1D)});
  };
  // splice(-1, 1, 8, 9) on 1,4,5 counts from the end, takes 5 and leaves 1,4,8,9. A NaN start or
  // count acts as 0. For sort, flag 1 ignores case, 2 is descending and 16 is numeric; the bits 4
  // and 8 have no effect, so 28 sorts like 16. Descending is the ascending result reversed:
  // 3,x,2,1 under 16 gives 3,x,1,2, as only 2 and 1 may change places beside the NaN, and under 18
  // it gives 2,1,x,3. With a compare object that can't be called nothing is reordered, yet flag 2
  // still reverses.
  run_rows({
      {"push and splice",
       {array_var(a, {1, 2, 3}), method(a, "push", {4, 5}), trace_top(),
        method(a, "splice", {1, 2}), trace_top(), get_var(a), trace_top(),
        method(a, "splice", {-1, 1, 8, 9}), trace_top(), get_var(a), trace_top()},
       {"5", "2,3", "1,4,5", "5", "1,4,8,9"}},
      {"splice() takes everything",
       {array_var(a, {1, 2, 3}), method(a, "splice", {}), trace_top(), get_var(a), trace_top()},
       {"1,2,3", ""}},
      {"splice(1)",
       {array_var(a, {1, 2, 3}), method(a, "splice", {1}), trace_top(), get_var(a), trace_top()},
       {"2,3", "1"}},
      {"splice with NaN",
       {array_var(a, {1, 2, 3}), method(a, "splice", {kNaN, 1}), trace_top(),
        method(a, "splice", {0, kNaN}), trace_top(), get_var(a), trace_top()},
       {"1", "", "2,3"}},
      {"splice on a plain object",
       {object_var(a, std::nullopt), tw::push({1, 0, a}), tw::op(0x1C), tw::push({3}),
        get_var("Array.prototype.splice"), tw::push({std::string("call")}), tw::op(0x52),
        trace_with_length()},
       {"", "0"}},
      {"slice",
       {array_var(a, {1, 2, 3, 4}), method(a, "slice", {1, -1}), trace_top(),
        method(a, "slice", {2, 1}), trace_top(), method(a, "slice", {0, kNaN}), trace_top(),
        method(a, "slice", {kUndef, 2}), trace_top(), get_var(a), trace_top()},
       {"2,3", "", "", "1,2", "1,2,3,4"}},
      {"pop and shift of nothing",
       {array_var(a, {}), method(a, "pop", {}), trace_top(), method(a, "shift", {}), trace_top()},
       {"undefined", "undefined"}},
      {"pop, push and unshift on a plain object",
       {object_var(a, std::nullopt),
        tw::push({0}),
        get_var(a),
        get_var("Array.prototype.pop"),
        tw::push({std::string("call")}),
        tw::op(0x52),
        trace_top(),
        tw::push({2, 1, a}),
        tw::op(0x1C),
        tw::push({3}),
        get_var("Array.prototype.push"),
        tw::push({std::string("call")}),
        tw::op(0x52),
        trace_top(),
        tw::push({3, 2, 1, a}),
        tw::op(0x1C),
        tw::push({4}),
        get_var("Array.prototype.unshift"),
        tw::push({std::string("call")}),
        tw::op(0x52),
        trace_top(),
        get_var("a.length"),
        trace_top()},
       {"undefined", "2", "3", "undefined"}},
      {"concat flattens one level",
       {tw::push({a}), tw::push({3, 1}), tw::op(0x42), tw::push({2, 2}), tw::op(0x42),
        tw::push({1, 2}), tw::op(0x42), tw::op(0x1D),
        // a.concat([4, [5]], 6)
        tw::push({6, 5, 1}), tw::op(0x42), tw::push({4, 2}), tw::op(0x42), tw::push({2}),
        get_var(a), tw::push({std::string("concat")}), tw::op(0x52), tw::store_register(1),
        member("length"), trace_top(), tw::push({tw::PushRegister{1}}), member("1"),
        member("length"), trace_top(), tw::push({tw::PushRegister{1}}), member("3"),
        member("length"), trace_top(), tw::push({tw::PushRegister{1}}), trace_top(),
        get_var("a.length"), trace_top()},
       {"5", "2", "1", "1,2,3,4,5,6", "2"}},
      {"join and toString",
       {array_var(a, {1, kUndef, tw::PushNull{}, std::string("a")}),
        method(a, "join", {}),
        trace_top(),
        method(a, "toString", {}),
        trace_top(),
        method(a, "join", {kUndef}),
        trace_top(),
        array_var("b", {1, 2}),
        method("b", "join", {tw::PushNull{}}),
        trace_top(),
        array_var("e", {}),
        method("e", "join", {std::string("x")}),
        trace_top(),
        object_var("o", std::nullopt),
        tw::push({std::string("-")}),
        get_var("o"),
        tw::push({2}),
        get_var("Array.prototype.join"),
        tw::push({std::string("call")}),
        tw::op(0x52),
        trace_top()},
       {"1,,,a", "1,undefined,null,a", "1,,,a", "1null2", "", ""}},
      {"sort of numbers as text and as numbers",
       {array_var(a, {10, 9, 1}), method(a, "sort", {}), trace_top(), array_var(a, {10, 9, 1}),
        method(a, "sort", {16}), trace_top(), array_var(a, {10, 9, 1}), method(a, "sort", {18}),
        trace_top()},
       {"1,10,9", "1,9,10", "10,9,1"}},
      {"a NaN under the numeric flag is never passed",
       {array_var(a, {3, std::string("x"), 2, 1}), method(a, "sort", {16}), trace_top(),
        array_var(a, {3, std::string("x"), 2, 1}), method(a, "sort", {18}), trace_top()},
       {"3,x,1,2", "2,1,x,3"}},
      {"sort of letters: case-insensitive is stable, descending reverses it",
       {array_var(a, {std::string("b"), std::string("A"), std::string("a"), std::string("B")}),
        method(a, "sort", {}), trace_top(),
        array_var(a, {std::string("b"), std::string("A"), std::string("a"), std::string("B")}),
        method(a, "sort", {1}), trace_top(),
        array_var(a, {std::string("b"), std::string("A"), std::string("a"), std::string("B")}),
        method(a, "sort", {3}), trace_top()},
       {"A,B,a,b", "A,a,b,B", "B,b,a,A"}},
      {"sort: other flag bits change nothing; b, a, A without case keeps a before A",
       {array_var(a, {3, 1, 2}), method(a, "sort", {}), trace_top(), array_var(a, {10, 9, 1}),
        method(a, "sort", {4}), trace_top(), array_var(a, {10, 9, 1}), method(a, "sort", {28}),
        trace_top(), array_var(a, {std::string("b"), std::string("a"), std::string("A")}),
        method(a, "sort", {1}), trace_top(),
        array_var(a, {std::string("b"), std::string("A"), std::string("a")}), method(a, "sort", {}),
        trace_top()},
       {"1,2,3", "1,10,9", "1,9,10", "a,A,b", "A,a,b"}},
      {"sort of a number or a plain object gives it back",
       {tw::push({5, 1}), get_var("Array.prototype.sort"), tw::push({std::string("call")}),
        tw::op(0x52), trace_top(), object_var("o", std::pair<std::string, PushItem>{"k", 1}),
        get_var("o"), tw::push({1}), get_var("Array.prototype.sort"),
        tw::push({std::string("call")}), tw::op(0x52), get_var("o"), tw::op(0x66), trace_top(),
        get_var("o.k"), trace_top()},
       {"5", "true", "1"}},
      {"sort with a compare object that cannot be called",
       {array_var(a, {3, 1, 2}), object_var("o", std::nullopt), tw::push({0}), get_var("o"),
        tw::push({1}), get_var(a), tw::push({std::string("sort")}), tw::op(0x52), trace_top(),
        tw::push({2}), get_var("o"), tw::push({2}), get_var(a), tw::push({std::string("sort")}),
        tw::op(0x52), trace_top()},
       {"3,1,2", "2,1,3"}},
      {"sortOn by a number field, with and without the numeric flag",
       {objects(), method(a, "sortOn", {std::string("n"), 16}), tw::op(0x17), get_var("a.0.n"),
        trace_top(), get_var("a.1.n"), trace_top(), get_var("a.2.n"), trace_top(), objects(),
        method(a, "sortOn", {std::string("n")}), tw::op(0x17), get_var("a.0.n"), trace_top(),
        get_var("a.1.n"), trace_top(), get_var("a.2.n"), trace_top()},
       {"1", "2", "undefined", "1", "2", "undefined"}},
      {"sortOn length of strings",
       {array_var(a, {std::string("ccc"), std::string("a"), std::string("bb")}),
        method(a, "sortOn", {std::string("length"), 16}), trace_top()},
       {"a,bb,ccc"}},
      {"the Array constructor",
       {function("Array", {3}), trace_with_length(), function("Array", {std::string("3")}),
        member("0"), tw::op(0x44), trace_top(), function("Array", {-1}), member("length"),
        trace_top(), function("Array", {kNaN}), member("length"), trace_top()},
       {"undefined,undefined,undefined", "3", "string", "0", "0"}},
      {"reverse gives this",
       {array_var(a, {1, 2}), method(a, "reverse", {}), get_var(a), tw::op(0x66), trace_top(),
        get_var(a), trace_top(), tw::push({5, 1}), get_var("Array.prototype.reverse"),
        tw::push({std::string("call")}), tw::op(0x52), trace_top()},
       {"true", "2,1", "5"}},
  });
}

// Single calls with one result sit in the case table; the split rows, which give arrays and need a
// length as well, go through run_rows.
TEST(LibraryRows, String) {
  struct Case {
    // The arguments are in source order and are reversed only when the call is built; `want`
    // leaves out the "trace: " prefix.
    std::string text;
    std::string method;
    std::vector<PushItem> args;
    const char* want;
  };
  // Similar methods treat odd indexes differently. charAt(-1) is empty while charCodeAt(-1) reads
  // the first character. substring(3, 1) swaps its ends and gives "el", while slice(3, 1) gives
  // nothing. substring(2, NaN) becomes 0 to 2, so "he". substr(-3, 2) starts at index 2 and gives
  // "ll". lastIndexOf("b", 2) still answers 4, so its second argument has no effect. indexOf
  // without an argument looks for the text "undefined". The last row holds one character of four
  // UTF-8 bytes, which charAt must return whole.
  const Case cases[] = {
      {"abc", "charAt", {1}, "b"},
      {"abc", "charAt", {-1}, ""},
      {"abc", "charAt", {3}, ""},
      {"abc", "charAt", {kNaN}, ""},
      {"abc", "charAt", {}, ""},
      {"abc", "charCodeAt", {0}, "97"},
      {"abc", "charCodeAt", {-1}, "97"},
      {"abc", "charCodeAt", {kNaN}, "97"},
      {"abc", "charCodeAt", {3}, "NaN"},
      {"abcabc", "indexOf", {std::string("b")}, "1"},
      {"abcabc", "indexOf", {std::string("b"), 2}, "4"},
      {"abcabc", "indexOf", {std::string(""), 6}, "6"},
      {"abcabc", "indexOf", {std::string(""), 7}, "-1"},
      {"abcabc", "lastIndexOf", {std::string("b")}, "4"},
      {"abcabc", "lastIndexOf", {std::string("b"), 2}, "4"},
      {"abcabc", "lastIndexOf", {std::string("")}, "6"},
      {"abc", "lastIndexOf", {std::string("abcd")}, "-1"},
      {"abc", "indexOf", {}, "-1"},
      {"xundefined", "indexOf", {}, "1"},
      {"hello", "substring", {3, 1}, "el"},
      {"hello", "substring", {-2, 2}, "he"},
      {"hello", "substring", {2}, "llo"},
      {"hello", "substring", {2, kNaN}, "he"},
      {"hello", "substr", {-3, 2}, "ll"},
      {"hello", "substr", {1}, "ello"},
      {"hello", "substr", {1, 0}, ""},
      {"hello", "substr", {1, kInf}, "ello"},
      {"hello", "substr", {1, kNaN}, ""},
      {"hello", "substr", {}, "hello"},
      {"hello", "slice", {-3}, "llo"},
      {"hello", "slice", {1, -1}, "ell"},
      {"hello", "slice", {3, 1}, ""},
      {"hello", "slice", {0, kNaN}, ""},
      {"stra\u00dfe", "toUpperCase", {}, "STRASSE"},
      {"\xf0\x9f\x98\x80", "charAt", {0}, "\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps a failing one from changing the results after it.
    Rig r;
    // The whole message list is compared, so an extra line, such as a stopped script, fails the
    // case too.
    EXPECT_EQ(r.run({on_text(c.text, c.method, c.args), trace_top()}),
              std::vector<std::string>{std::string("trace: ") + c.want})
        << c.text << "." << c.method << " with " << c.args.size() << " arguments";
  }
  // "aaa" split at "aa" leaves an empty piece and "a", traced as ",a" with length 2. Splitting the
  // empty text gives one empty piece with a comma separator but none with an empty separator; only
  // the lengths 1 and 0 tell these apart. An undefined separator acts like a missing one. unescape
  // gives "%20" back as it stands.
  run_rows({
      {"split into pieces, empty ones included",
       {on_text("a,b,,c", "split", {std::string(",")}), trace_with_length(),
        on_text("aaa", "split", {std::string("aa")}), trace_with_length(),
        on_text("", "split", {std::string(",")}), trace_with_length()},
       {"a,b,,c", "4", ",a", "2", "", "1"}},
      {"split without a separator or with an empty one",
       {on_text("a,b", "split", {}), trace_with_length(), on_text("a,b", "split", {kUndef}),
        trace_with_length(), on_text("abc", "split", {std::string("")}), trace_with_length(),
        on_text("", "split", {std::string("")}), trace_with_length()},
       {"a,b", "1", "a,b", "1", "a,b,c", "3", "", "0"}},
      {"String, escape and unescape",
       {function("String", {tw::PushNull{}}), trace_top(),
        function("unescape", {std::string("%20")}), trace_top()},
       {"null", "%20"}},
  });
}

TEST(LibraryRows, GlobalFunctions) {
  struct Case {
    std::string name;
    std::vector<PushItem> args;
    const char* want;
  };
  // With the radix missing or 10, "0x1A" reads as hexadecimal 26; with an undefined or zero radix
  // the result is 0. "102" in base 2 stops at the digit 2, so "10" gives 2. Base 37 is out of
  // range and "12" still reads as 12. parseFloat knows no hexadecimal, so "0x10" ends after the 0.
  // "1e400" is too large for a double and becomes infinite, so isFinite is false.
  const Case cases[] = {
      {"parseInt", {std::string("42px")}, "42"},
      {"parseInt", {std::string("0x1A")}, "26"},
      {"parseInt", {std::string("0x1A"), 10}, "26"},
      {"parseInt", {std::string("0x1A"), kUndef}, "0"},
      {"parseInt", {std::string("0x1A"), 0}, "0"},
      {"parseInt", {std::string("ff"), 16}, "255"},
      {"parseInt", {std::string("102"), 2}, "2"},
      {"parseInt", {std::string("12"), 37}, "12"},
      {"parseInt", {std::string("abc")}, "NaN"},
      {"parseInt", {}, "NaN"},
      {"parseFloat", {std::string("3.14abc")}, "3.14"},
      {"parseFloat", {std::string("1e3x")}, "1000"},
      {"parseFloat", {std::string(".5")}, "0.5"},
      {"parseFloat", {std::string("-.5e-1")}, "-0.05"},
      {"parseFloat", {std::string("Infinity")}, "Infinity"},
      {"parseFloat", {std::string("infinity")}, "Infinity"},
      {"parseFloat", {std::string("-inf")}, "-Infinity"},
      {"parseFloat", {std::string("0x10")}, "0"},
      {"parseFloat", {}, "NaN"},
      {"Number", {std::string(" 12 ")}, "12"},
      {"Boolean", {}, "false"},
      {"Boolean", {kNaN}, "false"},
      {"isNaN", {}, "true"},
      {"isNaN", {std::string("12")}, "false"},
      {"isFinite", {std::string("1e400")}, "false"},
      {"isFinite", {}, "false"},
  };
  for (const Case& c : cases) {
    Rig r;
    // The function is found by name as a global, so a case also fails if the function is not
    // installed.
    EXPECT_EQ(r.run({function(c.name, c.args), trace_top()}),
              std::vector<std::string>{std::string("trace: ") + c.want})
        << c.name << " with " << c.args.size() << " arguments";
  }
  // f() { trace(this); trace(arguments.length); }
  auto f = tw::define_function(
      "f", {},
      tw::seq({get_var("this"), trace_top(), get_var("arguments"), member("length"), trace_top()}));
  // Builds f.apply(o, second). `second` is given as code that leaves one value, so a row can pass
  // an array, a number or an object. The result is popped because f writes its own lines.
  auto apply_f = [](const tw::Bytes& second) {
    return tw::seq({second, get_var("o"), tw::push({2}), get_var("f"),
                    tw::push({std::string("apply")}), tw::op(0x52), tw::op(0x17)});
  };
  // Negative zero is shown by dividing: 1 / -0 is -Infinity. Only a real array passes arguments on
  // through apply; the number 5 and the object {a: 1} both give a call with none. hasOwnProperty
  // finds "name" under "Name", so case does not count, but it answers false for the array's
  // element "0".
  run_rows({
      {"parseInt of -0 is negative zero",
       {tw::push({1}), function("parseInt", {std::string("-0")}), tw::op(0x0D), trace_top()},
       {"-Infinity"}},
      {"call and apply",
       {f, object_var("o", std::nullopt), tw::push({0}), get_var("f"),
        tw::push({std::string("call")}), tw::op(0x52), tw::op(0x17), apply_f(array_of({1, 2})),
        apply_f(tw::push({5})),
        apply_f(tw::seq({tw::push({std::string("a"), 1, 1}), tw::op(0x43)}))},
       {"undefined", "0", "[object Object]", "2", "[object Object]", "0", "[object Object]", "0"}},
      {"hasOwnProperty",
       {object_var("o", std::pair<std::string, PushItem>{"name", 1}),
        method("o", "hasOwnProperty", {std::string("Name")}), trace_top(), array_var("a", {1, 2}),
        method("a", "hasOwnProperty", {std::string("0")}), trace_top(),
        call_on(tw::push({5}), "hasOwnProperty", {std::string("x")}), trace_top()},
       {"true", "false", "false"}},
  });
  {
    // The period is the interval in seconds, at least one millisecond; the arguments after it
    // go to every call.
    Rig r;
    // Four calls, with arguments pushed last first: setInterval(f), setInterval(f, 0.5),
    // setInterval(f, 250, 1, 2) and setInterval(f, "tick", 1000). They are written out because f
    // is a function value, which function() can't take. No frame is advanced, so the test sees
    // just what was recorded.
    r.run({f,
           get_var("f"),
           tw::push({1, std::string("setInterval")}),
           tw::op(0x3D),
           tw::op(0x17),
           tw::push({0.5}),
           get_var("f"),
           tw::push({2, std::string("setInterval")}),
           tw::op(0x3D),
           tw::op(0x17),
           tw::push({2, 1, 250}),
           get_var("f"),
           tw::push({4, std::string("setInterval")}),
           tw::op(0x3D),
           tw::op(0x17),
           tw::push({1000, std::string("tick")}),
           get_var("f"),
           tw::push({3, std::string("setInterval")}),
           tw::op(0x3D),
           tw::op(0x17)});
    const auto& t = r.in->intervals;
    ASSERT_EQ(t.size(), 4u);
    // A missing period and one of half a millisecond both end up at the lower limit of 0.001
    // seconds.
    EXPECT_DOUBLE_EQ(t[0].interval, 0.001);
    EXPECT_DOUBLE_EQ(t[1].interval, 0.001);
    EXPECT_DOUBLE_EQ(t[2].interval, 0.25);
    // Only what follows the period is kept, in call order: 1 and then 2.
    ASSERT_EQ(t[2].arguments.size(), 2u);
    EXPECT_EQ(t[2].arguments[0].as_number(), 1);
    EXPECT_EQ(t[2].arguments[1].as_number(), 2);
    EXPECT_FALSE(t[2].method_form);
    // A text in second place selects the method form. The first argument is then the object, and
    // the period moves to third place: 1000 milliseconds, so 1 second.
    EXPECT_TRUE(t[3].method_form);
    EXPECT_EQ(t[3].method, "tick");
    EXPECT_DOUBLE_EQ(t[3].interval, 1);
    EXPECT_TRUE(t[3].arguments.empty());
    // Ids follow the order of creation and start at 1, which holds here because the rig is new.
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].id, static_cast<uint32_t>(i + 1));
  }
  // A second rig, so that the four intervals above don't count towards the size checked below.
  Rig r;
  // setInterval accepts null in place of a function and still makes an entry. Clearing the unknown
  // id 99 removes nothing, so that entry is the one left at the end.
  r.run({function("fscommand", {std::string("x")}), tw::op(0x17),
         function("setInterval", {tw::PushNull{}, 100}), tw::op(0x17),
         function("clearInterval", {99}), tw::op(0x17)});
  ASSERT_EQ(r.in->fs_commands.size(), 1u);
  // The missing second argument arrives as the text "undefined", not as an empty one.
  EXPECT_EQ(r.in->fs_commands[0], (av::FsCommand{"x", "undefined"}));
  EXPECT_EQ(r.in->intervals.size(), 1u);
}

TEST(LibraryRows, IntervalIdsAreUnsigned32Bit) {
  Rig r;
  // The counter runs unsigned: the id after 2147483647 is 2147483648, and it wraps at 2^32.
  r.in->next_interval_id = 2147483647u;
  // Nothing is ever called here, so null will do as the function; only the ids returned matter.
  EXPECT_EQ(r.run({function("setInterval", {tw::PushNull{}, 10}), trace_top(),
                   function("setInterval", {tw::PushNull{}, 10}), trace_top()}),
            (std::vector<std::string>{"trace: 2147483647", "trace: 2147483648"}));
  r.in->next_interval_id = 4294967295u;
  EXPECT_EQ(r.run({function("setInterval", {tw::PushNull{}, 10}), trace_top(),
                   function("setInterval", {tw::PushNull{}, 10}), trace_top()}),
            (std::vector<std::string>{"trace: 4294967295", "trace: 0"}));
  // The wrap to 0 adds an entry like the others and replaces none.
  ASSERT_EQ(r.in->intervals.size(), 4u);

  // clearInterval takes its id truncated and held to the signed 32-bit range: 2^32 + 1 is
  // not 1 but 2147483647, like 3e9.
  Rig c;
  // Makes id 1, the entry that a wrapping conversion would hit by mistake in the calls below.
  c.run({function("setInterval", {tw::PushNull{}, 10}), tw::op(0x17)});
  // The next two ids are 2147483647, the largest value clearInterval can reach, and 2147483648,
  // one past it.
  c.in->next_interval_id = 2147483647u;
  c.run({function("setInterval", {tw::PushNull{}, 10}), tw::op(0x17),
         function("setInterval", {tw::PushNull{}, 10}), tw::op(0x17)});
  // Wrapped to 32 bits this would be 1 and would remove the first entry. Held to the range it is
  // -2147483648, which matches no id, so three remain.
  c.run({function("clearInterval", {-4294967295.0}), tw::op(0x17)});
  ASSERT_EQ(c.in->intervals.size(), 3u);
  // Held to 2147483647, so the middle entry goes and id 1 stays.
  c.run({function("clearInterval", {4294967297.0}), tw::op(0x17)});
  ASSERT_EQ(c.in->intervals.size(), 2u);
  EXPECT_EQ(c.in->intervals[0].id, 1u);
  EXPECT_EQ(c.in->intervals[1].id, 2147483648u);  // out of clearInterval's reach
  // 1.75 is truncated to 1 and removes the first entry. 3e9 is held to 2147483647, which is
  // already gone.
  c.run({function("clearInterval", {1.75}), tw::op(0x17), function("clearInterval", {3e9}),
         tw::op(0x17)});
  ASSERT_EQ(c.in->intervals.size(), 1u);
  EXPECT_EQ(c.in->intervals[0].id, 2147483648u);
}

// Checks setRGB on the player's own colour transform, not just through the script's answers.
TEST(LibraryRows, ColorSetRgb) {
  Rig r({tw::define_sprite(1, 1, {tw::show_frame()}),
         tw::place_object2({.depth = 1, .character_id = 1, .name = "m"}), tw::show_frame()});
  auto m = fl::find_child_by_name(r.player, 0, "m");
  ASSERT_TRUE(m);
  // A reference into the player's object list, so the checks below see what the script writes. It
  // holds only as long as the object stays in its place.
  auto& cx = r.player.objects[*m].color_transform;
  // Both alpha parts get values of their own before the script runs, so that a setRGB which reset
  // them would be noticed.
  cx.multiply.a = 0.5f;
  cx.add.a = 0.25f;
  // The block makes c = new Color(m) with the clip itself as the argument, then calls setRGB
  // through c.
  auto lines =
      r.run({tw::push({std::string("c")}), get_var("m"), tw::push({1, std::string("Color")}),
             tw::op(0x40), tw::op(0x1D), method("c", "setRGB", {0xFF8000}), tw::op(0x17),
             method("c", "getRGB", {}), trace_top()});
  EXPECT_EQ(lines, std::vector<std::string>{"trace: 0"});
  // Zero factors drop the clip's own colours, so what shows is the added colour alone.
  EXPECT_EQ(cx.multiply.r, 0);
  EXPECT_EQ(cx.multiply.g, 0);
  EXPECT_EQ(cx.multiply.b, 0);
  // 0xFF8000 splits into bytes 255, 128 and 0, each divided by 255: 1, about 0.502 and 0.
  EXPECT_FLOAT_EQ(cx.add.r, 1);
  EXPECT_FLOAT_EQ(cx.add.g, 128.f / 255);
  EXPECT_FLOAT_EQ(cx.add.b, 0);
  EXPECT_FLOAT_EQ(cx.multiply.a, 0.5f);
  EXPECT_FLOAT_EQ(cx.add.a, 0.25f);
  // A negative colour becomes black. Taken as wrapped bits, -5 would be 0xFFFFFB, nearly white.
  r.run({method("c", "setRGB", {-5}), tw::op(0x17)});
  EXPECT_EQ(cx.add.r, 0);
  EXPECT_EQ(cx.add.g, 0);
  EXPECT_EQ(cx.add.b, 0);
}

// Script time moves with the frames played, not with the seconds handed to advance_player.
TEST(LibraryRows, TimerAndIntervalsInFrames) {
  auto movie_at = [](uint16_t rate) {
    tw::MovieSpec spec;
    spec.tags = {tw::show_frame()};
    // The header stores the rate as 8.8 fixed point, so 25 frames a second is written as 6400.
    spec.frame_rate = static_cast<uint16_t>(rate * 256);
    return fl::load_movie(std::move(*fl::read_swf_header(tw::build_movie(spec))));
  };
  // Asks for the time in a block of its own between frames, so that the question does not advance
  // anything.
  auto timer = [](av::ScriptedPlayer& sp) {
    auto block = std::make_shared<const std::vector<uint8_t>>(
        tw::action_block({function("getTimer", {}), trace_top()}));
    av::run_clip_actions(*sp.interpreter, sp.player, 0, block);
    return std::exchange(sp.interpreter->messages, {});
  };
  auto sp = av::start_movie_scripts(fl::new_player(movie_at(25)));
  EXPECT_EQ(timer(sp), std::vector<std::string>{"trace: 0"});
  // A frame lasts 0.04 seconds here: one is played and 0.01 is left over for the next call.
  EXPECT_EQ(av::advance_player(sp, 0.05f), 1);
  // One frame in single precision is slightly under 40 milliseconds and the value is truncated,
  // hence 39. The leftover 10 milliseconds do not count.
  EXPECT_EQ(timer(sp), std::vector<std::string>{"trace: 39"});
  EXPECT_EQ(av::advance_player(sp, 0.05f), 1);
  EXPECT_EQ(av::advance_player(sp, 0.05f), 1);
  // Of 0.15 seconds given, three frames were played: just under 120, cut to 119.
  EXPECT_EQ(timer(sp), std::vector<std::string>{"trace: 119"});
  auto sp30 = av::start_movie_scripts(fl::new_player(movie_at(30)));
  // 0.11 seconds hold three frames of 1/30 and a rest of about 0.01.
  EXPECT_EQ(av::advance_player(sp30, 0.11f), 3);
  EXPECT_EQ(timer(sp30), std::vector<std::string>{"trace: 100"});

  // o.tick(a) traces this.name and a; setInterval(o, "tick", 0, "x") calls it once a frame.
  auto tick = tw::define_function(
      "", {"a"}, tw::seq({get_var("this.name"), trace_top(), get_var("a"), trace_top()}));
  auto block = std::make_shared<const std::vector<uint8_t>>(tw::action_block(
      {object_var("o", std::pair<std::string, PushItem>{"name", std::string("obj")}), get_var("o"),
       tw::push({std::string("tick")}), tick, tw::op(0x4F),
       tw::push({std::string("x"), 0, std::string("tick")}), get_var("o"),
       tw::push({4, std::string("setInterval")}), tw::op(0x3D), trace_top(),
       // An onEnterFrame found only on the prototype is not called.
       get_var("MovieClip.prototype"), tw::push({std::string("onEnterFrame")}),
       tw::define_function("", {}, tw::trace_of({std::string("prototype")})), tw::op(0x4F)}));
  // Runs on the player already used above; the interval list is still empty, so the new id is 1.
  av::run_clip_actions(*sp30.interpreter, sp30.player, 0, block);
  EXPECT_EQ(std::exchange(sp30.interpreter->messages, {}), std::vector<std::string>{"trace: 1"});
  // Just over one frame of time, so one frame is played and the interval is due once.
  EXPECT_EQ(av::advance_player(sp30, 1.0f / 30 + 1e-4f), 1);
  EXPECT_EQ(av::advance_player(sp30, 1.0f / 30), 1);
  // One call for each of the two frames, although the smallest period, a millisecond, would fit
  // many times into a frame. `this` is the object given to setInterval, and "x" arrives as the
  // first parameter.
  EXPECT_EQ(std::exchange(sp30.interpreter->messages, {}),
            (std::vector<std::string>{"trace: obj", "trace: x", "trace: obj", "trace: x"}));
}

TEST(LibraryRows, Math) {
  struct Case {
    std::string name;
    std::vector<PushItem> args;
    const char* want;
  };
  // round adds a half and takes the floor: the largest double below 0.5 plus 0.5 rounds to exactly
  // 1 in double precision, so the answer is 1. min compares "2" and "10" as numbers; as texts "10"
  // would come first. max with no arguments is -Infinity, and a single NaN decides the result even
  // with larger numbers after it.
  const Case cases[] = {
      {"round", {0.49999999999999994}, "1"},
      {"round", {kNaN}, "NaN"},
      {"sqrt", {-1}, "NaN"},
      {"max", {}, "-Infinity"},
      {"min", {std::string("2"), std::string("10")}, "2"},
      {"floor", {}, "NaN"},
      {"max", {1, kNaN, 3}, "NaN"},
      {"ceil", {-0.5}, "0"},
  };
  for (const Case& c : cases) {
    Rig r;
    // Math is an ordinary global object, so method() can look it up like a variable.
    EXPECT_EQ(r.run({method("Math", c.name, c.args), trace_top()}),
              std::vector<std::string>{std::string("trace: ") + c.want})
        << c.name;
  }
  // Signed zeros show through a division: round(-0.4) is +0, sqrt(-0) is -0.
  Rig r;
  // Dividing 1 by the result gives Infinity for +0 and -Infinity for -0. For round(-0.4) the floor
  // of 0.1 is +0, while a square root keeps the sign of its zero.
  EXPECT_EQ(r.run({tw::push({1}), method("Math", "round", {-0.4}), tw::op(0x0D), trace_top(),
                   tw::push({1}), method("Math", "sqrt", {-0.0}), tw::op(0x0D), trace_top()}),
            (std::vector<std::string>{"trace: Infinity", "trace: -Infinity"}));
}

// Relies on the generator being kept per thread, with Math.random and the RandomNumber action
// drawing from the same one.
TEST(LibraryRows, RandomSequenceSharedWithTheAction) {
  // Each run on a fresh thread, whose generator starts from the fixed state.
  auto on_fresh_thread = [](std::vector<tw::Bytes> code) {
    std::vector<std::string> lines;
    // The thread is joined before the lambda returns, so `lines` is complete and the captured
    // locals are still alive while the block runs.
    std::thread([&] {
      Rig r;
      lines = r.run(code);
    }).join();
    return lines;
  };
  auto random = tw::seq({method("Math", "random", {}), trace_top()});
  auto three = on_fresh_thread({random, random, random});
  ASSERT_EQ(three.size(), 3u);
  // A second thread repeats the first one's numbers exactly, which shows that no state is shared
  // between threads.
  EXPECT_EQ(on_fresh_thread({random, random, random}), three);
  // Guards against a generator that repeats exactly but stands still.
  EXPECT_NE(three[0], three[1]);
  for (const std::string& line : three) {
    // Skips the seven characters of "trace: " to reach the number.
    double x = std::stod(line.substr(7));
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 1);
  }
  // A RandomNumber action between two calls takes the middle step.
  auto mixed = on_fresh_thread({random, tw::push({1000}), tw::op(0x30), tw::op(0x17), random});
  EXPECT_EQ(mixed, (std::vector<std::string>{three[0], three[2]}));
}

TEST(LibraryRows, KeyMouseStage) {
  Rig r;
  // Set directly instead of through key events, since this rig has no scripted player around it.
  r.in->held_keys = {65};
  auto is_down = [](std::vector<PushItem> args) {
    return tw::seq({method("Key", "isDown", args), trace_top()});
  };
  // 65.9 is truncated to 65. Without an argument the code asked for is 0, which is not held yet.
  EXPECT_EQ(r.run({is_down({65.9}), is_down({66}), is_down({})}),
            (std::vector<std::string>{"trace: true", "trace: false", "trace: false"}));
  // With 0 held, the same call without an argument is true, which confirms what a missing code
  // turns into.
  r.in->held_keys = {0};
  EXPECT_EQ(r.run({is_down({})}), std::vector<std::string>{"trace: true"});
  // Codes are truncated and held to the signed 32-bit range, not wrapped.
  r.in->held_keys = {65};
  // Wrapped to 32 bits, 4294967361 would be 65 and match the held key; held to the range it is
  // 2147483647.
  EXPECT_EQ(r.run({is_down({4294967296.0 + 65}), is_down({65.99})}),
            (std::vector<std::string>{"trace: false", "trace: true"}));
  // Both ends of the range are held, so codes beyond either end now match. The lowest is written
  // as a subtraction because the literal 2147483648 does not fit an int. 2147483646.5 is truncated
  // to one below the top and does not match.
  r.in->held_keys = {2147483647, -2147483647 - 1};
  EXPECT_EQ(r.run({is_down({4294967296.0 + 65}), is_down({-1e10}), is_down({2147483646.5})}),
            (std::vector<std::string>{"trace: true", "trace: true", "trace: false"}));
  // Key and Mouse must behave alike. Both turns use the same rig, and the lists are checked after
  // the loop.
  for (const char* singleton : {"Key", "Mouse"}) {
    // singleton.name(o), the object o being the one listener.
    auto with_o = [&](const char* name) {
      return tw::seq({get_var("o"), tw::push({1, std::string(singleton)}), tw::op(0x1C),
                      tw::push({std::string(name)}), tw::op(0x52)});
    };
    // o is added twice, but the first removal answers true and the second false, so it was listed
    // once. Adding the number 5 lists nothing: removing it answers false.
    auto lines = r.run({object_var("o", std::nullopt),
                        with_o("addListener"),
                        tw::op(0x17),
                        with_o("addListener"),
                        trace_top(),
                        method(singleton, "addListener", {5}),
                        tw::op(0x17),
                        with_o("removeListener"),
                        trace_top(),
                        with_o("removeListener"),
                        trace_top(),
                        method(singleton, "removeListener", {5}),
                        trace_top()});
    EXPECT_EQ(lines, (std::vector<std::string>{"trace: undefined", "trace: true", "trace: false",
                                               "trace: false"}))
        << singleton;
  }
  // Empty lists also show that 5 was not kept as a listener.
  EXPECT_TRUE(r.in->key_listeners.empty());
  EXPECT_TRUE(r.in->mouse_listeners.empty());
  EXPECT_EQ(r.run({method("Stage", "removeListener", {std::string("anything")}), trace_top(),
                   method("Key", "isToggled", {20}), trace_top()}),
            (std::vector<std::string>{"trace: true", "trace: false"}));
}

// Uses the same export name on three levels to show which one loadBitmap settles on.
TEST(LibraryRows, LoadBitmapGoesThroughLevelsInOrder) {
  auto movie = [](std::vector<tw::Bytes> tags) {
    tw::MovieSpec spec;
    spec.tags = std::move(tags);
    return fl::load_movie(std::move(*fl::read_swf_header(tw::build_movie(spec))));
  };
  // Level 0 exports "pic" as a sprite; levels 1 and 2 export it as images of widths 16 and 32.
  Rig r({tw::define_sprite(3, 1, {tw::show_frame()}), tw::export_assets({{3, "pic"}}),
         tw::show_frame()});
  // Level 2 is loaded before level 1, so that load order and level order give different answers.
  ASSERT_TRUE(fl::load_into_level(r.player, 2,
                                  movie({tw::external_image(7, 0, 32, 8, "two", std::nullopt),
                                         tw::export_assets({{7, "pic"}}), tw::show_frame()})));
  // Asks for "PIC" although the export is "pic", so names must match without regard to case. The
  // bitmap is kept in register 1 because reading width uses up the value on the stack.
  auto width = tw::seq({tw::push({std::string("PIC"), 1, std::string("flash.display.BitmapData")}),
                        tw::op(0x1C), tw::push({std::string("loadBitmap")}), tw::op(0x52),
                        tw::store_register(1), member("width"), trace_top(),
                        tw::push({tw::PushRegister{1}}), member("texture"), trace_top()});
  // Level 0 has the name too, but for a sprite, so the search goes on; level 1 is not loaded yet
  // and level 2 answers.
  EXPECT_EQ(r.run({width}), (std::vector<std::string>{"trace: 32", "trace: two"}));
  ASSERT_TRUE(fl::load_into_level(r.player, 1,
                                  movie({tw::external_image(7, 0, 16, 8, "one", std::nullopt),
                                         tw::export_assets({{7, "pic"}}), tw::show_frame()})));
  // The same block now gives the image of level 1: the lower level wins even though it was loaded
  // last.
  EXPECT_EQ(r.run({width}), (std::vector<std::string>{"trace: 16", "trace: one"}));
}

// Calls the text helpers directly, without an interpreter.
TEST(LibraryRows, TextServices) {
  // Reading stops at the first character that is no digit in the base: "a" ends base 10 but is a
  // digit in base 16.
  EXPECT_EQ(av::leading_digits("12ab", 10), "12");
  EXPECT_EQ(av::leading_digits("12ab", 16), "12ab");
  EXPECT_EQ(av::leading_digits("z", 36), "z");
  // Z stands for 35, one too many for base 35, so nothing is taken and the 9 after it is not
  // reached.
  EXPECT_EQ(av::leading_digits("Z9", 35), "");
  EXPECT_EQ(av::char_substring("h\u00e9llo", 1, 3), "\u00e9ll");
  EXPECT_EQ(av::char_substring("h\u00e9llo", 6, 3), "");
  // A count of 2^32 - 1 means the rest of the text. Adding it to the start in 32 bits would wrap
  // to 2, before the start.
  EXPECT_EQ(av::char_substring("h\u00e9llo", 3, 4294967295u), "lo");
  // Invalid UTF-8 is replaced; strings past the end of the bytes are empty.
  const uint8_t bytes[] = {'a', 0, 0xFF, 'b', 0};
  std::vector<av::SharedText> pool;
  // Asks for three strings from offset 0 where the bytes hold two terminated ones, so the third
  // has to come out empty.
  av::read_constant_pool_strings(bytes, 0, 3, pool);
  ASSERT_EQ(pool.size(), 3u);
  EXPECT_EQ(*pool[0], "a");
  // 0xFF can't occur in UTF-8, so it becomes the replacement character, and the b after it is
  // kept.
  EXPECT_EQ(*pool[1], "\ufffdb");
  EXPECT_EQ(*pool[2], "");
}

TEST(LibraryRows, InstalledTablesAndNoOps) {
  Rig r;
  auto& in = *r.in;
  // Follows a dotted path down from the global object. The empty path gives the global object
  // itself, and a missing or non-object step gives a null reference, which the caller must test
  // before use.
  auto object = [&](const char* path) {
    av::ObjectRef o = in.global;
    std::string_view rest = path;
    while (!rest.empty()) {
      size_t dot = rest.find('.');
      auto v = av::object_get_property(*o, std::string(rest.substr(0, dot)));
      if (!v || !v->is_object()) return av::ObjectRef{};
      o = v->as_object();
      // When no dot is left the rest becomes empty, which ends the loop; adding 1 to npos would
      // wrap to 0 and repeat the same name forever.
      rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    return o;
  };
  // 143 entries, plus "constructor" on the four linked prototypes.
  struct Count {
    const char* path;
    size_t keys;
  };
  // These add up to 145. The two keys on the function prototype, counted separately below, make
  // 147: the 143 entries and the four constructors.
  const Count counts[] = {
      {"", 27},
      {"Object.prototype", 6},
      {"Array.prototype", 13},
      {"String.prototype", 14},
      {"MovieClip.prototype", 39},
      {"Math", 21},
      {"Key", 16},
      {"Mouse", 4},
      {"Stage", 2},
      {"flash", 1},
      {"flash.display", 1},
      {"flash.display.BitmapData", 1},
  };
  for (const Count& c : counts) {
    av::ObjectRef o = object(c.path);
    // Stops the test on a path that does not resolve, before the reference is followed on the next
    // line.
    ASSERT_TRUE(o) << c.path;
    EXPECT_EQ(av::object_property_names(*o).size(), c.keys) << c.path;
  }
  // Reached through the interpreter's own field, as it is not in the path table.
  EXPECT_EQ(av::object_property_names(*in.function_prototype).size(), 2u);
  // Names come back in a fixed order, so the tenth of Key can be checked by its index.
  EXPECT_EQ(av::object_property_names(*object("Key")).at(9), "CONTROL");
  // One block for everything, so each part has to leave the stack fit for the next. The calls
  // through `call` push the value to use as `this` and a count of 1. For tf and gf the variable's
  // name is pushed first and waits under the new object for SetVariable.
  auto lines = r.run({
      get_var("Object.prototype.constructor"),
      get_var("Object"),
      tw::op(0x66),
      trace_top(),
      get_var("MovieClip.prototype.constructor"),
      get_var("MovieClip"),
      tw::op(0x66),
      trace_top(),
      get_var("Number.prototype"),
      trace_top(),
      get_var("Key.CONTROL"),
      trace_top(),
      get_var("flash.display.BitmapData.loadBitmap"),
      tw::op(0x44),
      trace_top(),
      get_var("flash.display.BitmapData"),
      tw::op(0x44),
      trace_top(),
      // Object.prototype.toString of a number and of a plain object.
      tw::push({5, 1}),
      get_var("Object.prototype.toString"),
      tw::push({std::string("call")}),
      tw::op(0x52),
      trace_top(),
      tw::push({0}),
      tw::op(0x43),
      tw::push({1}),
      get_var("Object.prototype.toString"),
      tw::push({std::string("call")}),
      tw::op(0x52),
      trace_top(),
      // The accepted no-ops give undefined.
      function("ASSetPropFlags", {std::string("_global"), tw::PushNull{}, 1}),
      trace_top(),
      function("updateAfterEvent", {}),
      trace_top(),
      method("Mouse", "hide", {}),
      trace_top(),
      method("this", "startDrag", {}),
      trace_top(),
      get_var("this"),
      tw::push({1}),
      get_var("this"),
      tw::push({std::string("setMask")}),
      tw::op(0x52),
      trace_top(),
      // new TextFormat() and getTextFormat() are fresh objects without keys.
      tw::push({std::string("tf"), 0, std::string("TextFormat")}),
      tw::op(0x40),
      tw::op(0x1D),
      tw::push({std::string("gf")}),
      method("this", "getTextFormat", {}),
      tw::op(0x1D),
  });
  // Thirteen lines: the two parts at the end that set tf and gf write none. The last five come
  // from the calls that are accepted but do nothing.
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "trace: true", "trace: true", "trace: undefined", "trace: 17", "trace: function",
                "trace: object", "trace: 5", "trace: [object Object]", "trace: undefined",
                "trace: undefined", "trace: undefined", "trace: undefined", "trace: undefined"}));
  for (const char* name : {"tf", "gf"}) {
    // The block ran on the root clip, so its variables are properties of that clip's object, not
    // of the global one.
    auto v = av::object_get_property(*av::clip_object(in, 0), name);
    ASSERT_TRUE(v && v->is_object()) << name;
    EXPECT_TRUE(av::object_property_names(*v->as_object()).empty()) << name;
    EXPECT_EQ(v->as_object()->kind, av::ObjectKind::Plain) << name;
  }
}

// Here Color is given the clip's name as text, where the setRGB test passes the clip itself.
TEST(LibraryRows, ColorSetTransformOnATextTarget) {
  Rig r({tw::define_sprite(1, 1, {tw::show_frame()}),
         tw::place_object2({.depth = 1, .character_id = 1, .name = "m"}), tw::show_frame()});
  auto m = fl::find_child_by_name(r.player, 0, "m");
  ASSERT_TRUE(m);
  // A copy, not a reference, so that it keeps the values from before the script.
  auto before = r.player.objects[*m].color_transform;
  // Runs c = new Color("m") and then c.setTransform({ra: 50}); the object is built first because
  // it is the argument.
  r.run({tw::push({std::string("c"), std::string("m"), 1, std::string("Color")}), tw::op(0x40),
         tw::op(0x1D), tw::push({std::string("ra"), 50, 1}), tw::op(0x43), tw::push({1}),
         get_var("c"), tw::push({std::string("setTransform")}), tw::op(0x52), tw::op(0x17)});
  // The transform has not changed: with a text as its target, setTransform does not reach the
  // clip.
  EXPECT_EQ(r.player.objects[*m].color_transform.multiply.r, before.multiply.r);
}

// Covers both limits on sorting: the cost of a large input without a compare function, and a
// compare function that uses up the script's time.
TEST(LibraryRows, SortOfLargeArraysAndSpentBudgets) {
  Rig r;
  // 20000 numbers in falling order: sorted as numbers and as texts.
  std::vector<av::ScriptValue> falling;
  // Falling order is the worst case for sorting by neighbour swaps: 20000 values would take
  // 199,990,000 of them.
  for (int i = 20000; i > 0; --i) falling.push_back(av::ScriptValue(static_cast<double>(i)));
  // The array is put straight into the global object, so the block doesn't need 20000 pushes and
  // still finds it by name.
  av::object_set_property(*r.in->global, "big", av::new_array(*r.in, falling));
  // As texts, 10 comes right after 1, so index 1 holds 10. This sort starts from the array already
  // in rising order.
  EXPECT_EQ(r.run({method("big", "sort", {16}), tw::op(0x17), get_var("big.0"), trace_top(),
                   get_var("big.19999"), trace_top(), method("big", "sort", {}), tw::op(0x17),
                   get_var("big.1"), trace_top()}),
            (std::vector<std::string>{"trace: 1", "trace: 20000", "trace: 10"}));
  // A compare function that never returns: its first call spends the budget, later pairs are
  // not compared, and the order stays.
  auto endless = tw::define_function("cmp", {"x", "y"}, tw::jump(-5));
  // Two stop lines and no traced array: once the budget is gone, the calling block does not get to
  // its own trace either.
  EXPECT_EQ(
      r.run({endless, array_var("a", {5, 4, 3, 2, 1}), tw::push({0}), get_var("cmp"), tw::push({1}),
             get_var("a"), tw::push({std::string("sort")}), tw::op(0x52), trace_top()}),
      (std::vector<std::string>{"script stopped: too long", "script stopped: too long"}));
  // A new run starts a new stretch of host work with a fresh budget, so the array can be read
  // again.
  EXPECT_EQ(r.run({get_var("a"), trace_top()}), std::vector<std::string>{"trace: 5,4,3,2,1"});
}
