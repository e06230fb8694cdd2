/*
 * Checks how a layer's objects enter and leave the object table. Registering gives each object
 * with a guid a record and each of its members a record of its own, which rides the object and
 * takes its guid from the spawn counter; unregistering must undo both. The pairing test then
 * matches riders to the member entries, and the zone tests check the script callbacks run around
 * loading and unloading. Tests on a bare HostContext need no Lua, while those that call scripts
 * use a full host.
 */
#include "kq-game/mission/layer_objects.hpp"

#include <gtest/gtest.h>

#include "kq-game/host/object_table.hpp"
#include "kq-game/mission/host_queries.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::lines_with;
using testing::make_host;
using testing::run_lua;

// Fills the optional fields too, so a test can see whether each one reaches the record. Only the
// guid and the members vary.
LayerObject truck(std::uint32_t guid, std::vector<MemberEntry> members) {
  return LayerObject{.id = guid,
                     .guid = guid,
                     .name = "Truck",
                     .position = {1, 2, 3},
                     .yaw = 0.5f,
                     .label_hashes = {11},
                     .identity = std::pair{7u, 8u},
                     .pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}},
                     .members = std::move(members)};
}

std::vector<std::string> member_names(const HostContext& c, std::uint32_t owner) {
  std::vector<std::string> out;
  for (const auto& [guid, r] : c.objects) {
    // Counts only members the host made: the guid must lie past the virtual range and the member
    // flag must be set. Other objects that ride the same owner are left out.
    if (guid > kLastVirtualGuid && r.rides == owner && r.member) out.push_back(r.name);
  }
  return out;
}

TEST(LayerObjects, RegisterMembersDriverSeatFirst) {
  HostContext c;
  c.mission.labels_by_name["seat_driver"] = {99};
  const std::vector<LayerObject> layer = {
      truck(300, {{"gunner guy", "gunner"}, {"driver guy", "Seat_Driver"}, {"rider", "passenger"}}),
      LayerObject{.id = 301, .guid = 301, .name = "Rock"},
      LayerObject{.id = 302, .name = "NoGuid"},
  };
  register_layer_objects(c, layer, true);
  const auto& t = c.objects.at(300);
  EXPECT_EQ(t.identity, (std::pair{7u, 8u}));
  EXPECT_EQ(t.label_hashes, (std::vector<std::uint32_t>{11}));
  EXPECT_FLOAT_EQ(t.yaw, 0.5f);
  EXPECT_FALSE(t.member);
  EXPECT_EQ(c.mission.pairs.at(300).size(), 1u);
  // Guids in the order Seat_Driver, gunner, passenger, from the one counter.
  ASSERT_EQ(member_names(c, 300), (std::vector<std::string>{"Seat_Driver", "gunner", "passenger"}));
  const auto& driver = c.objects.at(kFirstSpawnGuid);
  EXPECT_EQ(driver.label_hashes, (std::vector<std::uint32_t>{99}));  // the labels found without case
  EXPECT_EQ(driver.position, (Position{1, 2, 3}));
  // A member starts at its owner's position but does not take over its yaw of 0.5.
  EXPECT_EQ(driver.yaw, 0);
  EXPECT_EQ(c.mission.member_owners.size(), 3u);
  EXPECT_EQ(c.mission.layer_objects.at(300).size(), 3u);
  EXPECT_EQ(c.mission.layer_objects.at(301).size(), 0u);  // no members: only its own record
  // Five records are the truck, the rock and the truck's three members. The object without a guid
  // gets none.
  EXPECT_EQ(c.objects.size(), 5u);
  EXPECT_EQ(take_spawn_guid(c), kFirstSpawnGuid + 3);

  // Loading twice replaces the records and makes a second set of members.
  register_layer_objects(c, layer, true);
  // The first three members stay and three more are made. Only the owner's record is replaced, as
  // it keeps its guid.
  EXPECT_EQ(member_names(c, 300).size(), 6u);
  // Unloading removes the members too, whatever their guids.
  c.objects[0x30000005] = new_object_record("virtual", {});
  c.objects[0x30000005].rides = 300;
  // Removal has to find both sets, so it cannot rely on the members made by the latest load alone.
  register_layer_objects(c, layer, false);
  EXPECT_FALSE(c.objects.contains(300));
  EXPECT_TRUE(member_names(c, 300).empty());
  EXPECT_TRUE(c.objects.contains(0x30000005));  // not one the host made
  EXPECT_TRUE(c.mission.member_owners.empty());
  EXPECT_TRUE(c.mission.layer_objects.empty());
  EXPECT_TRUE(c.mission.pairs.empty());
}

TEST(LayerObjects, MembersPairedWithTheirRiders) {
  HostContext c;
  // She rides under the driver's seat name, yet the driver entry goes to the member the host made:
  // the player character is left out of the pairing.
  c.player_character = 1;
  register_layer_objects(c, {truck(300, {{"driver guy", "Seat_Driver"}, {"gunner guy", "gunner"}, {"x", "gunner"}})},
                         true);
  // Members ride the truck under their own names; a stranger and she ride too.
  auto rider = [&](std::uint32_t guid, std::string name) {
    c.objects[guid] = new_object_record(std::move(name), {});
    c.objects[guid].rides = 300;
  };
  rider(0x50, "GUNNER");
  rider(0x51, "stranger");
  rider(1, "seat_driver");
  const auto got = objects_by_layer_owner(c);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 300u);
  // Riders are taken by rising guid, and each claims the first free entry whose seat matches
  // without regard to case. So 0x50 takes the first gunner, and the host's own gunner, first guid
  // plus 1, gets the second entry, x. The next gunner, plus 2, finds none free, and the stranger
  // matches no seat.
  EXPECT_EQ(got[0].second, (std::vector<LayerOwnerMember>{
                               {"gunner guy", "gunner", 0x50},
                               {"driver guy", "Seat_Driver", kFirstSpawnGuid},
                               {"x", "gunner", kFirstSpawnGuid + 1},
                           }));
}

TEST(FactionZones, CallbacksAroundLoads) {
  auto host = make_host();
  std::vector<LayerObject> layer = {
      LayerObject{.id = 1, .guid = 500, .name = "zone_a", .class_hash = kFactionZoneClass},
      LayerObject{.id = 2, .guid = 501, .name = "FactionZone", .class_hash = 0x1234},  // another class
      LayerObject{.id = 3, .guid = 502, .name = "zone_b", .class_hash = kFactionZoneClass},
      LayerObject{.id = 4, .guid = 503, .name = "zone_c", .class_hash = kFactionZoneClass, .present = false},
  };
  // Zones are told by class hash, not by name: this object is named FactionZone but has another
  // class, so nothing is called and no error arises.
  EXPECT_EQ(faction_zone_callbacks(*host, {layer[1]}, true), (std::vector<std::string>{}));
  // With no FactionZone table each call fails and returns its own line, so one bad zone does not
  // hide the next. zone_c is skipped because it is not present.
  EXPECT_EQ(faction_zone_callbacks(*host, layer, true),
            (std::vector<std::string>{"FactionZone.OnActivate zone_a: script: error converting Lua nil to table",
                                      "FactionZone.OnActivate zone_b: script: error converting Lua nil to table"}));
  run_lua(host->L(), R"(
calls = {}
FactionZone = {
  OnActivate = function(g) calls[#calls + 1] = 'on ' .. type(g) end,
  OnDeactivate = function(g) error('stays', 0) end,
}
)");
  EXPECT_TRUE(faction_zone_callbacks(*host, layer, true).empty());
  EXPECT_EQ(testing::lua_string(host->L(), "return table.concat(calls, ' ')"), "on userdata on userdata");
  // Deactivation picks the same two zones as activation and also goes on after a failure.
  EXPECT_EQ(faction_zone_callbacks(*host, layer, false),
            (std::vector<std::string>{"FactionZone.OnDeactivate zone_a: script: stays",
                                      "FactionZone.OnDeactivate zone_b: script: stays"}));
}

TEST(FactionZones, TheLayerRequestsRunThem) {
  MissionScripts base;
  base.layers["zones"] = {LayerObject{.id = 1, .guid = 500, .name = "zone_a", .class_hash = kFactionZoneClass}};
  auto host = make_host({}, std::move(base));
  run_lua(host->L(), R"(
calls = {}
FactionZone = { OnActivate = function(g) calls[#calls + 1] = 'on ' .. tostring(Object.GetName(g)) end,
                OnDeactivate = function(g) calls[#calls + 1] = 'off ' .. tostring(Object.GetName(g)) end }
Tq.LoadLayer('zones')
)");
  // LoadLayer only queues a request; the layer and its callbacks are handled here. The requests
  // have to run before the unload is asked for, so that each callback is seen on its own.
  run_requests(*host, "test");
  run_lua(host->L(), "Tq.UnloadLayer('zones')");
  run_requests(*host, "test");
  // Activated once its object is in the table, deactivated while it still is.
  EXPECT_EQ(testing::lua_string(host->L(), "return table.concat(calls, ' ')"), "on zone_a off zone_a");
  EXPECT_FALSE(host->context->objects.contains(500));
}

}  // namespace
}  // namespace kq::game
