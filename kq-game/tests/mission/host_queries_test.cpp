/*
 * Asks the host the questions the game puts to the script side and compares the answers:
 * registered events, layers and their members, music, money, grapple and map items. The tests set
 * the context or the Lua globals directly, then query. A name, guid or module that does not exist
 * gives an empty list, no value or a fallback, not an error.
 */
#include "kq-game/mission/host_queries.hpp"

#include <gtest/gtest.h>

#include "kq-game/mission/layer_objects.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::make_host;
using testing::run_lua;

TEST(HostQueries, RegisteredEvents) {
  auto host = make_host();
  host->context->objects[7] = new_object_record("tower", {});
  run_lua(host->L(), R"(
local f = function() end
Event.Create('ScriptEvent', { 'Alarm' }, f)
Event.Create('ScriptEvent', { 5 }, f)
Event.Create('ObjectIsVisible', { 'hero' }, f)
Event.Create('ObjectIsVisible', { 7 }, f)
Event.Create('ObjectIsVisible', { 'hero' }, f)
Event.Create('ScriptEvent', { 'Bell' }, f)
tower_filter = 'tower'
)");
  // Only string names are listed, so the listener registered with 5 is left out.
  EXPECT_EQ(script_event_listeners(*host), (std::vector<std::string>{"Alarm", "Bell"}));
  // The label hero resolves to guid 1, and its two registrations give one entry.
  EXPECT_EQ(watched_visibility_objects(*host), (std::vector<std::uint32_t>{1, 7}));
  // The argument names a Lua global; its value, tower, is the filter that selects guid 7.
  EXPECT_EQ(objects_matching_filter(*host, "tower_filter"), (std::vector<std::uint32_t>{7}));
  EXPECT_TRUE(objects_matching_filter(*host, "no_such_filter").empty());
  EXPECT_TRUE(active_minigames(*host).empty());
}

TEST(HostQueries, LayersMembersAndMusic) {
  MissionScripts base;
  base.layers["layers_static_town"] = {
      LayerObject{.id = 1, .guid = 300, .name = "Truck", .position = {4, 5, 6}, .members = {{"driver guy", "Seat_Driver"}}}};
  base.layers["side"] = {};
  auto host = make_host({}, std::move(base));
  // The layer side is known as well but not listed: being in the mission's data does not make a
  // layer loaded.
  EXPECT_EQ(loaded_static_layers(*host), (std::vector<std::string>{"layers_static_town"}));
  // The static layer's objects are in the table from the set-up on.
  EXPECT_EQ(layer_object_text(*host, 300), (std::vector<MemberEntry>{{"driver guy", "Seat_Driver"}}));
  EXPECT_TRUE(layer_object_text(*host, 301).empty());
  auto& c = *host->context;
  EXPECT_TRUE(carried_object_positions(*host).empty());  // the member still rides its owner
  // The member became a record with the first spawn guid when its layer was set up. It counts as
  // carried only once it rides nothing, and, as the last check shows, while it is alive.
  c.objects.at(kFirstSpawnGuid).rides.reset();
  c.objects.at(kFirstSpawnGuid).position = {1, 1, 1};
  EXPECT_EQ(carried_object_positions(*host),
            (std::vector<CarriedObject>{{"Seat_Driver", kFirstSpawnGuid, 300, {1, 1, 1}, 0}}));
  c.objects.at(kFirstSpawnGuid).alive = false;
  EXPECT_TRUE(carried_object_positions(*host).empty());

  c.music.playlists[3] = {"a", "b"};
  EXPECT_EQ(radio_playlist(*host, 3), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(radio_playlist(*host, 4).empty());
  c.mission.score_name = "calm";
  EXPECT_EQ(current_score_name(*host), "calm");
  EXPECT_TRUE(script_support_items(*host).empty());
  run_lua(host->L(), "ZuvSupportData = { tSupportData = { gun = { sName = 'Gun' } } }");
  ASSERT_EQ(script_support_items(*host).size(), 1u);
}

TEST(HostQueries, CashFuelGrappleAndMapItems) {
  auto host = make_host();
  auto& c = *host->context;
  c.player.cash = 70;
  // Without the script module the cash comes from the host's own player record and the fuel is 0.
  EXPECT_EQ(script_cash_and_fuel(*host), (std::pair<double, double>{70, 0}));  // no ZuvPmc
  run_lua(host->L(), "ZuvPmc = { GetCashQty = function() return 1200 end, GetFuelQty = function() return 'full' end }");
  // Each amount is judged alone: the string full gives fuel 0 while the cash of 1200 is still
  // used.
  EXPECT_EQ(script_cash_and_fuel(*host), (std::pair<double, double>{1200, 0}));
  EXPECT_FALSE(scripts_grapple_enabled(*host));
  c.player.grapple = true;
  EXPECT_TRUE(scripts_grapple_enabled(*host));

  c.objects[40] = new_object_record("crate", {1, 2, 3});
  c.offered_actions[40] = {"Open", 2};
  c.offered_actions[41] = {"Gone", 2};  // its object is not in the table
  // The text needs only the offered action, so 41 is answered. The map list below also needs the
  // object's name and position, so it holds only 40.
  EXPECT_EQ(map_item_text(*host, 41), "Gone");
  EXPECT_EQ(map_item_text(*host, 42), std::nullopt);
  EXPECT_EQ(host_map_items(*host), (std::vector<MapItem>{{40, "Open", "crate", {1, 2, 3}}}));
}

}  // namespace
}  // namespace kq::game
