#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>

#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;
using tw::PushItem;

namespace {

tw::Bytes call(const std::string& name, std::vector<PushItem> args_top_first) {
  std::vector<PushItem> items(args_top_first.rbegin(), args_top_first.rend());
  items.push_back(static_cast<int32_t>(args_top_first.size()));
  items.push_back(name);
  return tw::seq({tw::push(items), tw::op(0x3D)});
}

}  // namespace

TEST(Calls, RecursionStopsAtTheSixtyFifthCall) {
  Rig r;
  // function f() { n = n + 1; f(); } n = 0; f(); trace(n);
  auto body = tw::seq({tw::push({std::string("n")}), get_var("n"), tw::push({1}), tw::op(0x47),
                       tw::op(0x1D), call("f", {}), tw::op(0x17)});
  auto lines = r.run({tw::define_function("f", {}, body), set_var("n", 0), call("f", {}), tw::op(0x17),
                      get_var("n"), trace_top()});
  EXPECT_EQ(lines, (std::vector<std::string>{"f: calls nested too deep", "trace: 64"}));
  EXPECT_EQ(r.in->call_depth, 0u);
}

TEST(Calls, ArgumentsThisAndRegisters) {
  Rig r;
  r.in->trace = true;
  // function g(a, b) { trace(a); trace(b); trace(arguments.length); trace(this); }
  auto body = tw::seq({get_var("a"), trace_top(), get_var("b"), trace_top(),
                       get_var("arguments"), tw::push({std::string("length")}), tw::op(0x4E), trace_top(),
                       get_var("this"), trace_top()});
  auto lines = r.run({tw::define_function("g", {"a", "b"}, body), call("g", {1, std::string("x"), 3}),
                      tw::op(0x17), call("g", {})});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "call g[1, x, 3]", "trace: 1", "trace: x", "trace: 3", "trace: _level0",
                       "call g[]", "a is undefined", "trace: undefined", "b is undefined",
                       "trace: undefined", "trace: 0", "trace: _level0"}));
}

// A call's locals and arguments array are kept for the interpreter's end only when they
// outlive the call. Those that do must still answer afterwards, and go with the interpreter
// even when they sit in a cycle (a closure in its own locals, an array that holds itself).
TEST(Calls, CallObjectsThatOutliveTheCallStayAndGoWithTheInterpreter) {
  Rig r;
  // function mk(a) { arguments.me = arguments; var inner = function () { return a; };
  //                  return inner; }
  auto inner = tw::seq({get_var("a"), tw::op(0x3E)});
  auto mk = tw::seq({get_var("arguments"), tw::push({std::string("me")}), get_var("arguments"),
                     tw::op(0x4F), tw::push({std::string("inner")}),
                     tw::define_function("", {}, inner), tw::op(0x3C), get_var("inner"),
                     tw::op(0x3E)});
  // function keep(a) { arguments.me = arguments; return arguments; }
  auto keep = tw::seq({get_var("arguments"), tw::push({std::string("me")}), get_var("arguments"),
                       tw::op(0x4F), get_var("arguments"), tw::op(0x3E)});
  // function drop(a) { return a + 1; }: nothing outlives this one.
  auto drop = tw::seq({get_var("a"), tw::push({1}), tw::op(0x47), tw::op(0x3E)});
  auto lines = r.run({tw::define_function("mk", {"a"}, mk), tw::define_function("keep", {"a"}, keep),
                      tw::define_function("drop", {"a"}, drop),
                      tw::push({std::string("g")}), call("mk", {7}), tw::op(0x1D),
                      tw::push({std::string("h")}), call("keep", {5}), tw::op(0x1D),
                      call("g", {}), trace_top(), get_var("h"), tw::push({std::string("0")}),
                      tw::op(0x4E), trace_top(), get_var("h"), tw::push({std::string("length")}),
                      tw::op(0x4E), trace_top(), call("drop", {2}), trace_top(), call("g", {}),
                      trace_top()});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 7", "trace: 5", "trace: 1", "trace: 3",
                                             "trace: 7"}));
  auto weak = [&](const char* name) {
    return av::LocalWeak<av::ScriptObject>(
        av::object_get_property(*av::clip_object(*r.in, 0), name)->as_object());
  };
  auto g = weak("g"), h = weak("h");
  ASSERT_FALSE(g.expired());
  ASSERT_FALSE(h.expired());
  r.in.reset();
  EXPECT_TRUE(g.expired());
  EXPECT_TRUE(h.expired());
}

// The locals and arguments of a call that let them go are emptied and serve the next call:
// nothing of one call may show in the next, and what a call kept must stay its own.
TEST(Calls, EachCallStartsFromEmptyLocalsAndArguments) {
  Rig r;
  // function f(a) { trace(typeof v); trace(arguments.extra); trace(arguments.length);
  //                 trace(arguments[1]); var v = a; arguments.extra = 1; }
  auto member = [](const char* object, const char* name) {
    return tw::seq({get_var(object), tw::push({std::string(name)}), tw::op(0x4E), trace_top()});
  };
  auto f = tw::seq({get_var("v"), tw::op(0x44), trace_top(), member("arguments", "extra"),
                    member("arguments", "length"), member("arguments", "1"),
                    tw::push({std::string("v")}), get_var("a"), tw::op(0x3C), get_var("arguments"),
                    tw::push({std::string("extra"), 1}), tw::op(0x4F)});
  // function keep(a) { return arguments; }
  auto keep = tw::seq({get_var("arguments"), tw::op(0x3E)});
  auto lines = r.run({tw::define_function("f", {"a"}, f), tw::define_function("keep", {"a"}, keep),
                      call("f", {5, 6}), tw::op(0x17), call("f", {7}), tw::op(0x17),
                      tw::push({std::string("h")}), call("keep", {8}), tw::op(0x1D),
                      call("f", {9}), tw::op(0x17), member("h", "0"), member("h", "length")});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "trace: undefined", "trace: undefined", "trace: 2", "trace: 6",
                       "trace: undefined", "trace: undefined", "trace: 1", "trace: undefined",
                       "trace: undefined", "trace: undefined", "trace: 1", "trace: undefined",
                       "trace: 8", "trace: 1"}));
}

// A call's scope link, register file and argument list serve later calls once it has ended:
// a closure keeps the link it was made in, a With inside a call chains onto it, and no
// register or argument of one call shows in the next.
TEST(Calls, ReusedCallStorageKeepsEachCallItsOwn) {
  Rig r;
  // function mk(a) { return function () { return a; }; }
  auto mk = tw::seq({tw::define_function("", {}, tw::seq({get_var("a"), tw::op(0x3E)})),
                     tw::op(0x3E)});
  // function plain(a) { return a; }: nothing outlives it, so its link goes back each time.
  auto plain = tw::seq({get_var("a"), tw::op(0x3E)});
  // function w(o) { with (o) { return k; } }
  auto in_with = tw::seq({get_var("k"), tw::op(0x3E)});
  auto w = tw::seq({get_var("o"), tw::seq({tw::Bytes{0x94, 2, 0},
                                           tw::Bytes{static_cast<uint8_t>(in_with.size()), 0}}),
                    in_with});
  // function2 reg(x) in register 1, with 3 registers: traces r2, then stores x into it.
  auto reg = tw::seq({tw::push({tw::PushRegister{2}}), trace_top(), tw::push({tw::PushRegister{1}}),
                      tw::store_register(2), tw::op(0x17)});
  // function count() { trace(arguments.length); trace(arguments[1]); }
  auto count = tw::seq({get_var("arguments"), tw::push({std::string("length")}), tw::op(0x4E),
                        trace_top(), get_var("arguments"), tw::push({std::string("1")}),
                        tw::op(0x4E), trace_top()});
  auto lines = r.run({tw::define_function("mk", {"a"}, mk), tw::define_function("plain", {"a"}, plain),
                      tw::define_function("w", {"o"}, w),
                      tw::define_function2("reg", 3, 0, {{1, "x"}}, reg),
                      tw::define_function("count", {}, count),
                      tw::push({std::string("g1")}), call("mk", {1}), tw::op(0x1D),
                      call("plain", {2}), tw::op(0x17),
                      tw::push({std::string("g2")}), call("mk", {3}), tw::op(0x1D),
                      call("plain", {4}), trace_top(),
                      call("g1", {}), trace_top(), call("g2", {}), trace_top(),
                      tw::push({std::string("o"), std::string("k"), 5, 1}), tw::op(0x43),
                      tw::op(0x1D), tw::push({std::string("o")}), tw::op(0x1C),
                      tw::push({1, std::string("w")}), tw::op(0x3D), trace_top(),
                      call("plain", {6}), trace_top(),
                      call("reg", {7}), tw::op(0x17), call("reg", {8}), tw::op(0x17),
                      call("count", {9, 10}), tw::op(0x17), call("count", {11}), tw::op(0x17)});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 4", "trace: 1", "trace: 3", "trace: 5",
                                             "trace: 6", "trace: undefined", "trace: undefined",
                                             "trace: 2", "trace: 10", "trace: 1",
                                             "trace: undefined"}));
}

TEST(Calls, Function2Preloads) {
  Rig r;
  // Register count 3, preload this, arguments and _global: r1 = this, r2 = arguments, _global
  // dropped; parameter p in register 2 of count 2 goes to the locals.
  auto body = tw::seq({tw::push({tw::PushRegister{1}}), trace_top(), tw::push({tw::PushRegister{2}}),
                       tw::push({std::string("length")}), tw::op(0x4E), trace_top(),
                       tw::push({tw::PushRegister{3}}), trace_top()});
  auto body2 = tw::seq({get_var("p"), trace_top(), tw::push({tw::PushRegister{2}}), trace_top()});
  auto lines = r.run({tw::define_function2("h", 3, 0x105, {}, body), call("h", {7}), tw::op(0x17),
                      tw::define_function2("k", 2, 0, {{2, "p"}}, body2), call("k", {9}), tw::op(0x17)});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: _level0", "trace: 1", "trace: undefined",
                                             "trace: 9", "trace: undefined"}));
}

TEST(Calls, MethodsConstructorsAndObjects) {
  Rig r;
  // function C() { this.v = 4; } C.prototype.get = function() { return this.v; };
  auto ctor = tw::seq({get_var("this"), tw::push({std::string("v"), 4}), tw::op(0x4F)});
  auto getter = tw::seq({get_var("this"), tw::push({std::string("v")}), tw::op(0x4E), tw::op(0x3E)});
  auto lines = r.run({
      tw::define_function("C", {}, ctor),
      get_var("C"), tw::push({std::string("prototype")}), tw::op(0x4E), tw::push({std::string("get")}),
      tw::define_function("", {}, getter), tw::op(0x4F),
      // o = new C(); trace(o.get()); trace(o instanceof C);
      tw::push({std::string("o"), 0, std::string("C")}), tw::op(0x40), tw::op(0x1D),
      tw::push({0}), get_var("o"), tw::push({std::string("get")}), tw::op(0x52), trace_top(),
      get_var("o"), get_var("C"), tw::op(0x54), trace_top(),
      // A missing method.
      tw::push({0}), get_var("o"), tw::push({std::string("nope")}), tw::op(0x52), trace_top(),
      // InitArray of a, b, c (c on top) gives c,b,a; InitObject keeps the pushed order.
      tw::push({std::string("a"), std::string("b"), std::string("c"), 3}), tw::op(0x42), trace_top(),
      tw::push({std::string("n1"), 1, std::string("n2"), 2, 2}), tw::op(0x43),
      tw::op(0x55), trace_top(), trace_top(), trace_top(),
      // InitObject with count 1 and nothing else on the stack.
      tw::push({1}), tw::op(0x43), tw::op(0x55), trace_top(), tw::op(0x17),
      // CallFunction with count 5 and two values.
      tw::define_function("two", {}, tw::seq({get_var("arguments"), tw::push({std::string("length")}),
                                                tw::op(0x4E), tw::op(0x3E)})),
      tw::push({1, 2, 5, std::string("two")}), tw::op(0x3D), trace_top(), tw::op(0x26),
  });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "trace: 4", "trace: true", "no method nope on [object Object]",
                       "trace: undefined", "trace: c,b,a", "trace: n2", "trace: n1", "trace: null",
                       "trace: undefined", "trace: 2", "trace: undefined"}));
}

TEST(Calls, ExtendsAndTry) {
  Rig r;
  auto lines = r.run({
      tw::define_function("A", {}, {}), tw::define_function("B", {}, {}),
      get_var("B"), get_var("A"), tw::op(0x69),
      tw::push({0, std::string("B")}), tw::op(0x40), get_var("A"), tw::op(0x54), trace_top(),
      // CastOp pushes the object back.
      get_var("A"), tw::push({5}), tw::op(0x2B), trace_top(),
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: true", "trace: 5"}));
  // try { push 1; throw } finally { trace("fin") } trace("after")
  auto try_block = tw::seq({tw::push({1}), tw::op(0x2A)});
  auto fin = tw::trace_of({std::string("fin")});
  auto t = tw::action(0x8F, {0, static_cast<uint8_t>(try_block.size()), 0, 0, 0,
                             static_cast<uint8_t>(fin.size()), 0});
  EXPECT_EQ(r.run({t, try_block, fin, tw::trace_of({std::string("after")}), tw::op(0x17)}),
            (std::vector<std::string>{"trace: fin", "trace: after"}));
}

TEST(Mends, ScriptSizesAndRecursionStayBounded) {
  Rig r;
  // Array growth past the cap through length, an index and Array(n) leaves the array alone.
  auto lines = r.run({
      tw::push({std::string("a"), 0}), tw::op(0x42), tw::op(0x1D),
      get_var("a"), tw::push({std::string("length"), 4e9}), tw::op(0x4F),
      get_var("a"), tw::push({std::string("4000000000"), 1}), tw::op(0x4F),
      get_var("a"), tw::push({std::string("length")}), tw::op(0x4E), trace_top(),
      tw::push({4e9, 1, std::string("Array")}), tw::op(0x3D), tw::push({std::string("length")}),
      tw::op(0x4E), trace_top(),
      // InitObject with a count in the billions.
      tw::push({2e9}), tw::op(0x43), tw::op(0x55), trace_top(), trace_top(),
  });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "array length 4000000000 over the limit of 1048576, left unchanged",
                       "array length 4000000001 over the limit of 1048576, left unchanged",
                       "trace: 0",
                       "array length 4000000000 over the limit of 1048576, left unchanged",
                       "trace: 0", "trace: undefined", "trace: null"}));
  // InstanceOf on a looped prototype chain ends.
  auto loop = r.run({
      tw::push({std::string("o"), 0}), tw::op(0x43), tw::op(0x1D),
      get_var("o"), tw::push({std::string("__proto__")}), get_var("o"), tw::op(0x4F),
      tw::define_function("F", {}, {}), get_var("o"), get_var("F"), tw::op(0x54), trace_top()});
  EXPECT_EQ(loop, std::vector<std::string>{"trace: false"});
}

// A script cannot loop a prototype chain (__proto__ is an ordinary property here), so the loop
// is built in C++. Run in a child process under an alarm: an unguarded walk never returns.
// Windows has no alarm; there the test's own time limit ends a walk that never returns.
TEST(MendsDeathTest, InstanceOfEndsOnALoopedPrototypeChain) {
  auto run = [] {
#ifndef _WIN32
    alarm(20);
#endif
    Rig r;
    av::Interpreter& in = *r.in;
    av::ObjectRef a = av::new_plain(in, in.object_prototype);
    av::ObjectRef b = av::new_plain(in, a);
    a->proto = b;  // a -> b -> a -> ...
    av::ObjectRef o = av::new_plain(in, a);
    av::ObjectRef outside = av::new_plain(in, in.object_prototype);
    av::ObjectRef f = av::new_plain(in, in.object_prototype);
    av::ObjectRef g = av::new_plain(in, in.object_prototype);
    av::object_set_property(*f, "prototype", av::ScriptValue(outside));
    av::object_set_property(*g, "prototype", av::ScriptValue(b));
    av::object_set_property(*in.global, "o", av::ScriptValue(o));
    av::object_set_property(*in.global, "F", av::ScriptValue(f));
    av::object_set_property(*in.global, "G", av::ScriptValue(g));
    auto lines = r.run({get_var("o"), get_var("F"), tw::op(0x54), trace_top(),
                        get_var("o"), get_var("G"), tw::op(0x54), trace_top()});
    bool ok = lines == std::vector<std::string>{"trace: false", "trace: true"};
    std::fprintf(stderr, ok ? "instanceof ended\n" : "instanceof gave the wrong answers\n");
    std::_Exit(ok ? 0 : 1);
  };
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "instanceof ended");
}

TEST(Mends, TextsStopAtTheLengthLimit) {
  Rig r;
  const std::string over =
      "text length 33554432 over the limit of 16777216, left unchanged";
  auto length_of = [](const std::string& name) {
    return tw::seq({get_var(name), tw::op(0x14), trace_top()});
  };
  // s = s + s from 1 KiB: the fourteenth doubling reaches the limit exactly, the fifteenth
  // would pass it and leaves s as it was. Add2 (0x47) and StringAdd (0x21) alike.
  for (uint8_t op : {uint8_t{0x47}, uint8_t{0x21}}) {
    std::vector<tw::Bytes> actions{set_var("s", std::string(1024, 'x'))};
    for (int i = 0; i < 15; ++i) {
      actions.push_back(tw::seq({tw::push({std::string("s")}), get_var("s"), get_var("s"),
                                 tw::op(op), tw::op(0x1D)}));
    }
    actions.push_back(length_of("s"));
    EXPECT_EQ(r.run(actions), (std::vector<std::string>{over, "trace: 16777216"})) << int(op);
  }
  // String concat and Array join and toString stop before the piece that would pass it.
  std::vector<tw::Bytes> build{set_var("s", std::string(1024, 'x'))};
  for (int i = 0; i < 14; ++i) {
    build.push_back(tw::seq({tw::push({std::string("s")}), get_var("s"), get_var("s"),
                             tw::op(0x47), tw::op(0x1D)}));
  }
  build.push_back(tw::seq({tw::push({std::string("a")}), get_var("s"), get_var("s"),
                           tw::push({2}), tw::op(0x42), tw::op(0x1D)}));
  auto method = [](const std::string& target, const std::string& name,
                   std::vector<tw::Bytes> args) {
    std::vector<tw::Bytes> out(args.rbegin(), args.rend());
    out.push_back(tw::push({static_cast<int32_t>(args.size())}));
    out.push_back(get_var(target));
    out.push_back(tw::push({name}));
    out.push_back(tw::op(0x52));
    out.push_back(tw::op(0x14));
    out.push_back(trace_top());
    return tw::seq(out);
  };
  build.push_back(method("s", "concat", {get_var("s")}));
  build.push_back(method("a", "join", {tw::push({std::string("-")})}));
  build.push_back(method("a", "toString", {}));
  EXPECT_EQ(r.run(build), (std::vector<std::string>{
                              over, "trace: 16777216",
                              "text length 33554433 over the limit of 16777216, left unchanged",
                              "trace: 16777216",
                              "text length 33554433 over the limit of 16777216, left unchanged",
                              "trace: 16777216"}));
}

TEST(Mends, ARunThatFillsItsStackStops) {
  Rig r;
  // Pushes of 1,000 values each: the 66th passes 65,536 values and the run stops there.
  std::vector<tw::Bytes> actions;
  const std::vector<PushItem> thousand(1000, PushItem{1});
  for (int i = 0; i < 70; ++i) actions.push_back(tw::push(thousand));
  actions.push_back(tw::trace_of({std::string("not reached")}));
  EXPECT_EQ(r.run(actions),
            std::vector<std::string>{"script stopped: stack over the limit of 65536 values"});
  // The next run starts with an empty stack.
  EXPECT_EQ(r.run({tw::trace_of({std::string("again")})}), std::vector<std::string>{"trace: again"});
}

TEST(Calls, ConstructorsMethodsAndTryRows) {
  Rig r;
  auto try_record = [](const tw::Bytes& body, const tw::Bytes& fin) {
    return tw::action(
        0x8F, {2, static_cast<uint8_t>(body.size()), 0, 0, 0, static_cast<uint8_t>(fin.size()), 0});
  };
  auto ret3 = tw::seq({tw::push({3}), tw::op(0x3E)});
  auto fin = tw::trace_of({std::string("fin")});
  // function t() { try { return 3; } finally { trace("fin"); } }
  auto t = tw::define_function("t", {}, tw::seq({try_record(ret3, fin), ret3, fin}));
  auto thrown = tw::seq({tw::push({1, 2}), tw::op(0x2A)});
  auto new_of = [](const std::string& ctor) {
    return tw::seq({tw::push({0, ctor}), tw::op(0x40)});
  };
  auto lines = r.run({
      // CallMethod with an empty name calls the function itself with this undefined.
      tw::define_function("g", {}, tw::seq({get_var("this"), trace_top()})),
      tw::push({0}),
      get_var("g"),
      tw::push({std::string("")}),
      tw::op(0x52),
      tw::op(0x17),
      // A constructor that returns an object gives it; one that returns 5 gives the new object.
      tw::push({std::string("o"), 0}),
      tw::op(0x43),
      tw::op(0x1D),
      tw::define_function("C", {}, tw::seq({get_var("o"), tw::op(0x3E)})),
      new_of("C"),
      get_var("o"),
      tw::op(0x66),
      trace_top(),
      tw::define_function("F", {}, tw::seq({tw::push({5}), tw::op(0x3E)})),
      new_of("F"),
      tw::op(0x44),
      trace_top(),
      new_of("F"),
      get_var("F"),
      tw::op(0x54),
      trace_top(),
      // A "prototype" that is a number links the new object to Object.prototype.
      tw::define_function("D", {}, {}),
      get_var("D"),
      tw::push({std::string("prototype"), 5}),
      tw::op(0x4F),
      new_of("D"),
      tw::push({std::string("hasOwnProperty")}),
      tw::op(0x4E),
      get_var("Object.prototype.hasOwnProperty"),
      tw::op(0x66),
      trace_top(),
      // A named function defined inside a function is a local of it.
      tw::define_function("outer", {},
                          tw::seq({tw::define_function("inner", {}, {}), get_var("inner"),
                                   tw::op(0x44), trace_top()})),
      tw::push({0, std::string("outer")}),
      tw::op(0x3D),
      tw::op(0x17),
      get_var("inner"),
      tw::op(0x44),
      trace_top(),
      // Return inside a try ends the function with its value and skips the finally block.
      t,
      tw::push({0, std::string("t")}),
      tw::op(0x3D),
      trace_top(),
      // What a throwing try block pushed is gone afterwards.
      tw::push({std::string("base")}),
      try_record(thrown, {}),
      thrown,
      trace_top(),
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: undefined", "trace: true", "trace: object",
                                             "trace: true", "trace: true", "trace: function",
                                             "trace: undefined", "trace: 3", "trace: base"}));
  // DefineFunction2 keeps 9 bits of its flags: bytes 0x05 0xFF store 0x105.
  r.run({tw::define_function2("h", 0, 0xFF05, {}, {})});
  auto h = av::object_get_property(*av::clip_object(*r.in, 0), "h");
  ASSERT_TRUE(h && h->is_object() && h->as_object()->function);
  EXPECT_EQ(h->as_object()->function->flags, 0x105);
}

TEST(Calls, RegisterCountZeroAndNativesPastTheDepthLimit) {
  Rig r;
  // Register count 0 with preload this: register 1 does not exist, so this is not stored.
  auto body = tw::seq({tw::push({tw::PushRegister{1}}), trace_top(), get_var("this"), trace_top()});
  EXPECT_EQ(r.run({tw::define_function2("z", 0, 0x1, {}, body), tw::push({0, std::string("z")}),
                   tw::op(0x3D), tw::op(0x17)}),
            (std::vector<std::string>{"trace: undefined", "trace: _level0"}));
  // At the depth limit a script function is refused, a native still runs.
  auto max =
      av::object_get_property(*av::object_get_property(*r.in->global, "Math")->as_object(), "max");
  auto f = av::object_get_property(*av::clip_object(*r.in, 0), "z");
  ASSERT_TRUE(max && f);
  av::ScriptValue args[] = {av::ScriptValue(1.0), av::ScriptValue(2.0)};
  r.in->call_depth = 64;
  EXPECT_EQ(av::call_script_function(*r.in, r.player, *max, av::ScriptValue{}, args).as_number(),
            2);
  EXPECT_TRUE(
      av::call_script_function(*r.in, r.player, *f, av::ScriptValue{}, args).is_undefined());
  r.in->call_depth = 0;
  EXPECT_EQ(r.take(), std::vector<std::string>{"z: calls nested too deep"});
}

// Parameters go into a call's fresh locals without a lookup only when no two of them, nor one
// and "arguments" or "this", can match (case folded); otherwise each is set as before, a later
// one replacing the value of the key it matches.
TEST(Calls, ParametersThatRepeatOrShadowTheCallsOwnKeys) {
  std::vector<std::string> many;
  for (int i = 0; i < 14; ++i) many.push_back("p" + std::to_string(i));
  run_rows({
      {"a repeated name keeps the last value",
       {tw::define_function("f", {"a", "b", "a"}, tw::seq({get_var("a"), trace_top(), get_var("b"),
                                                           trace_top()})),
        call("f", {1, 2, 3}), tw::op(0x17)},
       {"3", "2"}},
      {"names equal but for case are one local",
       {tw::define_function("f", {"a", "A"}, tw::seq({get_var("a"), trace_top()})),
        call("f", {1, 2}), tw::op(0x17)},
       {"2"}},
      {"a parameter named arguments replaces the array",
       {tw::define_function("f", {"Arguments"}, tw::seq({get_var("arguments"), trace_top()})),
        call("f", {5}), tw::op(0x17)},
       {"5"}},
      {"a parameter named this is set over the locals' own",
       {tw::define_function("f", {"THIS"}, tw::seq({get_var("this"), trace_top(), get_var("arguments"),
                                                    tw::push({std::string("0")}), tw::op(0x4E),
                                                    trace_top()})),
        call("f", {5}), tw::op(0x17)},
       {"_level0", "5"}},
      // Sixteen keys pass the size from which a table is indexed: the added parameters must
      // be found through the index, in any case.
      {"fourteen distinct parameters",
       {tw::define_function("f", many, tw::seq({get_var("p0"), trace_top(), get_var("P13"), trace_top(),
                                                get_var("p7"), trace_top(), get_var("arguments"),
                                                tw::push({std::string("length")}), tw::op(0x4E),
                                                trace_top()})),
        call("f", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), tw::op(0x17),
        call("f", {20}), tw::op(0x17)},
       {"0", "13", "7", "14", "20", "undefined", "undefined", "1"}},
      {"a function2 parameter outside the registers",
       {tw::define_function2("f", 2, 0, {{0, "a"}, {5, "b"}, {1, "c"}},
                             tw::seq({get_var("a"), trace_top(), get_var("b"), trace_top(),
                                      tw::push({tw::PushRegister{1}}), trace_top()})),
        call("f", {1, 2, 3}), tw::op(0x17)},
       {"1", "2", "3"}},
  });
}

// A call reads its function's constant pool in place: a ConstantPool in the body replaces it
// for the rest of that call only, and functions defined in the body keep the pool they saw,
// after the call has ended.
TEST(Calls, FunctionsKeepThePoolTheyWereDefinedWith) {
  Rig r;
  auto c = [](uint16_t i) { return tw::push({tw::PushConstant{i}}); };
  // function f() { trace(c0); pool [z]; trace(c0); return function () { trace(c0); }; }
  auto f = tw::seq({c(0), trace_top(), tw::constant_pool({"z"}), c(0), trace_top(),
                    tw::define_function("", {}, tw::seq({c(0), trace_top()})), tw::op(0x3E)});
  // function g() { return function () { trace(c1); }; }
  auto g = tw::seq({tw::define_function("", {}, tw::seq({c(1), trace_top()})), tw::op(0x3E)});
  auto lines = r.run({tw::constant_pool({"a", "b"}), tw::define_function("f", {}, f),
                      tw::define_function("g", {}, g), tw::constant_pool({"x", "y"}),
                      tw::push({std::string("h")}), call("f", {}), tw::op(0x1D),
                      tw::push({std::string("k")}), call("g", {}), tw::op(0x1D),
                      call("f", {}), tw::op(0x17), call("h", {}), tw::op(0x17),
                      call("k", {}), tw::op(0x17), c(0), trace_top()});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: a", "trace: z", "trace: a", "trace: z",
                                             "trace: z", "trace: b", "trace: x"}));
}

// The clip object found last is kept for the next ask: asks that alternate between clips, and
// a clip made after, still give each index its one object.
TEST(Calls, ClipObjectsStayOnePerClip) {
  Rig r;
  av::ObjectRef root = av::clip_object(*r.in, 0);
  av::ObjectRef seven = av::clip_object(*r.in, 7);
  EXPECT_NE(root, seven);
  EXPECT_EQ(av::clip_object(*r.in, 0), root);
  EXPECT_EQ(av::clip_object(*r.in, 7), seven);
  EXPECT_EQ(av::clip_object(*r.in, 0), root);
  av::ObjectRef nine = av::clip_object(*r.in, 9);
  EXPECT_EQ(nine->clip, 9u);
  EXPECT_EQ(av::clip_object(*r.in, 7), seven);
  EXPECT_EQ(av::clip_object(*r.in, 9), nine);
  EXPECT_EQ(r.in->clip_objects.at(0), root);
  EXPECT_EQ(r.in->clip_objects.size(), 3u);
}

// A spare scope link keeps its parent for the next call of a function from the same scope:
// a call of a function defined elsewhere must see its own defining scope, never the last.
TEST(Calls, ReusedScopeLinksTakeEachFunctionsOwnParent) {
  Rig r;
  // function mk(a) { return function () { return a; }; }  function top() { return a; }
  auto mk = tw::seq({tw::define_function("", {}, tw::seq({get_var("a"), tw::op(0x3E)})),
                     tw::op(0x3E)});
  auto top = tw::seq({get_var("a"), tw::op(0x3E)});
  auto lines = r.run({set_var("a", std::string("root")), tw::define_function("mk", {"a"}, mk),
                      tw::define_function("top", {}, top),
                      tw::push({std::string("h")}), call("mk", {std::string("inner")}), tw::op(0x1D),
                      call("h", {}), trace_top(), call("top", {}), trace_top(), call("h", {}),
                      trace_top(), call("top", {}), trace_top()});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: inner", "trace: root", "trace: inner",
                                             "trace: root"}));
}

// A plain function's register file starts empty rather than with four undefined registers: a
// push of any register not stored in this call gives undefined, and a store grows the file.
TEST(Calls, PlainFunctionRegistersStartUndefinedInEachCall) {
  Rig r;
  // function f(v) { trace(r3); trace(r9); r2 = v; trace(r2); r9 = v; trace(r9); }
  auto reg = [](uint8_t n) { return tw::push({tw::PushRegister{n}}); };
  auto f = tw::seq({reg(3), trace_top(), reg(9), trace_top(), get_var("v"), tw::store_register(2),
                    tw::op(0x17), reg(2), trace_top(), get_var("v"), tw::store_register(9),
                    tw::op(0x17), reg(9), trace_top()});
  auto lines = r.run({tw::define_function("f", {"v"}, f), call("f", {1}), tw::op(0x17),
                      call("f", {2}), tw::op(0x17), reg(2), trace_top()});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: undefined", "trace: undefined", "trace: 1",
                                             "trace: 1", "trace: undefined", "trace: undefined",
                                             "trace: 2", "trace: 2", "trace: undefined"}));
}

// A plain function keeps its locals in the call's slots until something needs them as an
// object; a function2 with no registers makes the object at the call. The same bodies, run
// both ways, must write the same lines: by-name reads and writes, the arguments array, a
// closure, a With, var and delete, names past the locals and paths.
TEST(Calls, SlotLocalsAnswerAsTheLocalsObject) {
  auto member = [](const char* object, const char* name) {
    return tw::seq({get_var(object), tw::push({std::string(name)}), tw::op(0x4E), trace_top()});
  };
  auto with_block = [](const tw::Bytes& inner) {
    return tw::seq({tw::Bytes{0x94, 2, 0}, tw::Bytes{static_cast<uint8_t>(inner.size()), 0}, inner});
  };
  auto closure_of_a = tw::define_function("", {}, tw::seq({get_var("a"), tw::op(0x3E)}));
  struct Case {
    const char* what;
    tw::Bytes body;
    std::vector<tw::Bytes> after;  // run after the definition, in the frame
  };
  std::vector<Case> cases = {
      {"parameters and the arguments array",
       tw::seq({get_var("a"), trace_top(), get_var("b"), trace_top(), member("arguments", "length"),
                member("arguments", "1")}),
       {call("f", {1, 2}), tw::op(0x17), call("f", {3}), tw::op(0x17), call("f", {4, 5, 6}),
        tw::op(0x17)}},
      {"a parameter and its argument set apart",
       tw::seq({set_var("a", 5), get_var("a"), trace_top(), member("arguments", "0"),
                get_var("arguments"), tw::push({std::string("1"), 9}), tw::op(0x4F), get_var("b"),
                trace_top(), member("arguments", "1")}),
       {call("f", {1, 2}), tw::op(0x17)}},
      {"arguments and this replaced by a set",
       tw::seq({set_var("arguments", 3), get_var("arguments"), trace_top(), set_var("this", 4),
                get_var("this"), trace_top(), set_var("arguments", 6), get_var("arguments"),
                tw::op(0x3E)}),
       {call("f", {1}), trace_top()}},
      {"a kept arguments array",
       tw::seq({get_var("arguments"), tw::op(0x3E)}),
       {tw::push({std::string("h")}), call("f", {7, 8}), tw::op(0x1D), call("f", {9}), tw::op(0x17),
        member("h", "length"), member("h", "1")}},
      {"a closure sees the writes after it",
       tw::seq({tw::push({std::string("g")}), closure_of_a, tw::op(0x3C), set_var("a", 7),
                get_var("a"), trace_top(), get_var("g"), tw::op(0x3E)}),
       {tw::push({std::string("h")}), call("f", {1}), tw::op(0x1D), call("f", {2}), tw::op(0x17),
        call("h", {}), trace_top()}},
      {"a closure made after writes, and arguments after it",
       tw::seq({set_var("a", 8), get_var("arguments"), tw::push({std::string("0"), 10}),
                tw::op(0x4F), closure_of_a, tw::op(0x17), get_var("a"), trace_top(),
                member("arguments", "0"), member("arguments", "length")}),
       {call("f", {1, 2}), tw::op(0x17)}},
      {"a With over the locals",
       tw::seq({get_var("o"), with_block(tw::seq({get_var("a"), trace_top(), get_var("k"), trace_top(),
                                                  set_var("a", 11)})),
                get_var("a"), trace_top(), member("arguments", "0")}),
       {tw::push({std::string("o"), std::string("k"), 5, 1}), tw::op(0x43), tw::op(0x1D),
        call("f", {1, 2}), tw::op(0x17)}},
      {"var, var without a value and delete",
       tw::seq({tw::push({std::string("v")}), get_var("a"), tw::op(0x3C), get_var("v"), trace_top(),
                tw::push({std::string("w")}), tw::op(0x41), get_var("w"), tw::op(0x44), trace_top(),
                tw::push({std::string("a")}), tw::op(0x3B), trace_top(), get_var("a"), trace_top(),
                tw::push({std::string("b")}), tw::op(0x3B), tw::op(0x17), get_var("b"), trace_top()}),
       {set_var("a", 100), call("f", {1, 2}), tw::op(0x17)}},
      {"names by case, by a made text and past the locals",
       tw::seq({get_var("A"), trace_top(), tw::push({std::string(""), std::string("b")}), tw::op(0x21),
                tw::op(0x1C), trace_top(), get_var("q"), trace_top(), set_var("q", 4),
                get_var("toString"), tw::op(0x44), trace_top(), get_var("/:q"), trace_top(),
                get_var("_root.q"), trace_top(), get_var("missing"), trace_top()}),
       {set_var("q", 3), call("f", {1, 2}), tw::op(0x17), get_var("q"), trace_top()}},
      {"parameters read, then the locals made, then read and written",
       tw::seq({get_var("a"), trace_top(), get_var("b"), trace_top(), tw::push({std::string("z"), 1}),
                tw::op(0x3C), get_var("a"), trace_top(), set_var("a", 9), get_var("a"), trace_top()}),
       {call("f", {1, 2}), tw::op(0x17), call("f", {3}), tw::op(0x17), call("f", {4, 5}), tw::op(0x17)}},
      {"a pool of the body's own, then the function's again in the next call",
       tw::seq({tw::push({tw::PushConstant{0}}), trace_top(), tw::constant_pool({"inner"}),
                tw::push({tw::PushConstant{0}}), trace_top(), get_var("a"), trace_top()}),
       {call("f", {1}), tw::op(0x17), call("f", {2}), tw::op(0x17)}},
      {"a return inside a With, then another call",
       tw::seq({get_var("o"), with_block(tw::seq({get_var("k"), get_var("a"), tw::op(0x47), tw::op(0x3E)}))}),
       {tw::push({std::string("o"), std::string("k"), 5, 1}), tw::op(0x43), tw::op(0x1D),
        call("f", {1, 2}), trace_top(), call("f", {3}), trace_top(), get_var("k"), trace_top()}},
      {"a native that calls a plain function back",
       tw::seq({get_var("cmp"), tw::push({1}), get_var("arr"), tw::push({std::string("sort")}),
                tw::op(0x52), tw::op(0x17), get_var("arr"), trace_top(), get_var("a"), trace_top(),
                get_var("b"), trace_top()}),
       {tw::define_function("cmp", {"x", "y"}, tw::seq({get_var("x"), get_var("y"), tw::op(0x0B), tw::op(0x3E)})),
        tw::push({std::string("arr"), 2, 1, 3, 3}), tw::op(0x42), tw::op(0x1D), call("f", {1, 2}),
        tw::op(0x17), call("f", {4}), tw::op(0x17)}},
      {"calls inside a call",
       tw::seq({call("g", {std::string("x")}), trace_top(), get_var("a"), trace_top()}),
       {tw::define_function("g", {"a"}, tw::seq({get_var("a"), get_var("b"), tw::op(0x47), tw::op(0x3E)})),
        call("f", {1, 2}), tw::op(0x17)}},
  };
  for (const Case& c : cases) {
    auto run_as = [&](const tw::Bytes& definition) {
      Rig r;
      std::vector<tw::Bytes> code{definition};
      code.insert(code.end(), c.after.begin(), c.after.end());
      return r.run(code);
    };
    auto slots = run_as(tw::define_function("f", {"a", "b"}, c.body));
    auto object = run_as(tw::define_function2("f", 0, 0, {{0, "a"}, {0, "b"}}, c.body));
    EXPECT_FALSE(slots.empty()) << c.what;
    EXPECT_EQ(slots, object) << c.what;
  }
}

// A parameter read by a call whose locals are in slots is remembered by its place and its
// name text. Two functions run the same read here: g's body is inside f's, and f jumps into
// it, so the read answers f's b (its second parameter) and g's b (its first) in turn.
TEST(Calls, ARememberedParameterIsTheRunningFunctionsOwn) {
  const auto read_b = tw::seq({get_var("b"), trace_top()});
  const auto g = tw::define_function("g", {"b"}, read_b);
  const auto g_record = static_cast<int16_t>(g.size() - read_b.size());
  // f: jump over g's record into its body; after it, a jump to f's end (in the frame: the
  // code after f).
  const auto f_body = tw::seq({tw::jump(g_record), g, tw::jump(0)});
  const auto f = tw::define_function("f", {"a", "b"}, f_body);
  const auto g_at = static_cast<int>(f.size() - f_body.size() + 5);
  // After f: the first time, call f and then run g's record to define g; the second time,
  // call both in turn.
  const auto first_calls = tw::seq({set_var("round", 1), call("f", {1, 2}), tw::op(0x17)});
  const auto test = tw::seq({get_var("round"), tw::if_true(static_cast<int16_t>(first_calls.size() + 5))});
  const auto to_g = tw::jump(static_cast<int16_t>(
      g_at - static_cast<int>(f.size() + test.size() + first_calls.size() + 5)));
  auto lines = Rig().run({f, test, first_calls, to_g, call("g", {3}), tw::op(0x17), call("f", {4, 5}),
                          tw::op(0x17), call("g", {6}), tw::op(0x17), call("f", {7, 8}), tw::op(0x17)});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 2", "trace: 3", "trace: 5", "trace: 6", "trace: 8"}));
}
