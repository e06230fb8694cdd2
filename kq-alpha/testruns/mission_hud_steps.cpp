/*
 * Connects the HUD test steps to the live mission session. Until a late HUD exists each tick feeds
 * the loading trace; on the first tick after the contract the late HUD is started, and from then
 * on it is stepped with functions that reach into the session. The optional faction check comes
 * last, so that its picture shows the overlay as that tick's HUD step left it.
 */
#include "kq-alpha/testruns/mission_hud_steps.hpp"

#include "kq-alpha/app/hud_snapshot.hpp"
#include "kq-alpha/app/loading_screen_picture.hpp"
#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/gamehud/loading_screen.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/testruns/mission_checks.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {

MissionHudSteps new_mission_hud_steps(const LaunchOptions& o) {
  MissionHudSteps steps;
  if (o.dialog_keys) steps.dialog_words = dialog_key_words(*o.dialog_keys);
  if (o.visit_faction) steps.visit = visit_faction_of(*o.visit_faction);
  return steps;
}

std::optional<Error> step_mission_hud(MissionHudSteps& h, const MissionRun& run, ScenarioInputs& in,
                                      mission::MissionPlay& play, const LateHudStarter& start) {
  mission::MissionSession& s = play.session;
  const float seconds = static_cast<float>(run.tick) * kScenarioStep;
  if (!h.late) {
    // No running script host counts as a loading level of 0. The trace still runs on the tick the
    // late HUD is made, and stops from the next one.
    const ::kq::game::ScriptHost* host = mission::running_host(s);
    step_loading_trace(h.trace, host ? host->fade : 0.0f, in.game.arrival_clock.has_value(), seconds);
  }
  if (!run.after_contract) return std::nullopt;

  // The starter is called once in the run: the result is kept even when it has no HUD link, so a
  // failed start is not tried again.
  if (!h.late) {
    h.late = start_late_hud(start(), in.out, loading_screen_picture(in.install));
  }
  // These functions hold references to this call's arguments, so the struct must not be kept
  // beyond the step.
  const LateHudSide side{
      [&] { return build_hud_snapshot(in.game, &play, in.fov, in.aspect); },
      [&s] { return mission::scripts_dialog_pending(s); },
      [&s](std::int64_t call) { mission::run_hud_callback(s, call); },
      [&s](std::int64_t box, std::int64_t option) { mission::answer_hud_choice(s, box, option); },
      {in.renderer.width(), in.renderer.height()}};
  step_late_hud(*h.late, run.tick, kScenarioStep, h.dialog_words ? &*h.dialog_words : nullptr, side);

  if (!h.visit) return std::nullopt;
  // Drawn only when the faction check asks for it. It paints the late HUD's present overlay
  // without another HUD pass.
  const FactionPicture picture = [&]() -> std::optional<Error> {
    LateHud& late = *h.late;
    const render::OverlayPainter paint = [&late](const render::OverlayTarget& target) {
      paint_overlay(late.overlay, target);
    };
    if (auto e = stream_draw_present(in.renderer, in.game, in.fov, in.aspect, &paint)) return e;
    return write_picture(in.renderer, picture_beside(in.out, "faction40"));
  };
  return step_faction_check(h.faction, *h.visit, seconds_since_contract(run), in.game, picture);
}

}  // namespace kq::alpha::testruns
