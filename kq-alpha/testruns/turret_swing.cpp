/*
 * Plays a scripted camera swing from a vehicle seat and logs how the turret follows, ending with a
 * shot when one is asked for. swing_turret drives it: it steps the game tick by tick with controls
 * it builds itself, logs turret_line at intervals and calls drive_fire_report right after the
 * firing tick. Both reports find the vehicle through the hero's seat and give nothing when there
 * is no seat or its index is outside the vehicle list.
 */
#include "kq-alpha/testruns/turret_swing.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <variant>

#include "kq-alpha/combat/vehicle_guns.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-alpha/traffic/vehicle_queries.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {

namespace {

// The hull's heading: atan2 of the forward axis's x and z; 0 without a placed body.
float hull_yaw(game::Game& game, const traffic::VehicleInPlay& v) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || !v.body) return 0;
  const auto m = engine::vehicle_matrix(*physics, *v.body);
  if (!m) return 0;
  // Subtracting two transformed points cancels the matrix's translation and leaves the turned z
  // axis. The resulting angle is 0 along +z and a quarter turn along +x.
  const engine::Vec3 forward =
      transform_point(*m, engine::Vec3(0, 0, 1)) - transform_point(*m, engine::Vec3(0));
  return std::atan2(forward.x, forward.z);
}

std::array<float, 3> shown(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

// The muzzle on the model: the point of the vehicle's own gun.
std::optional<engine::Vec3> muzzle_of(const traffic::VehicleInPlay& v) {
  if (!v.own_gun) return std::nullopt;
  return v.own_gun_point;
}

// The weapon switch taken as a key press in play would take it.
void press_weapon_switch(game::Game& game) {
  // A fresh input state with one action set, so no other key counts as held during this update.
  input::InputState input;
  set_action_state(input, input::Action::SwitchWeapon, true);
  const CameraConfig camera{60.0f, 0.0025f, 8.0f, false};
  game::update_action_context(game, input, camera, false, kScenarioStep);
}

}  // namespace

std::string gun_box_text(const traffic::VehicleInPlay& v, bool machine_gun_chosen) {
  const bool cannon = combat::has_cannon(v);
  if (cannon) {
    // Rounds are shown only when the free mount has a clip and a weapon and the machine gun is
    // chosen. If one of these fails, the code falls through to the cannon's shells, even with
    // machine_gun_chosen set.
    const scene::FreeMount free = scene::find_free_mount(v.mounts);
    if (const auto* found = std::get_if<scene::MountFound>(&free)) {
      const traffic::MountPlace& mount = v.mounts[found->mount];
      if (mount.clip_capacity != 0 && machine_gun_chosen && mount.weapon) {
        // The counts are unsigned, so they are compared before subtracting: 120 rounds used of a
        // clip of 100 gives 0 instead of wrapping to a huge number.
        const std::uint32_t left =
            mount.clip_capacity > mount.rounds_used ? mount.clip_capacity - mount.rounds_used : 0;
        return kq::format("machine gun, {} of {} rounds", left, mount.clip_capacity);
      }
    }
  }
  if (v.own_launcher && cannon) {
    const std::uint32_t clip = v.own_launcher->clip_capacity;
    return kq::format("cannon, {} shells", clip > v.rounds_fired ? clip - v.rounds_fired : 0);
  }
  return "none";
}

void drive_fire_report(game::Game& game) {
  if (!game.scene.hero || !game.scene.hero->seat) return;
  const std::uint32_t index = game.scene.hero->seat->vehicle;
  if (index >= game.scene.vehicles.size()) return;
  const traffic::VehicleInPlay& v = game.scene.vehicles[index];
  const auto& combat = game.scene.combat;
  const bool machine_gun = combat.vehicle_gun == 1;
  log_line(kq::format("drive: fire: {} chosen; gun box {}", machine_gun ? "machine gun" : "main gun",
                      gun_box_text(v, machine_gun)));
  // The loop has no break, so with several muzzle flashes in the list the last one is reported.
  const combat::TimedEffect* flash = nullptr;
  for (const auto& e : combat.effects)
    if (e.kind == combat::EffectKind::MuzzleFlash) flash = &e;
  const std::optional<engine::Vec3> muzzle = muzzle_of(v);
  if (!muzzle) {
    log_line("drive: fire: no gun (no muzzle on a turret)");
    return;
  }
  if (!flash) {
    log_line(kq::format("drive: fire: muzzle {:.2}, but no flash", shown(*muzzle)));
    return;
  }
  engine::PhysicsWorld* physics = physics_of(game);
  const auto m = physics && v.body ? engine::vehicle_matrix(*physics, *v.body) : std::nullopt;
  if (!m) {
    log_line(kq::format("drive: fire: muzzle {:.2}, vehicle not placed", shown(*muzzle)));
    return;
  }
  // The flash is stored in world coordinates; the inverse matrix brings it into the model's space,
  // where it can be compared with the muzzle.
  const engine::Vec3 on_model = transform_point(glm::inverse(*m), flash->point);
  std::uint32_t shells = 0, rockets = 0;
  for (const auto& p : combat.projectiles) {
    const auto* r = std::get_if<combat::projectile::Rocket>(&p);
    // Only rockets marked as fired from a vehicle count, and their streak flag sorts them into
    // shells or rockets.
    if (!r || r->from_vehicle != 1) continue;
    ++(r->streak ? shells : rockets);
  }
  log_line(kq::format(
      "drive: fire: muzzle {:.2} on the model, turret at {} deg, gun raised {:.1} deg; flash "
      "{:.2} m at {:.2} on the model, {:.2} in the world; {} shells, {} rockets flying",
      shown(*muzzle), degrees(v.turret_yaw), degrees(v.turret_pitch), flash->size,
      shown(on_model), shown(flash->point), shells, rockets));
}

float degrees(float radians) { return radians * kDegreesPerRadian; }

double degrees_round(float d) {
  // fmod keeps the sign of its input, so a negative remainder needs one more turn: -390 leaves -30
  // and becomes 330, while 725 leaves 5.
  double r = std::fmod(static_cast<double>(d), 360.0);
  if (r < 0) r += 360.0;
  return r;
}

std::string turret_line(game::Game& game) {
  if (!game.scene.hero || !game.scene.hero->seat) return {};
  const std::uint32_t index = game.scene.hero->seat->vehicle;
  if (index >= game.scene.vehicles.size()) return {};
  const traffic::VehicleInPlay& v = game.scene.vehicles[index];
  const float hull = hull_yaw(game, v);
  const auto& hero = *game.scene.hero;
  // The island heading is the hull's plus the turret's, reduced after the sum: a hull at 350 and a
  // turret at 20 show 10.
  return kq::format(
      "drive: turret at {} deg on the hull ({} deg on the island, hull {}), gun raised {:.1} deg, "
      "camera yaw {} "
      "deg, pitch {} deg",
      degrees(v.turret_yaw), degrees_round(degrees(hull + v.turret_yaw)),
      degrees_round(degrees(hull)), degrees(v.turret_pitch), degrees_round(degrees(hero.yaw)),
      degrees(hero.pitch));
}

void swing_turret(game::Game& game, const SwingAsks& asks) {
  // A seat change or weapon switch alone does not start the swing; it needs an angle or a shot.
  if (asks.look == 0 && !asks.fire) return;
  player::HeroControls brake = game::neutral_controls();
  brake.up = true;
  ticks(game, kSwingBrakeTicks, brake);
  // The whole angle is spread over the first 10 of the 90 ticks, so 1.5 radians turn 0.15 a tick.
  // The other 80 give the turret time to catch up.
  const float step = asks.look / static_cast<float>(kSwingTurnTicks);
  for (std::uint32_t i = 0; i < kSwingTicks; ++i) {
    if (i == 0 && asks.switch_weapon) press_weapon_switch(game);
    // Copied from the brake controls, so up stays held throughout the swing.
    player::HeroControls c = brake;
    c.look_yaw = i < kSwingTurnTicks ? step : 0.0f;
    c.seat = i == 0 && asks.gunner;
    c.fire = i == kSwingTicks - 1 && asks.fire;
    tick(game, c);
    // True at ticks 14, 29 and so on to 89, which makes six lines; the last one follows the firing
    // tick.
    if (i % kSwingLineEvery == kSwingLineEvery - 1)
      if (const std::string line = turret_line(game); !line.empty()) log_line(line);
  }
  if (asks.fire) drive_fire_report(game);
}

}  // namespace kq::alpha::testruns
