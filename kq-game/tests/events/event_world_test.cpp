/*
 * Checks how ContextEventWorld answers event questions from the tables of a HostContext:
 * boundaries, visibility, labels, names and input. Some tests change the context after building
 * the wrapper, so its answers must follow the live tables. The other tests cover the view cone,
 * the awake flags kept from frame to frame, the reading of object filters from Lua, and the event
 * trace that update_host passes on to the log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/events/event_world.hpp"
#include "kq-game/events/events.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::run_lua;

TEST(ContextWorld, BoundaryFrameAndEvenOdd) {
  HostContext c;
  // A concave "U": the notch between x = 1..2 is outside.
  c.boundary_polygons[10] = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  // The polygon is relative to the zone's position: guid 1 has the offset (0.5, 2), in the left
  // arm of the U, and guid 2 has (1.5, 2), in the notch.
  c.objects[10] = new_object_record("zone", {100, 0, 100});
  c.objects[1] = new_object_record("her", {100.5f, 0, 102});
  c.objects[2] = new_object_record("him", {101.5f, 0, 102});
  c.objects[3] = new_object_record("rider", {0, 0, 0});
  c.objects[3].rides = 1;
  ContextEventWorld w(c);
  EXPECT_EQ(w.inside_boundary(1, 10), 1);
  EXPECT_EQ(w.inside_boundary(2, 10), 0);
  EXPECT_EQ(w.inside_boundary(3, 10), 1);  // a rider is where its vehicle is
  // 2 means no answer: guid 4 has no record, and in the next check boundary 11 has no polygon.
  EXPECT_EQ(w.inside_boundary(4, 10), 2);
  EXPECT_EQ(w.inside_boundary(1, 11), 2);
  // Turned by a quarter: the offset (0.5, 2) becomes (-2, 0.5), outside.
  c.objects[10].yaw = std::numbers::pi_v<float> / 2;
  EXPECT_EQ(w.inside_boundary(1, 10), 0);
}

TEST(ContextWorld, VisibilityRulesAndLabels) {
  HostContext c;
  c.objects[1] = new_object_record("a", {0, 0, 0});
  c.objects[2] = new_object_record("b", {0, -1000, 0});
  c.objects[3] = new_object_record("c", {8, 0, 0});
  c.objects[4] = new_object_record("d", {0, 0, 0});
  c.objects[4].hidden = true;
  c.objects[1].labels = {"Guard"};
  // This object has label hashes and no label text, while guid 1 has only text; a label query must
  // find both.
  c.objects[3].label_hashes = {assets::hash_name("guard"), assets::hash_name("boss")};
  c.objects[5] = new_object_record("e", {0, std::nanf(""), 0});
  c.objects[6] = new_object_record("rider", {0, 0, 0});
  c.objects[6].rides = 3;
  ContextEventWorld w(c);
  // Without a player view the answer is unknown (2), not hidden (0).
  EXPECT_EQ(w.object_visible(1), 2);
  // Looking along -z from z = 10: a, b and d stand in front, c beside the cone.
  c.player_view = PlayerView{{0, 0, 10}, {0, 0, -2}, 1.0f, 1.0f, 100};
  EXPECT_EQ(w.object_visible(1), 1);
  EXPECT_EQ(w.object_visible(2), 0);  // not above the floor
  // At depth 10 a half angle of 0.5 reaches 10 * tan(0.5), about 5.46, to each side, and c is 8
  // across.
  EXPECT_EQ(w.object_visible(3), 0);
  EXPECT_EQ(w.object_visible(4), 0);  // hidden
  EXPECT_EQ(w.object_visible(5), 0);  // a NaN height
  EXPECT_EQ(w.object_visible(6), 0);  // rides c, so it is where c is
  EXPECT_EQ(w.object_visible(9), 0);
  // The not_visible set overrides the cone, which had just let guid 1 through.
  c.not_visible = {1};
  EXPECT_EQ(w.object_visible(1), 0);
  EXPECT_EQ(w.objects_by_label("guard"), (std::vector<std::uint32_t>{1, 3}));
  // Guid 3 matches guard too, but its boss hash makes the negated term drop it.
  EXPECT_EQ(w.objects_by_label(" guard && ! boss "), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(w.objects_by_label("").size(), c.objects.size());
  // The pattern takes the bare name or a name that goes on after a dot, whatever the letter case,
  // so CombatIdle fails.
  EXPECT_TRUE(state_pattern_match("Combat.*", "combat"));
  EXPECT_TRUE(state_pattern_match("Combat.*", "Combat.Aim"));
  EXPECT_FALSE(state_pattern_match("Combat.*", "CombatIdle"));
  EXPECT_TRUE(state_pattern_match("*", "x"));
}

TEST(ContextWorld, NamesAndInputs) {
  HostContext c;
  c.objects[30] = new_object_record("Depot", {});
  c.objects[20] = new_object_record("DEPOT", {});
  c.names["depot"] = 8;
  c.names["yard"] = 9;
  c.pad_queue = {{0.5, 7}, {0.6, 9}};
  c.held[7] = 0.25;
  ContextEventWorld w(c);
  EXPECT_EQ(w.object_by_name("depot"), 20u);  // the object table first, its smallest guid
  // No object bears this name, so the names table answers, and its key yard is found despite the
  // capital.
  EXPECT_EQ(w.object_by_name("Yard"), 9u);
  EXPECT_EQ(w.object_by_name("none"), std::nullopt);
  ASSERT_EQ(w.input_log().size(), 2u);
  EXPECT_EQ(w.input_log()[1], (std::pair<double, std::uint32_t>{0.6, 9}));
  EXPECT_EQ(w.held_since(7), 0.25);
  EXPECT_EQ(w.held_since(8), std::nullopt);
}

TEST(ContextWorld, ViewCone) {
  struct Case {
    PlayerView view;
    Position point;
    bool seen;
  };
  // The angle is a quarter turn, so the half angle is 45 degrees with tangent 1. With aspect 2 the
  // limits at depth 10 are 10 up and 20 across.
  const PlayerView ahead{{0, 0, 0}, {0, 0, 1}, 1.5707964f, 2.0f, 50};
  const Case cases[] = {
      {ahead, {0, 0, 10}, true},
      {ahead, {0, 0, 0}, false},      // depth 0
      {ahead, {5, 0, 0}, false},      // beside the eye
      {ahead, {0, 0, -3}, false},     // behind
      {ahead, {0, 0, 50}, true},      // at the range
      {ahead, {0, 0, 50.01f}, false},  // beyond it, though centred
      {ahead, {0, 9.9f, 10}, true},   // within tan(45°) up
      {ahead, {0, 10.1f, 10}, false},
      {ahead, {19.9f, 0, 10}, true},  // twice as wide across
      {ahead, {20.1f, 0, 10}, false},
      {{{0, 0, 0}, {0, 0, 0}, 1, 1, 50}, {0, 0, 1}, false},  // no direction sees nothing
      {{{0, 0, 0}, {0, std::nanf(""), 1}, 1, 1, 50}, {0, 0, 1}, false},
      {{{0, 0, 0}, {0, 3, 0}, 1, 1, 50}, {0.1f, 10, 0}, true},  // straight up: across is +x
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_view_cone(c.view, c.point), c.seen) << c.point[0] << " " << c.point[1] << " " << c.point[2];
  }
}

TEST(ContextWorld, AwakeHysteresis) {
  HostContext c;
  c.player_character = 1;
  c.objects[1] = new_object_record("her", {0, 0, 0});
  // Her vehicle stands at 500, yet the distances below count from her own record at the origin:
  // guid 10 at 150 must wake.
  c.objects[1].rides = 7;
  struct Case {
    std::uint32_t guid;
    float distance;
    bool awake_before;
    bool awake_after;
  };
  // Between the two thresholds the flag keeps its value: at 160 a sleeping object stays asleep and
  // an awake one stays awake. At 155 a sleeper wakes, and at 170 an awake object falls asleep.
  const Case cases[] = {
      {10, 150, false, true},  {11, 150, true, true},   {12, 160, false, false}, {13, 160, true, true},
      {14, 170, true, false},  {15, 170, false, false}, {16, 155, false, true},  {17, 165, true, true},
      {7, 500, true, true},                 // her vehicle
      {0x30000004, 500, true, true},        // a virtual object
      {20, 500, true, true},                // a held weapon
      {21, 500, true, true},                // exempt this frame
  };
  for (const auto& k : cases) {
    c.objects[k.guid] = new_object_record("x", {0, 0, k.distance});
    c.objects[k.guid].awake = k.awake_before;
  }
  c.held_items.item_entry[20] = {1, 0, 0};
  c.awake_exempt = {21};
  update_awake_flags(c);
  for (const auto& k : cases) EXPECT_EQ(c.objects[k.guid].awake, k.awake_after) << k.guid;
  // The update uses up the exemptions, so they have to be set again for each frame.
  EXPECT_TRUE(c.awake_exempt.empty());
  update_awake_flags(c);
  EXPECT_FALSE(c.objects[21].awake);  // the exemption lasts one frame
  c.objects.erase(1);
  // At 400 this object would fall asleep if there were still a character to measure from.
  c.objects[10].position = {0, 0, 400};
  update_awake_flags(c);
  EXPECT_TRUE(c.objects[10].awake);  // no player's character in the table: nothing changes
}

TEST(ObjectFilter, Forms) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  HostContext& c = *host->context;
  c.objects[5] = new_object_record("crate", {});
  c.objects[5].labels = {"loot"};
  c.objects[6] = new_object_record("box", {});
  c.objects[6].labels = {"loot"};
  c.names["depot"] = 8;
  ContextEventWorld w(c);
  run_lua(L, R"(p = {'HERO', 'loot', 'depot', 7.9, -1, {objs = {9, 3, 'x', 9}, players = true, label = 'loot', ex = {[6] = true}}, true,
  'nowhere', 5e9, 0/0, {objs = {7, 3, 7, 'x'}, ex = {[3] = false}}})");
  lua_getglobal(L, "p");
  // 7.9 is cut to 7, 5e9 saturates at the largest 32-bit guid, and -1, NaN, true and an unknown
  // name give nothing. The first table joins objs, the player and the loot label, less 6, sorted
  // and without duplicates. In the second a key in ex excludes even though its value is false, so
  // 3 goes.
  const std::vector<std::vector<std::uint32_t>> want = {{1}, {5, 6}, {8}, {7}, {}, {1, 3, 5, 9}, {},
                                                        {}, {4294967295u}, {}, {7}, {}};
  // Entry 12 lies past the end of p, so it reads as nil and must give an empty list.
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(read_object_filter(L, -1, i, w), want[i - 1]) << i;
  lua_pop(L, 1);
}

TEST(EventTrace, CreateAndDeleteWithTheSwitch) {
  auto host = testing::make_host();
  host->events->stub_args = true;
  run_lua(host->L(), "Event.Create('TimerRelative', {2}) Event.Create('GuiX', {}) Event.Delete(1) Event.Delete(7)");
  // Creating GuiX leaves no trace line, while deleting an unknown id does. The braces hold the
  // number of parameters, not their value: {2} shows as {1}.
  EXPECT_EQ(host->events->trace,
            (std::vector<std::string>{"Create 1 TimerRelative{1}", "Delete 1 (TimerRelative)", "Delete 7 (none)"}));
  update_host(*host, 0.1);
  EXPECT_EQ(host->log[0], "  t=0.1 event Create 1 TimerRelative{1}");
}

}  // namespace
}  // namespace kq::game
