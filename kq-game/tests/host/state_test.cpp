// The host's small state pieces: music, infractions, reverb, held items, layer natives,
// subtitles, the support catalogue and the host services.
#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/host/host_services.hpp"
#include "kq-game/host/ledger.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/music_state.hpp"
#include "kq-game/mission/subtitle_track.hpp"
#include "kq-game/mission/support_catalogue.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_number;
using testing::lua_string;
using testing::make_host;
using testing::run_lua;

// State names match without regard to case, so both cues belong to one state. An outer nullopt
// means there is nothing to request, while Music{nullopt} is a request that carries no cue.
TEST(Music, BindAndTransition) {
  MusicState m;
  bind_music_cue(m, "a", "Combat");
  bind_music_cue(m, "b", "combat");
  EXPECT_EQ(transition_music(m, "COMBAT"), (request::Music{"b"}));
  EXPECT_EQ(m.state, "combat");
  EXPECT_EQ(transition_music(m, "combat"), std::nullopt);
  // No cue is bound to calm, so entering it gives a request without one, and repeating it gives
  // nothing.
  EXPECT_EQ(transition_music(m, "calm"), (request::Music{std::nullopt}));
  EXPECT_EQ(transition_music(m, "calm"), std::nullopt);
  // Coming back to combat yields the other cue: b was given on the first entry, a on this one.
  EXPECT_EQ(transition_music(m, "combat"), (request::Music{"a"}));
  clear_music_cues(m, "Combat");
  // The call before the clear had already entered combat, yet the same transition answers again
  // once the cues are gone, now without a cue.
  EXPECT_EQ(transition_music(m, "combat"), (request::Music{std::nullopt}));
  add_cue_to_playlist(m, "List", "x");
  EXPECT_EQ(m.playlists.begin()->second, (std::vector<std::string>{"x"}));
  clear_music_playlist(m, "list");
  // Clearing empties the playlist but keeps its map entry, so begin() is still valid here.
  EXPECT_TRUE(m.playlists.begin()->second.empty());
}

// Cues are filed under the source that is current when they are bound, so m.source is switched
// before each binding.
TEST(Music, FactionSelectionAndLock) {
  MusicState m;
  m.source = "root";
  bind_music_cue(m, "r1", "explore");
  m.source = "pmc";
  bind_music_cue(m, "p1", "explore");
  m.source = "";
  m.root_source = "root";
  m.state = "explore";
  EXPECT_EQ(select_faction_music(m), std::nullopt);  // not active
  m.active = true;
  EXPECT_EQ(select_faction_music(m), (request::Music{"r1"}));
  // The region is held as a name hash and is matched against the hashes of the source names; until
  // it is set, the root source supplies the cue.
  m.region = assets::hash_name("pmc");
  m.locked = true;
  // The lock holds the change back without using it up: the same selection gives p1 as soon as the
  // lock is lifted, and nothing on the next call.
  EXPECT_EQ(select_faction_music(m), std::nullopt);
  m.locked = false;
  EXPECT_EQ(select_faction_music(m), (request::Music{"p1"}));
  EXPECT_EQ(select_faction_music(m), std::nullopt);
  // Two sources whose names hash alike: the smaller name is the region's source.
  m.source = "PMC";
  bind_music_cue(m, "P1", "explore");
  // The source is moved off PMC first, so the later check shows that the selection itself set it.
  // Upper case sorts before lower case, which makes "PMC" smaller than "pmc".
  m.source = "root";
  EXPECT_EQ(select_faction_music(m), (request::Music{"P1"}));
  EXPECT_EQ(m.source, "PMC");
}

TEST(Ledger, InfractionsAndMultipliers) {
  auto host = make_host();
  lua_State* L = host->L();
  InfractionLedger ledger;
  for (int i = 0; i < 3; ++i) record_infraction(ledger, "PMC", "Trespassing");
  // Infractions are recorded by faction name alone; binding moves them from pending to guid 7.
  bind_infractions(ledger, 7, "PMC");
  EXPECT_TRUE(ledger.pending.empty());
  auto text = [&](std::uint32_t guid) {
    EXPECT_TRUE(list_infractions(ledger, L, guid));
    // The listing is left on the Lua stack, and storing it as a global also pops it.
    lua_setglobal(L, "inf");
    // The keys are spelled out because Lua gives no fixed order for walking a table, and a kind
    // absent from the listing would show up as "nil".
    return lua_string(L, R"(
local t = {} for _, k in ipairs({'DamageObject', 'DestroyObject', 'Trespassing', 'Hijack', 'SpecialEvent', 'DestroyPerson', 'DamagePerson'}) do
  t[#t + 1] = tostring(inf[k]) end return table.concat(t, ' '))");
  };
  EXPECT_EQ(text(7), "0 0 3 0 0 0 0");
  // A guid with nothing bound to it still gets a full listing of zeros.
  EXPECT_EQ(text(99), "0 0 0 0 0 0 0");
  // The multiplier is keyed by the lower-case name although the infractions say "PMC". Three of
  // them at 0.5 give 1.5 for guid 8.
  ledger.multiplier_by_name["pmc"] = 0.5f;
  record_infraction(ledger, "PMC", "Trespassing");
  record_infraction(ledger, "PMC", "Trespassing");
  record_infraction(ledger, "PMC", "Trespassing");
  bind_infractions(ledger, 8, "PMC");
  EXPECT_EQ(text(8), "0 0 1.5 0 0 0 0");
}

TEST(Ledger, ReverbHeldItemsAndSeats) {
  ReverbSelection r;
  ReverbPreset hall;
  hall.name = "hall";
  hall.room = -1000;
  r.presets = {{3, hall}};
  r.selected = 3;
  r.reverb_on = true;
  auto first = select_reverb_request(r);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->preset->name, "hall");
  // A selection is reported once; asking again without a change gives nothing. Switching reverb
  // off is a change too and is reported once, as a request without a preset.
  EXPECT_EQ(select_reverb_request(r), std::nullopt);
  r.reverb_on = false;
  EXPECT_EQ(select_reverb_request(r), (request::Reverb{std::nullopt}));
  EXPECT_EQ(select_reverb_request(r), std::nullopt);

  HeldItems held;
  held.item_entry[40] = {5, 0, 0};
  // Item 40 is listed twice on purpose: one removal must take out both mentions and leave 41, as
  // well as drop the item's own entry, so that a second removal finds nothing.
  held.items_of[5] = {40, 41, 40};
  auto entry = remove_held_item(held, 40);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->holder, 5u);
  EXPECT_EQ(held.items_of[5], (std::vector<std::uint32_t>{41}));
  EXPECT_FALSE(remove_held_item(held, 40));

  EXPECT_FALSE(is_not_driver_seat("SEAT_Driver"));
  // The whole name has to match, so one extra digit is enough to make it another seat.
  EXPECT_TRUE(is_not_driver_seat("seat_driver2"));
}

TEST(Requests, DebugForms) {
  EXPECT_EQ(kq::debug(ScriptRequest{request::Layer{LayerOp::Reload, "x"}}), "Layer { op: Reload, name: \"x\" }");
  EXPECT_EQ(kq::debug(ScriptRequest{request::Remove{17}}), "Remove(17)");
  EXPECT_EQ(kq::debug(ScriptRequest{request::Music{std::nullopt}}), "Music(None)");
  // Puts a present position and a present number around an absent target, so Some and None are
  // seen side by side in one record.
  EXPECT_EQ(kq::debug(ScriptRequest{request::Goal{3, "Deliver", Position{1, 0.00001f, 100}, std::nullopt, 2.0f}}),
            "Goal { guid: 3, goal: \"Deliver\", location: Some([1.0, 1e-5, 100.0]), target: None, haste: Some(2.0) }");
}

TEST(LayerNatives, QueueAndComplete) {
  auto host = make_host();
  lua_State* L = host->L();
  // The callback keeps its arguments in a global so that later chunks can look at them.
  run_lua(L, "function f(...) got = {...} end");
  EXPECT_EQ(lua_string(L, "return tostring(Tq.LoadLayer('Layers_Static_Town', f, {1, 2}))"), "true");
  // A number is refused as a layer name and queues nothing, which is why only two requests are
  // taken below.
  EXPECT_EQ(lua_string(L, "return tostring(Tq.LoadLayer(42))"), "false");
  run_lua(L, "Tq.UnloadLayer('x')");
  auto requests = take_requests(*host->context);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(std::get<request::Layer>(requests[0]), (request::Layer{LayerOp::Load, "layers_static_town"}));
  // The completion finds the request by name in any case and runs the callback: first the extra
  // arguments 1 and 2, then the lower-case layer name, nil and true.
  EXPECT_TRUE(finish_layer_request(*host, "LAYERS_STATIC_TOWN", true).empty());
  EXPECT_EQ(lua_string(L, "return got[1] .. got[2] .. got[3] .. tostring(got[4]) .. tostring(got[5])"),
            "12layers_static_townniltrue");
  EXPECT_TRUE(host->context->loaded_layers.contains("layers_static_town"));
  host->context->loaded_layers.insert("x");
  // An unload that finishes with false leaves the layer marked as loaded; the later request that
  // finishes with true removes it.
  finish_layer_request(*host, "x", false);
  EXPECT_TRUE(host->context->loaded_layers.contains("x"));
  run_lua(L, "Tq.UnloadLayer('x')");
  finish_layer_request(*host, "x", true);
  EXPECT_FALSE(host->context->loaded_layers.contains("x"));
  // The bare prefix already counts as static, in any case, but one letter less does not.
  // AssetExists answers true even without an argument.
  EXPECT_EQ(lua_string(L, "return tostring(Tq.IsStaticLayer('LAYERS_STATIC')) .. tostring(Tq.IsStaticLayer('layers_stati'))"
                          " .. tostring(Tq.AssetExists()) .. tostring(Tq.UnloadingStaticLayers())"),
            "truefalsetruefalse");
}

TEST(Subtitles, Track) {
  std::vector<SubtitleRow> rows = {
      {std::nullopt, 1.2, "second", false}, {std::nullopt, 1.0, "first", false},
      {5.0, 0.0, "never", false},           {std::nullopt, 2.0, "always", true}};
  // With subtitles off, only the rows marked as always shown are kept.
  auto off = new_subtitle_track(rows, false);
  ASSERT_EQ(off.rows.size(), 1u);
  EXPECT_EQ(off.rows[0].text, "always");
  auto track = new_subtitle_track(rows, true);
  // The second argument is the current time and the third the step since the last call, so 0.9 +
  // 0.4 = 1.3, then + 2.9 = 4.2 and + 0.2 = 4.4.
  advance_subtitles(track, 0.9, 0.9);
  EXPECT_FALSE(track.line);
  EXPECT_EQ(track.next, 1u);  // the row without a time is passed over
  advance_subtitles(track, 1.3, 0.4);
  ASSERT_TRUE(track.line);
  // The rows at 1.0 and 1.2 fall due in the same step and are joined in time order, although they
  // were given the other way round.
  EXPECT_EQ(track.line->second, "first[n][n]second");
  // The new line starts with its full 3.0 seconds. The step of 2.9 leaves 0.1, so it is still
  // there at 4.2 and gone after the next 0.2.
  EXPECT_EQ(track.line->first, 3.0);
  advance_subtitles(track, 4.2, 2.9);
  EXPECT_TRUE(track.line);
  // Rows that are always shown have a slot of their own and do not replace the ordinary line.
  EXPECT_EQ(track.always_line->second, "always");
  advance_subtitles(track, 4.4, 0.2);
  EXPECT_FALSE(track.line);
  EXPECT_EQ(subtitle_table_for_movie("intro"), "Subtitles_intro");
  // This movie has its own table name instead of the usual prefix and movie name.
  EXPECT_EQ(subtitle_table_for_movie("01_VIK_01"), "VODIRUR");
}

TEST(SupportCatalogue, ReadsSortedItems) {
  auto host = make_host();
  lua_State* L = host->L();
  // Without the script tables the read succeeds with an empty list; it is not an error.
  auto none = read_support_items(L);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // The two tables share the key strike, so four rows make three items, sorted by key. The support
  // row wins for strike, which is why its name is not Other.
  run_lua(L, R"(
ZuvSupportData = {
  tSupportData = {
    strike = { sType = 'air', sName = 'Strike', nCashCost = 100, bActive = true,
               oSupport = { sModuleName = 'M', oDesignator = { sDesignationType = 'smoke' } } },
    crate = { sName = 'Crate', nFuelCost = 5 },
  },
  tFreebieData = { strike = { sName = 'Other' }, bonus = { sName = 'Bonus' } },
}
ZuvPmc = {
  GetSupportQty = function(k) if k == 'strike' then return 2.9 end return 'many' end,
  GetFreebieQty = function(k) if k == 'bonus' then error('no') end return 1 end,
}
)");
  auto items = read_support_items(L);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].key, "bonus");
  // GetFreebieQty raises for bonus, and the quantity falls back to 0 without failing the whole
  // read.
  EXPECT_EQ((*items)[0].freebie_qty, 0);
  EXPECT_EQ((*items)[1].key, "crate");
  // The crate has no oSupport table, so its module name stays empty.
  EXPECT_EQ((*items)[1].module_name, "");
  EXPECT_EQ((*items)[1].fuel_cost, 5);
  EXPECT_EQ((*items)[2].name, "Strike");
  // The script answers 2.9, and the fraction is dropped.
  EXPECT_EQ((*items)[2].support_qty, 2);
  EXPECT_EQ((*items)[2].designation_type, "smoke");
  EXPECT_TRUE((*items)[2].active);
}

TEST(HostServices, ShopSpawnAndLookups) {
  MissionScripts base;
  base.layers["b"] = {LayerObject{.id = 4, .guid = 60, .name = "Depot"}};
  // Layer a sorts first and holds the same id without a guid, so the lookup by id has to pass over
  // it to reach 60 in layer b.
  base.layers["a"] = {LayerObject{.id = 4, .name = "NoGuid"}};
  auto host = make_host({}, std::move(base));
  lua_State* L = host->L();
  run_lua(L, "__kq_shop = { fCallback = function(name, n) if name == 'boom' then error('broke') end return name == 'gun' end }");
  EXPECT_TRUE(buy_through_shop(*host, "gun", 3));
  EXPECT_FALSE(buy_through_shop(*host, "hat", 1));
  EXPECT_FALSE(buy_through_shop(*host, "boom", 2));
  EXPECT_EQ(host->log[0], "t=0.0 shop: 3 gun bought: true");
  // An error in the callback counts as a refusal. Its text is logged before the result line, so
  // boom takes entries 2 and 3 after one entry each for gun and hat.
  EXPECT_EQ(host->log[2], "  buy boom: test:1: broke");
  EXPECT_EQ(host->log[3], "t=0.0 shop: 2 boom bought: false");

  run_lua(L, R"(Tq.Spawn = function(what, x, y, z, yaw) spawned = what if what == 'neg' then return -1 end
  if what == 'big' then return 5e9 end return 12.7 end)");
  // The quotes and the trailing backslash must reach the script unchanged. Of the numeric answers,
  // 12.7 is cut to 12, -1 means no guid, and 5e9 is held at the largest 32-bit value.
  EXPECT_EQ(spawn_through_scripts(*host, "truck \"x\"\\", 1, 2, 3), 12u);
  EXPECT_EQ(lua_string(L, "return spawned"), "truck \"x\"\\");
  EXPECT_EQ(spawn_through_scripts(*host, "neg", 0, 0, 0), std::nullopt);
  EXPECT_EQ(spawn_through_scripts(*host, "big", 0, 0, 0), 4294967295u);

  EXPECT_EQ(find_layer_object_guid(*host, 4), 60u);
  EXPECT_EQ(guid_by_object_name(*host, "DEPOT"), std::nullopt);  // not in the context's objects
  host->context->objects[60] = new_object_record("Depot", {});
  EXPECT_EQ(guid_by_object_name(*host, "DEPOT"), 60u);
  update_object_pose(*host, 60, {1, 2, 3}, 0.5f);
  EXPECT_EQ(host->context->objects.at(60).position, (Position{1, 2, 3}));
  set_key_held(*host, 7, true, std::nullopt);
  EXPECT_EQ(host->context->held.at(7), 0.0);
  // Releasing a key erases its entry, so presence in the map is what marks it as held.
  set_key_held(*host, 7, false, std::nullopt);
  EXPECT_FALSE(host->context->held.contains(7));
  push_controller_input(*host, 9);
  EXPECT_EQ(host->context->pad_queue.back().second, 9u);
  std::map<std::string, std::uint32_t> names = {{"Exact", 3}};
  EXPECT_EQ(guid_by_exact_name(names, "Exact"), 3u);
  EXPECT_EQ(guid_by_exact_name(names, "exact"), std::nullopt);
}

}  // namespace
}  // namespace kq::game
