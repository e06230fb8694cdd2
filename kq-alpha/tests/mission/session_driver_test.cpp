#include "kq-alpha/mission/session_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "kq-alpha/mission/hud_snapshot.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-alpha/tests/mission/fake_mission_world.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-alpha/tests/mission/mission_install.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/archive/lua.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

using testing::FakeMissionWorld;

// The layer "town" holds these two objects.
std::filesystem::path write_install(const alpha::testing::TempDir& dir, std::string init) {
  return alpha::testing::write_mission_install(dir, init, {{0x20, "Barrel 3"}, {0x21, "_Gate"}});
}

// Ticks until the reader's answer has been taken (bounded: the reader is a real thread).
void tick_until_read(MissionSession& s, MissionWorld& world) {
  for (int i = 0; i < 5000 && std::holds_alternative<ScriptsLoading>(s.scripts); ++i) {
    run_mission_session(s, world, 0);
    if (std::holds_alternative<ScriptsLoading>(s.scripts))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(MissionSession, ReadsTheArchiveOnItsThreadAndBootsThroughTheSceneHandlerAlone) {
  alpha::testing::TempDir dir;
  const auto data = write_install(dir,
                                  "Object.SetHealth(1, 5) Tq.SaveGame('slot') "
                                  "Object.SetPosition(1, 400, 0, 0) Tq.LoadLayer('town')");
  kq::ScopedLogCapture log;
  MissionSession s = start_mission_session(data, {{"driver", "__kq_driver_ran = true"}},
                                           dir.path() / "mission.log");
  FakeMissionWorld world;
  world.her.present = true;
  EXPECT_EQ(mission_hud_snapshot(s).status, "Reading the mission scripts...");
  tick_until_read(s, world);
  ASSERT_TRUE(running_host(s)) << (std::holds_alternative<ScriptsFailed>(s.scripts)
                                       ? std::get<ScriptsFailed>(s.scripts).text
                                       : std::string());
  EXPECT_TRUE(s.extra_snippets.empty());
  EXPECT_EQ(read_script_global(s, "__kq_driver_ran"), std::nullopt);  // a boolean is no number
  // The move of her went through the scene handler (a jump past 300 m raises the loading
  // screen); her health and the save were dropped.
  EXPECT_EQ(world.her.position, (Position{400, 0, 0}));
  EXPECT_TRUE(world.slots.loading_screen);
  EXPECT_EQ(world.her.health, 100.0f);
  EXPECT_TRUE(s.save_requests.empty());
  const auto lines = log.lines();
  EXPECT_EQ(lines.front(), "mission log: " + (dir.path() / "mission.log").string());
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.starts_with(
                                      "mission: the scripts' player is Rosalyn, 100 health, ") &&
                                  l.ends_with(" labels from template Lyn");
                         }),
            lines.end());
  // A request of a script step is carried out in full.
  ASSERT_TRUE(game::run_snippet(*running_host(s), "Object.SetHealth(1, 40)", "test"));
  for (int i = 0; i < 6; ++i) run_mission_session(s, world, 1.0f / 60.0f);
  EXPECT_EQ(world.her.health, 40.0f);
  EXPECT_FALSE(mission_hud_snapshot(s).status);
}

// A loaded save's cash and fuel go to the scripts once they run: after their boot, which is
// where the scripts' own PMC record comes into being.
TEST(MissionSession, ALoadedSavesResourcesReachTheScriptsAfterTheirBoot) {
  alpha::testing::TempDir dir;
  const auto data = write_install(dir, R"(
local cash, fuel = 100, 1
rawset(getfenv(0), 'ZuvPmc', { GetCashQty = function() return cash end, GetFuelQty = function() return fuel end,
  AddCashQty = function(n) cash = cash + n end, AddFuelQty = function(n) fuel = fuel + n end })
rawset(getfenv(0), 'pmc_text', function() return cash .. '/' .. fuel end))");
  kq::ScopedLogCapture log;
  MissionSession s = start_mission_session(data, {}, dir.path() / "mission.log");
  s.pending_resources = MissionSession::SavedResources{1250.5, 30, {}};
  FakeMissionWorld world;
  world.her.present = true;
  tick_until_read(s, world);
  ASSERT_TRUE(running_host(s));
  EXPECT_FALSE(s.pending_resources);
  lua_State* L = running_host(s)->L();
  ASSERT_EQ(luaL_dostring(L, "return pmc_text()"), 0);
  EXPECT_EQ(std::string(lua_tostring(L, -1)), "1250.5/30");
  lua_pop(L, 1);
  EXPECT_EQ(s.scripts_cash_fuel, (std::pair<float, float>{1250.5f, 30.0f}));
}

// Each tick the host learns who swims and what she controls, for the scripts' questions.
TEST(MissionSession, TheScriptsLearnWhoSwimsWhatSheControlsAndWhatFlies) {
  struct Case {
    const char* name;
    bool present, swimming, seated;
    std::set<std::uint32_t> swimmers;
    std::optional<std::uint32_t> controlled;
  };
  for (const Case& c : std::vector<Case>{
           {"on foot", true, false, false, {0x31}, 1u},
           {"swimming", true, true, false, {1u, 0x31}, 1u},
           {"seated", true, false, true, {0x31}, 0x50u},
           {"absent", false, true, false, {0x31}, std::nullopt},
       }) {
    auto s = testing::running_session();
    FakeMissionWorld world;
    world.her.present = c.present;
    world.her.swimming = c.swimming;
    world.her.seat_state = c.seated ? 1 : 0;
    // The vehicles the scripts know that fly: not one without a guid.
    world.vehicle_list = {VehicleRecord{.guid = 0x50}, VehicleRecord{.guid = 0x51, .flying = true},
                          VehicleRecord{.flying = true}};
    world.people_list = {PersonRecord{.guid = 0x30}, PersonRecord{.guid = 0x31, .swimming = true}};
    auto& host = testing::host_of(s);
    host.context->player_character = 1;
    run_mission_session(s, world, 0);
    EXPECT_EQ(host.context->swimmers, c.swimmers) << c.name;
    EXPECT_EQ(host.context->controlled_object, c.controlled) << c.name;
    EXPECT_EQ(host.context->flying_vehicles, std::set<std::uint32_t>{0x51}) << c.name;
  }
}

// With physics the game flies the scripts' delivery from where the carrier stands and the
// scripts hear of it when the flight releases; without, the host completes it at once (nothing
// would fly it).
TEST(MissionSession, TheGameFliesTheScriptsDeliveryFromTheCarrierAndTellsThemOnRelease) {
  for (const bool physics : {true, false}) {
    auto s = testing::running_session();
    FakeMissionWorld world;
    world.physics = physics;
    testing::add_object(s, 0x60, "Heli", {230, 60, 200});
    auto& host = testing::host_of(s);
    run_mission_session(s, world, 0);
    ASSERT_TRUE(game::run_snippet(host,
                                  "arrived = 0\n"
                                  "Ai.Goal({AIGuid = 96, Goal = 'Deliver', Location = {200, 7, 200},\n"
                                  "         Callback = function() arrived = arrived + 1 end})",
                                  "deliver"));
    run_mission_session(s, world, kScriptStep);
    ASSERT_EQ(world.orders.size(), 1u) << physics;
    lua_State* L = host.L();
    const auto arrivals = [&] {
      lua_getglobal(L, "arrived");
      const lua_Number n = lua_tonumber(L, -1);
      lua_pop(L, 1);
      return n;
    };
    if (!physics) {
      EXPECT_EQ(arrivals(), 1);
      continue;
    }
    EXPECT_EQ(world.orders[0].from, (Position{230, 60, 200}));
    EXPECT_EQ(world.orders[0].to, (Position{200, 7, 200}));
    EXPECT_EQ(arrivals(), 0);
    world.releases = {DeliveryResult{0x60, {200, 7, 200}, {}}};
    run_mission_session(s, world, 0);
    EXPECT_EQ(arrivals(), 1);
    EXPECT_EQ(host.context->objects.at(0x60).position, (Position{200, 7, 200}));
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "t=0.1 0x60 arrived at Deliver"),
              host.log.end());
    // A second release of the same flight tells them nothing more.
    world.releases = {DeliveryResult{0x60, {200, 7, 200}, {}}};
    run_mission_session(s, world, 0);
    EXPECT_EQ(arrivals(), 1);
  }
}

// The running shot is placed each tick over her shoulder toward its target; a target the host
// does not know leaves her camera alone.
TEST(MissionSession, TheScriptsCameraShotIsPlacedOverHerShoulder) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  world.her.present = true;
  world.her.position = {0, 0, 0};
  testing::add_object(s, 0x60, "Target", {0, 0, 10});
  world.slots.camera_shot = CameraShotSlot{"ShotRight", 1, 0x60};
  run_mission_session(s, world, 0);
  ASSERT_TRUE(world.slots.camera_shot_view);
  EXPECT_EQ(*world.slots.camera_shot_view, over_shoulder_shot("ShotRight", {0, 0, 0}, {0, 0, 10}));
  world.slots.camera_shot = CameraShotSlot{"ShotRight", 1, 0x61};
  run_mission_session(s, world, 0);
  EXPECT_FALSE(world.slots.camera_shot_view);
}

TEST(MissionSession, StepsRunAtTenASecondOfGameTime) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  auto& host = testing::host_of(s);
  for (int i = 0; i < 5; ++i) run_mission_session(s, world, 1.0f / 60.0f);
  EXPECT_EQ(host.clock, 0.0);
  run_mission_session(s, world, 1.0f / 60.0f);  // the sixth 1/60 reaches 0.1 in f32
  EXPECT_NEAR(host.clock, 0.1, 1e-9);
  auto t = testing::running_session();
  run_mission_session(t, world, 0.25f);
  EXPECT_NEAR(testing::host_of(t).clock, 0.2, 1e-9);
  EXPECT_NEAR(t.step_clock, 0.05f, 1e-6);
}

// Each script step the game gets the people the host seats on layer objects, and the host
// where the game drew them; a dead occupant leaves his seat, and a prop whose seats are all
// left goes from the list, which the game is still given (empty) so that its riders go.
TEST(MissionSession, PropSeatsGoToTheGameAndTheirRidersPosesComeBack) {
  const std::vector<game::LayerObject> layer = {
      game::LayerObject{.id = 0x2000, .guid = 0x2000, .name = "Nest 1",
                        .members = {{"Soldier A", "seat_gunner"}, {"Soldier B", "0000b00c"}}},
      game::LayerObject{.id = 0x2001, .guid = 0x2001, .name = "Rock"},
  };
  auto s = testing::running_session({{"layers_static_nest", layer}});
  auto& host = testing::host_of(s);
  const Guid gunner = game::kFirstSpawnGuid, loader = game::kFirstSpawnGuid + 1;
  FakeMissionWorld world;
  world.rider_poses = {{gunner, {1, 2, 3}, 0.5f}, {0x7777, {9, 9, 9}, 0}};  // one the host lacks
  run_mission_session(s, world, 0);
  EXPECT_FALSE(world.prop_seats) << "no script step, no list";
  run_mission_session(s, world, kScriptStep);
  using hijack::PropSeatList;
  ASSERT_TRUE(world.prop_seats);
  EXPECT_EQ(*world.prop_seats, (std::vector<PropSeatList>{
                                   {0x2000, {{"seat_gunner", gunner, "Soldier A"}, {"0000b00c", loader, "Soldier B"}}}}));
  EXPECT_EQ(host.context->objects.at(gunner).position, (Position{1, 2, 3}));
  EXPECT_FLOAT_EQ(host.context->objects.at(gunner).yaw, 0.5f);
  EXPECT_FALSE(host.context->objects.contains(0x7777));

  host.context->objects.at(loader).alive = false;
  run_mission_session(s, world, kScriptStep);
  EXPECT_EQ(*world.prop_seats, (std::vector<PropSeatList>{{0x2000, {{"seat_gunner", gunner, "Soldier A"}}}}));
  host.context->objects.at(gunner).alive = false;
  run_mission_session(s, world, kScriptStep);
  EXPECT_EQ(*world.prop_seats, std::vector<PropSeatList>{});
}

TEST(MissionSession, AFailedReaderStopsTheScriptsButTheClocksRunOn) {
  alpha::testing::TempDir dir;
  kq::ScopedLogCapture log;
  MissionSession s = start_mission_session(dir.path(), {}, dir.path() / "m.log",
                                           [](const std::filesystem::path&) -> ScriptsMessage {
                                             return std::unexpected(std::string("boom"));
                                           });
  s.caption = Caption{1, "a", "b", "b"};
  s.contract_done = true;
  FakeMissionWorld world;
  tick_until_read(s, world);
  ASSERT_TRUE(std::holds_alternative<ScriptsFailed>(s.scripts));
  EXPECT_EQ(std::get<ScriptsFailed>(s.scripts).text, "could not read the scripts: boom");
  run_mission_session(s, world, 0.5f);
  EXPECT_FLOAT_EQ(s.caption_age, 0.5f);
  EXPECT_FLOAT_EQ(s.contract_done_clock, 0.5f);
  EXPECT_EQ(mission_hud_snapshot(s).status,
            "Mission scripts stopped: could not read the scripts: boom");
  EXPECT_FALSE(mission_hud_snapshot(s).caption);
  EXPECT_EQ(log.lines().back(), "mission: could not read the scripts: boom");
  s.log.reset();
  std::ifstream in(dir.path() / "m.log");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "could not read the scripts: boom");
  // A reader gone without an answer.
  auto [tx, rx] = kq::unbounded_channel<ScriptsMessage>();
  { auto gone = std::move(tx); }
  MissionSession t;
  t.scripts = ScriptsLoading{std::move(rx)};
  run_mission_session(t, world, 0);
  EXPECT_EQ(std::get<ScriptsFailed>(t.scripts).text, "script reader stopped");
}

TEST(MissionSession, WithoutALogTheLinesVanish) {
  alpha::testing::TempDir dir;
  kq::ScopedLogCapture log;
  const auto path = dir.path() / "no" / "such" / "kq-alpha-mission.log";
  MissionSession s = start_mission_session(dir.path(), {}, path,
                                           [](const std::filesystem::path&) -> ScriptsMessage {
                                             return std::unexpected(std::string("x"));
                                           });
  EXPECT_FALSE(s.log);
#ifdef _WIN32
  // The system's own text, which Windows words its own way ("Path not found").
  EXPECT_TRUE(log.lines().front().starts_with("no mission log (" + path.string() + "): ")) << log.lines().front();
#else
  EXPECT_EQ(log.lines().front(),
            "no mission log (" + path.string() + "): No such file or directory");
#endif
  write_mission_log_line(s, "dropped");
  write_mission_log(s, {"also", "dropped"});
}

TEST(MissionSession, TheLoadReportComesOnceAfter15Seconds) {
  auto s = testing::running_session();
  s.load_report_pending = true;
  FakeMissionWorld world;
  world.her.present = true;
  world.her.position = {1.4f, 2.6f, -3.5f};
  kq::ScopedLogCapture log;
  run_mission_session(s, world, 14.9f);
  EXPECT_TRUE(s.load_report_pending);
  run_mission_session(s, world, 0.1f);
  EXPECT_FALSE(s.load_report_pending);
  auto lines = log.lines();
  const auto report = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("load: ") || l.starts_with("mission: the contracts' states: ");
  });
  ASSERT_NE(report, lines.end());
  EXPECT_TRUE(report->starts_with("mission: the contracts' states: ") ||
              report->ends_with("she is at (1, 3, -4)"))
      << *report;
}

}  // namespace
}  // namespace kq::alpha::mission
