/*
 * Stages the taking of one vehicle in a test run and drives it tick by tick. Each step first
 * delivers a use press that has fallen due, then steps the scripts, pins her, steps the driver,
 * and looks up the vehicle under the first action marker. After that it either answers prompts and
 * takes pictures, while a hijack is on, or considers scheduling the next press. HijackCheck
 * carries everything between ticks, so a press decided at the end of one step reaches the scripts
 * at the start of a later one. The step relies on being called on every tick, because a press goes
 * out only when the tick equals its due tick.
 */
#include "kq-alpha/testruns/mission_hijack.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/game/use_action.hpp"
#include "kq-alpha/hijack/hero_hold.hpp"
#include "kq-alpha/hijack/hijack_driver.hpp"
#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-alpha/npc/hijack_clips.hpp"
#include "kq-alpha/scene/wad_loaders.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

bool on_foot(const game::Game& g) { return g.scene.hero && !game::vehicle_she_drives(g); }

// The pointer goes into g.scene.vehicles, so it holds only while that list is unchanged. Null when
// no vehicle in play has the guid.
const traffic::VehicleInPlay* vehicle_of(const game::Game& g, std::uint32_t guid) {
  for (const traffic::VehicleInPlay& v : g.scene.vehicles)
    if (v.guid == guid) return &v;
  return nullptr;
}

// Her place in the vehicle being taken, in debug form.
struct SeatForm {
  Vec3 v;
};
void debug_fmt(DebugFormatter& f, const SeatForm& p) { f.tuple("Vec3").field(p.v.x).field(p.v.y).field(p.v.z).finish(); }

// The picture timer grows only on ticks of a hijack and is not reset between hijacks, so a second
// hijack carries on the count and the spacing of the first.
std::optional<Error> hijack_pictures(HijackCheck& c, game::Game& g, const HijackTickInputs& in,
                                     const HijackPicture& picture) {
  if (c.pictures >= kHijackPictures) return std::nullopt;
  c.picture_timer += kScenarioStep;
  // The first picture is due at once, as 0 pictures give a limit of 0 s; with 3 taken the next
  // waits for 3 * 1.5 = 4.5 s.
  if (c.picture_timer < static_cast<float>(c.pictures) * kHijackCheckPictureEvery) return std::nullopt;
  // Counted before drawing, so the first file is numbered 1 and a picture that fails has used up
  // its number.
  const std::uint32_t n = ++c.pictures;
  const std::filesystem::path path = in.out.parent_path() / kq::format("{}-hijack{}.ppm", picture_stem(in.out), n);
  if (auto e = picture(path)) return e;
  std::optional<SeatForm> seat;
  if (const auto report = hijack::hijack_stand_report(g.hijack, g.scene)) seat = SeatForm{report->in_vehicle};
  log_line(kq::format("hijack shot {} at {:.1} s: her in the vehicle {:.2?}", n, c.picture_timer, seat));
  return std::nullopt;
}

void try_hijack(HijackCheck& c, game::Game& g, const HijackTickInputs& in) {
  const bool scripts = hijack::hijack_scripts_running(g.hijack);
  const float seconds = static_cast<float>(in.tick) * kScenarioStep;
  if (!in.autoplay) {
    // The target must have been there for 480 ticks, 8 s at 60 ticks a second, before a try. The
    // sum is made in 64 bits so that a late start tick cannot wrap round and let a try through
    // early.
    if (!c.target || !scripts || !on_foot(g) || c.tries >= kHijackTries ||
        std::uint64_t{in.tick} < std::uint64_t{c.target_since} + kTargetSettleTicks)
      return;
    // The flag stays raised after the press has gone out, so this also spaces the tries: one made
    // on tick 1000 presses on 1060, and the next can come on 1661 at the earliest.
    if (c.press_pending && std::uint64_t{in.tick} <= std::uint64_t{c.press_tick} + kPressWaitTicks) return;
    const engine::Vec3 free = g.free_camera.position;
    // A try is counted only once an entry has been found, so ticks without one do not use up the
    // limit.
    if (!hijack::find_hijack_entry(g.scene, g.camera_follows_hero, free, g.hijack, c.target)) return;
    ++c.tries;
    log_line(kq::format("hijack: try {} at the {} the action marker is on, {:.1} s in", c.tries, *c.target, seconds));
    c.press_tick = in.tick + kPressAfterTicks;
    c.press_pending = true;
    return;
  }
  // With self-play the press itself comes from self-play and this part only passes it on to the
  // hijack scripts. Tries are numbered for the log here but not limited.
  if (!scripts || !on_foot(g) || !in.self_play_pressed_use) return;
  if (c.press_pending && std::uint64_t{in.tick} <= std::uint64_t{c.press_tick} + kSelfPlayPressWaitTicks) return;
  engine::PhysicsWorld* physics = physics_of(g);
  const Vec3 her = view_point(g);
  // Goes on to later action markers when one has no loaded vehicle or is out of reach, unlike
  // hijack_target, which stops at the first.
  for (const mission::ObjectiveMarker& m : in.markers) {
    if (m.label != kActionMarker) continue;
    const traffic::VehicleInPlay* v = vehicle_of(g, m.guid);
    if (!v || !physics || !v->body) continue;
    const auto matrix = engine::vehicle_matrix(*physics, *v->body);
    if (!matrix) continue;
    const float d = glm::distance(Vec3((*matrix)[3]), her);
    // Written as a negated test so that a distance that is not a number is refused as well.
    if (!(d <= kSelfPlayUseReach)) continue;
    ++c.tries;
    log_line(kq::format("hijack: try {}: she presses use {:.1} m from the {} the action marker is on, {:.1} s in",
                        c.tries, d, v->name, seconds));
    // The scripts have already stepped on this tick, so the next tick is the first on which they
    // can see the press.
    c.press_tick = in.tick + 1;
    c.press_pending = true;
    return;
  }
}

}  // namespace

void start_hijack_setup(game::Game& g, const engine::GameInstall& install, const std::optional<std::string>& crew) {
  scene::HijackLoad load = scene::start_wad_loader(install, crew);
  if (!load.rx) return;
  g.hijack = hijack::new_hijack_state(std::move(*load.rx));
  // Set after the new state is assigned, because that assignment would overwrite it.
  g.hijack.fallback_crew = load.name;
}

std::optional<std::string> hijack_target(const game::Game& g, const std::vector<mission::ObjectiveMarker>& markers) {
  for (const mission::ObjectiveMarker& m : markers) {
    if (m.label != kActionMarker) continue;
    const traffic::VehicleInPlay* v = vehicle_of(g, m.guid);
    // Only the first action marker counts: when its vehicle is not in play there is no target,
    // even if a later marker has one.
    if (!v) return std::nullopt;
    return kq::ascii_lower(v->name);
  }
  return std::nullopt;
}

std::optional<Error> step_hijack_check(HijackCheck& c, game::Game& g, const HijackTickInputs& in,
                                       const HijackPicture& picture) {
  // 1 to 3. The press falls due, the scripts and the driver step.
  if (c.press_pending && in.tick == c.press_tick) {
    c.buttons.pressed.insert(input::Action::Use);
    c.buttons.held.insert(input::Action::Use);
  }
  // The flag is lent to the scripts for their step and copied back after it, so a change they make
  // to the view reaches the game's camera.
  g.hijack_game.view_follows_her = g.camera_follows_hero;
  hijack::HijackTick tick{c.buttons, g.scene.combat.health,
                          hijack::archive_clip_names(g.scene.asset_store.get())};
  hijack::load_hijack_scripts(g.hijack, g.scene, g.hijack_game, tick, kScenarioStep);
  g.camera_follows_hero = g.hijack_game.view_follows_her;
  // Taken out once the scripts have stepped, so they see one press as new on a single tick.
  c.buttons.pressed.erase(input::Action::Use);
  const auto* running = std::get_if<hijack::ScriptsRunning>(&g.hijack.script_host);
  const std::optional<double> clock = running && running->host ? std::optional(running->host->clock) : std::nullopt;
  hijack::pin_hero_in_hijack(g.hijack, g.scene, g.hijack_camera, clock);
  hijack::step_hijack(g.hijack, g.scene, g.hijack_game, game::focus_point(g), kScenarioStep);
  c.clock += kScenarioStep;

  // 5. The target.
  c.target = hijack_target(g, in.markers);

  // 6 and 7.
  std::optional<Error> failed;
  // Asked after the driver's step, so a hijack that starts on this tick gets its prompts answered
  // at once and no further try is made.
  if (game::hijacking(g)) {
    player::answer_hijack_prompts(c.prompts, in.prompts, c.buttons, c.clock);
    failed = hijack_pictures(c, g, in, picture);
  } else {
    try_hijack(c, g, in);
  }

  // 8.
  if (!c.had_target) c.target_since = in.tick;
  c.had_target = c.target.has_value();
  return failed;
}

}  // namespace kq::alpha::testruns
