/*
 * Runs the Net and Marker script functions and checks the records they leave in the host's
 * HudRecord. Each test holds a reference to that live record, makes its calls in order and then
 * compares whole containers, so a call that should store nothing is tested as well. Most of the
 * checks concern loose script arguments: missing ones, wrong types, and numbers that are out of
 * range or not numbers at all.
 */
#include "kq-game/shop/net_natives.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

TEST(NetNatives, RecordsForTheHud) {
  auto host = testing::make_host();
  const HudRecord& hud = host->context->hud;
  // The calls run in order on one host, and later ones replace or remove what earlier ones stored
  // under the same key.
  const std::vector<ApiCall> calls = {
      {"Net.SetTutorialMessage(nil, 1, 2.5, 'hi', true, {})", {}},
      {"Net.SetTutorialMessage()", {}},
      {"Net.SendEvent_AddPDAMission(0, { { 'a', 'b' }, { 1, 2.5 }, { nil, 'c' } })", {}},
      {"Net.SendEvent_AddPdaObjective('k', 5, 'Find it', 2.9, -3.9)", {}},
      {"Net.SendEvent_AddPdaObjective('k', -1, 'Again', 0/0, 1e30)", {}},
      {"Net.SendEvent_AddPdaObjective('gone', 1)", {}},
      {"Net.SendEvent_RemovePdaObjective('gone')", {}},
      {"Net.SendEvent_AddRadarObjective('r', 1, 2, 3, 300)", {}},
      {"Net.SendEvent_AddRadarObjective('s', 1, 2, 3, -4, 127.9, 0/0, 'x', 'y', 7, 9)", {}},
      {"Net.SendEvent_AddRadarObjective('t')", {}},
      {"Net.SendEvent_RemoveRadarObjective('t')", {}},
      {"Net.SendEvent_ObjectiveMessage(3, 'first', 4)", {}},
      {"Net.SendEvent_ObjectiveMessage()", {}},
      {"Net.SendEvent_AddMarkerObjective(1, 2, 3), Net.SendEvent_RemoveMarkerObjective()", {}, "1:nil"},
  };
  testing::expect_calls(*host, calls);
  // Arguments are kept as text whatever their type, with nil as "nil" and a table as its type
  // name. A call without arguments still adds an empty row.
  EXPECT_EQ(hud.tutorial_messages,
            (std::vector<std::vector<std::string>>{{"nil", "1", "2.5", "hi", "true", "table"}, {}}));
  // Here a nil first element becomes empty text, unlike the "nil" of a tutorial message.
  EXPECT_EQ(hud.pda_missions,
            (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"1", "2.5"}, {"", "c"}}));
  // The second call for 'k' replaces the first entirely. Its -1 leaves the guid empty, 0/0 becomes
  // 0 and 1e30 is held at the largest 64-bit value.
  EXPECT_EQ(hud.pda_objectives,
            (std::map<std::string, PdaObjective>{{"k", {std::nullopt, "Again", 0, INT64_MAX}}}));
  // Colour channels are held to 0..255 and lose their fraction: 300 gives 255, -4 gives 0, 127.9
  // gives 127 and 0/0 gives 0. Channels left out are 255.
  RadarObjective r{std::nullopt, 1, 2, 3, 255, 255, 255, 0};
  // The arguments 'x' and 'y' leave no trace in the record; the 7 after them fills the last field
  // and the 9 fills the first.
  RadarObjective s{9, 1, 2, 3, 0, 127, 0, 7};
  EXPECT_EQ(hud.radar_objectives, (std::map<std::string, RadarObjective>{{"r", r}, {"s", s}}));
  EXPECT_EQ(hud.objective_messages,
            (std::vector<ObjectiveMessage>{{3, "first", "4"}, {0, "", ""}}));
}

// The list is emptied first: a bad entry raises after the ones before it are kept.
TEST(NetNatives, PdaMissionListReplacedAndEmptied) {
  auto host = testing::make_host();
  const HudRecord& hud = host->context->hud;
  testing::run_lua(host->L(), "Net.SendEvent_AddPDAMission(0, { { 'a', 'b' } })");
  // The new list replaces the old one, and an entry with one element gets an empty second text.
  testing::run_lua(host->L(), "Net.SendEvent_AddPDAMission(0, { { 'c', 'd' }, { 'e' } })");
  EXPECT_EQ(hud.pda_missions, (std::vector<std::pair<std::string, std::string>>{{"c", "d"}, {"e", ""}}));
  EXPECT_NE(testing::lua_error_of(host->L(), "Net.SendEvent_AddPDAMission(0, { { 'x', 'y' }, true })"), "");
  EXPECT_EQ(hud.pda_missions, (std::vector<std::pair<std::string, std::string>>{{"x", "y"}}));
  // An argument that is not a table still empties the list.
  testing::run_lua(host->L(), "Net.SendEvent_AddPDAMission(0, 'none')");
  EXPECT_TRUE(hud.pda_missions.empty());
}

TEST(MarkerNatives, IdsBlipsAndDiscs) {
  auto host = testing::make_host();
  const HudRecord& hud = host->context->hud;
  // Blips and discs draw their ids from one counter that starts at 0x50000000 (1342177280). Each
  // Add call takes the next id even when its arguments are unusable, so adding or moving a line
  // here shifts the ids expected below.
  const std::vector<ApiCall> calls = {
      {"Marker.AddBlip()", {}, "1:guid:1342177280"},
      {"Marker.AddDisc()", {}, "1:guid:1342177281"},
      {"Marker.AddBlip(7, 'Target', 1.5, 300, -2, 127.9, 0/0, 2, 6, 7, 8, 12, true)", {}, "1:guid:1342177282"},
      {"Marker.AddBlip(Sys.StringToGuid('0x40000001'), 5, 0, 1, 2, 3, 4, 0, 0, 0, 0)", {}, "1:guid:1342177283"},
      {"Marker.AddDisc({ x = 1, y = 2, z = 3 }, 4, 10, 20, 30, 1.5)", {}, "1:guid:1342177284"},
      {"Marker.AddDisc({ 4, 5, 6 })", {}, "1:guid:1342177285"},
      {"Marker.AddDisc({ x = 1, 5, 6, 7 })", {}, "1:guid:1342177286"},
      {"Marker.AddDisc({ x = 1, 5, 6 })", {}, "1:guid:1342177287"},
      {"Marker.AddDisc({ x = 1, y = 2 })", {}, "1:guid:1342177288"},
      {"Marker.AddDisc(9.7)", {}, "1:guid:1342177289"},
      {"Marker.AddDisc(-1)", {}, "1:guid:1342177290"},
      {"Marker.Remove(-1342177281), Marker.Remove('1342177281')", {}, "1:nil"},
  };
  testing::expect_calls(*host, calls);
  // The counts include the marker 0x50000001, which shows that Remove ignored both the negative
  // number and the id given as a string.
  ASSERT_EQ(hud.blips.size(), 3u);
  ASSERT_EQ(hud.discs.size(), 8u);
  EXPECT_EQ(hud.blips.at(0x50000000), MarkerBlip{});
  MarkerBlip full{7, "Target", 1.5f, 255, 0, 127, 0, 2, 6, 7, 8, "12", true};
  EXPECT_EQ(hud.blips.at(0x50000002), full);
  // Eleven arguments are given, so the text in twelfth place reads "nil" and the last flag is
  // false. The guid value 0x40000001 is stored just as a plain number would be.
  MarkerBlip eleven{0x40000001, "5", 0, 1, 2, 3, 4, 0, 0, 0, 0, "nil", false};
  EXPECT_EQ(hud.blips.at(0x50000003), eleven);
  using P = std::array<float, 3>;
  // Each coordinate is looked up by name first and then by its place: { x = 1, 5, 6, 7 } gives 1,
  // 6, 7, the 5 being passed over. If one coordinate is found neither way, as z in { x = 1, 5, 6
  // }, the disc has no position. A number is taken as a guid without its fraction, 9.7 as 9, and
  // -1 as none.
  const std::pair<std::uint32_t, MarkerDisc> discs[] = {
      {0x50000001, MarkerDisc{}},
      {0x50000004, MarkerDisc{std::nullopt, P{1, 2, 3}, 4, 10, 20, 30, 1.5f}},
      {0x50000005, MarkerDisc{std::nullopt, P{4, 5, 6}}},
      {0x50000006, MarkerDisc{std::nullopt, P{1, 6, 7}}},
      {0x50000007, MarkerDisc{}},
      {0x50000008, MarkerDisc{}},
      {0x50000009, MarkerDisc{9, std::nullopt}},
      {0x5000000A, MarkerDisc{}},
  };
  for (const auto& [id, disc] : discs) EXPECT_EQ(hud.discs.at(id), disc) << id;
  // An id works both as a positive number and as a guid value.
  testing::run_lua(host->L(), "Marker.Remove(1342177281) Marker.Remove(Sys.StringToGuid('0x50000002'))");
  EXPECT_FALSE(hud.discs.contains(0x50000001));
  EXPECT_FALSE(hud.blips.contains(0x50000002));
  EXPECT_EQ(hud.blips.size(), 2u);
}

}  // namespace
}  // namespace kq::game
