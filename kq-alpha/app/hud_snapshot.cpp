/*
 * Builds what the overlay and the HUD thread need to draw one frame. `build_hud_snapshot` fills a
 * `HudFrame` with prompts, takes the mission's script snapshot when there is a mission, and feeds
 * both into `overlay_hud_data` for the overlay and into a `HudRequest` for the HUD thread. The
 * game is not left untouched, because gathering the values takes its hit markers, so one build
 * belongs to one frame.
 */
#include "kq-alpha/app/hud_snapshot.hpp"

#include <variant>

#include "kq-alpha/app/game_hud_values.hpp"
#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/game/atmosphere_blend.hpp"
#include "kq-alpha/game/walk_over_pickups.hpp"
#include "kq-alpha/hijack/hijack_hud.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-render/math.hpp"

namespace kq::alpha {

namespace {

std::array<float, 3> xyz(const mission::Position& p) { return {p[0], p[1], p[2]}; }

// Runs before the game's own values are filled in, so a field written both here and in
// `overlay_hud_data` would end with the latter's value.
void copy_scripts(pause::OverlayHudData& d, const mission::MissionHudSnapshot& s) {
  d.mission_hud = true;
  d.fade = s.screen_fade;
  d.info_line = s.status;
  d.objectives = s.objectives;
  if (s.tutorial) d.hint_box = s.tutorial->first;
  d.contract_complete = s.contract_banner;
  d.waiting_for_enter = s.fanfare;
  if (s.caption) {
    d.objective_banner = s.caption->display;
    d.objective_completed = s.caption->ends_cpl;
  }
  for (const mission::DiscEntry& e : s.disc_markers)
    d.rings.push_back({xyz(e.position), e.radius, {e.red, e.green, e.blue}});
  // A blip's three values are, in order, the distances it shows between and its size.
  for (const mission::BlipEntry& e : s.blip_markers)
    d.markers.push_back({e.label,
                         xyz(e.position),
                         {e.red, e.green, e.blue, e.alpha},
                         e.value_9,
                         e.value_10,
                         e.value_3});
}

}  // namespace

std::optional<std::string> hijack_prompt(const game::Game& game) {
  const hijack::HijackState& h = game.hijack;
  // The prompt needs running scripts, an entrance to use, and no hijack under way or at a stage;
  // otherwise there is none.
  if (!std::holds_alternative<hijack::ScriptsRunning>(h.script_host)) return std::nullopt;
  if (game.hijack_game.hijack_in_progress || h.stage || !h.entrance) return std::nullopt;
  return "Hijack " + h.entrance->vehicle_name;
}

pause::OverlayHudData overlay_hud_data(const game::Game& game, const game::HudFrame& frame,
                                       const mission::MissionHudSnapshot* scripts,
                                       const std::optional<render::Mat4>& view_projection) {
  pause::OverlayHudData d;
  if (scripts) copy_scripts(d, *scripts);
  d.top_message = frame.status_text;
  d.flash = frame.designator.flash;
  // With scripts their fade is already in place and must not be overwritten; the flash comes from
  // the designator in both cases.
  if (!scripts) d.fade = frame.designator.fade;
  if (game::hero_mode(game) != game::kNoHeroPlaced) {
    const engine::Vec3 p = game.scene.hero->body.position;
    d.player_position = std::array<float, 3>{p.x, p.y, p.z};
  }
  // Without a matrix `camera_valid` is not set, and the matrix field keeps its default.
  if (view_projection) {
    d.camera_valid = true;
    d.view_projection = *view_projection;
  }
  d.playing = frame.camera_follows_hero;
  d.down = frame.down;
  d.health = frame.health_percent;
  // The rifle's name also stands in when another slot is active but no second weapon is carried.
  d.weapon_name = frame.active_slot == 0 || frame.launcher_kind == combat::kNoSecond
                      ? frame.rifle_name
                      : frame.launcher_name;
  if (frame.ammo) {
    d.show_counts = true;
    d.loaded = frame.ammo->first;
    d.reserve = frame.ammo->second;
  }
  d.second_kind = frame.launcher_kind;
  // Set only while slot 1 is active and holds a weapon, and 0 otherwise, whereas `second_kind`
  // above passes on the carried kind whichever slot is active.
  d.launcher_kind =
      frame.active_slot == 1 && frame.launcher_kind != combat::kNoSecond ? frame.launcher_kind : 0;
  d.launcher_name = frame.launcher_name;
  d.grenade_name = frame.explosive_name;
  d.grenade_count = frame.explosive_count;
  d.vehicle_name = frame.vehicle_name;
  d.vehicle_speed = frame.vehicle_speed;
  d.vehicle_wrecked = frame.vehicle_wrecked;
  if (frame.prompt) d.prompt = pause::OverlayPrompt{*frame.prompt, {}};
  d.nearby_vehicle = frame.get_in_name;
  if (frame.designator.row_name)
    d.support = pause::OverlaySupport{
        *frame.designator.row_name, frame.designator.row_count.value_or(0), false, {}};
  d.pda_open = frame.designator.pda_open;
  return d;
}

HudView build_hud_snapshot(game::Game& game, mission::MissionPlay* mission, float fov_degrees,
                           float aspect, std::vector<hijack::RecordedGuiCall>* hijack_calls) {
  HudView view;
  view.game_running = true;
  game::HudFrame frame;
  // The prompt offers a pickup by the same rules as the walk that takes it.
  const game::PickupRules pickup_rules = game::mission_pickup_rules(game);
  // Has to come before the hijack check and `overlay_hud_data`, which both read the prompt left in
  // `frame`. A null string table is passed when no mission runs.
  game::offer_interaction_prompts(frame, game, mission ? &mission->session.strings : nullptr,
                                  &pickup_rules);
  // The hijack's prompt stands where nothing else is offered.
  if (!frame.prompt) frame.prompt = hijack_prompt(game);
  const render::FrameDescription f = game::blend_atmosphere(game, fov_degrees, aspect, {});
  std::optional<mission::MissionHudSnapshot> scripts;
  if (mission) scripts = mission::mission_hud_snapshot(mission->session);
  // The same snapshot serves the overlay here and the request below, so both show one state of the
  // scripts.
  view.hud_data = overlay_hud_data(game, frame, scripts ? &*scripts : nullptr,
                                   render::mul(f.projection, f.view));
  if (frame.prompt) view.prompt = gamehud::HudPrompt{0, 0, *frame.prompt, {}};
  // This empties the game's list of hits; a second call in the same frame would find none.
  gamehud::HudRequest request = gather_hud_values(game);
  // Her PDA open in the game asks the HUD for it, with the contract it lists.
  request.pda_wanted = game.designator.pda_open;
  if (scripts) mission::copy_mission_snapshot(*scripts, request);
  // Called even when the caller wants no record of the calls, because it also adds the hijack's
  // part to the request.
  std::vector<hijack::RecordedGuiCall> drained = hijack::add_hijack_hud(game.hijack, request);
  if (hijack_calls) *hijack_calls = std::move(drained);
  // Moved only now, after the mission and the hijack have written their parts into it.
  view.hud_input = std::move(request);
  view.hero = game.scene.hero_choice;
  return view;
}

}  // namespace kq::alpha
