/*
 * Brings the placed gates down one after another and records how their pieces fall, in log lines
 * and pictures. run_gates_shot walks the gates, run_gate sets the views, waits for the model and
 * logs what shares its box, and try_gate does the blowing up once per entry of kGateTries. A
 * failed drawing or picture write travels up as an Error and ends the run, while a gate that does
 * not load or break ends just its own turn. The tries share one game state: the gate is rebuilt
 * between them, but nothing here puts back the models and statics cleared for the try alone, which
 * stands last in the table.
 */
#include "kq-alpha/testruns/gates_run.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/combat/gates_reports.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/game/free_camera.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/props/prop_removal.hpp"
#include "kq-alpha/props/prop_reports.hpp"
#include "kq-alpha/testruns/run_controls.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/world_ray.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

// The values of ColliderOwner::kind told apart here. The two kinds on the next line are the island
// statics that clear_gate_box may take down.
constexpr std::uint32_t kPropOwner = 3;
constexpr std::uint32_t kObjectOwner = 1, kMemberOwner = 2;

std::expected<void, Error> failed(Error e) { return std::unexpected(std::move(e)); }

// The separator goes in once the text is non-empty, not by position: "a", "b" gives "a, b", while
// an empty first part leaves no separator behind it.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += between;
    out += p;
  }
  return out;
}

// `n` neutral ticks, a frame after every tenth from the first.
std::optional<Error> play_ticks(ScenarioInputs& in, std::uint32_t n) {
  // With n = 30 the frames come after ticks 0, 10 and 20, so a wait keeps drawing while it steps.
  for (std::uint32_t i = 0; i < n; ++i) {
    tick(in.game, game::neutral_controls());
    if (i % kGateFrameEvery == 0)
      if (auto e = frame(in)) return e;
  }
  return std::nullopt;
}

// Draws a new frame first, so the picture shows what the caller has just set, such as a hidden
// gate or a piece view, and not the frame before it.
std::optional<Error> picture(ScenarioInputs& in, const std::string& name) {
  if (auto e = frame(in)) return e;
  return write_picture(in.renderer, picture_beside(in.out, name));
}

// Loaded: its prop found with a body in its template, the start-up layers answered, the props'
// placements and builds done and no asset load pending.
bool gate_loaded(const game::Game& game, std::uint32_t id) {
  const auto found = props::find_prop_instance(game.scene.props, id);
  if (!found || !found->built) return false;
  if (game.startup_probe.rx) return false;
  if (!props::props_settled(game.scene.props)) return false;
  // Without a stream world there is no load to wait for, so that counts as done.
  return !game.scene.stream_world || game.scene.stream_world->stats.pending == 0;
}

// Sets the free camera only; run_gates_shot has turned camera_follows_hero off before the first
// call.
void view_from(game::Game& game, const Vec3& eye, const Vec3& target) {
  game.free_camera = hijack::look_angles_toward(eye, target);
}

// The collider owners meeting the prop's oriented box, its own left out.
std::vector<engine::ColliderOwner> owners_in_box(const engine::PhysicsWorld& physics,
                                                 const props::PropBox& box, std::uint32_t gate) {
  std::vector<engine::ColliderOwner> out;
  // Kind and id must both match for an owner to be left out, so an object or member that happens
  // to carry the gate's number is still listed.
  for (const auto& o : engine::overlapping_owners(physics, props::to_glm(box.matrix),
                                                  props::to_glm(box.min), props::to_glm(box.max)))
    if (!(o.kind == kPropOwner && o.id == gate)) out.push_back(o);
  return out;
}

// Try 4's clearing: the props at least half inside the gate's box and the island's statics
// (objects and buildings of objects) meeting it are taken down.
void clear_gate_box(game::Game& game, engine::PhysicsWorld& physics, std::uint32_t n,
                    std::uint32_t id) {
  std::vector<std::uint32_t> inside;
  // A share of exactly 0.5 is taken down, 0.49 stays. The ids are gathered first and removed in
  // one call, after the walk over the list.
  for (const auto& p : combat::props_in_the_way(game.scene.props, physics, id))
    if (p.share >= kAloneShare) inside.push_back(p.id);
  props::remove_props(game.scene.props, physics, inside);
  std::uint32_t statics = 0;
  if (const auto box = props::prop_oriented_box(game.scene.props, id)) {
    // owners_in_box returns a finished list, so taking bodies out of the physics world in this
    // loop does not disturb the query that found them. Props met here are passed over: they were
    // judged by their share above.
    for (const auto& o : owners_in_box(physics, *box, id)) {
      if (o.kind != kObjectOwner && o.kind != kMemberOwner) continue;
      engine::remove_object_body(physics, o);
      ++statics;
    }
  }
  log_line(kq::format("gate {}, alone: took down {} other models and {} island statics", n,
                      inside.size(), statics));
}

// Fires where the broken gate's points stand, dropped onto what lies under them.
void light_gate_fires(game::Game& game, const engine::PhysicsWorld& physics, std::uint32_t id) {
  for (const auto& p : props::prop_world_points(game.scene.props, id)) {
    // The ray starts 6 m above the point and reaches 60 m down. For a point at height 10 it starts
    // at 16; ground at 9 is hit after 7 m, and the fire stands at 16 + 1.2 - 7 = 10.2, which is
    // 1.2 m over the ground. With no hit the fire stays at the point itself.
    const Vec3 point = props::to_glm(p);
    const Vec3 from = point + Vec3(0, kFireDrop, 0);
    const auto hit = engine::cast_world_ray(physics, from, Vec3(0, -1, 0), kFireReach);
    const Vec3 at = hit ? from + Vec3(0, kFireLift - hit->distance, 0) : point;
    game.scene.combat.large_fires.push_back(combat::LargeFire{at, kGateFireTime, 0.0f});
  }
}

// Gives two results: the text, and through count the number of pieces in it. A piece that touches
// nothing is still listed, as "nothing static".
std::string resting_text(const game::Game& game, const engine::PhysicsWorld& physics,
                         std::uint32_t id, std::size_t& count) {
  const auto pieces = combat::resting_pieces(game.scene.props, physics, id, kRestingReach);
  count = pieces.size();
  std::vector<std::string> entries;
  for (const auto& piece : pieces) {
    std::vector<std::string> touching;
    for (const auto& o : piece.touching) touching.push_back(describe_gate_owner(game, o));
    entries.push_back(kq::format("n{} by {}", piece.node,
                                 touching.empty() ? std::string("nothing static")
                                                  : joined(touching, ", ")));
  }
  return joined(entries, "; ");
}

// Not breaking is an outcome, not an Error: it makes run_gate skip the remaining tries and go on
// to the next gate.
struct Outcome {
  bool broke = true;
};

// One try at the gate: whole again, blown up, reported at 2 s and 8 s.
std::expected<Outcome, Error> try_gate(ScenarioInputs& in, std::uint32_t n, std::uint32_t id,
                                       std::uint32_t k, const GateTry& t, const Vec3& blast) {
  game::Game& game = in.game;
  // Dereferenced without a check, because run_gates_shot returns early when there is no physics
  // world.
  engine::PhysicsWorld& physics = *physics_of(game);
  if (t.alone) clear_gate_box(game, physics, n, id);
  // Removed and spawned again so that the try starts from a whole gate and not from the pieces of
  // the last one. It then gets six ticks and one drawn frame before the blast.
  props::remove_prop(game.scene.props, physics, id);
  props::spawn_game_prop(game.scene.props, game.prop_source,
                         game.scene.stream_world ? &*game.scene.stream_world : nullptr, id);
  tick(game, game::neutral_controls());
  if (auto e = frame(in)) return std::unexpected(std::move(*e));
  ticks(game, 5, game::neutral_controls());

  const props::PropShove shove{props::PropShove::Hit{t.speed, props::Vec3{blast.x, blast.y, blast.z}}};
  if (!props::destroy_prop(game.scene.props, physics, id, shove)) {
    log_line(kq::format("gate {}: it would not break", n));
    return Outcome{false};
  }
  // Reported before another tick runs, so the line shows the pieces as they set off.
  const auto pieces = props::prop_pieces_report(game.scene.props, physics, id);
  log_line(kq::format("gate {}, try {} ({} times as fast{}), blast at {:.1}: sets off: {}", n, k,
                      t.speed, t.alone ? ", alone" : "", shown(blast),
                      pieces ? *pieces : std::string("no pieces")));

  // Of the four tries the first and the one alone are pictured; the two at other speeds leave log
  // lines only.
  const bool pictured = k == 1 || t.alone;
  if (k == 1) {
    light_gate_fires(game, physics, id);
    // No tick runs between these two pictures, so both piece views show the same moment. The view
    // goes back to 0 for the frames that follow.
    game.scene.props.piece_view = 1;
    if (auto e = picture(in, kq::format("gate{}-rest", n))) return std::unexpected(std::move(*e));
    game.scene.props.piece_view = 2;
    if (auto e = picture(in, kq::format("gate{}-pieces", n))) return std::unexpected(std::move(*e));
    game.scene.props.piece_view = 0;
  }

  const struct {
    float seconds;
    std::string_view name;
  } checks[] = {{2.0f, "2s"}, {8.0f, "8s"}};
  float last = 0;
  for (const auto& c : checks) {
    // The check times count from the blast, but the ticks are played in stretches: 2 - 0 = 2 s
    // first, then 8 - 2 = 6 s.
    if (auto e = play_ticks(in, gate_check_ticks(c.seconds - last)))
      return std::unexpected(std::move(*e));
    last = c.seconds;
    const auto report = combat::debris_report(game.scene.props, physics, id);
    const auto collapse = props::prop_collapse_report(game.scene.props, physics, id);
    log_line(kq::format("gate {}, try {}: {} s on: {}; {}", n, k, c.seconds, report.value_or(""),
                        collapse.value_or("")));
    if (!pictured) continue;
    if (c.seconds < 8.0f) {
      // Filled in by resting_text, so the text has to be built before the log line reads the
      // count.
      std::size_t count = 0;
      const std::string text = resting_text(game, physics, id, count);
      log_line(kq::format("gate {}, try {}: {} s on, {} pieces within {} m of where they started: {}",
                          n, k, c.seconds, count, kRestingReach, text));
    }
    // The "-alone" part keeps the last try from writing over the first try's pictures.
    const auto name = kq::format("gate{}{}-{}", n, t.alone ? "-alone" : "", c.name);
    if (auto e = picture(in, name)) return std::unexpected(std::move(*e));
  }
  return Outcome{true};
}

std::optional<Error> run_gate(ScenarioInputs& in, std::uint32_t n, std::uint32_t id) {
  game::Game& game = in.game;
  engine::PhysicsWorld& physics = *physics_of(game);
  // The id must be in the placed map; gates_in_play took it from there. The first view is built on
  // this position because the centre is asked for only after the wait.
  const Vec3 listed = props::to_glm(game.scene.props.placed.at(id).position);

  // The first view, from 50 m south and 14 m up, onto a point 8 m over it.
  view_from(game, eye_over_ground(physics, listed + Vec3(0, kGateFirstEye, -kGateEyeBack)),
            listed + Vec3(0, kGateFirstTarget, 0));
  props::spawn_game_prop(game.scene.props, game.prop_source,
                         game.scene.stream_world ? &*game.scene.stream_world : nullptr, id);
  // Each turn of the wait plays 30 ticks and then looks again, so the cap can be overrun by one
  // turn.
  const double began = game::game_seconds(game);
  while (!gate_loaded(game, id) && game::game_seconds(game) - began <= kGateWaitCap)
    if (auto e = play_ticks(in, kGateWaitTicks)) return e;

  // This decides whether the gate goes on, not the wait: if the cap ran out but a centre is known,
  // the tries still run.
  const auto centre_at = props::prop_centre(game.scene.props, id);
  if (!centre_at) {
    log_line(kq::format("gate {} ({:#x}): its model never loaded", n, id));
    return std::nullopt;
  }
  const Vec3 centre = props::to_glm(*centre_at);

  // The second view, from 50 m south of its centre and 6 m up.
  const Vec3 eye = eye_over_ground(physics, centre + Vec3(0, kGateSecondEye, -kGateEyeBack));
  view_from(game, eye, centre);
  Vec3 z_axis(0, 0, 1);
  if (const auto found = props::find_prop_instance(game.scene.props, id))
    z_axis = props::to_glm(found->placement.rotation) * Vec3(0, 0, 1);
  log_line(kq::format("gate {} ({:#x}) at {:.1}, seen from {:.1}, its z axis {:.2}", n, id,
                      shown(listed), shown(eye), shown(z_axis)));

  // What shares its box.
  const auto in_way = combat::props_in_the_way(game.scene.props, physics, id);
  std::vector<std::string> texts;
  // The list stops at 12 entries but the logged count is the full one: 15 models give "15 other
  // models" and 12 texts.
  for (std::size_t i = 0; i < in_way.size() && i < kInTheWayListed; ++i)
    texts.push_back(in_way[i].text);
  log_line(kq::format("gate {}: {} other models in its box, biggest first: {}", n, in_way.size(),
                      joined(texts, "; ")));
  if (const auto box = props::prop_oriented_box(game.scene.props, id)) {
    std::vector<std::string> statics;
    for (const auto& o : owners_in_box(physics, *box, id))
      statics.push_back(describe_gate_owner(game, o));
    log_line(kq::format("gate {}: {} statics in its box: {}", n, statics.size(),
                        joined(statics, "; ")));
  }

  // The place without it.
  game.scene.props.hidden = id;
  auto without = picture(in, kq::format("gate{}-without", n));
  // Reset before the error is looked at, so the gate does not stay hidden when the picture fails.
  game.scene.props.hidden.reset();
  if (without) return without;

  const Vec3 blast = centre - Vec3(0, kBlastBelowCentre, 0);
  // k counts from 1 for the log and the file names, hence k - 1 into the table. All tries use the
  // same blast point.
  for (std::uint32_t k = 1; k <= kGateTries.size(); ++k) {
    auto outcome = try_gate(in, n, id, k, kGateTries[k - 1], blast);
    if (!outcome) return std::move(outcome.error());
    if (!outcome->broke) break;
  }
  return std::nullopt;
}

}  // namespace

// Raises the eye but does not lower it. With ground at 9.5 an eye at 10 goes to 11.5; with ground
// at 5 it stays at 10.
Vec3 eye_over_ground(const engine::PhysicsWorld& physics, Vec3 eye) {
  if (const auto ground = engine::ground_height_below(
          physics, eye + Vec3(0, kGroundProbeAbove, 0), kGroundProbeReach))
    eye.y = std::max(eye.y, *ground + kEyeOverGround);
  return eye;
}

std::uint32_t gate_check_ticks(float seconds) {
  // Rounding keeps a quotient that falls just short of a whole number in floats from losing a
  // tick.
  return kq::sat_cast<std::uint32_t>(kq::round_half_away(seconds / kScenarioStep));
}

std::vector<std::uint32_t> gates_in_play(const game::Game& game) {
  std::vector<std::uint32_t> out;
  for (const auto& [id, p] : game.scene.props.placed)
    if (p.template_key == kGateClass) out.push_back(id);
  // Sorted so that a gate's number in the log and the file names does not depend on the order the
  // map is walked in.
  std::sort(out.begin(), out.end());
  return out;
}

std::string describe_gate_owner(const game::Game& game, const engine::ColliderOwner& owner) {
  static const engine::StreamWorld kNoStream{};
  const engine::StreamWorld& stream = game.scene.stream_world ? *game.scene.stream_world : kNoStream;
  std::string text = describe_hit_target(combat::hit_target_of(owner), stream);
  if (owner.kind != kPropOwner) return text;
  const auto name = game.scene.props.names.find(owner.id);
  // A missing entry and an entry without a name read the same.
  return kq::format("{} of {}", text,
                    name != game.scene.props.names.end() && name->second
                        ? *name->second
                        : std::string("no layer noted"));
}

std::expected<void, Error> run_gates_shot(ScenarioInputs& in) {
  game::Game& game = in.game;
  // Without a physics world the run ends as a success, and run_gate and try_gate rely on this
  // check.
  if (!physics_of(game)) return {};
  const std::vector<std::uint32_t> gates = gates_in_play(game);
  std::vector<std::string> listed;
  for (const std::uint32_t id : gates)
    listed.push_back(kq::format("{:#x} at {:.1}", id,
                                game.scene.props.placed.at(id).position));
  log_line(kq::format("gates: {} placed: {}", gates.size(), joined(listed, ", ")));
  game.camera_follows_hero = false;
  for (std::uint32_t n = 1; n <= gates.size(); ++n)
    if (auto e = run_gate(in, n, gates[n - 1])) return failed(std::move(*e));
  return {};
}

}  // namespace kq::alpha::testruns
