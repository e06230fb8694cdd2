/*
 * Brings vehicles into the world and looks after their bodies. A vehicle in play without a body
 * takes one of two paths: with a recorded spawn it goes to that place, and without one it takes a
 * saved spot of its model or free ground near the hero. Other passes order island vehicles by
 * distance, raise spray behind boats, and park or wake vehicles as the focus point moves. The
 * passes share the scene's vehicle list, and several are paced by countdown timers in the game
 * state. All of them need the streamed world to exist; choosing and parking need the hero too.
 */
#include "kq-alpha/game/step_arrivals.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/game/candidate_models.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/game/vehicle_candidates.hpp"
#include "kq-alpha/game/vehicle_placing.hpp"
#include "kq-alpha/game/weapon_pickups.hpp"
#include "kq-alpha/hijack/hijack_utilities.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/scene/vehicle_settle.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/drive.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kParkingInterval = 0.5f;
constexpr float kAhead = 14.0f, kStep = 4.0f, kTooNear = 6.0f;
// The ground ray starts 60 m above her and runs 76 m, so it finds ground down to 16 m below her.
constexpr float kRayRise = 60.0f, kRayReach = 76.0f, kLowestGround = -35.5f;
constexpr float kSpacing = 1.5f, kLift = 0.3f, kMostProtrusion = 0.3f;
constexpr float kWakeBand = 100.0f, kWakeRay = 30.0f;

// Vehicles with a spawn are left out because their place is already recorded; the saved spots and
// the parking search serve only the rest.
bool waiting(const traffic::VehicleInPlay& v) { return !v.body && !v.spawn; }

// Half the horizontal diagonal of the box, so a circle about its middle covers the vehicle at any
// yaw: 3 by 4 m gives 2.5 m.
float flat_radius(const traffic::ModelBox& b) {
  return std::hypot(b.max[0] - b.min[0], b.max[2] - b.min[2]) / 2;
}

engine::Vec3 box_middle(const traffic::ModelBox& b) {
  return engine::Vec3((b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2,
                      (b.min[2] + b.max[2]) / 2);
}

struct Footprint {
  engine::Vec3 centre{0, 0, 0};
  float radius = 0;
};

// The circles of vehicles that already have a body, taken from where physics has them now. Box
// middles are carried through the matrix because a model's origin need not lie at its middle.
std::vector<Footprint> footprints(const Game& g) {
  std::vector<Footprint> out;
  const auto& physics = g.scene.stream_world->physics;
  for (const auto& v : g.scene.vehicles) {
    if (!v.body) continue;
    const auto m = engine::vehicle_matrix(physics, *v.body);
    if (!m) continue;
    out.push_back(
        {engine::Vec3(*m * glm::vec4(box_middle(v.model_box), 1.0f)), flat_radius(v.model_box)});
  }
  return out;
}

PlacingVehicle placing_of(const traffic::VehicleInPlay& v,
                          std::span<const scene::SettleWheel> wheels) {
  return {v.kind,
          0.0f,
          wheels,
          {engine::Vec3(v.model_box.min[0], v.model_box.min[1], v.model_box.min[2]),
           engine::Vec3(v.model_box.max[0], v.model_box.max[1], v.model_box.max[2])}};
}

// Tries the candidates in order for one vehicle; true when it got a body.
bool park_one(Game& g, traffic::VehicleInPlay& v, std::span<const engine::Vec3> candidates,
              std::vector<std::optional<std::optional<float>>>& ground,
              std::vector<Footprint>& taken, float max_tilt) {
  auto& physics = g.scene.stream_world->physics;
  const player::HeroCharacter& hero = *g.scene.hero;
  const engine::Vec3 her = hero.body.position;
  const float r = flat_radius(v.model_box);
  const auto wheels = scene::settle_wheels(v);
  const scene::VehicleFootprint footprint = scene::vehicle_footprint(v, wheels);
  const float f = hero.facing;
  const engine::Vec3 a(std::cos(f), 0, -std::sin(f)), b(std::sin(f), 0, std::cos(f));
  const engine::Vec3 mid = box_middle(v.model_box);
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const engine::Vec3& c = candidates[k];
    // Circles must stay more than 1.5 m apart: two vehicles of radius 2.5 m need more than 6.5 m
    // between their middles.
    if (std::any_of(taken.begin(), taken.end(), [&](const Footprint& fp) {
          return flat_distance(c, fp.centre) <= kSpacing + r + fp.radius;
        }))
      continue;
    const float t = parking_tolerance(flat_distance(c, her));
    // The outer optional tells whether the ray was cast, the inner one whether it hit. The cache
    // is shared by all vehicles of one pass, which works because the ray depends only on the
    // candidate and her height.
    if (!ground[k]) {
      const engine::Vec3 origin(c.x, her.y + kRayRise, c.z);
      const auto hit = engine::ray_cast(physics, origin, engine::Vec3(0, -1, 0), kRayReach);
      ground[k] = hit ? std::optional<float>(origin.y - hit->distance) : std::nullopt;
    }
    const std::optional<float> height = *ground[k];
    // A coarse test, 2 m wider than the tolerance, that spares the settling for hopeless points;
    // the settled height must meet the exact tolerance below.
    if (!height || *height < kLowestGround || std::abs(*height - her.y) > t + 2) continue;
    // Moves the model's origin so that the middle of its box lands on the candidate. At facing 0,
    // a middle 0.5 m ahead of the origin puts the origin 0.5 m behind the point.
    const engine::Vec3 at = c - mid.x * a - mid.z * b;
    const auto pose =
        scene::settle_vehicle_on_ground(footprint, {at.x, *height, at.z}, f, her.y, physics);
    // The limits are negated comparisons, so a pose with a NaN tilt, protrusion or height is
    // refused too.
    if (!pose || !(pose->tilt <= max_tilt) || !(pose->protrusion <= kMostProtrusion) ||
        !(std::abs(pose->position[1] - her.y) <= t))
      continue;
    // Without a rig no body can be built at any candidate, so the search ends and the vehicle goes
    // on waiting.
    if (!v.rig) return false;
    const auto& q = pose->rotation;
    // The body starts 0.3 m above the settled pose. The rotation's last element is passed first,
    // because the quaternion constructor takes w before x, y and z.
    v.body = engine::build_vehicle_body(
        physics, engine::vehicle_rig_view(*v.rig),
        engine::Vec3(pose->position[0], pose->position[1] + kLift, pose->position[2]),
        engine::Quat(q[3], q[0], q[1], q[2]));
    // Later vehicles of the same pass see this spot as occupied.
    taken.push_back({c, r});
    return true;
  }
  return false;
}

}  // namespace

// The height difference allowed grows with distance, so that slopes further off still serve: 3.6 m
// at 14 m, and the cap of 8 m from about 43 m on.
float parking_tolerance(float distance) { return std::min(1.5f + 0.15f * distance, 8.0f); }

// A square grid turned to her facing and centred 14 m ahead of her, with points 4 m apart.
// Attempts widen it: the first has 12 steps to each side, 25 by 25 points, and the second 13, 27
// by 27.
std::vector<engine::Vec3> parking_candidates(const engine::Vec3& her, float facing,
                                             std::uint32_t attempt) {
  const engine::Vec3 a(std::cos(facing), 0, -std::sin(facing)),
      b(std::sin(facing), 0, std::cos(facing));
  const engine::Vec3 centre = her + kAhead * b;
  const auto h = static_cast<std::int32_t>(12 + attempt / 2);
  std::vector<engine::Vec3> out;
  for (std::int32_t i = -h; i <= h; ++i) {
    for (std::int32_t j = -h; j <= h; ++j) {
      const engine::Vec3 p =
          centre + (kStep * static_cast<float>(i)) * a + (kStep * static_cast<float>(j)) * b;
      // Points near her are left out, such as the one three steps back from the centre, only 2 m
      // ahead of her.
      if (glm::distance(p, her) > kTooNear) out.push_back(p);
    }
  }
  // Nearest to the centre first, as the caller takes the first point that fits. The stable sort
  // keeps grid order among equal distances, so the result is repeatable.
  std::stable_sort(out.begin(), out.end(), [&](const engine::Vec3& p, const engine::Vec3& q) {
    return glm::distance(p, centre) < glm::distance(q, centre);
  });
  return out;
}

void place_recorded_vehicles(Game& g) {
  auto& physics = g.scene.stream_world->physics;
  for (auto& v : g.scene.vehicles) {
    // A vehicle whose rig is not there yet, or that found no place, still has no body and is tried
    // again on the next call.
    if (v.body || !v.spawn || !v.rig) continue;
    const auto wheels = scene::settle_wheels(v);
    const engine::Vec3 at(v.spawn->place[0], v.spawn->place[1], v.spawn->place[2]);
    v.body = place_vehicle(physics, engine::vehicle_rig_view(*v.rig), placing_of(v, wheels), at,
                           v.spawn->yaw);
    if (v.body) {
      log_line(kq::format("island vehicle {:#x}: {} parked at ({:.0}, {:.0}, {:.0})", v.spawn->guid,
                          v.name, at.x, at.y, at.z));
    }
  }
}

namespace {

// The island vehicles in play: those at a recorded spot that no traffic ordered.
std::size_t island_vehicles_in_play(const Game& g) {
  std::size_t n = 0;
  for (const auto& v : g.scene.vehicles) {
    if (!v.spawn) continue;
    const std::uint32_t id = v.spawn->guid;
    if (!g.spawner_traffic.spawners.contains(id) && !g.road_traffic.drivers.contains(id)) ++n;
  }
  return n;
}

// The parked vehicles the start-up layers hold: the named records on the layers the scripts
// loaded and the objects of those layers that are not static. None while every layer counts.
std::optional<std::unordered_set<std::uint32_t>> startup_ids(const Game& g, const engine::World& world) {
  const scene::StartUpLayersAnswer* answer = g.startup_probe.answer ? &*g.startup_probe.answer : nullptr;
  // The probe's answer takes precedence; the layers known from the people state are used only when
  // there is none.
  if (!answer && !g.scene.people.loaded_layers) return std::nullopt;
  std::unordered_set<std::uint32_t> ids;
  for (const engine::NamedPlacement& r : world.named) {
    const bool loaded = answer ? answer->layers.contains(r.layer_key)
                               : g.scene.people.loaded_layers->contains(r.layer_key);
    if (loaded) ids.insert(r.entity);
  }
  if (answer)
    for (const scene::StateLayerEntity& e : answer->entities) ids.insert(e.entity);
  return ids;
}

}  // namespace

void choose_island_vehicles(Game& g, float dt, const traffic::StartVehicleLoad& start) {
  g.island_vehicle_timer -= dt;
  // While she is off the ground the timer stays run down, so the choice is made on the first call
  // after she lands.
  if (g.island_vehicle_timer > 0 || !g.scene.hero->body.grounded) return;
  // Set before the checks below, so a world or probe that is not ready costs a full interval
  // before the next try.
  g.island_vehicle_timer = kIslandVehicleInterval;
  const engine::StreamWorld& stream = *g.scene.stream_world;
  if (!stream.world || !g.scene.catalogue_tables) return;
  hijack::start_up_layers(g.startup_probe);
  if (g.startup_probe.rx) return;  // the probe has not answered yet
  const engine::World& world = *stream.world;
  // Static, so that the reference below can bind to an empty list that outlives the expression,
  // without a copy.
  static const std::vector<scene::StateLayerEntity> kNoEntries;
  const auto& entries = g.startup_probe.answer ? g.startup_probe.answer->entities : kNoEntries;
  const auto ids = startup_ids(g, world);
  const engine::Vec3 her = g.scene.hero->body.position;
  auto candidates = island_vehicle_candidates(g.chosen_island_vehicles, world.named, entries,
                                              ids ? &*ids : nullptr, {her.x, her.y, her.z});
  // The limit cuts the list off, so the order decides who gets in: the nearest candidates go
  // first.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const VehicleCandidate& a, const VehicleCandidate& b) { return a.distance < b.distance; });
  std::size_t count = island_vehicles_in_play(g);
  std::vector<traffic::VehicleOrder> orders;
  for (const VehicleCandidate& c : candidates) {
    if (count >= kIslandVehicleLimit) break;
    // A car on a layer the scripts loaded is both a named record and a start-up entry: it is
    // asked for once, not twice into play.
    if (g.chosen_island_vehicles.contains(c.entity)) continue;
    auto plan = traffic::candidate_models_for_name(c.name, world.tables, g.scene.catalogue_tables->vehicles);
    // Not marked as chosen, so a name without a model is looked at again on later passes.
    if (plan.empty()) continue;
    // Marked when ordered, not when loaded, so a pass that runs while the load is out does not
    // order it twice.
    g.chosen_island_vehicles.insert(c.entity);
    log_line(kq::format("island vehicle {:#x}: {} as {}", c.entity, c.name, plan.front().template_name));
    if (mission::any_named_entity_marked(world.tables, world.marked_ids, c.name))
      g.marked_island_vehicles.insert(c.entity);
    std::vector<scene::CrewEntry> crew;
    for (auto& link : engine::seat_links_by_name(world.tables, c.name))
      crew.emplace_back(std::move(link.seat), std::move(link.linked));
    orders.push_back({std::move(crew), c.entity, c.position, c.yaw, std::move(plan)});
    ++count;
  }
  for (auto& order : orders) start(std::move(order));
}

// The same pass with the vehicle loader as the starter; the overload above lets a caller supply
// another one.
void choose_island_vehicles(Game& g, float dt) {
  choose_island_vehicles(g, dt, traffic::vehicle_loader_start({g.scene.loader_context, g.scene.scene_tx}));
}

void give_saved_spots(Game& g) {
  auto& physics = g.scene.stream_world->physics;
  for (auto& v : g.scene.vehicles) {
    if (g.saved_spots.empty()) return;
    if (!waiting(v) || !v.rig) continue;
    const auto it =
        std::find_if(g.saved_spots.begin(), g.saved_spots.end(),
                     [&](const SavedSpot& s) { return s.model_key == v.rig->model_key; });
    if (it == g.saved_spots.end()) continue;
    // Copied first, because the last spot is then moved into its slot and the list shortened. Each
    // spot thus serves one vehicle, and the order of the others may change.
    const SavedSpot spot = *it;
    *it = g.saved_spots.back();
    g.saved_spots.pop_back();
    v.body = engine::spawn_vehicle_body(physics, engine::vehicle_rig_view(*v.rig),
                                        engine::Vec3(spot.x, spot.y + kLift, spot.z), spot.yaw);
    v.wrecked = spot.wrecked;
    // The flag alone does not alter physics, so the new body has to be wrecked as well.
    if (v.wrecked) engine::wreck_vehicle_body(physics, *v.body);
  }
}

void park_waiting_vehicles(Game& g, float dt) {
  g.parking_timer -= dt;
  const bool any = std::any_of(g.scene.vehicles.begin(), g.scene.vehicles.end(), waiting);
  // One attempt is one pass over all waiting vehicles, not one per vehicle. A pass that stops here
  // uses up no attempt.
  if (!any || !g.scene.hero->body.grounded || g.parking_timer > 0 ||
      g.parking_attempts >= kParkingAttempts)
    return;
  g.parking_timer = kParkingInterval;
  const std::uint32_t n = ++g.parking_attempts;
  const auto candidates = parking_candidates(g.scene.hero->body.position, g.scene.hero->facing, n);
  std::vector<Footprint> taken = footprints(g);
  std::vector<std::optional<std::optional<float>>> ground(candidates.size());
  // The tilt limit loosens with each attempt: 0.2025 on the first, and its highest value, 0.36,
  // from the eighth on.
  const float max_tilt = std::min(1.0f + static_cast<float>(n) * 0.125f, 2.0f) * 0.18f;
  for (auto& v : g.scene.vehicles) {
    if (waiting(v)) park_one(g, v, candidates, ground, taken, max_tilt);
  }
}

namespace {

constexpr float kSpraySpeed = 4.0f, kFullSpraySpeed = 16.0f, kOnTheWater = 1.5f;

// A horizontal direction of unit length, zero when it has none.
combat::Vec3 flat_unit(float x, float z) {
  const float n = std::hypot(x, z);
  return n > 0 ? combat::Vec3(x / n, 0, z / n) : combat::Vec3(0, 0, 0);
}

}  // namespace

void raise_boat_spray(Game& g, float dt) {
  g.boat_spray_timer -= dt;
  if (g.boat_spray_timer > 0) return;
  g.boat_spray_timer = kBoatSprayInterval;
  const auto& physics = g.scene.stream_world->physics;
  if (!physics.sea_level) return;
  const float sea = *physics.sea_level;
  for (const auto& v : g.scene.vehicles) {
    if (v.kind != "boat" || v.wrecked || !v.body || !v.rig) continue;
    const auto m = engine::vehicle_matrix(physics, *v.body);
    if (!m) continue;
    const float s = engine::vehicle_speed(physics, *v.body);
    const engine::Vec3 p((*m)[3]), x((*m)[0]), z((*m)[2]);
    // Slow boats raise nothing, nor do boats whose origin is more than 1.5 m above or below the
    // sea, such as one thrown into the air.
    if (!(s >= kSpraySpeed) || !(std::abs(p.y - sea) <= kOnTheWater)) continue;
    // Grows from 0 at speed 4 to 1 at 16; a speed of 10 gives 0.5.
    const float k = std::clamp((s - kSpraySpeed) / (kFullSpraySpeed - kSpraySpeed), 0.0f, 1.0f);
    const engine::RigBox& hull = v.rig->hull_box;
    // Three tenths of the hull's length from its rear end: for a hull from -3 to 3 this is -1.2.
    const float along = hull.min.z + 0.3f * (hull.max.z - hull.min.z);
    const combat::Vec3 back = flat_unit(-z.x, -z.z);
    for (const float side : {hull.min.x, hull.max.x}) {
      const combat::Vec3 out = flat_unit((side < 0 ? -1.0f : 1.0f) * x.x, (side < 0 ? -1.0f : 1.0f) * x.z);
      const combat::Vec3 origin(p.x + side * x.x + along * z.x, sea + 0.2f, p.z + side * x.z + along * z.z);
      // Backwards and up in equal measure, and twice as much outwards: at k = 0.5 that is 2, 2 and
      // 4.
      const combat::Vec3 rise((2 * k + 1) * back.x + (4 * k + 2) * out.x, 2 * k + 1,
                              (2 * k + 1) * back.z + (4 * k + 2) * out.z);
      combat::queue_timed_effect(g.scene.combat, {combat::EffectKind::Spray, origin, rise, 0.6f + k}, 0.7f);
    }
    const combat::Vec3 stern(p.x + hull.min.z * z.x, sea + 0.03f, p.z + hull.min.z * z.z);
    combat::queue_timed_effect(g.scene.combat,
                               {combat::EffectKind::Foam, stern, {}, (hull.max.x - hull.min.x) * (0.6f + 0.6f * k)},
                               1.2f);
  }
}

// For anything but a helicopter the angle gathers the distance driven, negative in reverse, and
// the body must exist. A helicopter's rotor turns at a fixed rate, and only while it is hers and
// not wrecked.
void advance_rotor_angle(traffic::VehicleInPlay& v, const engine::PhysicsWorld& physics, bool hers,
                         float dt) {
  if (v.kind != "helicopter") {
    v.rotor_angle += engine::vehicle_forward_speed(physics, *v.body) * dt;
  } else if (hers && !v.wrecked) {
    v.rotor_angle += kRotorSpeed * dt;
  }
}

void keep_simulation_range(Game& g, float dt) {
  auto& world = *g.scene.stream_world;
  auto& physics = world.physics;
  const float range = world.settings.cell_radius;
  const engine::Vec3 focus = focus_point(g);
  const std::optional<std::size_t> hers = her_vehicle(g);
  for (std::size_t i = 0; i < g.scene.vehicles.size(); ++i) {
    auto& v = g.scene.vehicles[i];
    if (!v.body) continue;
    advance_rotor_angle(v, physics, hers == i, dt);
    // Leaves after the rotor step but before the parking and the brake, which would otherwise
    // override her own driving.
    if (hers == i) continue;
    if (const auto m = engine::vehicle_matrix(physics, *v.body)) {
      const engine::Vec3 at((*m)[3]);
      const float d = glm::distance(at, focus);
      const engine::VehicleBody* body = engine::find_vehicle(physics, *v.body);
      // Parking and waking are 100 m apart, so a vehicle near the edge does not flip between them:
      // with a range of 400 m it is parked beyond 400 and woken below 300.
      if (d > range) {
        engine::set_vehicle_parked(physics, *v.body, true);
      } else if (d < range - kWakeBand && body && body->parked) {
        // Woken only with something to rest on, or it would fall: a boat needs a sea level, the
        // others a hit within 30 m. The ray starts 1 m above the vehicle's origin and must leave
        // out its own body, which it could hit first.
        const bool wake =
            (v.kind == "boat" && physics.sea_level) ||
            engine::ray_cast_excluding_vehicle(physics, at + engine::Vec3(0, 1, 0),
                                               engine::Vec3(0, -1, 0), kWakeRay, *v.body);
        if (wake) engine::set_vehicle_parked(physics, *v.body, false);
      }
    }
    // Every vehicle with a body except hers gets the brake on each call, parked or not, so input
    // meant to move another one has to be given after this pass.
    engine::DriveInput hold;
    hold.brake = 1;
    hold.idle = 1;
    engine::drive_vehicle(physics, *v.body, hold);
  }
}

}  // namespace kq::alpha::game
