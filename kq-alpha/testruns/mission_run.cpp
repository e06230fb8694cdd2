/*
 * Plays the mission scripts inside a scenario and reports what came of it. run_mission_shot starts
 * the session, steps the scripts until a host is running or the wait is given up, then loops:
 * choose controls, step the world, step the scripts, run the optional checks, draw, count
 * contracts. MissionRun carries the tick, the controls and the contract marks between the helpers,
 * while the session inside MissionPlay is what nearly every step reads or changes. Order within a
 * tick matters, since checks look at what the world and scripts have just done. Afterwards come
 * the closing reports, a settle loop and a summary of the final state.
 */
#include "kq-alpha/testruns/mission_run.hpp"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "kq-alpha/app/game_hud_start.hpp"
#include "kq-alpha/app/save_now.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/mission/hud_snapshot.hpp"
#include "kq-alpha/mission/mission_helpers.hpp"
#include "kq-alpha/mission/scripts_outfit.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-alpha/testruns/hijack_run.hpp"
#include "kq-alpha/testruns/mission_checks.hpp"
#include "kq-alpha/testruns/mission_hijack.hpp"
#include "kq-alpha/testruns/mission_hooks.hpp"
#include "kq-alpha/testruns/mission_hud_steps.hpp"
#include "kq-alpha/testruns/mission_pictures.hpp"
#include "kq-alpha/testruns/mission_self_play.hpp"
#include "kq-alpha/testruns/mission_verify.hpp"
#include "kq-alpha/testruns/movie_pictures.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-game/mission/host_queries.hpp"

namespace kq::alpha::testruns {

namespace {

// Rounds to the nearest whole step, so a positive time shorter than half a step gives 0 ticks.
std::uint32_t ticks_of(float seconds) {
  return kq::sat_cast<std::uint32_t>(kq::round_half_away(seconds / kScenarioStep));
}

std::array<float, 3> xyz(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

// One infinite or NaN component is enough to reject the whole vector.
bool finite(const engine::Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The run's pieces that every phase uses: the inputs, the session and the outfit check after
// each step of the scripts.
struct Shot {
  // Both are references, so the inputs and the play must outlive the Shot; run_mission_shot holds
  // the play by shared_ptr for as long as it uses this.
  ScenarioInputs& in;
  mission::MissionPlay& play;

  // While this is empty, movies() does nothing, so callers need not test the option themselves.
  std::optional<MovieSide> movie_side;  // with --movies

  void scripts_step() {
    mission::run_mission_session(play, in.game, kScenarioStep);
    mission::dress_her_in_scripts_outfit(play, in.game, &in.renderer.gpu(),
                                         in.game.scene.hero_choice);
  }

  // The movies the scripts wait on, each pictured and let go.
  void movies() {
    if (movie_side) picture_script_movies(*movie_side, in.out);
  }

  // The saves the scripts asked for, in their order; a failed one is told by the save itself.
  void saves() {
    // The exchange empties the session's list before the first save starts. Each request is
    // therefore taken once, and save_now, which is handed the same session, cannot disturb the
    // list being walked.
    for (const std::string& name : std::exchange(play.session.save_requests, {}))
      save_now(in.game, &play.session, save_file_name(name));
  }

  // Its cap counts the game's seconds since the run began.
  bool settled(double began_in_game) const {
    // Reads stream_world without testing it, so the caller must know it is there; the settle loop
    // checks it first.
    const game::Game& g = in.game;
    // The start time is taken before the wait for the scripts, so a run that has already used more
    // game time than the cap counts as settled at once.
    if (game::game_seconds(g) - began_in_game > kMissionSettleCap) return true;
    const bool pending = g.scene.stream_world->stats.pending > 0;
    // With no hero in the scene there is nobody to wait for, and only the pending streaming
    // counts.
    const bool landed = !g.scene.hero || game::hero_mode(g) == game::kOnFoot;
    return !pending && landed;
  }
};

void summary(mission::MissionPlay& play, game::Game& game) {
  const mission::MissionHudSnapshot snapshot = mission::mission_hud_snapshot(play.session);
  std::optional<std::string> message;
  if (snapshot.caption) message = snapshot.caption->display;
  log_line(kq::format("mission: player at {:.1}; objectives {:?}; {} markers; message {:?}; status {:?}",
                      xyz(view_point(game)), snapshot.objectives,
                      snapshot.blip_markers.size() + snapshot.disc_markers.size(), message,
                      snapshot.status));
  engine::PhysicsWorld* physics = physics_of(game);
  for (const traffic::VehicleInPlay& v : game.scene.vehicles) {
    if (!v.guid) continue;  // traffic, not the scripts'
    // Stays empty when there is no physics world or the vehicle has no body, and such a vehicle is
    // logged as not placed.
    std::optional<engine::Mat4> m;
    if (physics && v.body) m = engine::vehicle_matrix(*physics, *v.body);
    if (m)
      log_line(kq::format("mission vehicle {} at {:.1}", v.name,
                          std::array<float, 3>{(*m)[3][0], (*m)[3][1], (*m)[3][2]}));
    else
      log_line(kq::format("mission vehicle {} not placed", v.name));
  }
  // The world is bound to the game only for the dump. The lines come back as strings of their own,
  // so they can be logged after the unbind.
  play.world.bind(game);
  const std::vector<std::string> people = mission::dump_mission_people(play.session, play.world);
  play.world.unbind();
  for (const std::string& line : people) log_line(kq::format("mission: {}", line));
}

}  // namespace

// Zero or a negative time means no time was given and picks the default budget, unlike the
// after-contract time below, where it means no extra ticks.
std::uint32_t mission_tick_budget(float seconds) {
  return seconds > 0 ? ticks_of(seconds) : kDefaultMissionTicks;
}

std::uint32_t after_contract_tick_count(float seconds) { return seconds > 0 ? ticks_of(seconds) : 0; }

MissionRun new_mission_run(const LaunchOptions& o) {
  MissionRun run;
  run.ticks = mission_tick_budget(o.mission_seconds);
  run.after_contract_ticks = after_contract_tick_count(o.after_contract);
  run.draw_interval = o.autoplay ? kSelfPlayDrawInterval : kMissionDrawInterval;
  // A request for 0 contracts becomes 1, since a target of 0 would be met by whichever count came
  // first.
  run.contracts_wanted = std::max<std::uint32_t>(o.contracts, 1);
  // The presence of self_play is itself the switch: the tick loop tests it for steering, pictures
  // and contract counting.
  if (o.autoplay) run.self_play.emplace();
  return run;
}

// Asked at the end of a tick, before the counter moves on. With a budget of 100 the run ends at
// tick 99, after 100 passes; with self-play finished at tick 500 and 120 ticks to follow, it ends
// at tick 620 if the budget allows. The sums are done in 64 bits so that they cannot wrap.
bool mission_run_ends(const MissionRun& run) {
  if (run.self_play_finished &&
      std::uint64_t{run.tick} >= std::uint64_t{run.finish_tick} + run.after_contract_ticks)
    return true;
  return std::uint64_t{run.tick} + 1 >= run.ticks;
}

// Takes the running total, not an increment, so calling it every tick is harmless until the total
// grows. A jump from 0 to 2 is logged once, as contract 2.
void note_completed_contracts(MissionRun& run, std::uint32_t completed, double play_seconds) {
  if (completed <= run.contracts_done) return;
  run.contracts_done = completed;
  log_line(kq::format("autoplay: contract {} completed after {:.1} s of play ({} s here)", completed,
                      static_cast<float>(run.tick) * kScenarioStep, static_cast<float>(play_seconds)));
  // Set by the first completed contract only, while finishing needs all the wanted ones. With 2
  // wanted, the after-contract steps begin after the first, and self-play goes on until the
  // second.
  if (!run.after_contract) {
    run.after_contract = true;
    run.contract_done_tick = run.tick;
  }
  if (completed >= run.contracts_wanted && !run.self_play_finished) {
    run.self_play_finished = true;
    run.finish_tick = run.tick;
  }
}

// An error comes back for a missing install or a failing frame, picture, hijack or HUD step.
// Scripts that do not start, or a check that stops the loop, still lead to the closing reports and
// a returned session.
std::expected<std::shared_ptr<mission::MissionPlay>, Error> run_mission_shot(
    ScenarioInputs& in, std::optional<std::filesystem::path> log_path) {
  const LaunchOptions& o = in.options;
  if (!in.install) return std::unexpected(Error::msg("--mission: no install to read the scripts from"));
  game::Game& game = in.game;

  // 1 to 3. The session with the drivers, the save's scripts' data while the scripts start,
  // the support keys, the movies and skip-mode flags and the contract to skip to.
  auto play = std::make_shared<mission::MissionPlay>(mission::MissionPlay{
      mission::start_mission_session(in.install->data, mission::mission_driver_snippets(o.mission_drivers),
                                     std::move(log_path)),
      {}});
  mission::MissionSession& s = play->session;
  // The saved script data is handed over only while the scripts are still loading; the saved cash,
  // fuel and stock below do not depend on that state.
  if (o.load && o.load->scripts && std::holds_alternative<mission::ScriptsLoading>(s.scripts))
    s.pending_restore = o.load->scripts;
  if (o.load && o.load->pmc)
    s.pending_resources = mission::MissionSession::SavedResources{
        o.load->pmc->cash, o.load->pmc->fuel, o.load->pmc->stock};
  s.support_to_call = o.support;
  s.movies = o.movies;
  s.end_skip_mode = o.skip_mode_off;
  if (o.skip_to) s.skip_to = mission::SkipTo{o.skip_to->first, o.skip_to->second};
  Shot shot{in, *play, std::nullopt};
  if (o.movies) shot.movie_side = session_movie_side(s, in.install->data);

  // 4 and 5. The wait for the scripts, on the run clock.
  MissionRun run = new_mission_run(o);
  run.run_began = in.clock();
  const double began_in_game = game::game_seconds(game);
  // Movies are served here too, because scripts may wait on one before the tick loop begins.
  // Running out of time is not an error: the run goes on without a host, and the callbacks below
  // allow for that.
  while (!mission::running_host(s) && in.clock() - run.run_began < kScriptsWaitCap) {
    shot.scripts_step();
    shot.movies();
    const auto status = mission::mission_hud_snapshot(s).status;
    // Matches the wording of the status line. If that text changes, stopped scripts are noticed
    // only when the wait cap runs out.
    if (status && status->starts_with("Mission scripts stopped")) break;
    std::this_thread::sleep_for(kScriptsWaitPause);
  }
  log_line(kq::format("mission scripts {} after {:.1} s", mission::running_host(s) ? "running" : "not running",
                      static_cast<float>(in.clock() - run.run_began)));

  // 6 and 7. The tick loop.
  MissionChecks checks;
  MissionHooks hooks = new_mission_hooks(o);
  if (o.context) checks.context_entries = context_entries(*o.context);
  const FindHostItem find_item = [&s](std::string_view name) { return mission::find_host_item_by_name(s, name); };
  const MedevacSide medevac{[&s] { return mission::query_medevac(s); }, [&s] { mission::call_medevac(s); },
                            [&s] {
                              // A snapshot without cash reads as 0.
                              const auto cash = mission::mission_hud_snapshot(s).cash_fuel;
                              return cash ? static_cast<double>(cash->first) : 0.0;
                            }};
  // The callbacks work through one script global: the second stores the object for a guid in
  // __kq_test_target and the first reads it back. Without a running host the second leaves it
  // untouched.
  const VerifySide verify{
      [&s] { return mission::read_script_global(s, "__kq_test_target"); },
      [&s](std::uint32_t guid) {
        ::kq::game::ScriptHost* host = mission::running_host(s);
        if (!host) return;
        // The guid goes in as the snippet's argument.
        const auto named = ::kq::game::run_snippet(
            *host, "__kq_test_target = Sys.StringToGuid((...))", "harness", [guid](lua_State* L) {
              // The guid travels as hexadecimal text, so 255 becomes 0xff. Lua copies the pushed
              // string, which lets the local go out of scope, and the returned 1 tells it that one
              // value was pushed.
              const std::string text = kq::format("{:#x}", guid);
              lua_pushlstring(L, text.data(), text.size());
              return 1;
            });
        if (!named) log_line(kq::format("mission: harness code failed: {}", kq::display(named.error())));
      },
      [&s] {
        std::vector<std::uint32_t> guids;
        for (const auto& m : mission::visible_objective_texts(s)) guids.push_back(m.guid);
        return guids;
      }};
  ExtractionCheck extraction;
  // Looks the helicopters up afresh on each call, so positions are current. Guids the filter
  // returns but the context does not hold are left out, and no host gives an empty list.
  const ExtractionHelicopters helicopters = [&s] {
    std::vector<std::pair<std::uint32_t, engine::Vec3>> out;
    ::kq::game::ScriptHost* host = mission::running_host(s);
    if (!host) return out;
    for (const std::uint32_t guid : ::kq::game::objects_matching_filter(*host, "ExtractionHelicopter")) {
      const auto it = host->context->objects.find(guid);
      if (it == host->context->objects.end()) continue;
      const auto& p = it->second.position;
      out.emplace_back(guid, engine::Vec3(p[0], p[1], p[2]));
    }
    return out;
  };
  MissionHudSteps hud_steps = new_mission_hud_steps(o);
  MissionPictures pictures;
  HijackCheck hijack;
  SessionShop shop_side(s, game);
  if (o.hijack) start_hijack_setup(game, *in.install, o.hijack_crew);
  run.play_began = in.clock();
  // The condition only keeps a budget of 0 from playing a tick; otherwise the loop is left through
  // its breaks or an error return.
  for (run.tick = 0; run.ticks > 0; ++run.tick) {
    // Controls start afresh each tick, from self-play or neutral once it has finished. The steps
    // that follow may alter them, and must do so before step_world takes them.
    if (run.self_play && !run.self_play_finished)
      self_play_tick(run, s, game);
    else
      run.controls = game::neutral_controls();
    if (o.hurt && run.tick == kHurtTick) {
      log_line(kq::format("hurt: her health {:.1} -> {:.1}", game.scene.combat.health, *o.hurt));
      game.scene.combat.health = *o.hurt;
    }
    if (o.jump_with_enter) step_held_lines(checks.held, run, game, run.controls);
    hook_controls(o, run.tick, game, run.controls);
    // Breaking out here, as in the other checks, skips the rest of the tick but not the closing
    // reports.
    if (hooks.shop && step_shop_check(*hooks.shop, shop_side, game, ashore(mission::mission_hud_objectives(s), game),
                                      run.controls))
      break;
    if (hooks.cheat && run_cheat_check(*hooks.cheat, game, s, in.install,
                                       ashore(mission::mission_hud_objectives(s), game), kScenarioStep))
      break;
    if (o.bash_target && run.after_contract)
      step_bash_target(*o.bash_target, seconds_since_contract(run), verify, game, run.controls);
    if (o.call_extraction && run.after_contract)
      step_call_extraction(extraction, *o.call_extraction, seconds_since_contract(run), helicopters, game,
                           run.controls);
    game::step_world(game, run.controls, kScenarioStep);
    // The scripts step after the world, so they and the checks below see this tick's positions.
    shot.scripts_step();
    note_camera_shot(hooks, game);
    if (o.context) step_context_check(checks.context, checks.context_entries, find_item, game);
    shot.saves();
    if (step_placed_and_props_checks(
            hooks, o, run.tick, game, [&s] { return mission::mission_hud_objectives(s); },
            [&in] { return frame(in); }))
      break;
    if (o.hijack) {
      const HijackTickInputs inputs{run.tick, o.autoplay, run.controls.use, mission::visible_objective_texts(s),
                                    hijack_prompts(game), in.out};
      // Draws a fresh frame before writing, because the loop draws only every draw_interval ticks
      // and the last frame may be older than the moment to be shown.
      const HijackPicture picture = [&in](const std::filesystem::path& path) -> std::optional<Error> {
        if (auto e = frame(in)) return e;
        return write_picture(in.renderer, path);
      };
      if (auto e = step_hijack_check(hijack, game, inputs, picture)) return std::unexpected(std::move(*e));
    }
    shot.movies();
    if (auto e = step_mission_hud(hud_steps, run, in, *play, [&] { return start_game_hud(*in.install, game); }))
      return std::unexpected(std::move(*e));
    if (run.after_contract) {
      if (o.medevac) step_medevac_check(checks.medevac, *o.medevac, run, medevac, game);
      // Counted on the run's own ticks, not from the contract, so the first report may come
      // anywhere up to one interval after completion.
      if (run.tick % kAfterContractReportTicks == 0)
        after_contract_report(run, game, mission::mission_hud_objectives(s));
    }
    if (!o.support.empty())
      if (auto e = strike_pictures(pictures, run.tick, in, play.get())) return std::unexpected(std::move(*e));
    if (run.self_play) {
      const auto tutorial = mission::mission_hud_tutorial(s);
      note_tutorial_box(run, tutorial ? std::optional(tutorial->first) : std::nullopt);
      const engine::Vec3 at = view_point(game);
      // Stops before the frame and the pictures, which would otherwise be made from a position
      // that is not finite.
      if (!finite(at)) {
        log_line(kq::format("autoplay: her position is not a number after {:.1} s of play: stopping",
                            static_cast<float>(run.tick) * kScenarioStep));
        break;
      }
    }
    // Tick 0 is always drawn; an interval of 4 would then draw ticks 4, 8 and so on.
    if (run.tick % run.draw_interval == 0)
      if (auto e = frame(in)) return std::unexpected(std::move(*e));
    if (run.self_play)
      if (auto e = self_play_pictures(pictures, run.tick, in, play.get())) return std::unexpected(std::move(*e));
    // Must come before the end test: with no after-contract time, the run then ends in the very
    // tick that completes the last wanted contract.
    if (run.self_play) note_completed_contracts(run, s.contracts_completed, in.clock() - run.play_began);
    if (mission_run_ends(run)) break;
  }

  // 10. The end: the shop check's and self-play's reports, the settle loop, the summary.
  if (hooks.shop) shop_check_closing_report(*hooks.shop, s.scripts_cash_fuel);
  if (o.fire) log_line(held_fire_line(game));
  self_play_closing_report(run, *play, game);
  // Goes on stepping game and scripts with neutral controls until streaming is done and she is on
  // foot, or the cap is reached, so that the summary describes a state at rest where possible.
  // Without a stream world it is skipped.
  while (game.scene.stream_world && !shot.settled(began_in_game)) {
    tick(game, game::neutral_controls());
    shot.scripts_step();
    if (auto e = frame(in)) return std::unexpected(std::move(*e));
  }
  summary(*play, game);
  return play;
}

}  // namespace kq::alpha::testruns
