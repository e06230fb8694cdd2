// The frame's HUD view: the overlay's data from the player's part and the scripts' snapshot,
// the hijack prompt, and the whole view of a frame on the small island.
#include "kq-alpha/app/hud_snapshot.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha {
namespace {

using game::testing::IslandGame;

// Checks how a frame's HUD view is put together. overlay_hud_data merges the player's HudFrame
// with the scripts' snapshot, which may be null, and a view matrix, which may be missing.
// hijack_prompt decides from the game's hijack state whether a line is offered. build_hud_snapshot
// joins these for a whole frame and adds the HUD's own request, into which it moves the script
// calls recorded since the last frame, so building a view also changes the game.
TEST(FrameHudView, TheWeaponLineNamesTheWeaponInHand) {
  struct Case {
    std::uint8_t slot, second;
    std::string weapon;
    std::uint8_t launcher_kind;
  };
  // launcher_kind tells what is in hand and so stays 0 with the rifle out, while second_kind
  // passes on what is carried either way. Slot 1 with nothing carried falls back to the rifle's
  // name instead of showing an empty weapon's.
  const std::vector<Case> cases = {
      {0, 1, "Carbine", 0},                  // the rifle in hand, an RPG carried
      {1, 1, "RPG-7", 1},                    // the RPG in hand
      {1, 2, "RPG-7", 2},                    // a grenade launcher in hand
      {1, combat::kNoSecond, "Carbine", 0},  // nothing carried beside the rifle
  };
  IslandGame island;
  for (const Case& c : cases) {
    game::HudFrame f;
    f.active_slot = c.slot;
    f.launcher_kind = c.second;
    f.rifle_name = "Carbine";
    f.launcher_name = "RPG-7";
    // Having this pair is what turns show_counts on; the next test leaves it unset and expects no
    // counts.
    f.ammo = std::pair{12u, 90u};
    const pause::OverlayHudData d = overlay_hud_data(island.game, f, nullptr, std::nullopt);
    EXPECT_EQ(d.weapon_name, c.weapon);
    EXPECT_EQ(d.launcher_kind, c.launcher_kind);
    EXPECT_EQ(d.second_kind, c.second);
    EXPECT_TRUE(d.show_counts);
    EXPECT_EQ(d.loaded, 12u);
    EXPECT_EQ(d.reserve, 90u);
  }
}

TEST(FrameHudView, ThePlayersPartAndTheScriptsSnapshotFillTheOverlay) {
  IslandGame island;
  game::HudFrame f;
  f.status_text = "Arriving...";
  f.health_percent = 64;
  f.camera_follows_hero = true;
  f.prompt = "Take Ammo";
  f.get_in_name = "Jeep";
  f.designator.flash = 0.5f;
  f.designator.fade = 0.25f;
  pause::OverlayHudData d = overlay_hud_data(island.game, f, nullptr, render::identity_matrix());
  EXPECT_FALSE(d.mission_hud);
  EXPECT_EQ(d.top_message, "Arriving...");
  EXPECT_EQ(d.health, 64.0f);
  EXPECT_TRUE(d.playing);
  EXPECT_TRUE(d.camera_valid);
  ASSERT_TRUE(d.prompt);
  EXPECT_EQ(d.prompt->text, "Take Ammo");
  EXPECT_EQ(d.nearby_vehicle, "Jeep");
  EXPECT_EQ(d.flash, 0.5f);
  EXPECT_EQ(d.fade, 0.25f);  // the designator's fade while no scripts run
  EXPECT_FALSE(d.show_counts);
  ASSERT_TRUE(d.player_position);

  mission::MissionHudSnapshot s;
  s.status = "Reading the mission scripts...";
  s.objectives = {"Find the radio"};
  s.tutorial = std::pair{std::string("Press E to use"), std::string("Press [use] to use")};
  s.caption = mission::SnapshotCaption{true, "Radio found", 3, "obj_radio_cpl", "Radio found"};
  s.contract_banner = true;
  s.screen_fade = 0.75f;
  // The flat colour numbers are regrouped on the way to the overlay: 10, 20, 30 become the ring's
  // triple, and the blip's 1, 2, 3, 4 become a group of four.
  s.disc_markers.push_back({{1, 2, 3}, 5, 10, 20, 30});
  s.blip_markers.push_back({"HUD_objective_radio", {4, 5, 6}, 1, 2, 3, 4, 10, 200, 16});
  // The same frame goes in again, so what differs comes from the other two arguments: without a
  // matrix the camera is not valid although the frame still follows her, and the snapshot's fade
  // of 0.75 replaces the designator's 0.25.
  d = overlay_hud_data(island.game, f, &s, std::nullopt);
  EXPECT_TRUE(d.mission_hud);
  EXPECT_FALSE(d.camera_valid);
  EXPECT_EQ(d.fade, 0.75f);
  EXPECT_EQ(d.info_line, "Reading the mission scripts...");
  EXPECT_EQ(d.objectives, std::vector<std::string>{"Find the radio"});
  EXPECT_EQ(d.hint_box, "Press E to use");
  EXPECT_TRUE(d.contract_complete);
  EXPECT_FALSE(d.waiting_for_enter);
  EXPECT_EQ(d.objective_banner, "Radio found");
  EXPECT_TRUE(d.objective_completed);
  ASSERT_EQ(d.rings.size(), 1u);
  EXPECT_EQ(d.rings[0], (pause::WorldRing{{1, 2, 3}, 5, {10, 20, 30}}));
  ASSERT_EQ(d.markers.size(), 1u);
  EXPECT_EQ(d.markers[0],
            (pause::WorldMarker{"HUD_objective_radio", {4, 5, 6}, {1, 2, 3, 4}, 10, 200, 16}));
}

// The prompt needs running scripts, an entrance in reach, no hijack stage and no hijack in
// progress. Each block is undone before the next is set, so a missing prompt has a single cause.
TEST(FrameHudView, TheHijackPromptShowsOnlyWhileTheScriptsRunAndNoHijackDoes) {
  IslandGame island;
  game::Game& g = island.game;
  hijack::EntranceInReach entrance;
  entrance.vehicle_name = "Jeep";
  g.hijack.entrance = entrance;
  EXPECT_EQ(hijack_prompt(g), std::nullopt);  // the scripts have not come up
  g.hijack.script_host = hijack::ScriptsRunning{};
  EXPECT_EQ(hijack_prompt(g), "Hijack Jeep");
  g.hijack.stage = hijack::HijackStage::Zero;
  EXPECT_EQ(hijack_prompt(g), std::nullopt);
  g.hijack.stage.reset();
  g.hijack_game.hijack_in_progress = true;
  EXPECT_EQ(hijack_prompt(g), std::nullopt);
  g.hijack_game.hijack_in_progress = false;
  g.hijack.entrance.reset();
  EXPECT_EQ(hijack_prompt(g), std::nullopt);
}

TEST(FrameHudView, AFrameOnTheIslandSeesHerThroughTheCamera) {
  IslandGame island;
  game::Game& g = island.game;
  g.hijack.script_host = hijack::ScriptsRunning{};
  hijack::EntranceInReach entrance;
  entrance.vehicle_name = "Jeep";
  g.hijack.entrance = entrance;
  const HudView view = build_hud_snapshot(g, nullptr, 60, 16.0f / 9);
  EXPECT_TRUE(view.game_running);
  ASSERT_TRUE(view.hud_input);
  EXPECT_FALSE(view.hud_data.mission_hud);
  EXPECT_TRUE(view.hud_data.camera_valid);
  ASSERT_TRUE(view.hud_data.player_position);
  // Her own position projects inside the view's clip volume.
  const auto& p = *view.hud_data.player_position;
  // The point is taken 1 above her position. Clip w has to be positive before the divide means
  // anything, since a point behind the camera could also land between -1 and 1; x and y over w
  // then have to stay within that range.
  const render::Vec4 clip =
      render::mul(view.hud_data.view_projection, render::Vec4{p[0], p[1] + 1, p[2], 1});
  EXPECT_GT(clip[3], 0.01f);
  EXPECT_LE(std::abs(clip[0] / clip[3]), 1.0f);
  EXPECT_LE(std::abs(clip[1] / clip[3]), 1.0f);
  ASSERT_TRUE(view.prompt);
  EXPECT_EQ(view.prompt->text, "Hijack Jeep");
  ASSERT_TRUE(view.hud_data.prompt);
  EXPECT_EQ(view.hud_data.prompt->text, "Hijack Jeep");
}

// Her PDA open in the game is the HUD's PDA asked for; closed, it is not.
TEST(FrameHudView, HerOpenPdaAsksTheHudForIt) {
  IslandGame island;
  game::Game& g = island.game;
  EXPECT_FALSE(build_hud_snapshot(g, nullptr, 60, 16.0f / 9).hud_input->pda_wanted);
  g.designator.pda_open = true;
  EXPECT_TRUE(build_hud_snapshot(g, nullptr, 60, 16.0f / 9).hud_input->pda_wanted);
}

TEST(FrameHudView, TheHijackScriptsCallsRideInTheHudRequest) {
  IslandGame island;
  game::Game& g = island.game;
  auto host = ::kq::game::setup_host(::kq::game::MissionScripts{}, "Rosalyn", {});
  ASSERT_TRUE(host);
  // The recorder has to be in place before the snippet runs, or the ShowFail call would not be
  // recorded for the frame to pick up.
  ASSERT_TRUE(hijack::run_gui_call_recorder(**host));
  ASSERT_TRUE(::kq::game::run_snippet(
      **host,
      "ZuvGuiHudActionHijack.ShowFail(true)",
      "hud"));
  hijack::ScriptsRunning running;
  // The host moves into the game here, so the local one must not be used for scripts after this
  // line.
  running.host = std::move(*host);
  g.hijack.script_host = std::move(running);
  std::vector<hijack::RecordedGuiCall> drained;
  // The optional last argument receives the recorded calls in their raw form, while the request
  // holds the same calls with their arguments turned into HudValue. The later build leaves it out.
  HudView view = build_hud_snapshot(g, nullptr, 60, 16.0f / 9, &drained);
  ASSERT_TRUE(view.hud_input);
  EXPECT_EQ(view.hud_input->gui_calls,
            (std::vector<gamehud::GuiCall>{
                {"ZuvGuiHudActionHijack", "ShowFail", {gamehud::HudValue(true)}}}));
  EXPECT_EQ(drained, (std::vector<hijack::RecordedGuiCall>{
                         {"ZuvGuiHudActionHijack", "ShowFail", {true}}}));
  // The next frame's request carries no call twice.
  view = build_hud_snapshot(g, nullptr, 60, 16.0f / 9);
  EXPECT_TRUE(view.hud_input->gui_calls.empty());
}

}  // namespace
}  // namespace kq::alpha
