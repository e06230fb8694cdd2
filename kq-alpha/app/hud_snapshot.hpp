#pragma once
// The frame's HUD view: the interaction on offer near her (with the hijack scripts' "Hijack"
// prompt while no hijack runs), her status and weapons, the mission scripts' snapshot when a
// session runs, and the view's projection, for the program's own overlay and the HUD thread.
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/interaction_prompts_hud.hpp"
#include "kq-alpha/hijack/gui_call_recorder.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/mission/hud_snapshot.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"

namespace kq::alpha {

// The hijack scripts' prompt: "Hijack " and the entrance's vehicle name, while the scripts
// run, no hijack runs and an entrance is in her reach; else none.
std::optional<std::string> hijack_prompt(const game::Game& game);

// The overlay's data from the player's part of the frame and the scripts' snapshot (none
// without a session); `view_projection` none when the camera gives none.
pause::OverlayHudData overlay_hud_data(const game::Game& game, const game::HudFrame& frame,
                                       const mission::MissionHudSnapshot* scripts,
                                       const std::optional<render::Mat4>& view_projection);

// The whole view of one frame: the HUD thread's request from the game's values with the
// scripts' snapshot copied in, the hijack scripts' GUI calls while they run, the
// prompt, and the overlay's data. `aspect` is width over height. The hijack scripts' calls
// drained into the request are also handed to `hijack_calls` when one is given.
HudView build_hud_snapshot(game::Game& game, mission::MissionPlay* mission, float fov_degrees,
                           float aspect,
                           std::vector<hijack::RecordedGuiCall>* hijack_calls = nullptr);

}  // namespace kq::alpha
