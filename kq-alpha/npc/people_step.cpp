/*
 * Moves a list of people through one tick. step_people first settles what concerns the whole list
 * (pursuits, hostility, who is in play), then gives each person one person_turn, which picks a
 * single behaviour by priority and ends with landing, checks and the push onto the body. The
 * random generator is unpacked from the stored words, handed by reference through the tick and
 * packed again at the end. Callouts are gathered during the turns and acted on after the last one.
 */
#include "kq-alpha/npc/people_step.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/npc/factions.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/npc/people_locomotion.hpp"
#include "kq-alpha/npc/people_placement.hpp"
#include "kq-alpha/npc/person_transform.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/ground_height.hpp"
#include "kq-engine/physics/people_bodies.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/ragdoll.hpp"

namespace kq::alpha::npc {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kWalk = 1.4f, kRun = 5.0f;

float pause_draw(Xorshift64& rng) { return 2.0f + 4.0f * rng.draw(); }

// A point up to 30 m from home in a random direction.
Vec3 stroll_target(const Vec3& home, Xorshift64& rng) {
  const float a = kTwoPi * rng.draw();
  const float r = 30.0f * rng.draw();
  return home + Vec3(std::sin(a), 0, std::cos(a)) * r;
}

// One timer drives the sequence, refilled on entering a step: from step 0 with an expired timer
// the loop starts at once, the single clip follows after 10 s, and 1.5 s later the step is -1,
// which gives the person back his normal turn. Steps 3 and 4 are a separate road without an exit
// here. A missing clip is skipped, but its step still takes its time.
void run_ambient(PersonState& p, float dt) {
  p.ambient_timer -= dt;
  auto& player = p.body.figure.player;
  switch (p.ambient_step) {
    case 0:
      if (p.ambient_timer <= 0.0f) {
        if (p.anims.ambient_loop) engine::anim_play_loop(player, *p.anims.ambient_loop);
        p.ambient_step = 1;
        p.ambient_timer = 10.0f;
      }
      break;
    case 1:
      if (p.ambient_timer <= 0.0f) {
        if (p.anims.ambient_once) engine::anim_play_once(player, *p.anims.ambient_once);
        p.ambient_step = 2;
        p.ambient_timer = 1.5f;
      }
      break;
    case 2:
      if (p.ambient_timer <= 0.0f) p.ambient_step = -1;
      break;
    case 3:
      if (p.ambient_timer <= 0.0f) {
        if (p.anims.ambient_loop_late) engine::anim_play_loop(player, *p.anims.ambient_loop_late);
        p.ambient_step = 4;
      }
      break;
    default:
      break;  // step 4 holds for good
  }
  advance_person(p, dt);
}

// A knocked-down person follows his ambient sequence: down while it runs its lying steps,
// getting up in its last, upright when it ends.
void follow_knock_down(PersonState& p) {
  if (p.knock_down != kKnockedDown && p.knock_down != kKnockGettingUp) return;
  if (p.ambient_step == -1) {
    p.knock_down = kKnockUpright;
  } else if (p.ambient_step == 2) {
    p.knock_down = kKnockGettingUp;
  }
}

// Being subdued, lying subdued or carried, a person stays down and still: the subdue ends
// when its clock runs out, and he then lies subdued.
void held_down(PersonState& p, float dt) {
  if (p.knock_down == kKnockSubduing) {
    p.subdue_clock -= dt;
    if (p.subdue_clock <= 0.0f) {
      p.subdue_clock = 0;
      p.knock_down = kKnockSubdued;
      log_line(kq::format("people: {:08x} lies subdued", p.object_id.value_or(kNoObjectId)));
    }
  }
  p.velocity = Vec3(0);
  p.fighting = 0;
  p.flee.reset();
  advance_person(p, dt);
}

// The peaceful activities: the flight first, then the activity's own move.
void peaceful(PersonState& p, engine::PhysicsWorld& world, Xorshift64& rng, float dt) {
  Vec3 wanted(0);
  std::optional<float> standing_yaw;
  bool slid = false;
  bool fleeing = false;
  if (p.flee) {
    p.flee->seconds -= dt;
    if (p.flee->seconds > 0.0f && flat_distance(p.position, p.flee->point) > 1.0f) {
      wanted = flat_direction(p.position, p.flee->point) * kRun;
      fleeing = true;
    } else {
      // The activity he had is replaced, not resumed: the end of the flight becomes his new home.
      // The target is his own position, so unless he is moved the stroll branch draws a second
      // pause along with the first real target.
      p.activity = activity::Stroll{p.position, p.position, pause_draw(rng)};
      p.flee.reset();
    }
  } else if (auto* post = std::get_if<activity::AtPost>(&p.activity)) {
    standing_yaw = post->yaw;
  } else if (auto* patrol = std::get_if<activity::Patrol>(&p.activity)) {
    const auto& points = patrol->points;
    if (patrol->pause > 0.0f) {
      patrol->pause -= dt;
    } else if (!points.empty() && patrol->next < points.size()) {
      if (flat_distance(p.position, points[patrol->next]) <= 0.6f) {
        // Signed, so that stepping back from point 0 gives -1 and fails the range test instead of
        // wrapping round.
        const std::int64_t n = static_cast<std::int64_t>(patrol->next) + patrol->step;
        const auto size = static_cast<std::int64_t>(points.size());
        if (n >= 0 && n < size) {
          patrol->next = static_cast<std::uint32_t>(n);
        } else if (size >= 3 && glm::distance(points.front(), points.back()) <= 2.0f) {
          // A route whose ends lie within 2 m is walked as a loop, without a pause: forwards from
          // the last point to 0, backwards from 0 to the last.
          patrol->next = patrol->step > 0 ? 0u : static_cast<std::uint32_t>(size - 1);
        } else {
          patrol->step = -patrol->step;
          const std::int64_t back = static_cast<std::int64_t>(patrol->next) + patrol->step;
          // Turning round: with 4 points, next 3 and step 1, n is 4, the step becomes -1 and next
          // 2. With a single point back is -1 and the clamp keeps next at 0.
          patrol->next = static_cast<std::uint32_t>(std::clamp<std::int64_t>(back, 0, size - 1));
          patrol->pause = pause_draw(rng);
        }
      } else {
        wanted = flat_direction(p.position, points[patrol->next]) * kWalk;
      }
    }
  } else if (auto* stroll = std::get_if<activity::Stroll>(&p.activity)) {
    if (stroll->pause > 0.0f) {
      stroll->pause -= dt;
    } else if (flat_distance(p.position, stroll->target) <= 0.8f) {
      stroll->pause = pause_draw(rng);
      stroll->target = stroll_target(stroll->home, rng);
    } else {
      wanted = flat_direction(p.position, stroll->target) * kWalk;
    }
  } else if (auto* path = std::get_if<activity::ScriptPath>(&p.activity)) {
    if (path->next < path->points.size()) {
      const Vec3 point = path->points[path->next];
      const float d = flat_distance(p.position, point);
      if (d < 0.8f) {
        // Infinity makes the first distance measured to the next point count as progress.
        p.best_distance = std::numeric_limits<float>::infinity();
        p.stuck_time = 0.0f;
        // A slide moves him without physics, so he has to be set down anew: person_turn calls
        // land_person while landed is 0.
        if (p.sliding != 0) {
          p.sliding = 0;
          p.landed = 0;  // landed again on the next tick
        }
        if (++path->next >= path->points.size()) {
          // This assignment destroys the ScriptPath that path points to, so path must not be used
          // after it. run_checks picks up route_end in the same turn.
          p.activity = activity::AtPost{p.yaw};
          p.route_end = 1;
          p.arrived = 1;
        }
      } else {
        // Only beating the best distance by more than 0.1 m counts as progress. With a best of 10
        // m, 9.95 lets stuck_time run on and 9.85 resets it; past 1.5 s he slides, and goes on
        // sliding until the point is reached.
        if (d < p.best_distance - 0.1f) {
          p.best_distance = d;
          p.stuck_time = 0.0f;
        } else {
          p.stuck_time += dt;
          if (p.stuck_time > 1.5f) p.sliding = 1;
        }
        if (p.sliding == 0) {
          wanted = flat_direction(p.position, point) * kRun;
        } else {
          // Through the obstacle, without physics, at most 5 m/s.
          const Vec3 to = point - p.position;
          const float length = glm::length(to);
          // At 60 ticks a second a step is at most 0.083 m, and the last is cut to what remains,
          // so he does not pass the point. dt must be above zero, as the velocity divides by it.
          const float step = std::min(length, kRun * dt);
          const Vec3 move = length > 0.0f ? to / length * step : Vec3(0);
          p.position += move;
          p.velocity = move / dt;
          standing_yaw = std::atan2(to.x, to.z);
          slid = true;
        }
      }
    }
  } else if (auto* follow = std::get_if<activity::Follow>(&p.activity)) {
    const Vec3 toward = flat_direction(p.position, p.hero_at);
    const Vec3 ahead = p.position + toward + Vec3(0, 1, 0);
    // The ray starts 1 m above his height, ahead of him toward her, and reaches 4 m down: ground
    // more than 3 m below him counts as missing, and he waits rather than follow her over an edge.
    const bool ground = engine::ray_cast(world, ahead, Vec3(0, -1, 0), 4.0f).has_value();
    if (flat_distance(p.position, p.hero_at) > follow->near && ground) wanted = toward * kRun;
  }

  if (!slid) {
    guarded_move(world, p, wanted, dt);
    const bool wanted_any = wanted.x != 0.0f || wanted.z != 0.0f;
    // He asked to move but hardly did, so something blocks him. A script path has no case below
    // because its own stuck_time deals with that.
    if (wanted_any && horizontal_speed(p.velocity) < 0.2f) {
      if (fleeing) {
        const Vec3 d = flat_direction(p.position, p.flee->point);
        // The two level directions at right angles to the flight: for d along +z, first is +x and
        // second -x. The one with more room wins, first on a tie.
        const Vec3 first(d.z, 0, -d.x), second(-d.z, 0, d.x);
        const Vec3 side = room_along(world, p, first, 6.0f) >= room_along(world, p, second, 6.0f)
                              ? first
                              : second;
        // As far off as he can run at 5 m/s in the time left: 15 m with 3 s to go.
        p.flee->point = p.position + 5.0f * p.flee->seconds * side;
      } else if (auto* patrol = std::get_if<activity::Patrol>(&p.activity)) {
        patrol->pause = 1.0f;
      } else if (auto* stroll = std::get_if<activity::Stroll>(&p.activity)) {
        stroll->target = stroll_target(stroll->home, rng);
      }
    }
  }
  face_and_animate(p, standing_yaw, dt);
}

// The checks of the test runs' summary, each person logged once per kind.
void run_checks(PeopleState& people, PersonState& p, const engine::PhysicsWorld& world,
                float turn_start, float dt) {
  PeopleChecks& c = people.checks;
  // The sum halves every 2 s, so only quick turning builds up: a steady turn on the spot settles
  // at about 2.9 times its rate per second and passes a full circle only above roughly 2.2 rad/s.
  p.spin *= std::exp2(-dt / 2.0f);
  const float speed = horizontal_speed(p.velocity);
  if (p.alive != 0 && p.landed != 0 && speed < 0.3f)
    p.spin += std::fabs(wrap_angle(p.yaw - turn_start));
  const std::uint32_t id = p.object_id.value_or(kNoObjectId);
  if (p.spin > kTwoPi) {
    c.spin_seconds += dt;
    if (c.spinning.insert(id).second) {
      log_line(kq::format("people check: {:08x} spins on the spot at {:.1} ({})", id,
                          xyz(p.position), person_state_name(p)));
    }
  }
  if (const auto& aim = p.body.figure.aim) {
    const auto& table = p.body.figure.gait_table;
    const float fx = table ? table->forward[0] : 0.0f, fz = table ? table->forward[1] : 1.0f;
    if (aim->x * fx + aim->z * fz < 0.0f) {
      c.behind_seconds += dt;
      if (c.aiming_behind.insert(id).second) {
        log_line(kq::format("people check: {:08x} aims at her behind him at {:.1}", id,
                            xyz(p.position)));
      }
    }
  }
  if (p.water != kOnFoot) {
    c.swim_seconds += dt;
    c.swimming.insert(id);
  } else if (p.busy <= 0.0f) {
    const auto h = engine::ground_or_sea_height(world, p.position.x, p.position.z);
    if (h && p.position.y < *h - 1.0f) {
      c.sea_seconds += dt;
      if (c.in_sea.insert(id).second) {
        log_line(kq::format("people check: {:08x} stands in the sea at {:.1} ({})", id,
                            xyz(p.position), person_state_name(p)));
      }
    }
  }
  if (p.route_end != 0) {
    p.route_end = 0;
    if (c.at_route_end.insert(id).second) {
      log_line(kq::format("people check: {:08x} at its route's end, {:.1}", id, xyz(p.position)));
    }
  }
  if (const auto* path = std::get_if<activity::ScriptPath>(&p.activity)) {
    c.runners.insert(id);
    // The insert comes last, so an id is marked only when its line is logged. Sliding begins after
    // 1.5 s, so 3 s means the slide has not bettered his best distance either.
    if (p.stuck_time > 3.0f && path->next < path->points.size() && c.stuck.insert(id).second) {
      log_line(kq::format(
          "people check: {:08x} stuck on its route at {:.1}, {:.1} m short of point {} of {}", id,
          xyz(p.position), flat_distance(p.position, path->points[path->next]), path->next + 1,
          path->points.size()));
    }
  }
}

// A pending push moves its bodies, or makes them from its pose.
void apply_push(PersonState& p, engine::PhysicsWorld& world) {
  if (!p.push) return;
  const Vec3 push = *p.push;
  // Taken off before the early returns: a figure without skeleton or clips loses the push instead
  // of trying again each tick.
  p.push.reset();
  if (p.character) {
    engine::place_character_bodies(world, *p.character, push);
    return;
  }
  scene::Figure& f = p.body.figure;
  if (!f.skeleton || !f.clips) return;
  std::vector<engine::Mat4> bones = scene::figure_bone_matrices(f);
  const engine::Mat4 at = npc::person_world_transform(p);
  for (auto& m : bones) m = at * m;
  // The person keeps the handle, so a later push takes the branch above; whoever drops the record
  // must free the ragdoll.
  p.character = engine::add_ragdoll(world, f.skeleton->parents, bones, push);
}

}  // namespace

Xorshift64 people_random(const PeopleState& people) {
  if (auto r = Xorshift64::from_words(people.rng[0], people.rng[1])) return *r;
  // Dereferenced unchecked, so kPeopleSeed must be a state that from_state accepts.
  return *Xorshift64::from_state(kPeopleSeed);
}

void keep_random(PeopleState& people, const Xorshift64& rng) { people.rng = rng.words(); }

// The order of the tests is the priority: a fleeing patroller is reported as fleeing. An activity
// without its own test gets the last text.
std::string_view person_state_name(const PersonState& p) {
  if (p.alive == 0) return "dead";
  if (p.landed == 0) return "landing";
  if (p.fighting != 0) return "fighting";
  if (p.flee) return "fleeing";
  if (std::holds_alternative<activity::AtPost>(p.activity)) return "at a post";
  if (const auto* patrol = std::get_if<activity::Patrol>(&p.activity)) {
    return patrol->pause > 0.0f ? "pausing on a route" : "patrolling";
  }
  if (const auto* stroll = std::get_if<activity::Stroll>(&p.activity)) {
    return stroll->pause > 0.0f ? "pausing" : "strolling";
  }
  if (std::holds_alternative<activity::ScriptPath>(p.activity))
    return "running where the scripts sent them";
  return "following her";
}

void person_turn(PeopleState& people, PersonState& p, engine::PhysicsWorld& world,
                 const HeroTarget& target, Xorshift64& rng, std::vector<Vec3>& callouts, float dt) {
  p.smarter_ai = people.smarter_ai;
  p.target_armor = people.hero_armor == 0 ? 1 : people.hero_armor;
  p.countdown = std::max(p.countdown - dt, 0.0f);
  const float turn_start = p.yaw;

  // One branch runs, in falling priority: held down, ambient sequence, busy, water, then fight or
  // peace. The first test leans on the numeric order of the knock-down states: values from
  // kKnockSubduing up are held.
  if (p.landed != 0 && p.alive != 0) {
    if (p.knock_down >= kKnockSubduing) {
      held_down(p, dt);
    } else if (p.ambient_step != -1) {
      run_ambient(p, dt);
      follow_knock_down(p);
    } else if (p.busy > 0.0f) {
      p.busy -= dt;
      p.velocity = Vec3(0);
      advance_person(p, dt);
    } else if (water_check(p, world, dt) == WaterTurn::OnFoot) {
      p.since_shot += dt;
      if (p.hostile != 0 && p.fighting == 0 && p.no_fight == 0) notice_her(p, world, target, dt);
      bool fought = false;
      // A person on a script path runs on without fighting but keeps his flag. For others, a fight
      // that cannot go on is stopped and the peaceful move follows in the same turn.
      if (p.fighting != 0 && !std::holds_alternative<activity::ScriptPath>(p.activity)) {
        fought = target.targetable && p.no_fight == 0 && fight(p, world, target, rng, dt);
        if (!fought) stop_fighting(p);
      }
      if (!fought) peaceful(p, world, rng, dt);
    }
  } else if (p.landed != 0) {
    p.dead_time += dt;
    advance_person(p, dt);
  }
  // Not an else: landed may have been cleared during this very turn, as at the end of a slide.
  if (p.landed == 0) land_person(p, world);

  run_checks(people, p, world, turn_start, dt);
  count_soldier_seconds(people, p, world, target, dt);
  if (p.spotted != 0) {
    p.spotted = 0;
    if (p.alive != 0 && p.smarter_ai.enabled) callouts.push_back(p.position);
  }
  // Last, so a push set during this turn acts on the pose the turn ended with.
  apply_push(p, world);
}

void step_people(PeopleState& people, engine::PhysicsWorld& world,
                 std::span<const engine::Walker> placed, const Vec3& her, const HeroTarget& target,
                 float dt) {
  const std::size_t pursuits_before = people.pursuits.size();
  provoke_people(people);
  std::vector<FactionCode> ended;
  tick_pursuit_timers(people.pursuits, dt, ended);
  for (auto& p : people.people) {
    if (p.faction && std::find(ended.begin(), ended.end(), *p.faction) != ended.end())
      p.provoked = 0;
  }
  const bool unhostile_provoked =
      std::any_of(people.people.begin(), people.people.end(),
                  [](const auto& p) { return p.provoked != 0 && p.hostile == 0; });
  if (people.pursuits.size() != pursuits_before || unhostile_provoked) update_hostile_flags(people);

  Xorshift64 rng = people_random(people);
  place_people(people, world, placed, her, rng, dt);

  std::vector<Vec3> callouts;
  // The list is walked by reference, so nothing under person_turn may add or remove its records.
  // All draw from one generator, so the list order also decides who gets which number.
  for (auto& p : people.people) {
    p.hero_at = her;
    person_turn(people, p, world, target, rng, callouts, dt);
  }
  if (target.targetable) call_out(people, callouts, target);
  keep_random(people, rng);
}

}  // namespace kq::alpha::npc
