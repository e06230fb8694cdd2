/*
 * Checks the judge of the hijack minigames, which reads logged pad inputs and answers with notices
 * and a done flag. The judge is called with hand-made logs and clock times, so limits can be hit
 * exactly. A step's log position and last counted alternate go into the next call, which is how
 * one minigame runs over several steps; a hold is judged from the held inputs instead. The prompt
 * and the Lua argument table are tested apart, and the last test runs a whole minigame through a
 * host's event pump.
 */
#include <gtest/gtest.h>

#include "kq-core/text.hpp"
#include "kq-game/hijack/hijack_input.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::run_lua;

// A step's notices as "name" or "name number", joined with blanks, and "done" at the end.
std::string shown(const MinigameStep& s) {
  std::string out;
  for (const auto& n : s.notices) {
    if (!out.empty()) out += ' ';
    out += n.name;
    if (n.number) out += kq::format(" {}", *n.number);
  }
  if (s.done) out += out.empty() ? "done" : " done";
  return out;
}

// The parameters do not follow the order of the fields: the limit comes last here and first in
// MinigameArgs. A null kind means no kind at all, which is not the same as an empty one.
MinigameArgs args(const char* kind, std::optional<std::uint32_t> control, std::optional<double> fifth = {},
                  std::optional<double> limit = 10) {
  return MinigameArgs{limit, kind ? std::optional<std::string>(kind) : std::nullopt, control, fifth};
}

TEST(HijackInput, FirstStepOverASyntheticLog) {
  struct Case {
    const char* what;
    MinigameArgs args;
    std::vector<std::uint32_t> inputs;  // logged at 1.0, 1.1, ... after the start at 1.0
    double now;
    const char* want;
  };
  // A press is decided by its first input alone, so 6 then 5 fails although 5 was wanted. The
  // start is at 1.0, so at 11 exactly ten seconds have gone and the limit counts as reached. Taps
  // count matching inputs and run on until the limit. For alternate, 9 9 10 10 9 counts three: an
  // input equal to the last one counted is passed over, and a foreign 7 neither counts nor breaks
  // the sequence. A missing kind can still time out.
  const Case cases[] = {
      {"press, wrong first input", args("press", 5), {6, 5}, 2, "failed done"},
      {"press, right first input", args("press", 5), {5, 6}, 2, "success done"},
      {"press without a control", args("press", std::nullopt), {9}, 2, "failed done"},
      {"press, nothing yet", args("press", 5), {}, 2, ""},
      {"press, nothing by the limit", args("press", 5), {}, 11, "timeout done"},
      {"press wins over the limit", args("press", 5), {5}, 11, "success done"},
      {"kind in capitals", args("PrEsS", 5), {5}, 2, "success done"},
      {"tap", args("tap", 5), {5, 6, 5}, 2, "update 0 update 0"},
      {"taps then the limit", args("tap", 5), {5, 5}, 11, "update 0 update 0 timeout done"},
      {"tap without a control", args("tap", std::nullopt), {5}, 2, ""},
      {"alternate", args("alternate", 9, 10), {9, 9, 10, 10, 9}, 2, "update 0 update 0 update 0"},
      {"alternate ignores others", args("alternate", 9, 10), {9, 7, 9, 10}, 2, "update 0 update 0"},
      {"unknown kind", args("wiggle", 5), {5}, 2, ""},
      {"no time limit", args("press", 5, {}, std::nullopt), {}, 1000, ""},
      {"no kind", args(nullptr, 5), {5}, 11, "timeout done"},
  };
  for (const auto& c : cases) {
    HostContext host;
    // This is the wanted control itself, so reading it would turn "press, nothing yet" into a
    // success.
    host.pad_queue = {{0.5, c.args.control.value_or(0)}};  // before the start: not read
    for (std::size_t i = 0; i < c.inputs.size(); ++i) host.pad_queue.emplace_back(1.0 + 0.1 * i, c.inputs[i]);
    ContextEventWorld world(host);
    auto step = dispatch_hijack_input_event(c.args, 1.0, c.now, std::nullopt, std::nullopt, world);
    EXPECT_EQ(shown(step), c.want) << c.what;
    // The position moves to the end of the log even when the first input has already decided the
    // step.
    EXPECT_EQ(step.log_position, host.pad_queue.size()) << c.what;
  }
}

TEST(HijackInput, LaterStepsReadOnlyWhatFollows) {
  HostContext host;
  host.pad_queue = {{1.0, 9}, {1.1, 10}};
  ContextEventWorld world(host);
  const auto alt = args("alternate", 9, 10);
  auto first = dispatch_hijack_input_event(alt, 1.0, 1.2, std::nullopt, std::nullopt, world);
  EXPECT_EQ(shown(first), "update 0 update 0");
  EXPECT_EQ(first.last_alternate, 10u);
  host.pad_queue.emplace_back(1.3, 10);  // the same as the last counted: not an alternation
  host.pad_queue.emplace_back(1.4, 9);
  // The position 2 skips the two inputs already judged, and the last alternate, 10, makes the
  // repeated 10 at 1.3 count for nothing. Without it that input would give a second update.
  auto second = dispatch_hijack_input_event(alt, 1.0, 1.5, first.log_position, first.last_alternate, world);
  EXPECT_EQ(shown(second), "update 0");
  EXPECT_EQ(second.log_position, 4u);
  // A log shorter than the position read before gives no new inputs.
  host.pad_queue.resize(1);
  // The one input left is a 9, which would fail this press if it were read, so the empty result
  // shows that it was not.
  EXPECT_EQ(shown(dispatch_hijack_input_event(args("press", 5), 1.0, 1.5, 4, std::nullopt, world)), "");
}

TEST(HijackInput, HoldCountsFromTheFirstPress) {
  HostContext host;
  ContextEventWorld world(host);
  const auto hold = args("hold", 12, 1.5);
  // Held from 2.0, the button has 1.4 s at 3.4 and exactly the 1.5 s needed at 3.5. The press at
  // 3.0 must not restart the count, or success would wait until 4.5. After the release at 3.6 the
  // count starts anew at 4.0 and is full at 5.5.
  update_held_inputs(host.held, 12, true, 2.0);
  EXPECT_EQ(shown(dispatch_hijack_input_event(hold, 1.0, 3.4, 0, {}, world)), "");
  update_held_inputs(host.held, 12, true, 3.0);  // pressed again while held
  EXPECT_EQ(shown(dispatch_hijack_input_event(hold, 1.0, 3.5, 0, {}, world)), "success done");
  update_held_inputs(host.held, 12, false, 3.6);
  update_held_inputs(host.held, 12, true, 4.0);
  EXPECT_EQ(shown(dispatch_hijack_input_event(hold, 1.0, 5.0, 0, {}, world)), "");
  EXPECT_EQ(shown(dispatch_hijack_input_event(hold, 1.0, 5.5, 0, {}, world)), "success done");
}

TEST(HijackInput, Prompts) {
  struct Case {
    MinigameArgs args;
    double elapsed;
    std::optional<MinigamePrompt> want;
  };
  // The kind is put in small letters, and the time left is the limit less the time gone, never
  // below 0: 10 - 4 gives 6, and 12 s gone gives 0. The fifth argument is the seconds to hold for
  // "hold" and the second control for "alternate", and "tap" does not show it. Without a limit or
  // a kind there is no prompt.
  const Case cases[] = {
      {args("Hold", 12, 2), 4, MinigamePrompt{"hold", {12}, 2, 6}},
      {args("hold", 12, 2), 12, MinigamePrompt{"hold", {12}, 2, 0}},
      {args("alternate", 9, 10), 1, MinigamePrompt{"alternate", {9, 10}, std::nullopt, 9}},
      {args("alternate", std::nullopt, 10), 1, MinigamePrompt{"alternate", {10}, std::nullopt, 9}},
      {args("tap", 5, 3), 0, MinigamePrompt{"tap", {5}, std::nullopt, 10}},
      {args("press", 5, {}, std::nullopt), 0, std::nullopt},
      {args(nullptr, 5), 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(minigame_prompt(c.args, c.elapsed), c.want) << c.elapsed;
}

TEST(HijackInput, ArgumentTableFields) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  // The first element is not read; the limit, kind, control and fifth value come from places 2 to
  // 5. A control of -3 is raised to 0, while 5e12 stays a plain number.
  run_lua(L, "t = { 'ignored', 4, 'Tap', -3, 5e12 }");
  lua_getglobal(L, "t");
  auto a = read_minigame_args(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(a.limit, 4.0);
  EXPECT_EQ(a.kind, "Tap");
  EXPECT_EQ(a.control, 0u);
  EXPECT_EQ(a.fifth, 5e12);
  // Types are taken strictly: Lua would turn '4' into a number and 7 into text, but neither is
  // accepted here.
  run_lua(L, "t = { nil, '4', 7 }");
  lua_getglobal(L, "t");
  a = read_minigame_args(L, -1);
  lua_pop(L, 1);
  EXPECT_FALSE(a.limit);
  EXPECT_FALSE(a.kind);
  EXPECT_FALSE(a.control);
}

// The host's own judge over its event pump: the callback hears each notice, the event ends.
TEST(HijackInput, MinigameEventsInAHost) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  run_lua(L, R"(
heard = {}
Event.Create('Minigame', { 0, 1, 'tap', 5 }, function(name, n) heard[#heard + 1] = name .. (n and (' ' .. n) or '') end)
)");
  // One update passes before any input is logged, so the event is waiting when the taps arrive.
  // Inputs are stamped with the host's clock because the judge leaves out those from before the
  // start.
  update_host(*host, 0.1);
  host->context->pad_queue.emplace_back(host->clock, 5);
  host->context->pad_queue.emplace_back(host->clock, 6);
  update_host(*host, 0.1);
  host->context->pad_queue.emplace_back(host->clock, 5);
  // Twelve updates of 0.1 s go past the one-second limit with some to spare, so an event that
  // failed to end would be heard timing out more than once.
  for (int i = 0; i < 12; ++i) update_host(*host, 0.1);
  EXPECT_EQ(testing::lua_string(L, "return table.concat(heard, ', ')"), "update 0, update 0, timeout");
}

}  // namespace
}  // namespace kq::game
