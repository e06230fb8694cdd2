// The Flash, minimap and PDA blip natives: what they record, and the recorded calls delivered to
// a small movie whose FSCommand comes back through the widget's callback.
#include <gtest/gtest.h>

#include <cmath>

#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-game/tests/gui/gui_fixture.hpp"

namespace kq::game::gui {
namespace {

namespace fl = kq::assets::flash;
namespace av = kq::assets::flash::avm1;
namespace tw = kq::assets::testing::flash;

using FlashNatives = testing::GuiState;
using Minimap = testing::GuiState;
using PdaBlips = testing::GuiState;

// Follows Flash requests from script text to a running movie and back. The natives only append to
// the widget's flash_calls; drain_flash_calls empties that queue and stamps each entry with the
// widget id, and the test itself passes the entries to an assembled movie. Commands the movie
// raises go through dispatch_flash_callback to the Lua function bound to that name. The other
// tests read the records directly: the queue, the callback ids, the minimap's pending methods and
// the blip values remembered to suppress repeated updates.
const FlashArg kUndefined = FlashUndefined{};

// Switches on the variant's index, so the cases depend on the order of FlashArg's alternatives;
// after a reorder std::get would throw. Undefined falls to the default and becomes an empty script
// value, which the movie traces as "undefined".
av::ScriptValue to_script(const FlashArg& a) {
  switch (a.index()) {
    case 1: return av::ScriptValue(std::get<bool>(a));
    case 2: return av::ScriptValue(std::get<double>(a));
    case 3: return av::ScriptValue::text(std::get<std::string>(a));
    default: return av::ScriptValue();
  }
}

// Pushes the name, then runs the action that replaces it on the stack with the variable's value,
// ready for the trace that follows.
tw::Bytes get_var(const std::string& name) { return tw::seq({tw::push({name}), tw::op(0x1C)}); }

// function SetText(a, b, c) { trace(a); trace(b); trace(c); fscommand("done", "ok"); }
fl::MovieHandle set_text_movie() {
  // A URL starting with "FSCommand:" is not fetched: the player reports the rest as a command and
  // the target, here "ok", as its argument.
  auto body = tw::seq({get_var("a"), tw::op(0x26), get_var("b"), tw::op(0x26), get_var("c"), tw::op(0x26),
                       tw::get_url("FSCommand:done", "ok")});
  tw::MovieSpec spec;
  // The function is defined by the first frame's actions, so it exists only once the movie's
  // scripts have been started.
  spec.tags = {tw::do_action(tw::action_block({tw::define_function("SetText", {"a", "b", "c"}, body)})), tw::show_frame()};
  spec.frame_count = 1;
  return fl::load_movie(std::move(*fl::read_swf_header(tw::build_movie(spec))));
}

TEST_F(FlashNatives, CallsReachTheMovieAndItsCommandComesBack) {
  run(R"(
    F = G.CreateFlashWidget('pda')
    Loaded, Got = 0, {}
    G.SetFlashSwfFile(F, 'pda_map', function() Loaded = Loaded + 1 end)
    G.SetFlashCallback(F, 'done', function(owner, arg) Got[#Got + 1] = owner.tag .. ':' .. arg end, {tag = 'cb'})
    G.CallFlashScriptFunction(F, 'SetText', {1, nil, 'x'})
    G.CallFlashScriptFunction(F, 'SetText', 7, true)
  )");
  EXPECT_EQ(widget(1).swf_file, "pda_map");
  EXPECT_EQ(widget(1).swf_load_count, 1u);
  auto calls = drain_flash_calls(*rt);
  ASSERT_EQ(calls.size(), 2u);
  // A table passed as the sole argument is spread into separate arguments. The nil in the middle
  // becomes undefined, which keeps 'x' in third place.
  EXPECT_EQ(calls[0], (DrainedFlashCall{"SetText", 1, {FlashArg(1.0), kUndefined, FlashArg(std::string("x"))}}));
  EXPECT_EQ(calls[1], (DrainedFlashCall{"SetText", 1, {FlashArg(7.0), FlashArg(true)}}));
  // Draining hands each call over once; a second drain must find nothing, or the movie would run
  // calls twice.
  EXPECT_TRUE(drain_flash_calls(*rt).empty());

  auto sp = av::start_movie_scripts(fl::new_player(set_text_movie()));
  // Drops whatever starting the movie may have logged, so that the messages below come from the
  // two calls alone.
  sp.interpreter->messages.clear();
  for (const auto& c : calls) {
    std::vector<av::ScriptValue> args;
    for (const auto& a : c.args) args.push_back(to_script(a));
    av::call_movie_function(sp, c.method, args);
  }
  // The second call passes only two arguments, so its parameter c is traced as undefined in the
  // sixth message.
  EXPECT_EQ(sp.interpreter->messages,
            (std::vector<std::string>{"trace: 1", "trace: undefined", "trace: x", "trace: 7", "trace: true",
                                      "trace: undefined"}));
  ASSERT_EQ(sp.interpreter->fs_commands.size(), 2u);
  for (const auto& cmd : sp.interpreter->fs_commands) {
    ASSERT_TRUE(dispatch_flash_callback(*rt, L(), 1, cmd.command, cmd.argument));
  }
  // The table given after the callback arrives as its first parameter, and the command's argument
  // as its second.
  EXPECT_EQ(text("return table.concat(Got, ',')"), "cb:ok,cb:ok");
  // Unknown commands and widgets give nothing; the name is matched exactly.
  auto none = dispatch_flash_callback(*rt, L(), 1, "DONE", "x");
  ASSERT_TRUE(none);
  // Finding no callback counts as success with an empty result, not as an error.
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(dispatch_flash_callback(*rt, L(), 9, "done", "x"));
  // The SWF file's callback runs once, in the next tick.
  tick_gui_runtime(L(), 0.1);
  tick_gui_runtime(L(), 0.1);
  EXPECT_EQ(number("return Loaded"), 1);
}

TEST_F(FlashNatives, RecordedRequests) {
  run(R"(
    F = G.CreateFlashWidget('f')
    G.CallFlashScriptFunction(F, 'A', {})
    G.CallFlashScriptFunction(F, 'B', {}, 5)
    G.CallFlashScriptFunction(F, 'C', {[1e12] = 1})
    G.SendFlashLeftAnalogInput(F, 0.5, -1, 9)
    G.SendFlashRightAnalogInput(F)
    G.PauseFlash(F)
  )");
  EXPECT_TRUE(widget(1).flash_paused);
  const auto& q = widget(1).flash_calls;
  // PauseFlash sets a flag and is not queued; the five entries are the script calls and the two
  // analog inputs.
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(q[0], (FlashCall{"A", {}}));
  // With a further argument after it, the table is no longer spread. It counts as one argument
  // and, having no Flash form, becomes undefined.
  EXPECT_EQ(q[1], (FlashCall{"B", {kUndefined, FlashArg(5.0)}}));
  // A key far past the entries is cut at the most a Flash call can carry.
  EXPECT_EQ(q[2].args.size(), 65536u);
  // Only the two axes are taken, so the trailing 9 is dropped. Axes left out, as in the next
  // check, are not filled with zeros.
  EXPECT_EQ(q[3], (FlashCall{"leftAnalog", {FlashArg(0.5), FlashArg(-1.0)}}));
  EXPECT_EQ(q[4], (FlashCall{"rightAnalog", {}}));
  run("G.PlayFlash(F) G.UpdatePdaBlip(F, {'b1', 1}) G.RestartFlash(F)");
  EXPECT_FALSE(widget(1).flash_paused);
  EXPECT_TRUE(widget(1).flash_calls.empty());
  EXPECT_TRUE(widget(1).pda_blips.empty());
  // No SWF file was ever set here, so the count of 1 comes from the restart itself.
  EXPECT_EQ(widget(1).swf_load_count, 1u);
  EXPECT_FALSE(widget(1).swf_file);
}

TEST_F(FlashNatives, CallbackBindings) {
  run(R"(
    F = G.CreateFlashWidget('f')
    G.SetFlashCallback(F, 'cmd', function() end)
    G.SetFlashCallback(F, 'cmd', function() end)
  )");
  // Each binding takes a fresh id, so the replacement holds 2. The registry count below shows that
  // the first function was released and not left behind.
  EXPECT_EQ(widget(1).fscommand_callbacks, (std::map<std::string, std::uint32_t>{{"cmd", 2}}));
  EXPECT_EQ(number("local n = 0 for _ in pairs(debug.getregistry().kq_gui_callbacks) do n = n + 1 end return n"), 1);
  // A value that is not a function removes the existing binding, and a nil command name binds
  // nothing. Neither may leave a function in the registry.
  run("G.SetFlashCallback(F, 'cmd', 'not a function') G.SetFlashCallback(F, nil, function() end)");
  EXPECT_TRUE(widget(1).fscommand_callbacks.empty());
  EXPECT_EQ(number("local n = 0 for _ in pairs(debug.getregistry().kq_gui_callbacks) do n = n + 1 end return n"), 0);
}

TEST_F(FlashNatives, TextAndArgumentForms) {
  struct Case {
    const char* expr;
    const char* text;
    FlashArg arg;
  };
  // The text form and the argument form part ways on values Flash cannot hold: nil, tables and
  // functions get readable text but travel as undefined. Large whole numbers are written out in
  // full, without an exponent. A byte that is not valid UTF-8 is replaced by U+FFFD, whose
  // encoding is EF BF BD.
  const Case cases[] = {
      {"true", "true", FlashArg(true)},
      {"false", "false", FlashArg(false)},
      {"nil", "nil", kUndefined},
      {"-7", "-7", FlashArg(-7.0)},
      {"2.5", "2.5", FlashArg(2.5)},
      {"1e20", "100000000000000000000", FlashArg(1e20)},
      {"1/0", "inf", FlashArg(HUGE_VAL)},
      {"-1/0", "-inf", FlashArg(-HUGE_VAL)},
      {"{}", "<table>", kUndefined},
      {"print", "<function>", kUndefined},
      {"'\\255x'", "\xEF\xBF\xBDx", FlashArg(std::string("\xEF\xBF\xBDx"))},
  };
  for (const auto& c : cases) {
    kq::game::testing::run_lua(L(), std::string("V = ") + c.expr);
    lua_getglobal(L(), "V");
    EXPECT_EQ(flash_text_from_lua(L(), -1), c.text) << c.expr;
    EXPECT_EQ(flash_arg_from_lua(L(), -1), c.arg) << c.expr;
    // Both conversions read index -1 and leave the value in place, so it is popped here to keep
    // the stack level across rows.
    lua_pop(L(), 1);
  }
  // NaN stands apart from the table because it never equals itself, so comparing the argument form
  // would always fail.
  kq::game::testing::run_lua(L(), "V = 0/0");
  lua_getglobal(L(), "V");
  EXPECT_EQ(flash_text_from_lua(L(), -1), "NaN");
  lua_pop(L(), 1);
}

TEST_F(Minimap, CreateAndMethods) {
  EXPECT_EQ(number("return G.MinimapCreate(320, 240, 50)"), 1);
  EXPECT_EQ(widget(1).rect, (Rect{270, 190, 370, 290}));
  EXPECT_EQ(widget(1).minimap_list, (std::vector<std::string>{"320", "240", "50"}));
  // A minimap is active from the start, unlike widgets from the other create natives, which wait
  // for ActivateWidget.
  EXPECT_FALSE(widget(1).inactive);
  run("G.MinimapCreate(1, 2, 3, 4, 5, 6, 'center', 'bottom', {})");
  // The seventh and eighth arguments are the anchors, stored as 0 to 2: 'center' gives 1 and
  // 'bottom' gives 2.
  EXPECT_EQ(widget(2).h_anchor, 1);
  EXPECT_EQ(widget(2).v_anchor, 2);
  EXPECT_EQ(widget(2).minimap_list->back(), "<table>");
  run("G.MinimapAddObjective(1, 'a') G.MinimapAddObjective(1, 'b') G.MinimapUpdate(1, 12.5, true, nil)"
      " G.MinimapSetRange(1) G.MinimapRemoveObjective(77, 'x')");
  const auto& m = widget(1).pending_movie_methods;
  // Pending methods are keyed by name, so the second objective overwrites 'a' instead of queuing
  // behind it.
  EXPECT_EQ(m.at("MinimapAddObjective"), std::vector<std::string>{"b"});
  EXPECT_EQ(m.at("MinimapUpdate"), (std::vector<std::string>{"12.5", "true", "nil"}));
  // A call without arguments is still recorded, with an empty list. The call for widget 77 records
  // nothing, which leaves three entries.
  EXPECT_TRUE(m.at("MinimapSetRange").empty());
  EXPECT_EQ(m.size(), 3u);
}

TEST_F(PdaBlips, AddUpdateRemoveRestart) {
  run("P = G.CreateFlashWidget('pda') G.AddPdaMapBlips(P, {{'b1', 10, 20}, 'skip', {5}})");
  ASSERT_EQ(rt->errors.size(), 1u);
  EXPECT_EQ(rt->errors[0], "AddPdaMapBlips(1): 2 blips {1=\"b1\" 2=10 3=20} {1=5}");
  auto& w = widget(1);
  // The entry 'skip' is not a table and is passed over. Each remaining blip becomes a call of its
  // own, with its fields as arguments.
  ASSERT_EQ(w.flash_calls.size(), 2u);
  EXPECT_EQ(w.flash_calls[0], (FlashCall{"AddBlip", {FlashArg(std::string("b1")), FlashArg(10.0), FlashArg(20.0)}}));
  EXPECT_EQ(w.flash_calls[1], (FlashCall{"AddBlip", {FlashArg(5.0)}}));
  // Only the blip with a string name is remembered; {5} is sent but leaves no entry.
  EXPECT_EQ(w.pda_blips.size(), 1u);
  w.flash_calls.clear();

  run("G.UpdatePdaBlip(P, {'b1', 10, 20}) G.UpdatePdaBlip(P, {'b1', 10, 21}) G.UpdatePdaBlip(P, {'b1', 10, 21})");
  // The first update repeats what AddPdaMapBlips remembered and the third repeats the second, so
  // only the change from 20 to 21 goes out.
  ASSERT_EQ(w.flash_calls.size(), 1u);
  EXPECT_EQ(w.flash_calls[0].method, "UpdateBlip");
  run("G.UpdatePdaBlip(P, {3, 4}) G.UpdatePdaBlip(P, {0/0}) G.UpdatePdaBlip(P, {0/0})");
  // Updates whose first field is not a string share the entry "", and each overwrites the one
  // before, so {3, 4} is gone.
  ASSERT_EQ(w.pda_blips.at("").size(), 1u);
  EXPECT_TRUE(std::isnan(std::get<double>(w.pda_blips.at("")[0])));
  EXPECT_EQ(w.flash_calls.size(), 4u);  // a NaN never equals, so both NaN updates go out
  w.flash_calls.clear();

  run("G.RemovePdaBlip(P, 'never') G.RemovePdaBlip(P, 'b1') G.RemovePdaBlip(P, 5) G.RemovePdaBlip(P)");
  // Removal does not ask whether the blip is known: 'never' is sent as well, then 'b1' and 5. The
  // call with no blip argument sends nothing.
  EXPECT_EQ(w.flash_calls.size(), 3u);
  EXPECT_EQ(w.flash_calls[2], (FlashCall{"RemoveBlip", {FlashArg(5.0)}}));
  EXPECT_FALSE(w.pda_blips.contains("b1"));

  run("G.UpdatePdaBlip(P, {'b2', 1}) G.UpdatePdaBlip(P, {'b3', 2})");
  w.flash_calls.clear();
  replay_pda_blips(*rt, 1);
  ASSERT_EQ(w.flash_calls.size(), 3u);  // "", "b2", "b3" in key order
  EXPECT_EQ(w.flash_calls[1], (FlashCall{"UpdateBlip", {FlashArg(std::string("b2")), FlashArg(1.0)}}));
  run("G.RestartFlash(P) G.UpdatePdaBlip(P, {'b2', 1})");
  // The restart emptied both the queue and the remembered blips, so a 'b2' update equal to the
  // earlier one is sent again.
  EXPECT_EQ(w.flash_calls.size(), 1u);

  rt->errors.clear();
  run("G.AddPdaMapBlips(P)");
  EXPECT_EQ(rt->errors, std::vector<std::string>{"AddPdaMapBlips(1): 0 blips "});
  // The one call is still the 'b2' update; a missing list is logged as 0 blips and queues nothing.
  EXPECT_EQ(w.flash_calls.size(), 1u);
}

}  // namespace
}  // namespace kq::game::gui
