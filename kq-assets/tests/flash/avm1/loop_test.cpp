#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-assets/flash/avm1/actions.hpp"
#include "kq-assets/flash/avm1/run_actions.hpp"
#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;

namespace {

// Runs raw bytes (no End appended) on the root clip.
std::vector<std::string> raw(Rig& r, std::vector<uint8_t> bytes) {
  av::begin_host_stretch(*r.in);
  av::run_clip_actions(*r.in, r.player, 0, std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
  return r.take();
}

size_t count(const std::vector<std::string>& lines, std::string_view line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace

TEST(ActionLoop, BudgetOfTwoMillion) {
  Rig r;
  std::vector<uint8_t> ok(2'000'000, 0x00);
  EXPECT_TRUE(raw(r, ok).empty());
  ok.push_back(0x00);
  EXPECT_EQ(raw(r, ok), std::vector<std::string>{"script stopped: too long"});
}

TEST(ActionLoop, EndlessFunctionStopsEveryRunOnTheWayOut) {
  Rig r;
  // function f() { for (;;) {} } f(); trace("after");
  auto lines = r.run({tw::define_function("f", {}, tw::jump(-5)), tw::push({0, std::string("f")}),
                      tw::op(0x3D), tw::op(0x17), tw::trace_of({std::string("after")})});
  EXPECT_EQ(lines, (std::vector<std::string>{"script stopped: too long", "script stopped: too long"}));
}

TEST(ActionLoop, ByteCases) {
  Rig r;
  const auto with_size = static_cast<uint8_t>(tw::seq({tw::op(0x2A), tw::trace_of({1})}).size());
  struct Case {
    const char* what;
    std::vector<tw::Bytes> records;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"push stops at type 0x0A",
       {tw::action(0x96, {0x02, 0x03, 0x0A, 0x05, 0x01}), tw::op(0x26), tw::op(0x26), tw::op(0x26)},
       {"trace: undefined", "trace: null", "trace: undefined"}},
      {"register 200", {tw::push({tw::PushRegister{200}}), tw::op(0x26), tw::push({7}),
                        tw::store_register(200), tw::op(0x17), tw::push({tw::PushRegister{200}}),
                        tw::op(0x26)},
       {"trace: undefined", "trace: 7"}},
      {"constant past the pool", {tw::constant_pool({"a", "b", "c"}), tw::push({tw::PushConstant{5}}),
                                  tw::op(0x26), tw::push({tw::PushConstant{2}}), tw::op(0x26)},
       {"trace: undefined", "trace: c"}},
      // Only strings that start inside the record are made: a count of 3 over one string gives
      // a pool of one.
      {"pool short of strings", {tw::action(0x88, {3, 0, 'x', 0}), tw::push({tw::PushConstant{2}}),
                                 tw::op(0x26), tw::push({tw::PushConstant{0}}), tw::op(0x26)},
       {"trace: undefined", "trace: x"}},
      {"if on an empty stack", {tw::if_true(5), tw::trace_of({1})}, {"trace: 1"}},
      {"if true skips", {tw::push({true}), tw::if_true(static_cast<int16_t>(tw::trace_of({1}).size())), tw::trace_of({1}), tw::trace_of({2})},
       {"trace: 2"}},
      {"duplicate of nothing", {tw::op(0x4C), tw::op(0x26), tw::op(0x26)},
       {"trace: undefined", "trace: undefined"}},
      {"swap", {tw::push({1, 2}), tw::op(0x4D), tw::op(0x26)}, {"trace: 1"}},
      {"unhandled codes", {tw::op(0x9C), tw::action(0xB5, {1, 2, 3}), tw::trace_of({1})},
       {"action 9c not run", "action b5 not run", "trace: 1"}},
      {"with on a number", {tw::push({1}), tw::action(0x94, {3, 0}), tw::trace_of({2})}, {"trace: 2"}},
      {"return of an empty stack",
       {tw::define_function("f", {}, tw::op(0x3E)), tw::push({0, std::string("f")}), tw::op(0x3D),
        tw::op(0x26)},
       {"trace: undefined"}},
      {"throw leaves the run from inside a with block",
       {tw::push({0}), tw::op(0x43), tw::action(0x94, {with_size, 0}), tw::op(0x2A), tw::trace_of({1}),
        tw::trace_of({2})},
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(r.run(c.records), c.want) << c.what;
}

TEST(ActionLoop, TheStackKeepsItsValuesAsItsBlockGrows) {
  // The stack's first block holds 16 values, the next 32: a duplicate of the 16th or the 32nd
  // moves them all to a larger one.
  for (int pushed : {15, 16, 17, 32}) {
    Rig r;
    std::vector<tw::PushItem> items;
    for (int i = 1; i <= pushed; ++i) items.emplace_back("s" + std::to_string(i));
    const std::string top = "trace: s" + std::to_string(pushed);
    EXPECT_EQ(r.run({tw::push(items), tw::op(0x4C), tw::op(0x26), tw::op(0x26), tw::op(0x26)}),
              (std::vector<std::string>{top, top, "trace: s" + std::to_string(pushed - 1)}))
        << pushed;
  }
}

TEST(ActionLoop, TruncatedRecordsAndJumps) {
  Rig r;
  EXPECT_TRUE(raw(r, {0x96, 0x05}).empty());  // the length is cut: nothing runs
  // End does not end a run: the Stop after it runs.
  r.player.objects[0].playing = true;
  raw(r, {0x00, 0x07});
  EXPECT_FALSE(r.player.objects[0].playing);
  // A jump far back lands on byte 0 of the block (here: a Trace that pops the pushed text,
  // then a jump forward past the end).
  std::vector<uint8_t> b = tw::seq({tw::op(0x26), tw::jump(30)});
  size_t again = b.size();
  auto more = tw::seq({tw::push({std::string("x")}), tw::jump(-32768)});
  b.insert(b.end(), more.begin(), more.end());
  auto code = std::make_shared<const std::vector<uint8_t>>(b);
  av::Activation act;
  act.this_value = av::ScriptValue(av::clip_object(*r.in, 0));
  act.scope = std::make_shared<const av::Scope>(av::Scope{r.in->global, nullptr});
  act.constant_pool = std::make_shared<const std::vector<av::SharedText>>();
  act.registers.resize(4);
  av::run_actions(*r.in, r.player, code, static_cast<uint32_t>(again), static_cast<uint32_t>(b.size()), act);
  EXPECT_EQ(r.take(), std::vector<std::string>{"trace: x"});
}

TEST(ActionLoop, WithScopesCloseAtTheirEnd) {
  Rig r;
  // o = {k: 5}; with (o) { trace(k); } trace(k);
  auto body = tw::seq({get_var("k"), trace_top()});
  auto lines = r.run({tw::push({std::string("o"), std::string("k"), 5, 1}), tw::op(0x43), tw::op(0x1D),
                      get_var("o"), tw::action(0x94, {static_cast<uint8_t>(body.size()), 0}), body,
                      get_var("k"), trace_top()});
  EXPECT_EQ(lines, (std::vector<std::string>{"trace: 5", "trace: undefined"}));
}

TEST(ActionLoop, TryThatReentersItselfIsBounded) {
  Rig r;
  // try { jump back to this Try record } : each pass nests one more run.
  const int16_t try_size = 5;
  auto t = tw::action(0x8F, {0, static_cast<uint8_t>(try_size), 0, 0, 0, 0, 0});
  auto back = tw::jump(static_cast<int16_t>(-(static_cast<int>(t.size()) + try_size)));
  auto lines = r.run({t, back, tw::trace_of({std::string("after")})});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "script stopped: nested too deep");
  EXPECT_EQ(lines.back(), "trace: after");
  EXPECT_EQ(r.in->run_depth, 0u);
}

TEST(ActionLoop, DeclaredCountsAreBoundedByTheRecord) {
  Rig r;
  // ConstantPool counts of 65535 over a record that holds one string, or none.
  EXPECT_EQ(r.run({tw::action(0x88, {0xFF, 0xFF, 'a', 0}), tw::push({tw::PushConstant{0}}),
                   trace_top(), tw::push({tw::PushConstant{1}}), trace_top()}),
            (std::vector<std::string>{"trace: a", "trace: undefined"}));
  EXPECT_EQ(r.run({tw::action(0x88, {0xFF, 0xFF}), tw::push({tw::PushConstant{0}}), trace_top()}),
            (std::vector<std::string>{"trace: undefined"}));
  // Each string made counts as an action: three strings and the record itself, then the End.
  r.run({tw::constant_pool({"a", "b", "c"})});
  EXPECT_EQ(r.in->action_counter, 5u);

  // DefineFunction and DefineFunction2 with 65535 declared parameters and none in the record.
  auto params_of = [&](const std::string& name) {
    auto f = av::object_get_property(*av::clip_object(*r.in, 0), name);
    return f && f->is_object() && f->as_object()->function
               ? f->as_object()->function->parameters.size()
               : size_t{99999};
  };
  r.run({tw::push({std::string("g")}), tw::action(0x9B, {0, 0xFF, 0xFF}), tw::op(0x1D)});
  EXPECT_EQ(params_of("g"), 0u);
  // Register 1 and "a", then the record ends: one parameter of three declared.
  r.run({tw::push({std::string("h")}), tw::action(0x8E, {0, 3, 0, 2, 0, 0, 1, 'a', 0}), tw::op(0x1D)});
  EXPECT_EQ(params_of("h"), 1u);
  // The End after three actions and one parameter.
  EXPECT_EQ(r.in->action_counter, 5u);
}

TEST(ActionLoop, PoolEntriesInALoopSpendTheBudget) {
  // for (;;) { ConstantPool declaring 65535 strings and holding 30000 empty ones; n = n + 1; }:
  // each pass costs 30,007 actions, so 66 passes run and the 67th stops inside its pool.
  Rig r;
  std::vector<uint8_t> pool{0x88, 0, 0, 0xFF, 0xFF};
  pool.resize(pool.size() + 30000, 0);
  pool[1] = static_cast<uint8_t>((pool.size() - 3) & 0xFF);
  pool[2] = static_cast<uint8_t>((pool.size() - 3) >> 8);
  auto step = tw::seq({tw::push({std::string("n"), std::string("n")}), tw::op(0x1C), tw::push({1}),
                       tw::op(0x47), tw::op(0x1D)});
  int16_t back = static_cast<int16_t>(-static_cast<int>(pool.size() + step.size() + 5));
  EXPECT_EQ(r.run({set_var("n", 0), pool, step, tw::jump(back), tw::trace_of({std::string("after")})}),
            std::vector<std::string>{"script stopped: too long"});
  EXPECT_EQ(r.run({get_var("n"), trace_top()}), std::vector<std::string>{"trace: 66"});
}

// Push texts are decoded once per buffer offset. The cached text must be what decoding gives:
// a run that cuts the same record shorter sees the cut text, and a new buffer (also one made
// where a dead one stood) sees its own texts.
TEST(ActionLoop, PushTextsCachedPerBufferGiveTheDecodedText) {
  Rig r;
  auto block = tw::seq({tw::push({std::string("abcdef")}), tw::op(0x26)});
  auto code = std::make_shared<const std::vector<uint8_t>>(block);
  auto run = [&](const av::ActionBytes& bytes, uint32_t end) {
    av::Activation act;
    act.this_value = av::ScriptValue(av::clip_object(*r.in, 0));
    act.scope = std::make_shared<const av::Scope>(av::Scope{r.in->global, nullptr});
    act.constant_pool = std::make_shared<const std::vector<av::SharedText>>();
    act.registers.resize(4);
    av::run_actions(*r.in, r.player, bytes, 0, end, act);
    return r.take();
  };
  const auto full = static_cast<uint32_t>(block.size());
  EXPECT_EQ(run(code, full), std::vector<std::string>{"trace: abcdef"});
  EXPECT_EQ(run(code, full), std::vector<std::string>{"trace: abcdef"});
  // The end cuts the operands after "abc": no NUL inside them, the text is what is there.
  EXPECT_EQ(run(code, 7), std::vector<std::string>{});
  // Cut the other way round: first decoded short, then whole.
  auto code2 = std::make_shared<const std::vector<uint8_t>>(block);
  run(code2, 7);
  EXPECT_EQ(run(code2, full), std::vector<std::string>{"trace: abcdef"});
  // Buffers made and dropped one after another (the allocator hands back the same address).
  for (const char* text : {"one", "two", "three"}) {
    auto b = std::make_shared<const std::vector<uint8_t>>(
        tw::seq({tw::push({std::string(text)}), tw::op(0x26)}));
    EXPECT_EQ(run(b, static_cast<uint32_t>(b->size())), std::vector<std::string>{std::string("trace: ") + text});
  }
  // A script that changes what a name holds: the pushed name is shared, the value is not.
  EXPECT_EQ(r.run({set_var("v", 1), get_var("v"), trace_top(), set_var("v", 2), get_var("v"), trace_top()}),
            (std::vector<std::string>{"trace: 1", "trace: 2"}));
}

// Push records are decoded once per buffer offset and then copied: every later pass must
// push what decoding gives, registers and pool entries as they stand at that pass.
TEST(ActionLoop, PushRecordsRepeatedInALoopPushWhatDecodingGives) {
  Rig r;
  // A float (type 1, 2.5), an 8-bit pool index (type 8) and a record cut inside an unknown
  // type: the values before it are pushed.
  const tw::Bytes odd = tw::action(0x96, {1, 0x00, 0x00, 0x20, 0x40, 8, 0, 0x7F, 1});
  const auto pass = tw::seq({
      tw::push({tw::PushRegister{1}, tw::PushConstant{0}, std::string("t"), 1.5, 7, true,
                tw::PushNull{}, tw::PushUndefined{}}),
      tw::op(0x26), tw::op(0x26), tw::op(0x26), tw::op(0x26), tw::op(0x26), tw::op(0x26),
      tw::op(0x26), tw::op(0x26), odd, tw::op(0x26), tw::op(0x26),
      // The next pass sees another pool and another register 1.
      tw::constant_pool({"second"}), tw::push({std::string("r1")}), tw::store_register(1),
      tw::op(0x17), tw::push({std::string("n"), std::string("n")}), tw::op(0x1C), tw::push({1}),
      tw::op(0x47), tw::op(0x1D), get_var("n"), tw::push({3}), tw::op(0x48)});
  const auto back = static_cast<int16_t>(-static_cast<int>(pass.size() + 5));
  const auto lines = r.run({set_var("n", 0), tw::constant_pool({"first"}), tw::push({std::string("r0")}),
                            tw::store_register(1), tw::op(0x17), pass, tw::if_true(back)});
  std::vector<std::string> want;
  for (auto [pool, reg] : {std::pair{"first", "r0"}, {"second", "r1"}, {"second", "r1"}}) {
    for (std::string v : {"undefined", "null", "true", "7", "1.5", "t"}) want.push_back("trace: " + v);
    want.push_back(std::string("trace: ") + pool);
    want.push_back(std::string("trace: ") + reg);
    want.push_back(std::string("trace: ") + pool);
    want.push_back("trace: 2.5");
  }
  EXPECT_EQ(lines, want);
}

TEST(ActionLoop, CalledFramesInALoopShareTheStretch) {
  // Frame 2 calls itself in a loop: every call nested 32 deep with a budget of its own would
  // run 300^32 actions. What the called frames run counts against the stretch, so the run ends.
  const auto call = tw::seq({tw::push({std::string("2")}), tw::op(0x9E)});
  const auto back = static_cast<int16_t>(-static_cast<int>(call.size()) - 5);
  Rig r({tw::show_frame(), tw::do_action(tw::action_block({call, tw::jump(back)})), tw::show_frame()}, 2);
  r.in->action_budget = 1000;
  const auto lines = r.run({call, tw::trace_of({std::string("after")})});
  EXPECT_EQ(count(lines, av::kStretchLine), 1u);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "trace: after");
}

TEST(ActionLoop, TimersOfOneFrameShareTheStretch) {
  // Fifty timers, each an endless function: one frame runs eight entries' budgets, then says so
  // once and leaves the rest of the frame's timers; the next frame does the same.
  std::vector<tw::Bytes> records = {tw::define_function("g", {}, tw::jump(-5))};
  for (int i = 0; i < 50; ++i) {
    records.push_back(tw::seq({tw::push({1, std::string("g")}), tw::op(0x1C),
                               tw::push({2, std::string("setInterval")}), tw::op(0x3D), tw::op(0x17)}));
  }
  tw::MovieSpec spec;
  spec.tags = {tw::do_action(tw::action_block(records)), tw::show_frame()};
  auto movie = fl::load_movie(std::move(*fl::read_swf_header(tw::build_movie(spec))));
  auto sp = av::start_movie_scripts(fl::new_player(movie), 1000);
  for (int frame = 0; frame < 2; ++frame) {
    std::exchange(sp.interpreter->messages, {});
    EXPECT_EQ(av::advance_player(sp, 1.0f / 30.0f), 1);
    const auto lines = std::exchange(sp.interpreter->messages, {});
    EXPECT_EQ(count(lines, av::kStretchLine), 1u) << frame;
    EXPECT_LE(count(lines, av::kBudgetLine), 2 * av::kEntryBudgetsPerStretch) << frame;
  }
}

// A name action remembers the entry that answered it and takes it again on the next pass
// while the first object searched still holds it there. Each row runs its pass three times
// (n = 0, 1, 2) and changes what the walk would find between passes: the entry moved by a
// delete, replaced by one of another case, another object at the same action, a prototype's
// value shadowed, another name at the same action.
TEST(ActionLoop, NameLookupsRepeatedInALoopFindWhatTheWalkFinds) {
  auto looped = [](const std::vector<tw::Bytes>& setup, const tw::Bytes& body) {
    const auto pass = tw::seq({body, tw::push({std::string("n"), std::string("n")}), tw::op(0x1C),
                               tw::push({1}), tw::op(0x47), tw::op(0x1D), get_var("n"),
                               tw::push({3}), tw::op(0x48)});
    const auto back = static_cast<int16_t>(-static_cast<int>(pass.size() + 5));
    std::vector<tw::Bytes> code{set_var("n", 0)};
    code.insert(code.end(), setup.begin(), setup.end());
    code.push_back(pass);
    code.push_back(tw::if_true(back));
    return code;
  };
  auto member = [](const tw::Bytes& object, const char* name) {
    return tw::seq({object, tw::push({std::string(name)}), tw::op(0x4E)});
  };
  auto element_n = [](const char* array) {
    return tw::seq({get_var(array), get_var("n"), tw::op(0x4E)});
  };
  auto object_of = [](std::vector<tw::PushItem> pairs) {
    auto count = static_cast<int32_t>(pairs.size() / 2);
    pairs.push_back(count);
    return tw::seq({tw::push(pairs), tw::op(0x43)});
  };
  auto times_ten = tw::seq({get_var("n"), tw::push({10}), tw::op(0x0C)});
  run_rows({
      {"a variable deleted and set again lands at another place",
       looped({set_var("v", 5), set_var("w", 0)},
              tw::seq({get_var("v"), trace_top(), tw::push({std::string("v")}), tw::op(0x3B),
                       tw::op(0x17), tw::push({std::string("v")}), times_ten, tw::op(0x1D)})),
       {"5", "0", "10"}},
      {"a variable replaced by one of another case",
       looped({set_var("i", 7)},
              tw::seq({get_var("i"), trace_top(), tw::push({std::string("i")}), tw::op(0x3B),
                       tw::op(0x17), tw::push({std::string("I")}), times_ten, tw::op(0x1D)})),
       {"7", "0", "10"}},
      {"a set that adds the variable again on each pass",
       looped({}, tw::seq({tw::push({std::string("s")}), times_ten, tw::op(0x1D), get_var("s"),
                           trace_top(), tw::push({std::string("s")}), tw::op(0x3B), tw::op(0x17)})),
       {"0", "10", "20"}},
      {"another object, its key at another place, at the same member action",
       looped({tw::push({std::string("all")}), object_of({std::string("k"), 1}),
               object_of({std::string("z"), 0, std::string("k"), 2}),
               object_of({std::string("y"), 0, std::string("x"), 0, std::string("K"), 3}),
               tw::push({3}), tw::op(0x42), tw::op(0x1D)},
              tw::seq({member(element_n("all"), "k"), trace_top(), element_n("all"),
                       tw::push({std::string("k")}), times_ten, tw::op(0x4F),
                       member(element_n("all"), "k"), trace_top()})),
       // InitArray takes its elements top first: all[0] is the last object pushed.
       {"3", "0", "2", "10", "1", "20"}},
      {"a prototype's value, then the object's own",
       looped({tw::define_function("C", {}, {}), tw::push({std::string("C")}), tw::op(0x1C),
               tw::push({std::string("prototype")}), tw::op(0x4E), tw::push({std::string("k"), 1}),
               tw::op(0x4F), tw::push({std::string("o"), 0, std::string("C")}), tw::op(0x40),
               tw::op(0x1D)},
              tw::seq({member(get_var("o"), "k"), trace_top(), get_var("o"),
                       tw::push({std::string("k")}), times_ten, tw::op(0x4F)})),
       {"1", "0", "10"}},
      {"another name at the same variable action",
       looped({set_var("a", 1), set_var("b", 2),
               tw::push({std::string("names"), std::string("a"), std::string("b"), std::string("a"), 3}),
               tw::op(0x42), tw::op(0x1D)},
              tw::seq({element_n("names"), tw::op(0x1C), trace_top(), set_var("a", 4)})),
       {"1", "2", "4"}},
  });
  // A text field answers its own names first; a clip, once seen not to be a text field, from
  // its entries. The root holds the field t.
  const auto inner = tw::seq({get_var("v"), trace_top(), get_var("text"), trace_top()});
  const auto with_of = [&](const char* object) {
    return tw::seq({get_var(object), tw::action(0x94, {static_cast<uint8_t>(inner.size()), 0}), inner});
  };
  run_rows(
      {{"names read through a text field and through a clip",
        looped({get_var("t"), tw::push({std::string("v"), 5}), tw::op(0x4F), get_var("this"),
                tw::push({std::string("text"), std::string("own")}), tw::op(0x4F)},
               tw::seq({with_of("t"), with_of("this"), get_var("t"), tw::push({std::string("text")}),
                        times_ten, tw::op(0x4F)})),
        {"5", "", "undefined", "own", "5", "0", "undefined", "own", "5", "10", "undefined", "own"}}},
      [] {
        return Rig({tw::define_edit_text({.id = 3}), tw::place_object2({.depth = 1, .character_id = 3, .name = "t"}),
                    tw::show_frame()});
      });
}

// The loop runs the operators on two numbers, Not and the branches itself; their handlers
// run every other form. Both must give the same value for the same stack.
TEST(ActionLoop, OperatorsRunInTheLoopGiveTheirHandlersValues) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, double>> pairs = {
      {1, 2}, {-0.0, 0}, {7, -3}, {5, 0}, {-5, 0}, {0, 0}, {nan, 1}, {1, nan}, {inf, -inf},
      {1e308, 1e308}, {2.5, 2.5}, {-1, -2}};
  auto same = [](const av::ScriptValue& a, const av::ScriptValue& b) {
    if (a.tag() != b.tag()) return false;
    if (a.is_bool()) return a.as_bool() == b.as_bool();
    if (!a.is_number()) return true;
    double x = a.as_number(), y = b.as_number();
    return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
  };
  struct Op {
    uint8_t code;
    av::ActionHandler handler;
  };
  const std::vector<Op> ops = {{0x0A, av::action_arithmetic}, {0x0B, av::action_arithmetic},
                               {0x0C, av::action_arithmetic}, {0x0D, av::action_arithmetic},
                               {0x47, av::action_add2},       {0x48, av::action_less2},
                               {0x12, av::action_not}};
  for (const Op& op : ops) {
    for (auto [x, y] : pairs) {
      Rig r;
      // Through the loop: r = x op y (Not takes y alone).
      auto bytes = std::make_shared<const std::vector<uint8_t>>(tw::action_block(
          {tw::push({std::string("r"), x, y}), tw::op(op.code), tw::op(0x1D)}));
      if (op.code == 0x12) {
        bytes = std::make_shared<const std::vector<uint8_t>>(tw::action_block(
            {tw::push({std::string("r"), y}), tw::op(op.code), tw::op(0x1D)}));
      }
      av::begin_host_stretch(*r.in);
      av::run_clip_actions(*r.in, r.player, 0, bytes);
      auto looped = av::object_get_property(*av::clip_object(*r.in, 0), "r");
      ASSERT_TRUE(looped.has_value());
      // Through the handler alone.
      av::Activation act;
      act.this_value = av::ScriptValue(av::clip_object(*r.in, 0));
      act.scope = std::make_shared<const av::Scope>(av::Scope{r.in->global, nullptr});
      av::ValueStack stack;
      if (op.code != 0x12) stack.emplace_back(x);
      stack.emplace_back(y);
      std::vector<uint32_t> with_list;
      av::ActionContext c{*r.in, r.player, act, bytes, static_cast<uint32_t>(bytes->size()), stack,
                          with_list, op.code, {}, 0, 1};
      op.handler(c);
      ASSERT_EQ(stack.size(), 1u);
      EXPECT_TRUE(same(*looped, stack.back())) << "op " << int(op.code) << " on " << x << ", " << y;
      if (op.code == 0x12) continue;
      // In a loop, y pushed alone: from the second pass on the push and the operator run as
      // one step.
      const auto pass = tw::seq({tw::push({std::string("r"), x}), tw::push({y}), tw::op(op.code),
                                 tw::op(0x1D), tw::push({std::string("n"), std::string("n")}),
                                 tw::op(0x1C), tw::push({1}), tw::op(0x47), tw::op(0x1D),
                                 get_var("n"), tw::push({2}), tw::op(0x48)});
      r.run({set_var("n", 0), pass, tw::if_true(static_cast<int16_t>(-static_cast<int>(pass.size() + 5)))});
      auto second = av::object_get_property(*av::clip_object(*r.in, 0), "r");
      ASSERT_TRUE(second.has_value());
      EXPECT_TRUE(same(*second, stack.back())) << "looped op " << int(op.code) << " on " << x << ", " << y;
    }
  }
  // A left side that is not a number: the operator's handler takes it, as it would apart.
  for (uint8_t code : {uint8_t{0x0B}, uint8_t{0x47}, uint8_t{0x48}}) {
    for (tw::PushItem x : std::vector<tw::PushItem>{std::string("3"), std::string("a"), tw::PushUndefined{}, true}) {
      auto of = [&](bool looped) {
        Rig r;
        const auto pass = tw::seq({tw::push({std::string("r"), x}), tw::push({2}), tw::op(code),
                                   tw::op(0x1D), tw::push({std::string("n"), std::string("n")}),
                                   tw::op(0x1C), tw::push({1}), tw::op(0x47), tw::op(0x1D),
                                   get_var("n"), tw::push({looped ? 2 : 1}), tw::op(0x48)});
        return r.run({set_var("n", 0), pass,
                      tw::if_true(static_cast<int16_t>(-static_cast<int>(pass.size() + 5))),
                      get_var("r"), trace_top()});
      };
      EXPECT_EQ(of(true), of(false)) << int(code);
    }
  }
}

// If and Jump: the loop's branch lands where the handler's would, for every kind of value
// tested and offsets that land on the next record, on the one after it and past the end.
TEST(ActionLoop, BranchesRunInTheLoopGoWhereTheirHandlersGo) {
  std::vector<tw::PushItem> values = {tw::PushUndefined{}, tw::PushNull{}, true, false, 0, 1, -0.5,
                                      std::nan(""), std::string(""), std::string("a"),
                                      std::string("0")};
  const auto fell_size = static_cast<int16_t>(tw::trace_of({std::string("fell")}).size());
  for (int16_t offset : {int16_t{0}, fell_size, int16_t{200}}) {
    for (size_t i = 0; i <= values.size(); ++i) {
      const bool jump = i == values.size();
      Rig r;
      // [trace "start"] push v; branch; trace "fell"; trace "skipped"; (end)
      auto head = tw::trace_of({std::string("start")});
      auto branch = jump ? tw::jump(offset) : tw::if_true(offset);
      auto pushed = jump ? tw::Bytes{} : tw::push({values[i]});
      auto code = tw::seq({head, pushed, branch, tw::trace_of({std::string("fell")}),
                           tw::trace_of({std::string("skipped")})});
      const auto branch_at = static_cast<uint32_t>(head.size() + pushed.size());
      // The handler's landing: where the run goes on, or the run's end.
      av::Activation act;
      av::ValueStack stack;
      if (!jump) {
        // The value pushed, as the loop would have pushed it.
        Rig values_rig;
        values_rig.run({tw::push({std::string("v"), values[i]}), tw::op(0x1D)});
        stack.push_back(*av::object_get_property(*av::clip_object(*values_rig.in, 0), "v"));
      }
      std::vector<uint32_t> with_list;
      auto bytes = std::make_shared<const std::vector<uint8_t>>(code);
      const uint32_t next = branch_at + static_cast<uint32_t>(branch.size());
      av::ActionContext c{*r.in, r.player, act, bytes, static_cast<uint32_t>(code.size()), stack,
                          with_list, branch[0], std::span<const uint8_t>(code.data() + branch_at + 3, 2),
                          branch_at, next};
      (jump ? av::action_jump : av::action_if)(c);
      // Through the loop, from the start.
      auto lines = r.run({code});
      std::vector<std::string> want{"trace: start"};
      if (c.finished) {
        // Nothing more runs.
      } else if (c.next == next) {
        want.insert(want.end(), {"trace: fell", "trace: skipped"});
      } else if (c.next == next + static_cast<uint32_t>(fell_size)) {
        want.push_back("trace: skipped");
      } else {
        ADD_FAILURE() << "the handler landed at " << c.next;
      }
      EXPECT_EQ(lines, want) << "offset " << offset << ", value " << i;
    }
  }
}

// A name pushed right before the GetVariable or GetMember that reads it is read in the same
// step once the record is decoded (the second pass on). Every pass must write what the first
// wrote, and the budget, a with block's end and the stack's limit between the two actions must
// stop or change the read as they do when the two run apart.
TEST(ActionLoop, NamesReadInTheStepThatPushesThemAsWhenRunApart) {
  // Three passes of the body over n = 0, 1, 2.
  auto looped = [](const std::vector<tw::Bytes>& setup, const tw::Bytes& body) {
    const auto pass = tw::seq({body, tw::push({std::string("n"), std::string("n")}), tw::op(0x1C),
                               tw::push({1}), tw::op(0x47), tw::op(0x1D), get_var("n"),
                               tw::push({3}), tw::op(0x48)});
    const auto back = static_cast<int16_t>(-static_cast<int>(pass.size() + 5));
    std::vector<tw::Bytes> code{set_var("n", 0)};
    code.insert(code.end(), setup.begin(), setup.end());
    code.push_back(pass);
    code.push_back(tw::if_true(back));
    return code;
  };
  auto object_k = tw::seq({tw::push({std::string("o"), std::string("k"), std::string("inner"), 1}),
                           tw::op(0x43), tw::op(0x1D)});
  auto member_k = tw::seq({get_var("o"), tw::push({std::string("k")}), tw::op(0x4E)});
  auto in_with = [](const tw::Bytes& inner) {
    return tw::seq({get_var("o"), tw::action(0x94, {static_cast<uint8_t>(inner.size()), 0}), inner});
  };
  struct Case {
    const char* what;
    std::vector<tw::Bytes> code;
    std::vector<std::string> pass;  // the lines of one pass
    bool trace = false;
  };
  const std::vector<Case> cases = {
      {"a variable and a member",
       looped({object_k, set_var("k", std::string("outer"))},
              tw::seq({get_var("k"), trace_top(), member_k, trace_top()})),
       {"trace: outer", "trace: inner"}},
      {"a name pushed as the last of several",
       looped({set_var("k", 4)}, tw::seq({tw::push({2, std::string("k")}), tw::op(0x1C), tw::op(0x47), trace_top()})),
       {"trace: 6"}},
      {"the name pushed inside a with block, read after it",
       looped({object_k, set_var("k", std::string("outer"))},
              tw::seq({in_with(tw::push({std::string("k")})), tw::op(0x1C), trace_top(),
                       in_with(tw::seq({get_var("k"), trace_top()}))})),
       {"trace: outer", "trace: inner"}},
      {"a member's name with nothing under it",
       looped({}, tw::seq({tw::push({std::string("k")}), tw::op(0x4E), trace_top()})),
       {"trace: undefined"}},
      {"a member of a number and of a clip",
       looped({set_var("k", 1)}, tw::seq({tw::push({5, std::string("k")}), tw::op(0x4E), trace_top(),
                                          get_var("_root"), tw::push({std::string("k")}),
                                          tw::op(0x4E), trace_top()})),
       {"trace: undefined", "trace: 1"}},
      {"calls by a name pushed over its count",
       looped({tw::define_function("f", {"x"}, tw::seq({get_var("x"), tw::push({2}), tw::op(0x0C), tw::op(0x3E)})),
               set_var("k", 1)},
              tw::seq({tw::push({3, 1, std::string("f")}), tw::op(0x3D), trace_top(),
                       tw::push({0, std::string("k")}), tw::op(0x3D), trace_top(),
                       tw::push({0, std::string("nothing")}), tw::op(0x3D), trace_top()})),
       {"trace: 6", "trace: undefined", "trace: undefined"}},
      {"names undefined and a call, with the trace lines on",
       looped({object_k, tw::define_function("f", {"x"}, tw::seq({get_var("x"), tw::op(0x3E)}))},
              tw::seq({get_var("nope"), trace_top(), get_var("o"), tw::push({std::string("nope")}),
                       tw::op(0x4E), trace_top(), tw::push({3, 1, std::string("f")}), tw::op(0x3D),
                       trace_top()})),
       {"nope is undefined", "trace: undefined", "[object Object].nope is undefined", "trace: undefined",
        "call f[3]", "trace: 3"},
       true},
  };
  for (const Case& c : cases) {
    Rig r;
    r.in->trace = c.trace;
    std::vector<std::string> want;
    for (int pass = 0; pass < 3; ++pass) want.insert(want.end(), c.pass.begin(), c.pass.end());
    EXPECT_EQ(r.run(c.code), want) << c.what;
  }
}

TEST(ActionLoop, TheBudgetEndsBetweenANamesPushAndItsRead) {
  // v = 1; o = {k: 2}; for (;;) { trace(v); trace(o.k); }: a budget that ends at any action of
  // the later passes stops there, with the traces before it and none after.
  const std::vector<tw::Bytes> code = {
      set_var("v", 1), tw::push({std::string("o"), std::string("k"), 2, 1}), tw::op(0x43),
      tw::op(0x1D),
      tw::seq({get_var("v"), trace_top(), get_var("o"), tw::push({std::string("k")}), tw::op(0x4E),
               trace_top()}),
      tw::jump(-static_cast<int16_t>(
          tw::seq({get_var("v"), trace_top(), get_var("o"), tw::push({std::string("k")}),
                   tw::op(0x4E), trace_top()}).size() + 5))};
  constexpr uint64_t kSetup = 5, kPass = 9;
  for (uint64_t budget = kSetup + kPass; budget <= kSetup + 4 * kPass; ++budget) {
    Rig r;
    r.in->action_budget = budget;
    std::vector<std::string> want;
    for (uint64_t at = kSetup + 1; at <= budget; ++at) {
      const uint64_t step = (at - kSetup - 1) % kPass;  // 0: push "v", 2: trace(v), 7: trace(o.k)
      if (step == 2) want.push_back("trace: 1");
      if (step == 7) want.push_back("trace: 2");
    }
    want.push_back(av::kBudgetLine);
    EXPECT_EQ(r.run(code), want) << budget;
    EXPECT_EQ(r.in->action_counter, budget + 1) << budget;
  }
}

TEST(ActionLoop, AReadAfterAPushPastTheStackLimitStopsAtThePush) {
  // v = 1; for (;;) push(v): each pass leaves one value; the push that passes the limit stops
  // the run before its read.
  Rig r;
  const auto lines = r.run({set_var("v", 1), get_var("v"), tw::jump(-static_cast<int16_t>(get_var("v").size() + 5))});
  EXPECT_EQ(lines, std::vector<std::string>{"script stopped: stack over the limit of 65536 values"});
  EXPECT_EQ(r.in->action_counter, 2 + 3 * av::kMaxStackLength + 1);
}

// A plain function called by a name pushed over its count runs in its caller's loop once the
// push is decoded and classed (the third pass on); the first passes call it through the
// handler, in a run of its own. Every pass must write what the first wrote.
TEST(ActionLoop, CallsRunInTheCallersLoopGiveWhatARunOfTheirOwnGives) {
  // Four passes of the body over n = 0 .. 3.
  auto looped = [](const std::vector<tw::Bytes>& setup, const tw::Bytes& body) {
    const auto pass = tw::seq({body, tw::push({std::string("n"), std::string("n")}), tw::op(0x1C),
                               tw::push({1}), tw::op(0x47), tw::op(0x1D), get_var("n"),
                               tw::push({4}), tw::op(0x48)});
    const auto back = static_cast<int16_t>(-static_cast<int>(pass.size() + 5));
    std::vector<tw::Bytes> code{set_var("n", 0)};
    code.insert(code.end(), setup.begin(), setup.end());
    code.push_back(pass);
    code.push_back(tw::if_true(back));
    return code;
  };
  auto call = [](std::vector<tw::PushItem> pushed, const char* name) {
    pushed.push_back(std::string(name));
    return tw::seq({tw::push(pushed), tw::op(0x3D)});
  };
  const auto return_one = tw::seq({tw::push({1}), tw::op(0x3E)});
  // fact(n) { if (!(n < 1)) skip; return 1; return n * fact(n - 1); }
  const auto fact = tw::define_function(
      "fact", {"n"},
      tw::seq({get_var("n"), tw::push({1}), tw::op(0x48), tw::op(0x12),
               tw::if_true(static_cast<int16_t>(return_one.size())), return_one, get_var("n"),
               get_var("n"), tw::push({1}), tw::op(0x0B), call({1}, "fact"), tw::op(0x0C),
               tw::op(0x3E)}));
  const auto object_k = tw::seq({tw::push({std::string("obj"), std::string("k"), std::string("inner"), 1}),
                                 tw::op(0x43), tw::op(0x1D)});
  const auto with_inner = tw::seq({get_var("k"), tw::op(0x3E)});
  struct Case {
    const char* what;
    std::vector<tw::Bytes> code;
    std::vector<std::string> pass;  // the lines of one pass
  };
  const std::vector<Case> cases = {
      {"a call inside a call",
       looped({tw::define_function("g", {"x"}, tw::seq({get_var("x"), tw::push({3}), tw::op(0x0C), tw::op(0x3E)})),
               tw::define_function("f", {"x"}, tw::seq({get_var("x"), call({1}, "g"), tw::push({1}),
                                                        tw::op(0x47), tw::op(0x3E)}))},
              tw::seq({call({2, 1}, "f"), trace_top()})),
       {"trace: 7"}},
      {"a recursive call", looped({fact}, tw::seq({call({4, 1}, "fact"), trace_top()})), {"trace: 24"}},
      {"calls nested past the limit",
       looped({tw::define_function("g", {}, tw::seq({call({0}, "g"), tw::op(0x17)}))},
              tw::seq({call({0}, "g"), trace_top()})),
       {"g: calls nested too deep", "trace: undefined"}},
      {"a closure called inside, over the arguments made there",
       looped({tw::define_function(
                  "h", {"a"},
                  tw::seq({tw::push({std::string("k")}),
                           tw::define_function("", {}, tw::seq({get_var("a"), tw::op(0x3E)})), tw::op(0x3C),
                           call({0}, "k"), get_var("arguments"), tw::push({std::string("length")}),
                           tw::op(0x4E), tw::op(0x47), tw::op(0x3E)}))},
              tw::seq({call({5, 1}, "h"), trace_top(), get_var("a"), trace_top()})),
       {"trace: 6", "trace: undefined"}},
      {"a return inside a with block",
       looped({object_k, set_var("k", std::string("outer")),
               tw::define_function("w", {"o"}, tw::seq({get_var("o"),
                                                        tw::action(0x94, {static_cast<uint8_t>(with_inner.size()), 0}),
                                                        with_inner}))},
              tw::seq({get_var("obj"), call({1}, "w"), trace_top(), get_var("k"), trace_top()})),
       {"trace: inner", "trace: outer"}},
      {"bodies without a return, one empty, and a call of no function",
       looped({tw::define_function("e", {}, {}), tw::define_function("u", {}, tw::push({1}))},
              tw::seq({call({0}, "e"), trace_top(), call({0}, "u"), trace_top(), call({0}, "none"),
                       trace_top()})),
       {"trace: undefined", "trace: undefined", "trace: undefined"}},
      {"two arguments, and a count past the values the stack holds",
       looped({tw::define_function("two", {"a", "b"}, tw::seq({get_var("a"), get_var("b"), tw::op(0x0B), tw::op(0x3E)}))},
              tw::seq({call({5, 6, 2}, "two"), trace_top(), call({3}, "two"), trace_top()})),
       {"trace: 1", "trace: NaN"}},
      {"the stack left by a call's body is its own",
       looped({tw::define_function("s", {}, tw::seq({tw::push({7, 8, 9}), tw::op(0x3E)}))},
              tw::seq({tw::push({1}), call({0}, "s"), trace_top(), trace_top()})),
       {"trace: 9", "trace: 1"}},
  };
  for (const Case& c : cases) {
    Rig r;
    std::vector<std::string> want;
    for (int pass = 0; pass < 4; ++pass) want.insert(want.end(), c.pass.begin(), c.pass.end());
    EXPECT_EQ(r.run(c.code), want) << c.what;
  }
}

// The loop closes a with block where the action that reaches its end ends (the steps run in
// the loop from the second pass on, their handlers on the first): nested blocks that end
// together, an empty one, one the run ends inside, and a branch out of one.
TEST(ActionLoop, WithBlocksCloseWhereTheyEnd) {
  // Three passes of the body over n = 0, 1, 2, after o = {k: "o"}, q = {k: "q"}, k = "outer".
  auto looped = [](const tw::Bytes& body, const tw::Bytes& after = {}) {
    const auto pass = tw::seq({body, tw::push({std::string("n"), std::string("n")}), tw::op(0x1C),
                               tw::push({1}), tw::op(0x47), tw::op(0x1D), get_var("n"),
                               tw::push({3}), tw::op(0x48)});
    const auto back = static_cast<int16_t>(-static_cast<int>(pass.size() + 5));
    return std::vector<tw::Bytes>{
        set_var("n", 0), tw::push({std::string("o"), std::string("k"), std::string("o"), 1}), tw::op(0x43),
        tw::op(0x1D), tw::push({std::string("q"), std::string("k"), std::string("q"), 1}), tw::op(0x43),
        tw::op(0x1D), set_var("k", std::string("outer")), pass, tw::if_true(back), after};
  };
  auto with = [](const char* object, const tw::Bytes& inner, int extra = 0) {
    return tw::seq({get_var(object), tw::action(0x94, {static_cast<uint8_t>(inner.size() + extra), 0}), inner});
  };
  const auto trace_k = tw::seq({get_var("k"), trace_top()});
  const auto skip = tw::trace_of({std::string("skipped")});
  struct Case {
    const char* what;
    std::vector<tw::Bytes> code;
    std::vector<std::string> want;
  };
  auto three = [](std::vector<std::string> pass) {
    std::vector<std::string> all;
    for (int i = 0; i < 3; ++i) all.insert(all.end(), pass.begin(), pass.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"nested blocks that end together",
       looped(tw::seq({with("o", with("q", trace_k)), trace_k})), three({"trace: q", "trace: outer"})},
      {"an empty block", looped(tw::seq({with("o", {}), trace_k})), three({"trace: outer"})},
      {"a branch out of a block, past its end",
       looped(tw::seq({with("o", tw::seq({tw::jump(static_cast<int16_t>(2 * skip.size())), skip})), skip, trace_k})),
       three({"trace: outer"})},
      {"a branch inside a block", looped(tw::seq({with("o", tw::seq({tw::jump(static_cast<int16_t>(skip.size())), skip, trace_k})), trace_k})),
       three({"trace: o", "trace: outer"})},
      // The block's declared size runs past the run's end: the run ends inside it.
      {"a block the run ends inside",
       looped(tw::push({1}), with("o", tw::seq({trace_k, tw::trace_of({std::string("last")})}), 100)),
       {"trace: o", "trace: last"}},
  };
  for (const Case& c : cases) {
    Rig r;
    EXPECT_EQ(r.run(c.code), c.want) << c.what;
  }
}

TEST(ActionLoop, TheBudgetEndsInsideACallRunInTheLoop) {
  // function f(x) { return x + 1; } for (;;) trace(f(1)): a budget that ends inside the body
  // stops it there and then the caller at its next action (two lines); one that ends in the
  // caller stops it alone. The later passes run the call in the loop, the first through the
  // handler; every pass must stop where the first would.
  const auto body = tw::seq({get_var("x"), tw::push({1}), tw::op(0x47), tw::op(0x3E)});
  const auto pass = tw::seq({tw::push({1, 1, std::string("f")}), tw::op(0x3D), tw::op(0x26)});
  const std::vector<tw::Bytes> code = {tw::define_function("f", {"x"}, body), pass,
                                       tw::jump(-static_cast<int16_t>(pass.size() + 5))};
  // DefineFunction and its parameter; then push, call, the body's five, trace and jump.
  constexpr uint64_t kSetup = 2, kPass = 9;
  for (uint64_t budget = kSetup; budget <= kSetup + 5 * kPass; ++budget) {
    Rig r;
    r.in->action_budget = budget;
    std::vector<std::string> want;
    for (uint64_t at = kSetup + 1; at <= budget; ++at)
      if ((at - kSetup - 1) % kPass == 7) want.push_back("trace: 2");
    want.push_back(av::kBudgetLine);
    const uint64_t stopped = (budget - kSetup) % kPass;  // the action past the budget, in its pass
    const bool inside = stopped >= 2 && stopped <= 6;
    if (inside) want.push_back(av::kBudgetLine);
    EXPECT_EQ(r.run(code), want) << budget;
    EXPECT_EQ(r.in->action_counter, budget + (inside ? 2 : 1)) << budget;
  }
}

// A Not and the If right after it run as one step; they must go where they go run apart (a
// Push and a Pop between them keep them apart), and a budget that ends at the Not stops the run
// before the If.
TEST(ActionLoop, ANotAndTheIfAfterItGoWhereTheyGoApart) {
  const std::vector<tw::PushItem> values = {tw::PushUndefined{}, tw::PushNull{}, true, false, 0, 1,
                                            std::nan(""), std::string(""), std::string("a")};
  const auto fell = tw::trace_of({std::string("fell")});
  for (int16_t offset : {int16_t{0}, static_cast<int16_t>(fell.size()), int16_t{200}}) {
    for (size_t i = 0; i < values.size(); ++i) {
      auto code = [&](const tw::Bytes& between) {
        return std::vector<tw::Bytes>{tw::trace_of({std::string("start")}), tw::push({values[i]}), tw::op(0x12),
                                      between, tw::if_true(offset), fell,
                                      tw::trace_of({std::string("skipped")})};
      };
      Rig fused, apart;
      EXPECT_EQ(fused.run(code({})), apart.run(code(tw::seq({tw::push({0}), tw::op(0x17)}))))
          << "offset " << offset << ", value " << i;
    }
  }
  Rig r;
  r.in->action_budget = 2;
  EXPECT_EQ(r.run({tw::push({1}), tw::op(0x12), tw::if_true(0), fell}), std::vector<std::string>{av::kBudgetLine});
  EXPECT_EQ(r.in->action_counter, 3u);
}
