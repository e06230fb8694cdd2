/*
 * Runs the HUD thread's entry function against real channels and a temporary data folder, and in
 * other tests calls its set-up directly to inspect the state it leaves. The fixture writes an
 * archive and supplies the mission and the services through callbacks, and its fake Flash records
 * what it receives in a `Seen` shared with the test. While the thread runs, requests go in by one
 * channel, replies come back by the other, and `Seen` is read under its mutex. The request sender
 * must be dropped before a join, because the thread otherwise keeps waiting for requests.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kq-alpha/gamehud/hud_thread.hpp"
#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::alpha::gamehud::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, named from the run's seed and the test's name.
class HudThread : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / kq::format("kq-hudthread-{}", ::testing::UnitTest::GetInstance()->random_seed());
    folder /= ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The same seed and test name give the same path again, so what an aborted run left there is
    // cleared first; the missing-archive test depends on an empty folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  void write_archive(std::string_view name) {
    auto bytes = assets::testing::WadBuilder{}.build();
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before any set-up opens it.
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  }
  HudThreadInputs inputs(std::string scripts) {
    HudThreadInputs in;
    in.data_folder = folder;
    // `scripts` is captured by value because the callback outlives this call and may run on the
    // HUD thread.
    in.load_mission = [scripts](assets::WadArchive) -> std::expected<MissionData, std::string> {
      MissionData m;
      // The "create gui" snippet imports the dialog-box module first; the globals the snippet
      // needs are made there.
      if (!scripts.empty()) m.scripts.scripts.emplace_back(assets::hash_name("zuvguidialogbox"), source_chunk(scripts));
      return m;
    };
    // The services are built when the callback is called, and every `FakeFlash` made this way
    // shares the fixture's `seen`. That is how a test reads what happened inside a service it
    // never holds itself.
    in.make_services = [seen = seen] {
      HudServices s = null_hud_services();
      auto flash = std::make_unique<FakeFlash>(seen);
      // A pause menu movie, so that every request's keys reach the Flash pass.
      flash->movies.push_back({1, "pause_menu"});
      s.flash = std::move(flash);
      return s;
    };
    return in;
  }
  fs::path folder;
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
};

// Globals the "create gui" snippet needs from the game's scripts.
const std::string kGuiScripts = R"(
local G = getfenv(0)
G.Sys.StringToGuid = function(s) return s end
G.ZuvGuiManager = { CreateGui = function(me) G.__created = me end }
G.Tq.FindPointFromCamera = function(a) return "engine", a end
)";

// No archive is written here, so opening vz.wad fails and the thread answers with an end reply
// that starts with the full path.
TEST_F(HudThread, MissingArchiveEndsWithItsPath) {
  auto [req_tx, req_rx] = kq::unbounded_channel<HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<HudReply>();
  std::thread t(hud_thread_main, inputs(kGuiScripts), std::move(req_rx), std::move(rep_tx));
  { auto gone = std::move(req_tx); }
  auto reply = rep_rx.recv();
  t.join();
  ASSERT_TRUE(reply);
  ASSERT_TRUE(std::holds_alternative<HudEnd>(*reply));
  EXPECT_TRUE(std::get<HudEnd>(*reply).text.starts_with((folder / "vz.wad").string() + ": ")) << std::get<HudEnd>(*reply).text;
  // The join has already happened, so nothing more can arrive: the failure gave exactly one reply.
  EXPECT_FALSE(rep_rx.try_recv());
}

TEST_F(HudThread, CreateGuiRaisingEndsTheSetUp) {
  write_archive("vz.wad");
  auto [req_tx, req_rx] = kq::unbounded_channel<HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<HudReply>();
  // `ZuvGuiManager` is a number here, so looking up `CreateGui` on it raises a Lua error inside
  // the snippet. The end reply has to name the snippet that failed.
  auto in = inputs("local G = getfenv(0) G.Sys.StringToGuid = function(s) return s end G.ZuvGuiManager = 3");
  std::thread t(hud_thread_main, std::move(in), std::move(req_rx), std::move(rep_tx));
  { auto gone = std::move(req_tx); }  // a set-up that succeeded would end at its first wait
  auto reply = rep_rx.recv();
  t.join();
  ASSERT_TRUE(reply && std::holds_alternative<HudEnd>(*reply));
  EXPECT_NE(std::get<HudEnd>(*reply).text.find("create gui"), std::string::npos) << std::get<HudEnd>(*reply).text;
}

TEST_F(HudThread, WaitingRequestsFoldIntoOneTurn) {
  // The front end hands every key event to the Flash pass.
  write_archive("shell.wad");
  auto [req_tx, req_rx] = kq::unbounded_channel<HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<HudReply>();
  // The folded turn must step by the sum of the three: 0.016 + 0.017 + 0.018 = 0.051.
  const double times[] = {0.016, 0.017, 0.018};
  for (std::uint32_t i = 0; i < 3; ++i) {
    HudRequest r = plain_request(times[i]);
    // Each request carries a different key, 100, 101 and 102, so a lost or reordered event shows
    // in the comparison below.
    r.key_events = {{100 + i, 1}};
    r.contract_name = kq::format("c{}", i);
    ASSERT_TRUE(req_tx.send(std::move(r)));
  }
  // Queued before the thread starts, so all three wait when it first looks.
  auto in = inputs(kGuiScripts);
  in.front_end = true;
  std::thread t(hud_thread_main, std::move(in), std::move(req_rx), std::move(rep_tx));
  auto reply = rep_rx.recv();
  ASSERT_TRUE(reply);
  // The streamed `std::get` is evaluated only when the assertion fails, so it does not throw on a
  // frame reply.
  ASSERT_TRUE(std::holds_alternative<HudFrame>(*reply)) << std::get<HudEnd>(*reply).text;
  {
    std::lock_guard lock(seen->mutex);
    // One Flash step for three requests shows that they were folded and not run one after another.
    ASSERT_EQ(seen->flash_steps.size(), 1u);
    EXPECT_DOUBLE_EQ(seen->flash_steps[0], 0.051);
    EXPECT_EQ(seen->flash_keys[0], (std::vector<HudKeyEvent>{{100, 1}, {101, 1}, {102, 1}}));
  }
  // Frame times of 3 s and NaN are used as 0.25 s.
  ASSERT_TRUE(req_tx.send(plain_request(3.0)));
  ASSERT_TRUE(rep_rx.recv());
  ASSERT_TRUE(req_tx.send(plain_request(std::numeric_limits<double>::quiet_NaN())));
  ASSERT_TRUE(rep_rx.recv());
  ASSERT_TRUE(req_tx.send(plain_request(0)));
  ASSERT_TRUE(rep_rx.recv());
  {
    std::lock_guard lock(seen->mutex);
    ASSERT_EQ(seen->flash_steps.size(), 4u);
    // The first entry is the folded 0.051 step, so the comparison starts after it. A frame time of
    // 0 stays 0 and is not raised.
    EXPECT_EQ(std::vector<double>(seen->flash_steps.begin() + 1, seen->flash_steps.end()),
              (std::vector<double>{0.25, 0.25, 0}));
  }
  // Dropping the request channel ends the thread at its next wait.
  { auto gone = std::move(req_tx); }
  t.join();
}

TEST_F(HudThread, SetUpOfTheGameHud) {
  write_archive("vz.wad");
  HudThreadInputs in = inputs(kGuiScripts);
  in.hero = 2;
  in.hero_health = 300;
  // Set-up runs on the test's own thread here, so the Lua state and the host can be read without
  // locking.
  auto state = set_up_hud(std::move(in));
  ASSERT_TRUE(state) << state.error();
  lua_State* L = state->host->L();
  EXPECT_EQ(state->mode, 0);
  EXPECT_EQ(state->host->context->objects.at(0x60000000).name, "Carbine");
  EXPECT_EQ(state->host->context->objects.at(0x60000003).name, "Satellite Designator");
  EXPECT_EQ(state->host->context->objects.at(0x60000005).name, "");
  // Object 1 is the player; hero 2 gives "Dario" in the name table, stored in lower case on the
  // object.
  EXPECT_EQ(state->host->context->objects.at(1).name, "dario");
  EXPECT_EQ(state->english_store, nullptr);  // absent, and nothing said about it
  EXPECT_EQ(lua_text(L, "return __created"), "0x1");
  // The joined text is "0x1" for the local player, "0x1" for the first of all players and 0 for
  // the cash.
  EXPECT_EQ(lua_text(L, "return Player.GetLocalPlayer() .. Player.GetAllPlayers()[1] .. Player.GetCash()"), "0x10x10");
  // The view point: the engine's answer unless the HUD holds one.
  EXPECT_EQ(lua_text(L, "local a, b = Tq.FindPointFromCamera(5) return a .. b"), "engine5");
  // Once this global holds a point, its three numbers are returned in place of the engine's
  // answer.
  run_lua(L, "__kq_hud_view = {1, 2, 3}");
  EXPECT_EQ(lua_text(L, "local a, b, c = Tq.FindPointFromCamera(5) return a .. b .. c"), "123");
  // Every `LTILibName` call is queued as its name and its argument's text.
  run_lua(L, "LTILibName.LTIVideoSetVsync() LTILibName.applyChanges(3)");
  // A call without an argument is queued with empty text, hence nothing after the first equals
  // sign.
  EXPECT_EQ(lua_text(L, "local t = {} for _, e in ipairs(__kq_lti) do t[#t + 1] = e[1] .. '=' .. e[2] end return table.concat(t, ' ')"),
            "LTIVideoSetVsync= applyChanges=3");
}

// The radar's region entries resolve against the region objects of the mission's layers.
TEST_F(HudThread, SetUpOfTheGameHudKeepsTheLayersRegions) {
  write_archive("vz.wad");
  HudThreadInputs in = inputs(kGuiScripts);
  // The capture copies the fixture's loader before the assignment replaces it, so the wrapper
  // calls the old loader and not itself.
  in.load_mission = [load = in.load_mission](assets::WadArchive wad) {
    auto m = load(std::move(wad));
    game::LayerObject zone;
    zone.guid = 0x1030;
    zone.position = {100, 5, 200};
    zone.yaw = 0.5f;
    zone.region = std::vector<std::pair<float, float>>{{0, 0}, {10, 0}, {10, 10}};
    game::LayerObject rock;
    // The rock has no region, so neither map below may hold 0x1030's neighbour 0x1000.
    rock.guid = 0x1000;
    if (m) m->scripts.layers["island_static"] = {zone, rock};
    return m;
  };
  auto state = set_up_hud(std::move(in));
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->region_shapes, (RegionShapes{{0x1030, {{0, 0}, {10, 0}, {10, 10}}}}));
  ASSERT_EQ(state->region_placements.size(), 1u);
  const RegionPlacement& at = state->region_placements.at(0x1030);
  // The placement takes x = 100 and z = 200 from the position and the yaw as heading; the height
  // of 5 has no place in it.
  EXPECT_EQ((std::array<float, 3>{at.x, at.z, at.heading}), (std::array<float, 3>{100, 200, 0.5f}));
}

TEST_F(HudThread, SetUpOfTheFrontEnd) {
  write_archive("shell.wad");
  HudThreadInputs in = inputs(kGuiScripts);
  in.front_end = true;
  bool stand_ins = false;
  // Capturing the flag by reference is sound because set-up calls this on the same thread, while
  // the flag is in scope.
  in.install_shell_stand_ins = [&](game::ScriptHost&) -> std::expected<void, std::string> {
    stand_ins = true;
    return {};
  };
  auto state = set_up_hud(std::move(in));
  ASSERT_TRUE(state) << state.error();
  EXPECT_TRUE(stand_ins);
  EXPECT_EQ(state->mode, 1);
  // The front end gets no weapon display objects and, below, no `LTILibName` queue.
  EXPECT_FALSE(state->host->context->objects.contains(0x60000000));
  EXPECT_EQ(lua_text(state->host->L(), "return tostring(rawget(_G, '__kq_lti'))"), "nil");
}

TEST(HudThreadNames, FirstNameWrapsInEightBits) {
  // 255 and 0 share a name. The turn tests use 255 for a player without a hero.
  EXPECT_EQ(setup_first_name(255), "Torben");
  EXPECT_EQ(setup_first_name(0), "Torben");
  EXPECT_EQ(setup_first_name(1), "Rosalyn");
  EXPECT_EQ(setup_first_name(2), "Dario");
}

}  // namespace
}  // namespace kq::alpha::gamehud::testing
