/*
 * Plays a staged fight tick by tick and logs what came of it: the rifle at one soldier, a rocket,
 * a grenade, a wait and a last picture. The stages run in a fixed order on one shared game, so
 * each starts from what the one before left behind. The soldier is handed on as his place in the
 * people list, and the later stages look him up again through person_at, because the list can
 * change while ticks run. Without a soldier the rifle stage ends early, but the other stages still
 * run.
 */
#include "kq-alpha/testruns/fight_run.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/figure/figure_aim.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/game/weapon_lookups.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/look_runs.hpp"
#include "kq-alpha/testruns/run_controls.hpp"
#include "kq-alpha/testruns/turret_swing.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/ragdoll.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {

namespace {

using Controls = player::HeroControls;

Controls throw_grenade() {
  Controls c = game::neutral_controls();
  c.throw_ = true;
  c.weapon_slot = player::kSlotRifle;
  return c;
}

std::string person_hit_text(const combat::PersonHit& hit, std::uint32_t target) {
  switch (hit.kind) {
    case combat::HitKind::World:
      return kq::format("the world at {:.1} m", hit.distance);
    case combat::HitKind::Person:
      return kq::format("person {} at {:.1} m (target {})", hit.index, hit.distance, target);
    case combat::HitKind::Nothing:
      break;
  }
  // Reached for Nothing and for a value outside the enum.
  return "nothing";
}

// The aim line's check before the rifle: how far her aim misses his chest, what stands
// between, and what her crosshair meets.
void check_aim_line(game::Game& game, const npc::PersonState& him, std::uint32_t place,
                    const Vec3& chest) {
  // The physics world and her character are followed untested: shoot_the_soldier calls this only
  // after it has found both.
  const engine::PhysicsWorld& physics = *physics_of(game);
  const AimLine line = her_aim_line(*game.scene.hero);
  const Vec3 v = chest - line.eye;
  const float distance = glm::length(v);
  // Taking away the part of v that runs along the aim leaves the sideways part, whose length is
  // the miss; this holds for a direction of length 1. With v (0.3, 0, 10) and direction (0, 0, 1)
  // the dot product is 10, what is left is (0.3, 0, 0), and the miss is 0.3 m.
  const float miss = glm::length(v - glm::dot(v, line.direction) * line.direction);
  std::optional<float> between;
  // The test keeps the direction from dividing by zero. The ray is as long as the way to the
  // chest, so a hit is something short of him and not the wall behind.
  if (distance > 0)
    if (const auto hit = engine::ray_cast(physics, line.eye, v / distance, distance))
      between = hit->distance;
  log_line(kq::format(
      "fight: eye {:.1} dir {:.2} chest {:.1} ({:.1} m, ray passes {:.2} m off); alive {} landed "
      "{}; world between at {:?}",
      shown(line.eye), shown(line.direction), shown(chest), distance, miss, him.alive != 0,
      him.landed != 0, between));
  const combat::PersonHit hit =
      combat::fight_target_under_crosshair(physics, game.scene.people.people, *game.scene.hero);
  log_line(kq::format("fight: aim hits {}", person_hit_text(hit, place)));
}

// What his bursts fire: his weapon's round, or the default pellet without a weapon record.
std::string burst_text(const std::optional<npc::WeaponUse>& use) {
  if (!use) return "2.25 a pellet (no weapon of his own)";
  // A weapon record with 0 pellets is shown as 1.
  return kq::format("{} pellets of {} from weapon {:?}", std::max<std::uint32_t>(use->pellets, 1),
                    use->damage, use->weapon);
}

// Where her first rifle shot left: its tracer's start, and whether that is the barrel tip of
// the weapon model in her hands or the fallback 1.4 m above her feet.
void report_first_shot(game::Game& game) {
  const auto& effects = game.scene.combat.effects;
  // The search runs from the back of the list, so of several tracers the last one in it is taken.
  const auto tracer = std::find_if(
      effects.rbegin(), effects.rend(),
      [](const combat::TimedEffect& e) { return e.kind == combat::EffectKind::Tracer; });
  if (tracer == effects.rend() || !game.scene.hero) {
    log_line("fight: her first shot left no tracer");
    return;
  }
  const game::GameWeapons weapons = game::game_weapons(game);
  const combat::HeroWeapon& held = game.scene.combat.held;
  const engine::WeaponTemplate* t = weapons.weapon_template_for_ref(held.template_id);
  const traffic::WeaponModel* model =
      t && t->model ? traffic::weapon_model_for_ref(game.scene.weapon_models, *t->model) : nullptr;
  const Vec3 at = tracer->point;
  // This is an exact float comparison: one rounded bit of difference and the start no longer
  // counts as the fallback.
  const bool fallback = at == game.scene.hero->body.position + Vec3(0, 1.4f, 0);
  // The template's name is read without a test because model can be non-null only when t was.
  const std::string from =
      !fallback && model && model->muzzle
          ? kq::format("the barrel tip of {} (model {:08x})", t->name, model->key)
          : std::string("the fallback 1.4 m above her feet");
  log_line(kq::format("fight: her first shot leaves from {:.2}, {:.2} m above her feet, at {}",
                      shown(at), at.y - game.scene.hero->body.position.y, from));
}

// Steps 1 to 5: the soldier, her place, the aim check and the rifle. Answers his list place
// when he was shot.
std::optional<std::uint32_t> shoot_the_soldier(game::Game& game) {
  const combat::HeroCombat& combat = game.scene.combat;
  // These are copies, while combat is a reference into the scene, so the last log line of this
  // function can set them against what the ticks have changed since.
  const float health_before = combat.health, taken_before = combat.damage_taken;
  const std::uint32_t hits_before = combat.hits_taken;
  const auto nearest = nearest_soldier(game.scene.people.people, view_point(game));
  std::optional<std::uint32_t> guid;
  if (nearest) {
    const npc::PersonState& him = game.scene.people.people[*nearest];
    // His id is kept because his place in the list may differ after the settling ticks; the search
    // below turns the id back into a place.
    guid = him.object_id;
    if (game.scene.hero) {
      const Vec3 spot = stand_off_spot(him.position, view_point(game), kFightStandOff, kDropHeight);
      game::put_down_to_land(*game.scene.hero, spot);
    }
    ticks(game, kFightSettleTicks, game::neutral_controls());
  }
  std::optional<std::uint32_t> place;
  if (guid) {
    const auto& people = game.scene.people.people;
    const auto found = std::find_if(people.begin(), people.end(),
                                    [&](const npc::PersonState& p) { return p.object_id == guid; });
    if (found != people.end()) place = static_cast<std::uint32_t>(found - people.begin());
  }
  if (!place) {
    log_line("fight: no soldier near");
    return std::nullopt;
  }
  {
    const npc::PersonState& him = game.scene.people.people[*place];
    log_line(kq::format("fight: shooting the soldier at {:.1} ({:.1} m)", shown(him.position),
                        glm::length(him.position - view_point(game))));
    log_line(kq::format("fight: his accuracy {:.2}; his burst {}", him.accuracy,
                        burst_text(him.weapon_use)));
    const Vec3 chest = him.position + Vec3(0, kChestHeight, 0);
    // check_aim_line works from her yaw and pitch, so she has to be turned to him before it is
    // called.
    aim_her_at(game, chest);
    if (physics_of(game) && game.scene.hero) check_aim_line(game, him, *place, chest);
  }
  for (std::uint32_t i = 0; i < kFightRifleTicks; ++i) {
    // He is looked up and aimed at afresh each tick, since a pointer into the list must not be
    // carried over a tick and he may have moved.
    const npc::PersonState* him = person_at(game, *place);
    if (!him) break;
    aim_her_at(game, him->position + Vec3(0, kChestHeight, 0));
    const std::uint32_t shots = game.scene.combat.rifle_shots;
    tick(game, aiming(player::kSlotRifle, true));
    // The count has to leave 0 within this very tick: 0 to 1 reports, 1 to 2 does not, and neither
    // does a run that starts with shots already counted.
    if (shots == 0 && game.scene.combat.rifle_shots > 0) report_first_shot(game);
  }
  const npc::PersonState* him = person_at(game, *place);
  if (!him) {
    // The people list shrank past his place while the rifle fired: he is gone.
    log_line("fight: no soldier near");
    return std::nullopt;
  }
  log_line(kq::format("fight: soldier alive {}, hp {}", him->alive != 0, him->health));
  // What his bursts did to her meanwhile (her health also grows back between hits).
  log_line(kq::format("fight: {} of his rounds hit her for {:.2}; her health {:.2} -> {:.2}",
                      combat.hits_taken - hits_before, combat.damage_taken - taken_before,
                      health_before, combat.health));
  // Given back whether he died or not, so the later stages have to read his state from the list.
  return place;
}

void fire_the_rocket(game::Game& game, std::optional<std::uint32_t> shot) {
  std::optional<Vec3> target;
  if (physics_of(game))
    if (const auto v = nearest_vehicle_to_rocket(game, view_point(game))) target = v->position;
  // With no vehicle in reach, or no physics world to find one in, the rocket goes for a point set
  // off from the soldier along x.
  if (!target && shot)
    if (const npc::PersonState* him = person_at(game, *shot))
      target = him->position + Vec3(kDropHeight, 0, 0);
  if (!target) return;
  aim_her_at(game, *target);
  // The launcher is fired in a single tick; the neutral ticks after it let the rocket's effect
  // show before the wrecks are counted.
  tick(game, aiming(player::kSlotLauncher, true));
  ticks(game, kRocketWatchTicks, game::neutral_controls());
  // Counts every wrecked vehicle in play, so one wrecked before the rocket is in the number too.
  const auto wrecked = std::count_if(game.scene.vehicles.begin(), game.scene.vehicles.end(),
                                     [](const traffic::VehicleInPlay& v) { return v.wrecked; });
  log_line(kq::format("fight: rocket at {:.1}; {} wrecked", shown(*target), wrecked));
}

void report_wrecks(game::Game& game) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics) return;
  for (const traffic::VehicleInPlay& v : game.scene.vehicles) {
    if (!v.wrecked || !v.body) continue;
    const auto m = engine::vehicle_matrix(*physics, *v.body);
    // A body without a matrix is logged at the origin instead of being left out.
    const Vec3 at = m ? transform_point(*m, Vec3(0)) : Vec3(0);
    log_line(kq::format("fight: wreck {} at {:.1}, moving {:.2} m/s", v.name, shown(at),
                        glm::length(engine::vehicle_velocity(*physics, *v.body))));
  }
}

// The look at his body when he lies limp; false when there is none to look at.
std::optional<std::optional<Error>> look_at_body(ScenarioInputs& in, std::uint32_t place) {
  // The two layers of the answer differ: an empty outer one means there was no limp body and the
  // caller should look along her aim, while a filled outer one means the picture was tried, with
  // the inner one holding its error if it failed.
  game::Game& game = in.game;
  const npc::PersonState* him = person_at(game, place);
  engine::PhysicsWorld* physics = physics_of(game);
  if (!him || !him->character || !physics) return std::nullopt;
  const auto bodies = engine::ragdoll_bone_matrices(*physics, *him->character);
  if (!bodies) return std::nullopt;
  constexpr float kLargest = std::numeric_limits<float>::max();
  // The box starts inside out, so the first bone sets both corners. The high corner needs
  // lowest(), as min() is the smallest positive float and would stay put for bones at negative
  // coordinates. Bones at x 1 and 3 give low 1, high 3 and centre 2.
  Vec3 low(kLargest), high(std::numeric_limits<float>::lowest());
  for (const auto& m : *bodies) {
    const Vec3 p = transform_point(m, Vec3(0));
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  const Vec3 centre = (low + high) * 0.5f;
  log_line(kq::format("fight: body at {:.1}, {} nodes spanning {:.2}", shown(centre),
                      bodies->size(), shown(high - low)));
  log_line(kq::format("fight: body drawn: landed {}, {:.1} m from her", him->landed != 0,
                      glm::length(him->position - view_point(game))));
  aim_free_camera(game, centre + Vec3(1.5f, 2.5f, 1.5f), centre);
  return frame(in);
}

// "Some(\"yaw {} pitch {}\")" in degrees, or "None".
std::string aim_miss_text(const std::optional<std::pair<float, float>>& miss) {
  if (!miss) return "None";
  return kq::format("Some(\"yaw {} pitch {}\")", degrees(miss->first), degrees(miss->second));
}

// How far the line between her figure's aim bones misses her aim, in the clip's pose and in
// the pose turned toward the aim.
void report_aim(game::Game& game) {
  if (!game.scene.hero || !game.scene.hero->figure) return;
  scene::Figure& figure = *game.scene.hero->figure;
  if (!figure.aim || !figure.skeleton || !figure.clips) return;
  const Vec3 aim = *figure.aim;
  // Both poses are measured against the same aim, so the log tells how much of the clip's miss the
  // turning takes away. When no turned pose can be made, its half of the line reads None.
  const auto clip_pose = engine::anim_player_pose(figure.player, *figure.skeleton, *figure.clips);
  const auto clip = scene::aim_upper_body(figure, clip_pose, aim);
  std::optional<std::pair<float, float>> turned;
  if (const auto pose = scene::pose_aiming_figure(figure))
    turned = scene::aim_upper_body(figure, *pose, aim);
  log_line(kq::format("aim: clip off by {}, turned off by {}", aim_miss_text(clip),
                      aim_miss_text(turned)));
}

}  // namespace

const npc::PersonState* person_at(const game::Game& game, std::uint32_t place) {
  const auto& people = game.scene.people.people;
  // The pointer goes into the people list itself, so it holds only until the list next changes;
  // ask again after a tick.
  return place < people.size() ? &people[place] : nullptr;
}

AimLine her_aim_line(const player::HeroCharacter& hero) {
  const Vec3 view = player::look_direction(hero.yaw, hero.pitch);
  AimLine line;
  if (hero.seat && hero.seat_camera) {
    // The eye lies behind the pivot along the look direction without the pitch offset; the offset
    // goes into the aim's direction alone. With the pivot at (0, 2, 0), distance 5 and view (0, 0,
    // 1), the eye is at (0, 2, -5). On foot the same is done from a point above her feet.
    line.eye = hero.seat_camera->pivot - hero.seat_camera->distance * view;
    line.direction = player::look_direction(hero.yaw, hero.pitch + hero.seat_pitch_offset);
  } else {
    line.eye = hero.body.position + Vec3(0, kOnFootEyeHeight, 0) - hero.camera_distance * view;
    line.direction = player::look_direction(hero.yaw, hero.pitch + kOnFootAimRaise);
  }
  return line;
}

std::uint32_t wait_ticks(float seconds) {
  // A plain cast of a float outside the unsigned range would be undefined behaviour, hence the
  // saturating one.
  return kq::sat_cast<std::uint32_t>(seconds / kScenarioStep);
}

std::optional<std::uint32_t> nearest_soldier(std::span<const npc::PersonState> people,
                                             const Vec3& from) {
  std::optional<std::uint32_t> best;
  float best_distance = 0;
  for (std::uint32_t i = 0; i < people.size(); ++i) {
    const npc::PersonState& p = people[i];
    if (!p.hostile || !p.alive || !p.landed) continue;
    const float d = glm::length(p.position - from);
    // The first fitting soldier is taken at whatever distance, so the starting 0 is never
    // compared; after him only a strictly nearer one wins, which keeps the earlier of equals.
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

std::optional<RocketTarget> nearest_vehicle_to_rocket(game::Game& game, const Vec3& from) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics) return std::nullopt;
  std::optional<RocketTarget> best;
  float best_distance = 0;
  for (std::uint32_t i = 0; i < game.scene.vehicles.size(); ++i) {
    const auto& v = game.scene.vehicles[i];
    if (!v.body) continue;
    const auto m = engine::vehicle_matrix(*physics, *v.body);
    if (!m) continue;
    const Vec3 at = transform_point(*m, Vec3(0));
    const float d = glm::length(at - from);
    // The reach itself is already too far, and the negated test also drops a NaN distance.
    if (!(d < kRocketReach)) continue;
    if (!best || d < best_distance) {
      best = RocketTarget{i, at};
      best_distance = d;
    }
  }
  return best;
}

Vec3 stand_off_spot(const Vec3& at, const Vec3& from, float off, float raise) {
  float dx = from.x - at.x, dz = from.z - at.z;
  const float len = std::sqrt(dx * dx + dz * dz);
  // Only the horizontal offset counts, made length 1 and then stretched to off. From (13, 5, 4)
  // toward (10, 0, 0) the offset is 3 and 4, the length 5 and the direction 0.6 and 0.8, so off 10
  // gives x 16 and z 8. Straight above each other, or with a NaN or infinite length, there is no
  // usable direction and +x is taken.
  if (len > 0 && std::isfinite(len)) {
    dx /= len;
    dz /= len;
  } else {
    dx = 1;
    dz = 0;
  }
  return Vec3(at.x + off * dx, at.y + raise, at.z + off * dz);
}

std::string census_line(const game::Game& game) {
  const auto& people = game.scene.people.people;
  std::uint32_t dead = 0, limp = 0, alert = 0;
  for (const npc::PersonState& p : people) {
    // The three counts are independent of each other: whoever has a character counts as limp,
    // whether or not he is also counted as dead.
    dead += p.alive ? 0 : 1;
    limp += p.character ? 1 : 0;
    alert += p.fighting ? 1 : 0;
  }
  const auto& combat = game.scene.combat;
  return kq::format(
      "fight: {} hits, {} blasts; player hp {}{}; {} of {} people dead ({} limp), {} soldiers "
      "alert",
      combat.people_hits, combat.explosions, combat.health,
      combat.respawn_left > 0 ? " (down)" : "", dead, people.size(), limp, alert);
}

std::expected<void, Error> run_fight_shot(ScenarioInputs& in, float wait_seconds) {
  // A failed picture is the only error this run returns; finding no soldier or no rocket target
  // just skips what depends on it.
  game::Game& game = in.game;
  const std::optional<std::uint32_t> shot = shoot_the_soldier(game);
  fire_the_rocket(game, shot);

  // The grenade, the wrecks and the census.
  tick(game, throw_grenade());
  // The grenade gets its ticks before the wrecks and the census are read, so that what it does is
  // in the numbers.
  ticks(game, kGrenadeWatchTicks, game::neutral_controls());
  report_wrecks(game);
  log_line(census_line(game));

  // The wait, drawing now and then.
  const std::uint32_t waited = wait_ticks(wait_seconds);
  for (std::uint32_t i = 0; i < waited; ++i) {
    tick(game, game::neutral_controls());
    // Tick 0 draws too, so any wait of at least one tick gives a picture.
    if (i % kWaitFrameEvery == 0)
      if (auto e = frame(in)) return std::unexpected(std::move(*e));
  }

  // The look: at his body when he lies limp, else along her aim.
  if (shot)
    if (auto looked = look_at_body(in, *shot)) {
      // The outer value is known to be filled here, so this asks for the picture's error; without
      // one the run is done and the look along her aim is skipped.
      if (*looked) return std::unexpected(std::move(**looked));
      return {};
    }
  if (shot && game.scene.hero)
    if (const npc::PersonState* him = person_at(game, *shot))
      aim_her_at(game, him->position + Vec3(0, kHeadHeight, 0));
  // She holds the aim for some ticks first, because report_aim says nothing while her figure has
  // no aim set.
  ticks(game, kAimHoldTicks, aiming());
  report_aim(game);
  if (auto e = frame(in)) return std::unexpected(std::move(*e));
  return {};
}

}  // namespace kq::alpha::testruns
