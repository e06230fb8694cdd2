/*
 * Takes the pictures of the mission run and logs what each ought to show, so a picture can be
 * checked against the game's state. self_play_pictures follows deliveries, the boat, dropped
 * pickups, the designator and bombs, while strike_pictures follows the first blast of a support
 * strike. Most events are noticed once, remembered in MissionPictures, and pictured at once or a
 * set number of ticks later. Several of those due ticks are matched exactly, so both functions
 * have to be called on every tick. Views from elsewhere go through look_at_picture, which borrows
 * the free camera and puts it back.
 */
#include "kq-alpha/testruns/mission_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "kq-alpha/app/hud_snapshot.hpp"
#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/combat/combat_lists.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/game/atmosphere_blend.hpp"
#include "kq-alpha/game/use_action.hpp"
#include "kq-alpha/mission/hud_snapshot.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/props/prop_reports.hpp"
#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/look_runs.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/stream/visibility.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

constexpr float kBombPropReach = 40.0f;
constexpr std::size_t kBombPropReports = 4;
constexpr float kBombModelTolerance = 2.0f;
constexpr float kPickupEyeOff = 1.5f, kPickupEyeUp = 3.5f;
// The ray starts 300 m above the eye and is 600 m long, so it finds ground up to 300 m below the
// eye as well.
constexpr float kGroundRayAbove = 300.0f, kGroundRayLength = 600.0f;

std::array<float, 3> xyz(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 vec(const std::array<float, 3>& a) { return Vec3(a[0], a[1], a[2]); }

// The vehicle she drives, by its index in the vehicles in play.
std::optional<std::uint32_t> driving_index(const game::Game& g) {
  const auto index = game::vehicle_she_drives(g);
  if (!index) return std::nullopt;
  return static_cast<std::uint32_t>(*index);
}

// None without a physics world or while the vehicle has no body.
std::optional<engine::Mat4> matrix_of(game::Game& g, const traffic::VehicleInPlay& v) {
  engine::PhysicsWorld* physics = physics_of(g);
  if (!physics || !v.body) return std::nullopt;
  return engine::vehicle_matrix(*physics, *v.body);
}

// The world box of a vehicle's model box under its matrix.
std::pair<Vec3, Vec3> world_box(const traffic::ModelBox& box, const engine::Mat4& m) {
  // Starts inside out, so the first corner sets both ends.
  Vec3 lo(INFINITY), hi(-INFINITY);
  // The bits of i choose min or max for x, y and z: 5 is binary 101, so max x, min y and max z.
  // All eight corners are needed because a turned vehicle can have any of them outermost.
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner(i & 1 ? box.max[0] : box.min[0], i & 2 ? box.max[1] : box.min[1],
                      i & 4 ? box.max[2] : box.min[2]);
    const Vec3 p = engine::transform_point(m, corner);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo, hi};
}

// A plain frame without the HUD; hud_picture is the one with it.
std::optional<Error> write_frame(ScenarioInputs& in, const std::filesystem::path& path) {
  if (auto e = frame(in)) return e;
  return write_picture(in.renderer, path);
}

// Pictures each flight once, when it is first seen in phase 1, and books a second picture of the
// drop point for later.
void deliveries(MissionPictures& p, std::uint32_t tick, ScenarioInputs& in, std::optional<Error>& failed) {
  game::Game& g = in.game;
  for (const traffic::Flight& f : g.scene.flights.flights) {
    // The insert into the set is also the test: it fails for a flight already pictured. The set's
    // size then numbers the flight, from 1.
    if (f.phase != 1 || !p.deliveries.insert(f.id).second) continue;
    const auto n = static_cast<std::uint32_t>(p.deliveries.size());
    // Looks halfway between the carrier and the drop point, to have both in view: with the flight
    // 40 m above the point, that is 20 m above it.
    const Vec3 centre = (f.position + f.drop_point) * 0.5f;
    const auto eye = look_at_picture(in, f.drop_point, centre, std::nullopt,
                                     picture_beside(in.out, kq::format("delivery{}", n)));
    if (!eye) {
      failed = eye.error();
      return;
    }
    for (const traffic::Load& load : f.loads) {
      if (load.model) {
        log_line(kq::format("delivery picture: crate {:#x} hangs at {:.1}", load.guid, xyz(f.position)));
        continue;
      }
      const auto v = std::find_if(g.scene.vehicles.begin(), g.scene.vehicles.end(),
                                  [&](const traffic::VehicleInPlay& x) { return x.guid == load.guid; });
      if (v == g.scene.vehicles.end()) {
        log_line(kq::format("delivery picture: vehicle {:#x} hangs at {:.1} but has not loaded: not drawn",
                            load.guid, xyz(f.position)));
        continue;
      }
      const auto m = matrix_of(g, *v);
      // A vehicle without a matrix yet is reckoned at the flight's own position, unturned. The end
      // of the log line tells the two cases apart.
      const engine::Mat4 at = m ? *m : glm::translate(engine::Mat4(1.0f), f.position);
      const Vec3 position = engine::transform_point(at, Vec3(0));
      const auto [lo, hi] = world_box(v->model_box, at);
      log_line(kq::format("delivery picture: {} ({:#x}) hangs at {:.1}, {:.1} m from the eye, its box {:.2}..{:.2}{}",
                          v->name, load.guid, xyz(position), glm::distance(*eye, position), xyz(lo), xyz(hi),
                          m ? ", also in play" : ""));
    }
    // The eye is kept with the booking, so the later picture is taken from the same place and the
    // two can be compared.
    p.down.push_back({tick + kDownPictureTicks, n, *eye, f.drop_point});
  }
}

void down_pictures(MissionPictures& p, std::uint32_t tick, ScenarioInputs& in, std::optional<Error>& failed) {
  for (auto it = p.down.begin(); it != p.down.end();) {
    // Takes anything due by now, not only on the exact tick.
    if (it->due > tick) {
      ++it;
      continue;
    }
    // Copied before the erase destroys the entry. It is gone before the drawing, so a failed
    // picture is not tried again.
    const DownPicture d = *it;
    it = p.down.erase(it);
    const auto eye = look_at_picture(in, d.hover, d.hover + Vec3(0, 1, 0), d.eye,
                                     picture_beside(in.out, kq::format("delivery{}-down", d.n)));
    if (!eye) {
      failed = eye.error();
      return;
    }
  }
}

// What the world step's boat spray has running as the boat is pictured: the spray beside her
// hull and the foam at her stern that it queues while she goes fast on the water.
std::string boat_spray_line(const game::Game& g) {
  std::size_t spray = 0, foam = 0;
  for (const combat::TimedEffect& e : g.scene.combat.effects) {
    spray += e.kind == combat::EffectKind::Spray ? 1 : 0;
    foam += e.kind == combat::EffectKind::Foam ? 1 : 0;
  }
  return kq::format("autoplay: the boat's spray as pictured: {} spray and {} foam effects running", spray, foam);
}

// Only notes the ticks; self_play_pictures draws. The boat picture is due once she goes fast
// enough or has been seated for long enough, whichever comes first, and the ashore picture a while
// after she stops driving the boat. Each is armed once in a run, so later boat trips add none.
void boat(MissionPictures& p, std::uint32_t tick, const game::Game& g) {
  const auto index = driving_index(g);
  const bool driving_boat = index && g.scene.vehicles[*index].kind == "boat";
  if (driving_boat) {
    // Keeps the tick she was first seated; getting out and in again does not restart the wait.
    if (!p.boat_seen) {
      p.boat_seen = true;
      p.seated_tick = tick;
    }
    if (!p.boat_marked) {
      const auto pose = driven_vehicle_pose(g);
      if ((pose && pose->speed >= kBoatPictureSpeed) ||
          std::uint64_t{tick} >= std::uint64_t{p.seated_tick} + kBoatPictureTicks) {
        p.boat_marked = true;
        p.marked_tick = tick;
      }
    }
  } else if (p.in_boat && !p.ashore_armed) {
    p.ashore_armed = true;
    p.ashore_tick = tick + kAshorePictureTicks;
  }
  // Stored last, because the branch above needs to know whether she was in the boat on the tick
  // before.
  p.in_boat = driving_boat;
}

std::uint32_t pickup_id(const traffic::LoosePickup& l) { return l.leaves.template_key; }

// Works in two passes: the first books a picture for each new pickup, the second draws those due.
// A pickup may be taken in between, so the second looks it up again.
void pickups(MissionPictures& p, std::uint32_t tick, ScenarioInputs& in, std::optional<Error>& failed) {
  game::Game& g = in.game;
  const traffic::DeliveryState& d = g.scene.flights;
  for (const traffic::LoosePickup& l : d.pickups) {
    const auto crate = std::find_if(d.crates.begin(), d.crates.end(),
                                    [&](const traffic::Crate& c) { return c.id == l.source; });
    // Skipped while its crate is listed and whole. A crate no longer in the list counts as broken.
    if (crate != d.crates.end() && !crate->broken) continue;
    // One picture for each pair of crate and pickup kind, so two alike from the same crate share
    // one.
    if (!p.pickup_pairs.insert({l.source, pickup_id(l)}).second) continue;
    p.pickups.push_back({l.source, pickup_id(l), tick + kPickupPictureTicks,
                         static_cast<std::uint32_t>(p.pickup_pairs.size())});
  }
  for (auto it = p.pickups.begin(); it != p.pickups.end();) {
    // Matched exactly: an entry whose tick is passed over stays in the list undrawn.
    if (it->due != tick) {
      ++it;
      continue;
    }
    const PickupPicture q = *it;
    it = p.pickups.erase(it);
    const auto lying = std::find_if(d.pickups.begin(), d.pickups.end(), [&](const traffic::LoosePickup& l) {
      return !l.taken && l.source == q.crate && pickup_id(l) == q.pickup;
    });
    if (lying == d.pickups.end()) {
      log_line(kq::format("pickup picture: the {:#x} the crate {:#x} left was taken first", q.pickup, q.crate));
      continue;
    }
    // Position and model are copied before the frame is drawn, so the log line does not depend on
    // the list staying as it is.
    const Vec3 at = lying->position;
    const std::optional<std::uint32_t> model = lying->leaves.model;
    const Vec3 across = combat::flat_direction(view_point(g), at);
    // Stands 1.5 m off along the flat direction and 3.5 m up, for a steep look down at something
    // lying on the ground.
    const Vec3 eye = at + across * kPickupEyeOff + Vec3(0, kPickupEyeUp, 0);
    if (auto e = look_at_picture(in, at, at, eye, picture_beside(in.out, kq::format("pickup{}", q.n))); !e) {
      failed = e.error();
      return;
    }
    std::string shown = "none";
    if (model) {
      // An entry in the supply that holds no model means it has not loaded, just as a missing
      // entry does.
      const auto found = d.supply.models.find(*model);
      shown = found != d.supply.models.end() && found->second ? kq::format("{:08x} drawn", *model)
                                                               : kq::format("{:08x} not loaded: not drawn", *model);
    }
    log_line(kq::format("pickup picture: {:#x} lies at {:.1}, its model {}", q.pickup, xyz(at), shown));
  }
}

std::optional<Error> hud_picture(ScenarioInputs& in, mission::MissionPlay* play, const std::string& name,
                                 std::filesystem::path& path) {
  // The path is handed back even when the picture fails.
  path = picture_beside(in.out, name);
  return picture_with_hud(in, play, path);
}

// Takes her view with the HUD, then logs how the props near the bomb fared and which island models
// stand over the same spot, so that a prop's collapse can be told from a model still being drawn.
std::optional<Error> bomb_picture(const BombPicture& b, ScenarioInputs& in, mission::MissionPlay* play) {
  game::Game& g = in.game;
  std::filesystem::path path;
  if (auto e = hud_picture(in, play, kq::format("bomb{}{}", b.n, b.seconds >= 3 ? "-late" : ""), path)) return e;
  const Vec3 her = view_point(g);
  log_line(kq::format("autoplay: pictured her view {} s after bomb {}, from {:.1}, health {}: {}", b.seconds, b.n,
                      xyz(her), g.scene.combat.health, path.string()));
  if (!g.scene.stream_world) return std::nullopt;
  // The props near the bomb's ground point, nearest first (ids break ties so runs repeat).
  std::vector<std::pair<float, std::uint32_t>> near;
  for (const auto& [id, placed] : g.scene.props.placed) {
    // Measured flat, over x and z only, since a bomb picture carries no height.
    const float d = std::hypot(placed.position[0] - b.x, placed.position[2] - b.z);
    if (d <= kBombPropReach) near.emplace_back(d, id);
  }
  std::sort(near.begin(), near.end());
  std::size_t reported = 0;
  for (const auto& [d, id] : near) {
    // The limit counts reports rather than props, so props without one are passed over and further
    // ones get their turn.
    if (reported == kBombPropReports) break;
    const auto report = props::prop_collapse_report(g.scene.props, g.scene.stream_world->physics, id);
    if (!report) continue;
    ++reported;
    log_line(kq::format("  prop {:.1} m from the bomb: {}", d, *report));
  }
  std::optional<Vec3> centre;
  if (!near.empty())
    if (const auto c = props::prop_centre(g.scene.props, near.front().second)) centre = vec(*c);
  // The nearest prop's centre if it has one; otherwise the bomb's x and z at her own height.
  const Vec3 point = centre ? *centre : Vec3(b.x, her.y, b.z);
  // Blended only to learn where the frame's eye is.
  const render::FrameDescription f = game::blend_atmosphere(g, in.fov, in.aspect, {});
  std::string list;
  for (const engine::ObjectAtPoint& o :
       engine::scan_objects_near(*g.scene.stream_world, xyz(point), render::eye_position(f), kBombModelTolerance)) {
    if (!list.empty()) list += "; ";
    list += kq::format("{:08x} at {:.1}, {:.1}x{:.1}x{:.1} m", o.model, o.position, o.size[0], o.size[1], o.size[2]);
  }
  log_line(kq::format("  the island's models drawn over {:.1}: {}", xyz(point), list.empty() ? "none" : list));
  return std::nullopt;
}

}  // namespace

std::optional<Error> picture_with_hud(ScenarioInputs& in, mission::MissionPlay* play,
                                      const std::filesystem::path& path) {
  // A fresh overlay for each picture, so nothing carries over from an earlier one. The painter
  // refers to this local, which is fine because the drawing ends before the function returns.
  OverlayState overlay = new_overlay_state();
  const HudView view = build_hud_snapshot(in.game, play, in.fov, in.aspect);
  OverlayInput input;
  input.gui.screen = GuiRect{0, 0, static_cast<float>(in.renderer.width()), static_cast<float>(in.renderer.height())};
  run_hud_overlay_pass(overlay, input, view, {});
  const render::OverlayPainter paint = [&overlay](const render::OverlayTarget& target) {
    paint_overlay(overlay, target);
  };
  if (auto e = stream_draw_present(in.renderer, in.game, in.fov, in.aspect, &paint)) return e;
  return write_picture(in.renderer, path);
}

// Draws one frame from a chosen place and returns the eye used. With no eye given, one is placed
// back from the subject towards her and raised; a given eye is used as it is, without the ground
// test.
std::expected<Vec3, Error> look_at_picture(ScenarioInputs& in, const Vec3& subject, const Vec3& target,
                                           std::optional<Vec3> eye, const std::filesystem::path& path) {
  game::Game& g = in.game;
  if (!eye) {
    const Vec3 her = view_point(g);
    // Points from the subject to her, flattened: with her at x 0, z 0 and the subject at x 30, z
    // 40, the length is 50 and the direction -0.6, -0.8.
    Vec3 back(her.x - subject.x, 0, her.z - subject.z);
    const float length = glm::length(back);
    // If she stands exactly at the subject, or a position is not finite, the division would give
    // no usable direction, so +z is taken.
    back = length > 0 && std::isfinite(length) ? back / length : Vec3(0, 0, 1);
    Vec3 e = subject + back * kLookBack;
    e.y = subject.y + kLookRaise;
    if (engine::PhysicsWorld* physics = physics_of(g)) {
      const Vec3 from(e.x, e.y + kGroundRayAbove, e.z);
      if (const auto hit = engine::ray_cast(*physics, from, Vec3(0, -1, 0), kGroundRayLength))
        e.y = std::max(e.y, from.y - hit->distance + kEyeAboveGround);
    }
    eye = e;
  }
  const bool follows = g.camera_follows_hero;
  const game::FreeCamera camera = g.free_camera;
  aim_free_camera(g, *eye, target);
  std::optional<Error> failed = write_frame(in, path);
  // Put back before the failure is looked at, so a failed picture does not leave the game on the
  // borrowed camera.
  g.camera_follows_hero = follows;
  g.free_camera = camera;
  if (failed) return std::unexpected(std::move(*failed));
  log_line(kq::format("delivery picture: wrote {} from {:.1} looking at {:.1}", path.string(), xyz(*eye), xyz(target)));
  return *eye;
}

// One tick of the self-play pictures. The first failure is returned at once and the rest of the
// tick is skipped.
std::optional<Error> self_play_pictures(MissionPictures& p, std::uint32_t tick, ScenarioInputs& in,
                                        mission::MissionPlay* play) {
  game::Game& g = in.game;
  std::optional<Error> failed;
  deliveries(p, tick, in, failed);
  if (!failed) down_pictures(p, tick, in, failed);
  if (failed) return failed;
  boat(p, tick, g);
  pickups(p, tick, in, failed);
  if (failed) return failed;

  const auto* timing = std::get_if<player::designator::Timing>(&g.designator.state);
  // Pictured on the tick the timing state begins, not all through it.
  if (timing && !p.was_timing) {
    std::filesystem::path path;
    if (auto e = hud_picture(in, play, kq::format("satellite{}", ++p.satellites), path)) return e;
    log_line(kq::format("autoplay: pictured the satellite's view over {:.1} from her at {:.1}: {}",
                        std::array<float, 2>{timing->at.x, timing->at.z}, xyz(view_point(g)), path.string()));
  }
  p.was_timing = timing != nullptr;

  const bool pda = g.designator.pda_open;
  // Again only the change counts, so holding the PDA open gives one picture and opening it again
  // gives another.
  if (pda && !p.pda_was_open) {
    std::filesystem::path path;
    if (auto e = hud_picture(in, play, kq::format("pda{}", ++p.pdas), path)) return e;
    std::optional<std::string> tutorial;
    if (play)
      if (const auto t = mission::mission_hud_tutorial(play->session)) tutorial = t->first;
    log_line(kq::format("autoplay: pictured her PDA open, the tutorial line {:?}: {}", tutorial, path.string()));
  }
  p.pda_was_open = pda;

  for (const player::ExpiredStrike& s : g.designator.expired) {
    // Only expired strikes of kind 0 count as bombs, and the break below takes at most one of them
    // a tick.
    if (s.kind != 0) continue;
    ++p.bombs;
    // The 2 and 8 are seconds for the log line and for choosing the late file name; the tick
    // constants decide when the pictures are taken.
    p.bomb_pictures.push_back({tick + kBombPictureTicks, p.bombs, 2, s.at.x, s.at.z});
    p.bomb_pictures.push_back({tick + kBombLatePictureTicks, p.bombs, 8, s.at.x, s.at.z});
    break;
  }
  for (auto it = p.bomb_pictures.begin(); it != p.bomb_pictures.end();) {
    if (it->due != tick) {
      ++it;
      continue;
    }
    // Copied and erased first, so the entry is used up whatever the drawing returns.
    const BombPicture b = *it;
    it = p.bomb_pictures.erase(it);
    if (auto e = bomb_picture(b, in, play)) return e;
  }

  // boat() has run earlier in this tick, so a boat marked just now is pictured without delay.
  const bool boat_now = p.boat_marked && p.marked_tick == tick;
  const bool ashore_now = p.ashore_armed && p.ashore_tick == tick;
  for (const auto& [now, name] : {std::pair{boat_now, "boat"}, std::pair{ashore_now, "ashore"}}) {
    if (!now) continue;
    if (auto e = write_frame(in, picture_beside(in.out, name))) return e;
    const Vec3 her = view_point(g);
    // She need not be driving when the ashore picture falls due; without a driven vehicle the
    // shorter line is logged.
    const auto pose = driving_index(g) ? driven_vehicle_pose(g) : std::nullopt;
    if (g.scene.hero && pose) {
      const float since = p.boat_seen ? static_cast<float>(tick - p.seated_tick) * kScenarioStep : 0.0f;
      log_line(kq::format("autoplay: pictured {} at {:.1} going {:.1} m/s, {:.1} s after she was seated", name,
                          xyz(her), pose->speed, since));
    } else {
      log_line(kq::format("autoplay: pictured {} at {:.1}", name, xyz(her)));
    }
    // Compared as text, since comparing the two character pointers would not compare the words.
    if (std::string_view(name) == "boat") log_line(boat_spray_line(g));
  }
  return std::nullopt;
}

// Follows only the first blast of the run: it is logged on the tick it is noticed, then pictured
// at two set distances in time from it.
std::optional<Error> strike_pictures(MissionPictures& p, std::uint32_t tick, ScenarioInputs& in,
                                     mission::MissionPlay* play) {
  game::Game& g = in.game;
  const game::FlyingObjects& flying = g.flying;
  if (flying.impact_count != 0 && !p.first_blast) {
    // The origin stands in when no impact point was recorded.
    const Vec3 at = flying.first_impact_seen ? flying.first_impact_point : Vec3(0);
    log_line(kq::format("support: first ordnance went off at {:.1}, {:.1} s in", xyz(at),
                        static_cast<float>(tick) * kScenarioStep));
    p.first_blast = true;
    p.first_blast_tick = tick;
    return std::nullopt;
  }
  if (!p.first_blast) return std::nullopt;
  // The match is exact, so each picture is taken on one tick. The comparison with the first
  // blast's tick rules out a difference that wrapped below zero.
  const std::uint64_t since = std::uint64_t{tick} - p.first_blast_tick;
  if (tick < p.first_blast_tick || (since != kStrikePictureTicks && since != kStrikeLatePictureTicks))
    return std::nullopt;
  const bool late = since == kStrikeLatePictureTicks;
  std::filesystem::path path;
  if (auto e = hud_picture(in, play, late ? "strike-late" : "strike", path)) return e;
  log_line(kq::format("support: pictured her view {} s after the first blast ({} gone off), health {}: {}",
                      late ? 6 : 2, flying.impact_count, g.scene.combat.health, path.string()));
  return std::nullopt;
}

}  // namespace kq::alpha::testruns
