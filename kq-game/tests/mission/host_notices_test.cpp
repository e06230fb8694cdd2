/*
 * Feeds the host's reports about the game into the script context and checks what is stored or
 * passed on. Some reports go into bounded histories that events later read through
 * ContextEventWorld; some overwrite a single fact, such as who rides or swims; others call a
 * script callback or queue a request. Several drop a report that changes nothing or names an
 * unknown object, so the tests pair such calls with ones that do count. The clock is set by hand,
 * since entries carry the time they were made.
 */
#include "kq-game/mission/host_notices.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/events/event_world.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_string;
using testing::make_host;
using testing::run_lua;

// Runs the same overflow check on four histories through function objects: push adds an entry,
// while size and oldest read it back through the event world at the moment they are called.
TEST(HostNotices, HistoriesKeepTheirLastEntries) {
  auto host = make_host();
  ContextEventWorld world(*host->context);
  struct Case {
    const char* name;
    std::function<void(int)> push;
    std::function<std::size_t()> size;
    std::function<double()> oldest;
    std::size_t bound;
  };
  auto& c = *host->context;
  // The state names carry the index because a repeated state is not recorded; with one fixed name
  // the history would never fill.
  const std::vector<Case> cases = {
      {"texts", [&](int i) { push_host_text(*host, "Text" + std::to_string(i)); },
       [&] { return world.button_presses().size(); }, [&] { return world.button_presses()[0].time; }, 16},
      {"values", [&](int i) { record_value_history(*host, static_cast<std::uint32_t>(i)); },
       [&] { return world.context_actions().size(); }, [&] { return world.context_actions()[0].time; }, 16},
      {"states", [&](int i) { set_human_state(*host, 5, "State" + std::to_string(i)); },
       [&] { return world.state_transitions().size(); }, [&] { return world.state_transitions()[0].time; }, 32},
      {"meetings", [&](int) { push_meeting_notice(*host, 5, "met"); },
       [&] { return world.animation_events().size(); }, [&] { return world.animation_events()[0].time; }, 32},
  };
  for (const auto& k : cases) {
    // Pushes one entry more than the bound, with the clock at the index. For texts that is 0 to
    // 16, 17 pushes into 16 places, so the entry of time 0 is gone and the oldest has time 1.
    for (int i = 0; i <= static_cast<int>(k.bound); ++i) {
      host->clock = i;
      k.push(i);
    }
    EXPECT_EQ(k.size(), k.bound) << k.name;
    EXPECT_EQ(k.oldest(), 1.0) << k.name;  // the entry past the bound dropped the first
  }
  EXPECT_EQ(c.button_presses.back().button, "text16");  // lower-cased
  EXPECT_EQ(c.context_actions.back().guid, 16u);
}

TEST(HostNotices, HumanStatesRecordOnlyChanges) {
  auto host = make_host();
  auto& c = *host->context;
  set_human_state(*host, 7, "Upright.Idle");  // the same as the state before any: nothing
  EXPECT_TRUE(c.state_transitions.empty());
  host->clock = 2;
  set_human_state(*host, 7, "Upright.Run");
  set_human_state(*host, 7, "Upright.Run");
  ASSERT_EQ(c.state_transitions.size(), 1u);
  const auto& t = c.state_transitions[0];
  // The transition keeps the state left as well as the one entered. Upright.Idle was never stored
  // by a change, so it must come from the default for a human not seen before.
  EXPECT_EQ(std::tie(t.time, t.from, t.guid, t.to), std::make_tuple(2.0, std::string("Upright.Idle"), 7u, std::string("Upright.Run")));
}

TEST(HostNotices, ReportsCallTheScriptsWithTheirStage) {
  auto host = make_host();
  lua_State* L = host->L();
  auto& c = *host->context;
  EXPECT_FALSE(may_report(*host, 40, "Pmc"));  // no callback: no reporter
  EXPECT_TRUE(c.open_reports.empty());
  run_lua(L, R"(
heard = {}
Report.Init({ Callback = function(guid, stage)
  heard[#heard + 1] = type(guid) .. ':' .. tostring(stage)
  if stage == 1 then error('arrival broke', 0) end
end })
)");
  // Report.Init has to hold on to the script function, since the reports below call it long after
  // the Lua chunk has ended.
  ASSERT_TRUE(c.report_callback.is_function());
  // Asking is itself the first call: the script hears stage 0 here, then 1 on arrival and 2 on
  // stopping.
  EXPECT_TRUE(may_report(*host, 40, "Pmc"));
  report_arrived(*host, 40);
  report_stopped(*host, 40);
  report_stopped(*host, 41);  // not a reporter: called, nothing done
  EXPECT_EQ(lua_string(L, "return table.concat(heard, ' ')"),
            "userdata:0 userdata:1 userdata:2 userdata:2");
  // Only 40 was accepted as a reporter, so only 40 is handed out, and taking the list empties it.
  // Guid 41 still reached the callback, which explains the second userdata:2.
  EXPECT_EQ(take_finished_reporters(*host), (std::vector<std::pair<std::uint32_t, bool>>{{40, false}}));
  EXPECT_TRUE(take_finished_reporters(*host).empty());
  // The failure at stage 1 is kept as a print and does not end the report: stage 2 was still
  // delivered.
  EXPECT_EQ(c.prints, (std::vector<std::string>{"report: script: arrival broke"}));
}

TEST(HostNotices, FactsWrittenForTheNextStep) {
  auto host = make_host();
  auto& c = *host->context;
  c.objects[20] = new_object_record("jeep", {});
  seat_object(*host, 1, 20);
  EXPECT_EQ(c.objects.at(1).rides, 20u);
  unseat_object(*host, 1);
  EXPECT_EQ(c.objects.at(1).rides, std::nullopt);
  seat_object(*host, 999, 20);  // a guid without a record changes nothing
  mark_script_object_ready(*host, 20);
  EXPECT_TRUE(c.objects.at(20).ready);
  EXPECT_EQ(record_spawned_object(*host, 3, 4, {1, 2, 3}), std::nullopt);
  // The first call stores the position and has nothing earlier to answer. The second, with the
  // same 3 and 4, answers the stored 1, 2, 3 rather than its own 5, 6, 7.
  EXPECT_EQ(record_spawned_object(*host, 3, 4, {5, 6, 7}), (SpawnedObject{{1, 2, 3}, false}));

  set_script_view(*host, PlayerView{{0, 1, 0}, {0, 0, 1}, 1.0f, 1.5f, 400});
  ASSERT_TRUE(c.player_view);
  EXPECT_EQ(c.player_view->range, 400);
  set_scripts_subtitles(*host, false);
  set_scripts_tutorials(*host, true);
  // The context stores the opposite of what is told: enabled false becomes subtitles_off true, and
  // the script getters turn it back.
  EXPECT_TRUE(c.subtitles_off);
  EXPECT_FALSE(c.tutorials_off);
  EXPECT_EQ(lua_string(host->L(), "return tostring(Sys.SubtitlesEnabled()) .. tostring(Sys.TutorialsEnabled())"),
            "falsetrue");
  set_skip_to(*host, "contract_2", true);
  EXPECT_EQ(lua_string(host->L(), "return Sys.GetSkipMission() .. tostring(Sys.GetINIBriefing())"), "contract_2true");
  set_carrying(*host, true, 1, 20);
  EXPECT_EQ(c.carried.at(1), 20u);
  // Putting down needs only the carrier's guid; the entry goes although the object is given as 0.
  set_carrying(*host, false, 1, 0);
  EXPECT_FALSE(c.carried.contains(1));
  // Who swims is told whole each tick: one who left the water, or the game, is no longer named.
  set_swimmers(*host, {1, 0x31});
  EXPECT_EQ(lua_string(host->L(), "return tostring(Human.IsSwimming(1))"), "true");
  set_swimmers(*host, {0x31});
  EXPECT_EQ(c.swimmers, (std::set<std::uint32_t>{0x31}));
  set_controlled_object(*host, 1);
  EXPECT_EQ(c.controlled_object, 1u);
  c.pursuit.level = 3;
  clear_pursuit_state(*host);
  EXPECT_EQ(c.pursuit.level, 0);
}

TEST(HostNotices, MusicRegionsAndWeaponCounts) {
  auto host = make_host();
  auto& c = *host->context;
  c.music.active = true;
  c.music.sources["dock"]["calm"] = {"dock_calm"};
  c.music.sources["root"]["calm"] = {"root_calm"};
  c.music.root_source = "root";
  c.music.state = "calm";
  // The region comes as a hash and is matched to the hash of a source name. Without a region the
  // root source plays, so the two changes ask for dock_calm and then root_calm, both for the state
  // calm.
  set_music_region(*host, assets::hash_name("dock"));
  set_music_region(*host, assets::hash_name("dock"));  // no change: nothing more
  set_music_region(*host, std::nullopt);
  EXPECT_EQ(take_requests(c), (std::vector<ScriptRequest>{request::Music{"dock_calm"}, request::Music{"root_calm"}}));
  set_current_music_name(*host, "radio one");
  EXPECT_EQ(c.mission.music_name, "radio one");

  set_weapon_count(*host, "Grenade", 4);  // no owner: nothing
  c.mission.player_owner = 1;
  c.objects[0x40000010] = new_object_record("Grenade", {});
  c.held_items.item_entry[0x40000010] = {1, 0x40000010, 0};
  c.held_items.items_of[1] = {0x40000010};
  // The weapon is found by name among the items listed for the player owner. The guid in items_of
  // leads to the record named Grenade and to the item entry whose reserve goes from 0 to 4; both
  // maps have to hold the item.
  set_weapon_count(*host, "Grenade", 4);
  set_weapon_count(*host, "C4", 9);  // she holds none
  EXPECT_EQ(c.held_items.item_entry.at(0x40000010).reserve, 4u);
}

TEST(HostNotices, HerHealthDropWithStubArguments) {
  auto host = make_host();
  auto& c = *host->context;
  host->lua.shared->stub_args = true;
  // Leaves one event waiting, so that the health line has something to list after "pending:".
  run_lua(host->L(), "Event.Create('TimerRelative', {5}, function() end)");
  host->clock = 4;
  host->log.clear();
  set_object_health(*host, 1, 95);  // exactly 5 below: nothing
  // The drop is measured from the health last told, 95, so this is 15 and is logged. The call
  // before it stored 95 without a line.
  set_object_health(*host, 1, 80);
  set_object_health(*host, 2, 10);  // no record
  EXPECT_EQ(c.objects.at(1).health, 80);
  ASSERT_EQ(host->log.size(), 1u);
  EXPECT_TRUE(host->log[0].starts_with("  t=4.0 her health 95.0 -> 80.0; pending: TimerRelative{")) << host->log[0];
}

TEST(HostNotices, PostedEventsCarryThePlayerWhenAsked) {
  auto host = make_host();
  // A string stands in for the player, so the type of the posted data shows that the global
  // uPlayer was read. Without the flag the data stays empty.
  run_lua(host->L(), "uPlayer = 'her'");
  post_script_event(*host, "Arrived", true);
  post_script_event(*host, "Left", false);
  ASSERT_EQ(host->events->posted.size(), 2u);
  EXPECT_EQ(host->events->posted[0].data.type(), LUA_TSTRING);
  EXPECT_TRUE(host->events->posted[1].data.empty());
}

}  // namespace
}  // namespace kq::game
