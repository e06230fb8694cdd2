/*
 * Turns one request into one reply: it brings the scripts up to date, advances them by the capped
 * step, and only then builds the draw list and paints it into the frame's quads. Mode 1 goes to
 * the front-end turn instead. The steps share the HudState and the frame's log, and their order
 * matters, since the draw list shows what the scripts have done up to that point.
 */
#include "kq-alpha/gamehud/hud_loop.hpp"

#include <cmath>

#include "kq-alpha/gamehud/draw_steps.hpp"
#include "kq-alpha/gamehud/hud_calls.hpp"
#include "kq-alpha/gamehud/hud_values.hpp"
#include "kq-alpha/gamehud/pause_bridge.hpp"
#include "kq-alpha/gamehud/pda_steps.hpp"
#include "kq-alpha/gamehud/radar_picture.hpp"
#include "kq-alpha/gamehud/satellite_steps.hpp"
#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-alpha/gamehud/support_menu.hpp"
#include "kq-core/env.hpp"
#include "kq-core/text.hpp"
#include "kq-game/mission/host_notices.hpp"

namespace kq::alpha::gamehud {

namespace {

constexpr double kStepCap = 0.25;

// None both when the switch is absent and when its text does not parse as a point.
std::optional<std::array<float, 2>> probe_switch(const char* name) {
  auto value = kq::env_switch(name);
  return value ? parse_probe_point(*value) : std::nullopt;
}

// The backdrop and the canvas quads of the HUD's own PDA screens, mapped into the 4:3 area.
void draw_pda_screens(HudState& state, const HudRequest& request, std::vector<HudQuad>& quads,
                      std::vector<std::string>& log) {
  build_pda_screens(state, log);
  // Written as !(x > 0) so that a canvas size that is not a number is refused too; the divisions
  // below need positive sizes.
  if (state.pda_screens != 1 || !(state.pda_canvas[0] > 0) || !(state.pda_canvas[1] > 0)) return;
  const auto area = pda_area(static_cast<float>(request.screen_width), static_cast<float>(request.screen_height));
  HudQuad back;
  back.corners = {{{area[0], area[1]}, {area[2], area[1]}, {area[2], area[3]}, {area[0], area[3]}}};
  back.colour = {0, 0, 0, 0.85f};
  quads.push_back(back);
  // With an area from x 240 to 1680 and a canvas 640 wide, sx is 2.25 and canvas x 320 lands at
  // 240 + 720 = 960.
  const float sx = (area[2] - area[0]) / state.pda_canvas[0], sy = (area[3] - area[1]) / state.pda_canvas[1];
  // Works on a copy, so the state's quads stay in canvas units.
  for (HudQuad q : state.pda_screen_quads) {
    for (auto& c : q.corners) c = {area[0] + c[0] * sx, area[1] + c[1] * sy};
    quads.push_back(q);
  }
}

}  // namespace

double capped_step(double frame_time) {
  // NaN fails every comparison and needs its own test. 3 s gives 0.25 and 0.016 stays; zero and
  // negative times pass through, and hud_loop then skips the update.
  if (std::isnan(frame_time) || frame_time >= kStepCap) return kStepCap;
  return frame_time;
}

// `left_out` runs parallel to `items` and must be at least as long. Without a painter nothing is
// painted and no keys come back.
std::vector<std::uint32_t> paint_items(HudState& state, const std::vector<HudPaintItem>& items,
                                       const std::vector<bool>& left_out, std::vector<HudQuad>& quads) {
  std::vector<std::uint32_t> pictures;
  if (!state.services.painter) return pictures;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!left_out[i]) state.services.painter->paint(state, items[i], quads, pictures);
  }
  return pictures;
}

HudReply hud_loop(HudState& state, const HudRequest& request) {
  if (state.mode == 1) return front_end_turn(state, request);
  const double step = capped_step(request.frame_time);
  game::ScriptHost& host = *state.host;
  lua_State* L = host.L();
  HudFrame frame;
  auto& log = frame.log;

  // G1
  if (request.hero != 255 && request.hero != state.last_hero) {
    // 255 leaves the remembered hero alone, so the sequence 1, 255, 1 sets the scripts' hero once.
    state.last_hero = request.hero;
    set_scripts_hero(host, request.hero, request.hero_health, "game HUD");
  }
  // G2
  if (auto r = push_hud_values(state, request); !r) log.push_back(kq::format("event: {}", r.error()));
  // G3 to G5
  run_script_calls(state, request, log);
  // G6
  for (const auto& text : request.host_texts) game::push_host_text(host, text);
  // G7
  run_pda_and_pause(state, request, log);
  // G8
  if (run_support(state, request, log)) run_satellite(state, request, step, log);
  // Runs whatever run_support gave; only the satellite step depends on that.
  run_binoculars(state, request, log);
  // G9
  if (step > 0) {
    game::update_host(host, step);
    game::gui::tick_gui_runtime(L, step);
  }
  // G10 to G12
  run_wheel(state, request, log);
  log_gun_box(state, request, log);
  run_script_options(state, request, log);
  // G13, G14
  run_pda_keys(state, request, log);
  run_pause_menu(state, request, step, log);
  // G15
  auto rt = game::gui::gui_runtime_of(L);
  // HudEnd makes the game's side stop the link.
  if (!rt) return HudEnd{"no GUI runtime"};
  const auto items = game::gui::build_draw_list(*rt, static_cast<float>(request.screen_width),
                                                static_cast<float>(request.screen_height));
  load_text_fonts(state, items, log);
  log_missing_natives(state, log);
  log_fullscreen_widgets(state, items, log);
  // Taking the lines out leaves the host's log empty, so the next turn does not report them again.
  for (auto& line : std::exchange(host.log, {})) log.push_back(std::move(line));
  for (auto& line : std::exchange(rt->errors, {})) log.push_back(std::move(line));
  // G16
  run_host_requests(state, log);
  // G17
  const auto names = game::gui::widget_names_by_id(L);
  read_radar_zones(state, names, log);
  const bool pda_direct = check_pda(state, request, items, log);
  const auto left_out = choose_painted(state, request, items, names, pda_direct, log);
  // Static, so the environment is read once, at the first game turn to get here.
  static const auto hud_probe = probe_switch("KQ_HUD_PROBE");
  run_hud_probe(state, hud_probe, step, items, left_out, names, log);
  // Pushed before the items, so these quads come earlier in the frame's list.
  if (pda_direct) draw_pda_screens(state, request, frame.quads, log);
  auto met = paint_items(state, items, left_out, frame.quads);
  std::vector<bool> painted(left_out.size());
  for (std::size_t i = 0; i < left_out.size(); ++i) painted[i] = !left_out[i];
  log_flash_layouts(state, items, painted, log);
  log_screen_cover(state, request, frame.quads, log);
  // Comes after painting, which is what tells the picture keys in use.
  load_new_pictures(state, request, std::move(met), frame);
  // G18
  take_script_answers(L, frame.finished_calls, frame.answers);
  // G19
  frame.pause = take_pause_panel(state);
  return frame;
}

}  // namespace kq::alpha::gamehud
