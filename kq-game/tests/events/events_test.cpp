/*
 * Drives the event system from Lua: scripts create events, the test sets the answers of a
 * FakeWorld, and pump() advances the clock and runs the callbacks that are due. Callbacks made by
 * rec() append their name and arguments to a Lua list, which calls() reads and empties, so an
 * expectation covers what ran since the last read. State in the FakeWorld stays until the test
 * changes it, which is how the tests tell a change from a condition that merely still holds.
 */
#include <gtest/gtest.h>

#include <map>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/events/events.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_error_of;
using testing::lua_number;
using testing::lua_string;
using testing::make_host;
using testing::run_lua;

// An event world whose answers the test sets.
struct FakeWorld : EventWorld {
  std::map<std::uint32_t, Position> positions;
  std::set<std::uint32_t> dead;
  std::map<std::uint32_t, std::uint32_t> vehicles;
  // The other tables start empty, but a player with guid 1 is there from the start, so 'hero' and
  // the Player events have a subject.
  std::optional<std::uint32_t> player = 1;
  std::set<std::uint32_t> ready;
  // 1 is visible and 0 is not; a guid without an entry gives 2, for unknown.
  std::map<std::uint32_t, int> visible;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> inside;
  std::map<std::string, std::vector<std::uint32_t>> labels;
  std::optional<std::string> state;
  std::map<std::string, std::uint32_t> names;
  // The first number is 1 for attached, 0 for detached and 2 for unknown, which is also the
  // default; the second is the guid at the other end.
  std::map<std::uint32_t, std::pair<int, std::uint32_t>> winch;
  std::set<std::uint32_t> seat_flags;
  std::map<std::uint32_t, std::vector<std::uint32_t>> hashes;
  std::map<std::uint32_t, float> health;
  std::vector<ButtonPress> buttons;
  std::vector<ContextActionNote> actions;
  std::vector<StateTransition> transitions;
  std::vector<AnimationEventNote> anims;

  std::optional<Position> object_position(std::uint32_t g) const override {
    auto it = positions.find(g);
    if (it == positions.end()) return std::nullopt;
    return it->second;
  }
  // A dead object keeps its position, so death and deletion stay distinct: a guid that has no
  // position is not alive either, but it counts as deleted.
  bool object_alive(std::uint32_t g) const override { return positions.contains(g) && !dead.contains(g); }
  std::optional<std::uint32_t> object_vehicle(std::uint32_t g) const override {
    auto it = vehicles.find(g);
    if (it == vehicles.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::uint32_t> player_guid() const override { return player; }
  bool object_ready(std::uint32_t g) const override { return ready.contains(g); }
  int object_visible(std::uint32_t g) const override {
    auto it = visible.find(g);
    return it == visible.end() ? 2 : it->second;
  }
  int inside_boundary(std::uint32_t o, std::uint32_t b) const override {
    auto it = inside.find({o, b});
    return it == inside.end() ? 2 : it->second;
  }
  std::vector<std::uint32_t> objects_by_label(std::string_view t) const override {
    // The whole label text is the key, with no operators and no case folding, so a test must store
    // exactly the text its script passes.
    auto it = labels.find(std::string(t));
    return it == labels.end() ? std::vector<std::uint32_t>{} : it->second;
  }
  std::optional<std::string> game_state_name() const override { return state; }
  std::optional<std::uint32_t> object_by_name(std::string_view t) const override {
    auto it = names.find(std::string(t));
    if (it == names.end()) return std::nullopt;
    return it->second;
  }
  std::pair<int, std::uint32_t> winch_state(std::uint32_t c) const override {
    auto it = winch.find(c);
    return it == winch.end() ? std::pair<int, std::uint32_t>{2, 0} : it->second;
  }
  bool seat_flag(std::uint32_t g) const override { return seat_flags.contains(g); }
  std::vector<std::uint32_t> name_hashes(std::uint32_t g) const override {
    auto it = hashes.find(g);
    return it == hashes.end() ? std::vector<std::uint32_t>{} : it->second;
  }
  std::optional<float> object_health(std::uint32_t g) const override {
    auto it = health.find(g);
    if (it == health.end()) return std::nullopt;
    return it->second;
  }
  std::set<std::uint32_t> complete;
  bool action_complete(std::uint32_t g) const override { return complete.contains(g); }
  // Empty on purpose of the interface only: the tests here feed input through button_presses
  // instead.
  std::span<const std::pair<double, std::uint32_t>> input_log() const override { return {}; }
  std::optional<double> held_since(std::uint32_t) const override { return std::nullopt; }
  // The span points into the test's vector and pumping does not empty it, so the same press is
  // offered again on the next pump.
  std::span<const ButtonPress> button_presses() const override { return buttons; }
  std::span<const ContextActionNote> context_actions() const override { return actions; }
  std::span<const StateTransition> state_transitions() const override { return transitions; }
  std::span<const AnimationEventNote> animation_events() const override { return anims; }
};

struct Events : ::testing::Test {
  std::unique_ptr<ScriptHost> host;
  FakeWorld world;
  // Builds a fresh host for each test and defines the Lua recorder. rec() counts its arguments
  // with select('#'), so nil arguments are recorded too, and it looks up the global calls when it
  // runs, so it still works after calls() has put a new table there.
  void SetUp() override {
    host = make_host();
    // A fatal failure here keeps the test body from running with a null host.
    ASSERT_TRUE(host);
    // Callbacks append what they got to `calls`, guids as numbers.
    run_lua(L(), R"(
calls = {}
function text(v)
  if type(v) == 'userdata' then return 'g' .. tostring(guid_of(v)) end
  if type(v) == 'table' then local t = {} for i, x in ipairs(v) do t[i] = text(x) end return '{' .. table.concat(t, ',') .. '}' end
  return tostring(v)
end
function rec(name) return function(...) local t = {name} for i = 1, select('#', ...) do t[#t + 1] = text((select(i, ...))) end calls[#calls + 1] = table.concat(t, ' ') end end
)");
    lua_pushcfunction(L(), [](lua_State* L) {
      // A value that isn't a guid becomes 0, which shows up as g0 in the recorded text.
      lua_pushnumber(L, read_guid(L, 1).value_or(0));
      return 1;
    });
    lua_setglobal(L(), "guid_of");
  }
  lua_State* L() { return host->L(); }
  // The clock adds up over the pumps of a test: with the default step the third pump ends at about
  // 0.3. Note times have to be chosen to suit.
  std::vector<PumpError> pump(double step = 0.1) { return pump_events(*host->events, step, world); }
  std::string calls() { return lua_string(L(), "local s = table.concat(calls, '; ') calls = {} return s"); }
};

TEST_F(Events, ModuleShapeAndCreateErrors) {
  // Any key of Event gives its own name back, so a script can write Event.Foo for the string
  // 'Foo', even for a kind nobody handles.
  EXPECT_EQ(lua_string(L(), "return Event.Foo .. Event.TimerRelative"), "FooTimerRelative");
  EXPECT_EQ(lua_error_of(L(), "Event.Create(nil, {}, print)"),
            "test:1: Event.Create: unknown event kind Some(Nil)");
  EXPECT_EQ(lua_error_of(L(), "Event.Create(5, {})"),
            "test:1: Event.Create: unknown event kind Some(Integer(5))");
  // A missing argument reads as None, while an explicit nil reads as Some(Nil) above.
  EXPECT_EQ(lua_error_of(L(), "Event.CreatePersistent()"),
            "test:1: Event.CreatePersistent: unknown event kind None");
  EXPECT_EQ(lua_error_of(L(), "Event.CreatePersistent('ObjectDeath', 5, print)"),
            "test:1: Event.CreatePersistent(ObjectDeath): parameters must be a table");
  EXPECT_EQ(lua_error_of(L(), "Event.Create('A\\255', 5)"),
            "test:1: Event.Create(A\xEF\xBF\xBD): parameters must be a table");  // invalid UTF-8 replaced
  // The failed calls above used up no id, so the first event is 1. After its deletion the next is
  // 2: ids are not reused.
  EXPECT_EQ(lua_number(L(), "return Event.Create('TimerRelative', {1})"), 1);
  run_lua(L(), "Event.Delete(1)");
  EXPECT_EQ(lua_number(L(), "return Event.Create('TimerRelative', {1})"), 2);
  // Arguments of the wrong type are not an error for Delete and Post; both still return true.
  EXPECT_EQ(lua_string(L(), "return tostring(Event.Delete('x')) .. tostring(Event.Post(5))"), "truetrue");
}

TEST_F(Events, UnhandledKindReportedOnce) {
  run_lua(L(), "Event.Create(Event.Foo, {}, rec('foo')) Event.Create('Foo', {}, rec('foo')) Event.Create('GuiHealthUpdate', {}, rec('gui'))");
  pump();
  pump();
  // Two events of the kind and two pumps give one report. GuiHealthUpdate is not run by the pump
  // either, yet it isn't reported.
  EXPECT_EQ(host->events->new_unhandled, (std::vector<std::string>{"Foo"}));
  EXPECT_EQ(calls(), "");
}

TEST_F(Events, TimersOneShotAndPersistent) {
  run_lua(L(), "Event.Create('TimerRelative', {0.75}, rec('once')) Event.CreatePersistent('TimerRelative', {0.5}, rec('every'))");
  std::vector<std::string> got;
  // Quarter steps are exact in binary, so due times are hit exactly: 'every' runs at 0.5, 1.0 and
  // 1.5, and 'once' at 0.75.
  for (int i = 0; i < 6; ++i) {
    pump(0.25);
    got.push_back(calls());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"", "every", "once", "every", "", "every"}));
  // The one-shot timer is gone and the persistent one remains.
  EXPECT_EQ(host->events->events.size(), 1u);
}

TEST_F(Events, PostedScriptEventsAndFilters) {
  run_lua(L(), R"(
Event.Create('ScriptEvent', {'Go'}, rec('plain'))
Event.CreatePersistent('ScriptEvent', {'Go', function(d) return d == 'second' end}, rec('filtered'))
Event.CreatePersistent('ScriptEvent', {'Go', function(d) error('bad filter') end}, rec('never'))
Event.Post('Go', 'first') Event.Post('Go', 'second')
)");
  auto errors = pump();
  // The failing filter is tried once for each of the two posts, and a filter that fails counts as
  // no match, so 'never' isn't called.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].label, "ScriptEvent Go filter");
  EXPECT_EQ(errors[0].error, "test:4: bad filter");
  EXPECT_EQ(calls(), "plain first; filtered second");
  // The first pump used up both posts, so the persistent events get nothing now.
  pump();
  EXPECT_EQ(calls(), "");
}

TEST_F(Events, CallbacksCreateDeleteAndPostWhileThePumpRuns) {
  run_lua(L(), R"(
Event.Create('TimerRelative', {0}, function() rec('a')() Event.Delete(2) Event.Create('TimerRelative', {0}, rec('new')) Event.Post('P', 7) end)
Event.Create('TimerRelative', {0}, rec('b'))
Event.Create('ScriptEvent', {'P'}, rec('posted'))
)");
  pump();
  // The first callback deletes event 2, yet b still runs: the calls of a pump are settled before
  // the first one is made.
  EXPECT_EQ(calls(), "a; b");
  pump();
  // The post and the new timer, though due at once, wait for this pump. Event 3 was created before
  // the new timer, so it comes first.
  EXPECT_EQ(calls(), "posted 7; new");
}

TEST_F(Events, FireRunsKindAtOnce) {
  run_lua(L(), R"(
Event.Create('GuiHealthUpdate', {}, rec('one'))
Event.CreatePersistent('GuiHealthUpdate', {}, rec('two'), {})
Event.Create('GuiHealthUpdate', {})
)");
  // The result counts the callbacks called, so the third event, which has none, is left out.
  EXPECT_EQ(lua_number(L(), "return Event.__kq_fire('GuiHealthUpdate', 5)"), 2);
  // Extra arguments given at creation come before those of the fire call, hence {} and then 5.
  EXPECT_EQ(calls(), "one 5; two {} 5");
  // Both one-shot events are removed, the one without a callback included; the persistent one
  // stays.
  EXPECT_EQ(host->events->events.size(), 1u);
}

TEST_F(Events, FireErrorStopsRemainingCalls) {
  run_lua(L(), R"(
Event.Create('GuiX', {}, function() error('runtime error: boom', 0) end)
Event.Create('GuiX', {}, rec('after'))
)");
  // The 'runtime error: ' prefix is dropped and the position is that of the fire call, since an
  // error raised with level 0 carries none of its own.
  EXPECT_EQ(lua_error_of(L(), "Event.__kq_fire('GuiX')"), "test:1: boom");
  EXPECT_EQ(calls(), "");
  // A kind that isn't a string matches no event and gives 0 instead of an error.
  EXPECT_EQ(lua_number(L(), "return Event.__kq_fire(5)"), 0);
}

TEST_F(Events, NoCallbackStillFires) {
  run_lua(L(), "Event.Create('TimerRelative', {0})");
  pump();
  // A due one-shot event is removed even though it had nothing to call.
  EXPECT_TRUE(host->events->events.empty());
}

TEST_F(Events, KindTable) {
  world.positions = {{1, {0, 0, 0}}, {10, {0, 0, 0}}, {11, {3, 0, 4}}, {12, {30, 0, 0}}, {13, {0, 0, 0}}};
  world.health = {{10, 50.0f}};
  world.labels["grp"] = {10, 11, 12};
  run_lua(L(), R"(
Event.Create('ObjectDelete', {99}, rec('deleted'))
Event.Create('ObjectIsVisible', {10}, rec('visible'))
Event.CreatePersistent('ObjectDeath', {{objs = {10, 11, 12}}}, rec('died'))
Event.Create('ObjectDeath', {{objs = {10, 11, 12}}}, rec('died1'))
Event.Create('GameStateChange', {'Menu', 'exit'}, rec('state'))
Event.Create('ObjectHealth', {10, '>', 50}, rec('health'))
Event.Create('ObjectProximity', {'hero', 'grp', '<', 5}, rec('near'))
Event.Create('ObjectProximity', {{objs = {10, 11, 12}}, 13, '>', 5}, rec('far'))
Event.Create('ObjectWinched', {10, nil, 'detach'}, rec('winch'))
Event.Create('Player', {nil, 'human'}, rec('onfoot'))
)");
  world.state = "Game";
  pump();
  // Comparisons are strict: health 50 is not above 50, and guid 11 at (3, 0, 4) is exactly 5 away,
  // so it is neither near nor far. Guid 99 has no position and counts as deleted. A group given as
  // a table comes back as a table of its matches, {g12}.
  EXPECT_EQ(calls(), "deleted g99; state Menu exit; near g1; far {g12}; onfoot");
  world.visible[10] = 1;
  world.health[10] = 50.5f;
  world.dead = {10, 11, 12};
  world.winch[10] = {0, 0};
  pump();
  // The persistent event reports each of the three deaths, while the one-shot one stops at the
  // first, g10.
  EXPECT_EQ(calls(), "visible g10; died g10; died g11; died g12; died1 g10; health g10; winch g10");
}

TEST_F(Events, ReadinessPlayerActionAnimationAndWinchKinds) {
  world.positions = {{1, {}}, {7, {}}};
  run_lua(L(), R"(
Event.CreatePersistent('ObjectIsReady', {7}, rec('ready'))
Event.CreatePersistent('ObjectHibernation', {7, 'hibernate'}, rec('asleep'))
Event.Create('ObjectIsReady', {7, 'hiber'}, rec('short'))
Event.CreatePersistent('Player', {nil, 'vehicle'}, rec('invehicle'))
Event.CreatePersistent('Player', {nil, 'human', 'exit'}, rec('offfoot'))
Event.Create('HumanActionComplete', {7}, rec('done'))
Event.Create('AnimationEvent', {8, 'step'}, rec('anim8'))
Event.Create('ObjectWinched', {10, 11}, rec('winched'))
Event.Create('GuiUpdate', {}, rec('gui'))
)");
  pump();
  // Guid 7 is not ready, which is what 'hibernate' waits for. GuiUpdate gets the pump's step as
  // its argument.
  EXPECT_EQ(calls(), "asleep g7; gui 0.1");
  world.ready = {7};
  world.vehicles = {{1, 30}};
  world.complete = {7};
  world.anims = {{0.15, 9, "step"}};
  world.winch[10] = {1, 12};  // attached, but to another carrier
  pump();
  // 'hiber' is not taken for 'hibernate': that event waits for readiness like the plain one. The
  // animation note is for guid 9 and the winch leads to 12, so neither of those events runs.
  EXPECT_EQ(calls(), "ready g7; short g7; invehicle; offfoot; done");
  world.anims = {{0.25, 8, "STEP"}};
  world.winch[10] = {1, 11};
  pump();
  // STEP matches 'step', so case is ignored. The persistent events stay silent because their
  // conditions still hold and have not changed.
  EXPECT_EQ(calls(), "anim8; winched g10 g11");
}

TEST_F(Events, ObjectDeathPrimingSkipsLabelledDead) {
  world.positions = {{10, {}}, {11, {}}};
  world.labels["squad"] = {10, 11};
  // Guid 10 is dead before the event exists, so its death is no change to report; only 11, which
  // dies between the pumps, is.
  world.dead = {10};
  run_lua(L(), "Event.CreatePersistent('ObjectDeath', {'squad'}, rec('died'))");
  pump();
  EXPECT_EQ(calls(), "");
  world.dead = {10, 11};
  pump();
  EXPECT_EQ(calls(), "died g11");
}

TEST_F(Events, BoundaryAnyAndSeats) {
  world.positions = {{5, {}}, {6, {}}, {20, {}}};
  world.names["Zone"] = 20;
  // The vehicle filter 'truck && !boat' is matched against these hashes of vehicle 30, not against
  // the rider's.
  world.hashes[30] = {assets::hash_name("truck")};
  run_lua(L(), R"(
Event.CreatePersistent('Boundary', {{objs = {5}}, 'Zone', 'any'}, rec('zone'))
Event.CreatePersistent('ObjectInSeat', {{objs = {5, 6}}, nil, nil, 'a'}, rec('seat'))
Event.CreatePersistent('ObjectInSeat', {{objs = {5, 6}}, 'truck && !boat', nil, 'xo'}, rec('left'))
)");
  world.inside[{5, 20}] = 1;
  world.vehicles = {{5, 30}};
  pump();
  // 'left' is silent because guid 5 has only just got in, and guid 6 has no vehicle, so it gives
  // no call.
  EXPECT_EQ(calls(), "zone g5 g20 enter; seat g5 g30");
  world.inside[{5, 20}] = 2;  // unknown answers are ignored
  pump();
  EXPECT_EQ(calls(), "");
  world.inside[{5, 20}] = 0;
  world.vehicles.clear();
  world.seat_flags = {5};
  pump();
  // With the vehicle entry cleared, an exit reports g0 in place of the vehicle.
  EXPECT_EQ(calls(), "zone g5 g20 exit; seat g5 g0; left g5 g0");
}

TEST_F(Events, NotificationKinds) {
  world.positions = {{7, {}}};
  run_lua(L(), R"(
Event.CreatePersistent('Button', {nil, 'Jump'}, rec('button'))
Event.Create('HumanStateTransition', {7, 'Combat.*', '*'}, rec('trans'))
Event.Create('ContextAction', {nil, 7}, rec('ctx'))
Event.Create('AnimationEvent', {0, 'footstep'}, rec('anim'))
)");
  world.buttons = {{0.05, "Jump"}};
  // CombatIdle fails the pattern 'Combat.*', so only the second transition counts, and the
  // one-shot event runs once.
  world.transitions = {{0.0, "CombatIdle", 7, "x"}, {0.0, "combat", 7, "Walk"}};
  // The callback gets the object of the action and then the player, g7 g1.
  world.actions = {{0.0, 7}};
  // The event was created with guid 0, which accepts a note from another object, here 3.
  world.anims = {{0.0, 3, "FootStep"}};
  pump();
  EXPECT_EQ(calls(), "button; trans g7; ctx g7 g1; anim");
  pump();
  EXPECT_EQ(calls(), "");  // the press stays but was taken
}

TEST_F(Events, WatchIdsAndDescriptions) {
  run_lua(L(), "Event.Create('ObjectIsVisible', {{objs = {9, 4, 9}}}) Event.Create('ObjectIsVisible', {4})");
  // The ids of both events are joined, sorted and freed of duplicates: {9, 4, 9} and {4} give {4,
  // 9}.
  EXPECT_EQ(collect_visibility_watch_ids(*host->events, world), (std::vector<std::uint32_t>{4, 9}));
  // The braces count parameters, and a filter table counts as one however many guids it lists.
  EXPECT_EQ(describe_events(*host->events), (std::vector<std::string>{"ObjectIsVisible{1}", "ObjectIsVisible{1}"}));
}

}  // namespace
}  // namespace kq::game
