#include <gtest/gtest.h>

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
  c.objects[10] = new_object_record("zone", {100, 0, 100});
  c.objects[1] = new_object_record("her", {100.5f, 0, 102});
  c.objects[2] = new_object_record("him", {101.5f, 0, 102});
  c.objects[3] = new_object_record("rider", {0, 0, 0});
  c.objects[3].rides = 1;
  ContextEventWorld w(c);
  EXPECT_EQ(w.inside_boundary(1, 10), 1);
  EXPECT_EQ(w.inside_boundary(2, 10), 0);
  EXPECT_EQ(w.inside_boundary(3, 10), 1);  // a rider is where its vehicle is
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
  c.objects[3] = new_object_record("c", {5, 0, 0});
  c.objects[4] = new_object_record("d", {0, 0, 0});
  c.objects[4].hidden = true;
  c.objects[1].labels = {"Guard"};
  c.objects[3].label_hashes = {assets::hash_name("guard"), assets::hash_name("boss")};
  ContextEventWorld w(c);
  EXPECT_EQ(w.object_visible(1), 2);
  c.view = [](const Position& p) { return p[0] < 1; };
  c.not_visible = {};
  EXPECT_EQ(w.object_visible(1), 1);
  EXPECT_EQ(w.object_visible(2), 0);
  EXPECT_EQ(w.object_visible(3), 0);
  EXPECT_EQ(w.object_visible(4), 0);
  EXPECT_EQ(w.object_visible(9), 0);
  c.not_visible = {1};
  EXPECT_EQ(w.object_visible(1), 0);
  EXPECT_EQ(w.objects_by_label("guard"), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(w.objects_by_label(" guard && ! boss "), (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(state_pattern_match("Combat.*", "combat"));
  EXPECT_TRUE(state_pattern_match("Combat.*", "Combat.Aim"));
  EXPECT_FALSE(state_pattern_match("Combat.*", "CombatIdle"));
  EXPECT_TRUE(state_pattern_match("*", "x"));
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
  run_lua(L, R"(p = {'HERO', 'loot', 'depot', 7.9, -1, {objs = {9, 3, 'x', 9}, players = true, label = 'loot', ex = {[6] = true}}, true})");
  lua_getglobal(L, "p");
  const std::vector<std::vector<std::uint32_t>> want = {{1}, {5, 6}, {8}, {7}, {}, {1, 3, 5, 9}, {}, {}};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(read_object_filter(L, -1, i, w), want[i - 1]) << i;
  lua_pop(L, 1);
}

TEST(EventTrace, CreateAndDeleteWithTheSwitch) {
  auto host = testing::make_host();
  host->events->stub_args = true;
  run_lua(host->L(), "Event.Create('TimerRelative', {2}) Event.Create('GuiX', {}) Event.Delete(1) Event.Delete(7)");
  EXPECT_EQ(host->events->trace,
            (std::vector<std::string>{"Create 1 TimerRelative{1}", "Delete 1 (TimerRelative)", "Delete 7 (none)"}));
  update_host(*host, 0.1);
  EXPECT_EQ(host->log[0], "  t=0.1 event Create 1 TimerRelative{1}");
}

}  // namespace
}  // namespace kq::game
