/*
 * Has the hero bring down a nearby building with rockets and logs and pictures the result. The run
 * settles the world, picks the nearest building that can collapse, stands her where she has a
 * clear line to it, and fires until it is down or the rockets are spent. If no rocket left her at
 * all, the rocket's blasts are set off at the building's centre instead. Every stage moves the
 * game forward by ticks and draws a frame now and then, so each depends on the state the one
 * before left. The building is known throughout by its index among the placed objects.
 */
#include "kq-alpha/testruns/demolish_run.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/combat/drive_state.hpp"
#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_reports.hpp"
#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/fight_run.hpp"
#include "kq-alpha/testruns/run_controls.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/stream/object_state.hpp"
#include "kq-engine/stream/stream_stats.hpp"
#include "kq-engine/templates/template_forms.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;
using engine::Vec3Form;
using Controls = player::HeroControls;

// Null when the index lies past the placed objects or the template has no health record. The
// pointer leads into the world's tables, so it is good only as long as that entry stays.
const engine::HealthTemplate* durability(const engine::World& world, std::uint32_t index) {
  if (index >= world.placed.size()) return nullptr;
  const auto it = world.tables.health_templates.find(world.placed[index].template_id);
  return it == world.tables.health_templates.end() ? nullptr : &it->second;
}

// Gone from the world, or taken by the destruction: a building that collapses is replaced by
// its wreck prop once the prop worker has built it, and stands bodiless until then.
bool is_down(const game::Game& game, std::uint32_t index) {
  // The stream world is dereferenced unchecked here and in damage_of, so callers must have made
  // sure it exists.
  const engine::StreamWorld& world = *game.scene.stream_world;
  return world.removed.contains(index) || world.wrecked.contains(index) ||
         game.destruction.destroyed_objects.contains(index);
}

// The damage the placed object has taken, as the destruction keeps it: by the object itself,
// or by the body standing in for it when it has one.
float damage_of(const game::Game& game, std::uint32_t index) {
  const auto& damage = game.destruction.object_damage;
  // Damage is filed under either the object or its body, so the object is tried first and its body
  // next. No entry under either reads as 0.
  if (const auto it = damage.find(engine::HitTarget{engine::HitTarget::Object{index}}); it != damage.end())
    return it->second;
  const auto target = engine::object_body_handle(*game.scene.stream_world, index);
  if (!target) return 0;
  const auto it = damage.find(*target);
  return it == damage.end() ? 0.0f : it->second;
}

std::optional<Vec3Form> her_position(const game::Game& game) {
  if (!game.scene.hero) return std::nullopt;
  return Vec3Form{shown(game.scene.hero->body.position)};
}

std::string_view weapon_in_hand(const game::Game& game) {
  const auto& c = game.scene.combat;
  // Without a second weapon the answer is the rifle, whatever the weapon index says.
  if (c.weapon == 0 || c.second_slot == combat::kNoSecond) return "Rifle";
  return c.second.kind == "mgl" ? "GrenadeLauncher" : "Rpg";
}

// Neutral ticks, a frame after every 30th from the first; her camera on the centre first.
std::optional<Error> watch(ScenarioInputs& in, std::uint32_t n, const Vec3& centre) {
  for (std::uint32_t i = 0; i < n; ++i) {
    aim_her_at(in.game, centre);
    tick(in.game, game::neutral_controls());
    if (i % kWaitFrameEvery == 0)
      if (auto e = frame(in)) return e;
  }
  return std::nullopt;
}

std::optional<Error> picture(ScenarioInputs& in, std::string_view name) {
  // Drawn afresh first, so the file shows the state after the latest tick and not an earlier
  // frame.
  if (auto e = frame(in)) return e;
  return write_picture(in.renderer, picture_beside(in.out, name));
}

std::expected<void, Error> failed(Error e) { return std::unexpected(std::move(e)); }

}  // namespace

// Picks what rockets can bring down: an object that is not attached to another, has a stream
// record with differing key and value, and whose template has health, is not invincible and holds
// a collapse.
bool is_standing_building(const engine::StreamWorld& world, std::uint32_t index) {
  if (!world.world || engine::placed_object_attachment(world, index)) return false;
  const engine::RenderModel* record = engine::placed_object_stream_record(world, index);
  if (!record || record->key == record->value) return false;
  const engine::HealthTemplate* d = durability(*world.world, index);
  return d && d->health > 0 && !d->invincible && d->collapse.has_value();
}

// The centre is in the world, but the size stays along the object's own axes, unturned. Without a
// stream record the bounds are zero, so the centre is the object's position and the size is zero.
// The index must be a valid one.
BuildingShape building_shape(const engine::StreamWorld& world, std::uint32_t index) {
  const engine::PlacedObject& p = world.world->placed[index];
  std::array<float, 6> bounds{};
  if (const engine::RenderModel* record = engine::placed_object_stream_record(world, index))
    bounds = record->bounds;
  const Vec3 low(bounds[0], bounds[1], bounds[2]), high(bounds[3], bounds[4], bounds[5]);
  // The stored order is x, y, z, w while glm's constructor takes w first, hence the index 3 in
  // front.
  const engine::Quat rotation(p.rotation[3], p.rotation[0], p.rotation[1], p.rotation[2]);
  const Vec3 position(p.position[0], p.position[1], p.position[2]);
  return BuildingShape{rotation * ((low + high) * 0.5f) + position, high - low};
}

// Tries spots on a circle round the building, starting on the side facing `from`, and takes the
// first with a clear line to the centre. The spot has the height of the building's centre; the
// caller brings it down to the ground.
Vec3 demolish_spot(const engine::PhysicsWorld& physics, const BuildingShape& shape,
                   const Vec3& from) {
  // Half the ground diagonal plus a margin, so the spot lies outside the footprint whichever way
  // the building is turned: a 30 by 40 m footprint gives 25 m and the margin.
  const float reach = std::hypot(shape.size.x, shape.size.z) * 0.5f + kDemolishReachBeyond;
  const float clearance = glm::length(shape.size) * 0.5f;
  const Vec3& c = shape.centre;
  float yaw = std::atan2(from.x - c.x, from.z - c.z);
  for (std::uint32_t k = 0; k < kDemolishDirections; ++k) {
    const Vec3 candidate = c + reach * Vec3(std::sin(yaw), 0, std::cos(yaw));
    const Vec3 origin = candidate + Vec3(0, 1.5f, 0);
    const float distance = glm::length(c - origin);
    const auto hit = engine::ray_cast(physics, origin, c - origin, distance);
    // A hit close to the centre is taken for the building itself. With 40 m to the centre and a
    // clearance of 15, a hit at 30 m passes, while one at 10 m means something stands in the way
    // and the next direction is tried.
    if (!hit || hit->distance > distance - clearance) return candidate;
    yaw += kTurn * kTurnShare;
  }
  // Every direction was blocked, so the side facing `from` is used after all, or +z when `from` is
  // straight above or below the centre and gives no direction.
  Vec3 d(from.x - c.x, 0, from.z - c.z);
  const float len = glm::length(d);
  d = len > 0 && std::isfinite(len) ? d / len : Vec3(0, 0, 1);
  return c + reach * d;
}

std::string blast_templates_text(const engine::WorldTables& tables) {
  std::vector<std::string> parts;
  for (const auto& [entity, blast] : tables.explosive_templates) {
    const auto name = tables.name_by_id.find(entity);
    // A blast whose entity has no name is left out of the text.
    if (name == tables.name_by_id.end()) continue;
    parts.push_back(kq::format("{} {} m {}..{}", name->second, blast.radius, blast.damage,
                               blast.min_damage));
  }
  // Sorted by the finished text, so the line does not depend on the order of the table.
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

// Having no physics, no building in reach or a building that withstands everything ends the run
// early without an error; the log tells which of the last two it was. Errors come from drawing
// frames and writing pictures.
std::expected<void, Error> run_demolish_shot(ScenarioInputs& in, std::uint32_t rockets) {
  game::Game& game = in.game;

  // 1. Settle until the loads are done (at least 122 ticks, at most 600).
  for (std::uint32_t i = 0;; ++i) {
    tick(game, game::neutral_controls());
    if (i % kWaitFrameEvery == 0)
      if (auto e = frame(in)) return failed(std::move(*e));
    const bool loaded = game.scene.stream_world && game.scene.stream_world->stats.pending == 0;
    // Finished loads count only after the least number of ticks, since nothing may be pending yet
    // at the very start. The upper limit ends the wait even when loads never finish.
    if (i > kDemolishSettleLeast && (loaded || i > kDemolishSettleMost)) break;
  }
  if (!physics_of(game) || !game.scene.stream_world->world) return {};
  engine::StreamWorld& stream = *game.scene.stream_world;
  const engine::World& world = *stream.world;
  log_line(kq::format("demolish: blasts: {}", blast_templates_text(world.tables)));

  // 4. The nearest standing building.
  const Vec3 from = view_point(game);
  std::optional<std::uint32_t> building;
  float nearest = 0;
  for (const auto& [index, distance] : engine::objects_in_radius(stream, shown(from), kDemolishSearch)) {
    if (!is_standing_building(stream, index)) continue;
    // The search result need not be in order of distance, so all of it is gone through; on equal
    // distances the first one stays.
    if (!building || distance < nearest) {
      building = index;
      nearest = distance;
    }
  }
  if (!building) {
    log_line(kq::format("demolish: no building within 150 m of {:.1}", shown(from)));
    return {};
  }
  const std::uint32_t index = *building;
  const engine::PlacedObject& placed = world.placed[index];
  const BuildingShape shape = building_shape(stream, index);
  const auto name = world.tables.name_by_id.find(placed.template_id);
  const std::optional<std::string> template_name =
      name == world.tables.name_by_id.end() ? std::nullopt : std::optional(name->second);
  const engine::HealthTemplate* record = durability(world, index);
  log_line(kq::format("demolish: object {} model {:08x} template {:08x} {:?} at {:.1}, {:.1?}, {:?}",
                      index, placed.model_key, placed.template_id, template_name, placed.position,
                      Vec3Form{shown(shape.size)},
                      record ? std::optional(*record) : std::nullopt));

  // 6. Her spot, on the ground.
  Vec3 spot = demolish_spot(stream.physics, shape, from);
  // The search starts above the spot, so ground that rises higher than the building's centre can
  // still be found. Where there is none within reach, the centre's height is kept.
  spot.y = engine::ground_height_below(stream.physics, spot + Vec3(0, kGroundAbove, 0), kGroundReach)
               .value_or(shape.centre.y);
  log_line(kq::format("demolish: standing at {:.1}", shown(spot)));
  // She is let go a little above the ground, and the ticks below give her time to land before the
  // launcher comes up; the log line further on says whether she did.
  if (game.scene.hero) game::put_down_to_land(*game.scene.hero, spot + Vec3(0, kDropHeight, 0));
  for (std::uint32_t i = 0; i < kDemolishWalkTicks; ++i) {
    tick(game, game::neutral_controls());
    if (i % kWaitFrameEvery == 0)
      if (auto e = frame(in)) return failed(std::move(*e));
  }

  // 8. The launcher up and the picture before.
  aim_her_at(game, shape.centre);
  // The launcher's slot is asked for in this one tick; the aiming ticks that follow name no slot.
  tick(game, aiming(player::kSlotLauncher));
  if (auto e = picture(in, "before")) return failed(std::move(*e));
  std::optional<bool> landed;
  if (game.scene.hero) landed = game.scene.hero->body.grounded;
  log_line(kq::format("demolish: player at {:.1?}, landed {:?}, on foot {}, weapon {}",
                      her_position(game), landed, game.camera_follows_hero, weapon_in_hand(game)));

  // 10. The rockets.
  const std::uint32_t launches_before = game.scene.combat.launches;
  std::uint32_t fired = 0;
  // Checked before each rocket, so with 3 allowed and the building down after the second, the
  // third is not fired.
  while (fired < rockets && !is_down(game, index)) {
    for (std::uint32_t i = 0; i < kRocketAimTicks; ++i) {
      aim_her_at(game, shape.centre);
      tick(game, aiming());
    }
    // The trigger is passed in a single tick between aiming ticks, one pull for each rocket. fired
    // counts these pulls, not the launches that came of them.
    tick(game, aiming(player::kNoSlot, true));
    ++fired;
    // She keeps aiming while the rocket flies, and the damage is read for the log only after these
    // ticks.
    for (std::uint32_t i = 0; i < kRocketFlightTicks; ++i) {
      aim_her_at(game, shape.centre);
      tick(game, aiming());
    }
    const auto& c = game.scene.combat;
    std::optional<Vec3Form> launched, last;
    if (c.last_launch) launched = Vec3Form{shown(c.last_launch->muzzle)};
    if (c.last_explosion) last = Vec3Form{shown(*c.last_explosion)};
    log_line(kq::format("demolish: rocket {} from {:.1?}, {} blasts, the last at {:.1?}; damage {}",
                        fired, launched, c.explosions, last, damage_of(game, index)));
  }

  // 11. No rocket left her: the rocket's blasts set off at its centre.
  if (game.scene.combat.launches == launches_before && rockets > 0 && game.prop_source) {
    for (std::uint32_t d = 1; d <= rockets && !is_down(game, index); ++d) {
      for (const auto& blast : destruct::rpg_blast_templates(world.tables, shown(shape.centre)))
        destruct::blast_layer_objects(game.destruction, stream, game.scene.props, game.prop_source,
                                      blast);
      log_line(kq::format("demolish: no rocket left her; direct blast {} at {:.1}: damage {}", d,
                          shown(shape.centre), damage_of(game, index)));
    }
  }
  if (!is_down(game, index)) {
    log_line(kq::format("demolish: still standing after {} rockets", fired));
    return {};
  }

  // 13. Pictures as it comes down.
  const std::uint32_t prop = index | kBrokenBuildingProp;
  const struct {
    std::string_view name;
    float seconds;
  } moments[] = {{"1s", 1.0f}, {"2s", 1.0f}, {"6s", 4.0f}};
  // The seconds are waits from the previous picture, not from the fall: 1, 1 and 4 add up to the
  // 1, 2 and 6 s in the names.
  for (const auto& m : moments) {
    if (auto e = watch(in, wait_ticks(m.seconds), shape.centre)) return failed(std::move(*e));
    if (auto e = picture(in, m.name)) return failed(std::move(*e));
    log_line(kq::format("demolish: {}: taken {}, {}; player at {:.1?}", m.name,
                        is_down(game, index),
                        combat::write_props_status(props::props_status(game.scene.props)),
                        her_position(game)));
    // Pieces and collapse are logged only when there is a report for the wreck; the status line
    // above is written each time.
    if (auto pieces = props::prop_pieces_report(game.scene.props, stream.physics, prop))
      log_line(kq::format("demolish: {}: pieces {}", m.name, *pieces));
    if (auto collapse = props::prop_collapse_report(game.scene.props, stream.physics, prop))
      log_line(kq::format("demolish: {}: {}", m.name, *collapse));
  }
  return {};
}

}  // namespace kq::alpha::testruns
