/*
 * Runs two damage tests on the vehicle the hero sits in and logs the outcome. One marks a moving
 * vehicle as a wreck and measures its slide; the other brakes, spreads rounds over the parts and
 * compares their states and the model's node mask before and after. Both need the seat in the
 * scene to point at a listed vehicle. Ticks advance the whole game, so values to compare are
 * copied before them.
 */
#include "kq-alpha/testruns/drive_damage.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/fires.hpp"
#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-alpha/traffic/vehicle_queries.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {

namespace {

float body_speed(const engine::PhysicsWorld& physics, std::uint32_t body) {
  return glm::length(engine::vehicle_velocity(physics, body));
}

player::HeroControls brake() {
  player::HeroControls c = game::neutral_controls();
  c.up = true;
  return c;
}

// Compares by place up to the shorter list's end. A state gained or lost counts as a change too,
// since an empty optional differs from a filled one.
std::uint32_t states_changed(const std::vector<std::optional<std::uint32_t>>& before,
                             const std::vector<std::optional<std::uint32_t>>& now) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < std::min(before.size(), now.size()); ++i)
    if (before[i] != now[i]) ++n;
  return n;
}

}  // namespace

std::vector<engine::Vec3> parts_to_hit(const traffic::VehicleInPlay& v) {
  std::vector<engine::Vec3> out;
  if (!v.damage_source) return out;
  // Without a damage model this stays empty, equals no index below, and so leaves out no part.
  const std::optional<std::uint32_t> left_out =
      v.damage_model ? v.damage_model->selected : std::nullopt;
  const auto& boxes = v.damage_source->part_boxes;
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    if (i == left_out || !boxes[i].present) continue;
    out.push_back((boxes[i].min + boxes[i].max) * 0.5f);
  }
  return out;
}

float damage_after_round(const traffic::VehicleInPlay& v) {
  const float scale = v.damage_factors ? v.damage_factors->first : 0.0f;
  // With a threshold of 100, damage 95 and scale 1, the sum 104 is cut to 99.
  return std::min(v.damage + kShootUpRoundDamage * scale, combat::wreck_threshold(v) - 1.0f);
}

float health_percent(const traffic::VehicleInPlay& v) {
  // The flag is tested first because wreck_and_watch sets it without raising the damage, which
  // would otherwise still show health left.
  if (v.wrecked) return 0;
  return std::clamp((1.0f - v.damage / combat::wreck_threshold(v)) * 100.0f, 0.0f, 100.0f);
}

void shoot_up(game::Game& game, std::uint32_t rounds) {
  ticks(game, kShootUpSettleTicks, brake());
  if (!game.scene.hero || !game.scene.hero->seat ||
      game.scene.hero->seat->vehicle >= game.scene.vehicles.size()) {
    log_line("shoot-up: not driving");
    return;
  }
  const auto driven = her_driven_vehicle(game);
  if (!driven) return;
  // One copy of the matrix places all the rounds, so they are aimed at the same pose.
  const engine::Mat4 matrix = driven->matrix;
  tick(game, brake());
  traffic::VehicleInPlay& v = game.scene.vehicles[driven->index];
  if (!v.damage_source) {
    log_line(kq::format("shoot-up: {} has no part states", v.name));
    return;
  }
  const std::vector<engine::Vec3> parts = parts_to_hit(v);
  if (parts.empty()) {
    log_line(kq::format("shoot-up: {} has no parts to hit", v.name));
    return;
  }
  // Copied before the first round, as the hits work on the vehicle itself. Without a damage model
  // both stay empty and the closing report is skipped.
  std::optional<std::vector<std::optional<std::uint32_t>>> states_before;
  std::optional<std::vector<std::uint8_t>> mask_before;
  if (v.damage_model) {
    states_before = v.damage_model->current;
    mask_before = engine::model_node_mask(*v.damage_model, *v.damage_source);
  }
  for (std::uint32_t k = 0; k < rounds; ++k) {
    // Rounds go round the parts: with 3 parts, rounds 0 to 4 hit parts 0, 1, 2, 0, 1. The check
    // for an empty list above keeps the remainder from dividing by zero.
    const engine::Vec3 target = transform_point(matrix, parts[k % parts.size()]);
    scene::damage_vehicle_part_at(v, matrix, target, kShootUpRoundDamage);
    v.damage = damage_after_round(v);
  }
  ticks(game, kShootUpAfterTicks, brake());
  // The ticks may have changed the list; the vehicle is looked up again by its place.
  if (driven->index >= game.scene.vehicles.size()) return;
  const traffic::VehicleInPlay& now = game.scene.vehicles[driven->index];
  if (!now.damage_model || !now.damage_source || !states_before) return;
  const std::uint32_t changed = states_changed(*states_before, now.damage_model->current);
  const bool look_changed =
      mask_before && engine::model_node_mask(*now.damage_model, *now.damage_source) != *mask_before;
  log_line(kq::format(
      "shoot-up: {} took {} rounds over {} parts: {} of {} parts changed state, look changed {}, "
      "{} thrown off lying, {} effects running, health {}, wrecked {}",
      now.name, rounds, parts.size(), changed, now.damage_source->part_boxes.size(), look_changed,
      now.debris.size(), combat::hardpoint_positions(now).size(), health_percent(now),
      now.wrecked));
}

std::string stop_text(std::optional<float> stopped_after) {
  return stopped_after ? kq::format("after {:.1} s", *stopped_after) : std::string("never");
}

void wreck_and_watch(game::Game& game) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || !game.scene.hero || !game.scene.hero->seat) return;
  const std::uint32_t index = game.scene.hero->seat->vehicle;
  if (index >= game.scene.vehicles.size() || !game.scene.vehicles[index].body) return;
  const std::uint32_t body = *game.scene.vehicles[index].body;
  const auto m = engine::vehicle_matrix(*physics, body);
  if (!m) return;
  const Vec3 start = transform_point(*m, Vec3(0));
  // Speed and start are read before the wreck is made, so the report gives the state it began
  // from.
  const float speed = body_speed(*physics, body);
  game.scene.vehicles[index].wrecked = true;
  engine::wreck_vehicle_body(*physics, body);
  std::optional<float> stopped;
  for (std::uint32_t i = 0; i < kWreckWatchTicks; ++i) {
    tick(game, game::neutral_controls());
    // Only the first tick below the stopping speed is kept; moving again later does not clear it.
    // The first tick counts as 0 s, and i = 90 gives 1.5 s.
    if (!stopped && body_speed(*physics, body) < kStoppedSpeed)
      stopped = static_cast<float>(i) * kScenarioStep;
  }
  const auto after = engine::vehicle_matrix(*physics, body);
  if (!after) return;
  const Vec3 end = transform_point(*after, Vec3(0));
  // Horizontal distance only: 3 m along x and 4 m along z give 5 m. The drop in height is reported
  // apart, positive when it ends lower.
  const float slid = std::hypot(end.x - start.x, end.z - start.z);
  log_line(kq::format(
      "drive: wrecked at {:.1} m/s; slid {:.1} m, {:.2} m lower, moving {:.2} m/s after 4 s, "
      "stopped {}",
      speed, slid, start.y - end.y, body_speed(*physics, body), stop_text(stopped)));
}

}  // namespace kq::alpha::testruns
