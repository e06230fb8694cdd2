/*
 * Fills a vehicle's record from its rig when it enters play, and reads its model key from the same
 * rig.
 */
#include "kq-alpha/traffic/vehicle_in_play.hpp"

namespace kq::alpha::traffic {

std::uint32_t vehicle_model_key(const VehicleInPlay& v) { return v.rig ? v.rig->model_key : 0; }

void take_template_values(VehicleInPlay& v) {
  if (!v.rig) return;
  v.mass = v.rig->mass;  // what its body is built with
  // The mass comes from the rig itself, so it is set even without a template block; the other
  // fields then keep their values.
  if (!v.rig->template_block) return;
  const engine::VehiclePhysicsTemplate& t = *v.rig->template_block;
  v.top_speed = t.max_speed;
  v.health = t.health;
  v.modifier_key = t.modifier_key;
  if (t.bullet_factors) v.damage_factors = std::pair(t.bullet_factors->bullet, t.bullet_factors->bullet_large);
  v.explosion_factor = t.explosion_force_fudge;
  v.burn_threshold = t.tick_damage_threshold;
}

void enter_play(VehicleInPlay& v) {
  take_template_values(v);
  v.driver_seat = kDriverSeat;
}

}  // namespace kq::alpha::traffic
