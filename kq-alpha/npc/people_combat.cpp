/*
 * Runs the people's fight against her, one tick per person. notice_her or call_out starts it by
 * setting fighting and last_seen; fight then looks for her, decides on a grenade, chooses between
 * cover, a step and a chase, moves, turns, shoots and animates, in that order. Its false result
 * changes no fighting flag by itself: stop_fighting clears the state. The parts meet in
 * PersonState, where unseen_time, the time since the last successful look, decides between
 * shooting on sight and chasing the last seen point. Shots and grenades are left as marks on the
 * person (shot, gun_shot, grenade_at).
 */
#include "kq-alpha/npc/people_combat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-alpha/figure/figure_aim.hpp"
#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/npc/people_locomotion.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::npc {
namespace {

constexpr float kRunSpeed = 7.2f;
constexpr float kSightRange = 80.0f;
constexpr float kLookGap = 0.2f;
// Must stay longer than kLookGap: between two successful looks unseen_time climbs to about 0.2 s,
// and a smaller limit would make a person who sees her stop aiming before each look.
constexpr float kSeenLately = 0.3f;
constexpr float kProvokedFor = 120.0f;
constexpr float kDegrees = kRadiansPerDegree;

float sight_range(const PersonState& p) { return kSightRange * p.sight; }

// Without the smarter AI a grenade needs 4 s out of sight and comes at most every 15 s.
float grenade_wait(const SmarterAi& ai) { return ai.enabled ? ai.grenade_after : 4.0f; }
float grenade_gap(const SmarterAi& ai) { return ai.enabled ? ai.grenade_gap : 15.0f; }

// A new step sideways (or toward her), or toward the flank point with the smarter AI.
void new_step(PersonState& p, const Vec3& her, float dh, Xorshift64& rng) {
  // Counted from the step's start, since fight runs step_timer down while the step is walked. For
  // draws from 0 to 1 that is 2 to 5 s.
  p.step_timer = 2.0f + 3.0f * rng.draw();
  const float speed = kRunSpeed * p.step_speed;
  if (p.smarter_ai.enabled && p.smarter_ai.flank) {
    const Vec3 u = flat_direction(her, p.position);
    const std::uint32_t id = p.object_id.value_or(0);
    // Picks one of five bearings around her from the id, from -80 to 80 degrees off the line from
    // her to the person: id 1 gives k = 1 and -40 degrees, id 0 gives -80. People without an
    // object id count as id 0 and share that bearing.
    const std::uint32_t k = (id * 2654435761u) % 5u;  // wraps in 32 bits
    const float a = (static_cast<float>(k) - 2.0f) * 40.0f * kDegrees;
    const Vec3 turned(u.x * std::cos(a) + u.z * std::sin(a), 0,
                      -u.x * std::sin(a) + u.z * std::cos(a));
    const Vec3 flank = her + p.smarter_ai.flank_distance * turned;
    const float d = flat_distance(flank, p.position);
    // Within 1 m of the flank point no step is set and the person stands until step_timer runs out
    // again. A longer way is walked in pieces of at most 9 m; at step_speed 1 such a piece gets 9
    // / 7.2 = 1.25 s.
    if (d > 1.0f) {
      const float length = std::min(d, 9.0f);
      const Vec3 point = p.position + flat_direction(p.position, flank) * length;
      p.step = TimedPoint{point, length / speed};
    }
    return;
  }
  const Vec3 u = flat_direction(p.position, her);
  const float side = rng.draw() * 2.0f - 1.0f < 0.0f ? -1.0f : 1.0f;
  // At right angles to the line to her, on the drawn side. Beyond 15 m a second draw may turn the
  // step toward her instead; nearer than that, the draw is not taken.
  Vec3 dir = side * Vec3(u.z, 0, -u.x);
  if (dh > 15.0f && rng.draw() < p.advance_chance) dir = u;
  const float length = 3.0f + 3.0f * rng.draw();
  p.step = TimedPoint{p.position + dir * length, length / speed};
}

// A blocked chase turns aside for 4 s.
void start_detour(PersonState& p, const engine::PhysicsWorld& world, const Vec3& chase,
                  bool had_detour) {
  // The detour's point holds a direction, not a place: fight multiplies it by the chase speed. It
  // stays as set here while the chase direction goes on changing.
  const Vec3 first(chase.z, 0, -chase.x);
  // Blocked while already on a detour: change sides without measuring the room again.
  if (had_detour) {
    p.detour_side = p.detour_side > 0.0f ? -1.0f : 1.0f;
    p.detour = TimedPoint{p.detour_side * first, 4.0f};
    return;
  }
  const float room1 = room_along(world, p, first, 6.0f);
  const float room2 = room_along(world, p, -first, 6.0f);
  // Less than 1 m on both sides: back away from the chase. detour_side keeps its value for the
  // next detour.
  if (room1 < 1.0f && room2 < 1.0f) {
    p.detour = TimedPoint{-chase, 4.0f};
    return;
  }
  // A side chosen earlier is kept while it has 1 m of room, even if the other has more, so the
  // person does not swing from side to side. 0 means no side chosen yet.
  const bool keep = p.detour_side != 0.0f && (p.detour_side > 0.0f ? room1 : room2) >= 1.0f;
  if (!keep) p.detour_side = room1 >= room2 ? 1.0f : -1.0f;
  p.detour = TimedPoint{p.detour_side * first, 4.0f};
}

// Marks at most one shot per call. shot_timer spaces the weapon's shots and bursts, hold_timer the
// gun's; both are run down by fight before this call.
void fire(PersonState& p, float dh, float yaw_error, Xorshift64& rng) {
  // Armor 0 uses the first value like armor 1, and anything above 4 uses the fourth.
  const std::uint32_t index = std::min(std::max(p.target_armor, 1u), 4u) - 1;
  const engine::AiWeaponUse use = fighting_values(p);
  const std::optional<engine::AiWeaponUse> gun = p.gun ? p.gun->ai_use : std::nullopt;
  // When the gun has the higher value against her armor, the weapon stays silent even while the
  // gun waits, is out of range or is not lined up. The wait is at least 4 s before the draw, so 3
  // to 5 s for draws from 0 to 1.
  if (gun && gun->armor[index] > use.armor[index]) {
    if (yaw_error < 0.3f && dh >= gun->min_fire_range && dh < gun->fire_range &&
        p.hold_timer <= 0.0f) {
      p.gun_shot = 1;
      p.since_shot = 0.0f;
      p.hold_timer = std::max(gun->burst_off, 4.0f) * (0.75f + 0.5f * rng.draw());
    }
    return;
  }
  if (use.armor[index] == 0.0f || yaw_error >= 0.3f || p.shot_timer > 0.0f ||
      !(use.min_fire_range <= dh && dh < use.fire_range)) {
    return;
  }
  p.shot = 1;
  p.since_shot = 0.0f;
  const float i = shot_interval(p);
  const bool close = dh < 15.0f;
  // burst_left counts the shots still to come after this one. With the default values, 0.8 s at
  // 0.1333 s per shot gives 6, so a burst is 7 shots; the seventh brings the count to 0 and starts
  // the pause. The added 0.001 keeps a quotient just under a whole number from losing a shot.
  if (p.burst_left > 0) {
    --p.burst_left;
  } else {
    const float b = close && use.burst_on_close >= 0.0f ? use.burst_on_close : use.burst_on;
    p.burst_left =
        sat_cast<std::uint32_t>(std::floor(std::max(b, 0.0f) / std::max(i, 0.001f) + 0.001f));
  }
  p.shot_timer = i;
  if (p.burst_left == 0) {
    // A negative close value means the general one applies at close range too. The defaults pause
    // 6.75 to 11.25 s beyond 15 m and 1.125 to 1.875 s nearer, for draws from 0 to 1.
    const float pause = close && use.burst_off_close >= 0.0f ? use.burst_off_close : use.burst_off;
    p.shot_timer = i + std::max(pause, 0.0f) * (0.75f + 0.5f * rng.draw());
  }
}

}  // namespace

float room_along(const engine::PhysicsWorld& world, const PersonState& p, const Vec3& dir,
                 float reach) {
  const auto hit = engine::ray_cast(world, p.position + Vec3(0, 0.9f, 0), dir, reach);
  return hit ? hit->distance : reach;
}

engine::AiWeaponUse default_weapon_use() {
  engine::AiWeaponUse u;
  u.armor = {3, 1, 0, 0};
  u.min_fire_range = 1;
  u.fire_range = 70;
  u.burst_on = 0.8f;
  u.burst_off = 9;
  u.burst_on_close = 0.8f;
  u.burst_off_close = 1.5f;
  return u;
}

engine::AiWeaponUse fighting_values(const PersonState& p) {
  // A weapon-use record may carry no values; the defaults then stand in, while shot_interval can
  // still take the record's rate.
  if (p.weapon_use && p.weapon_use->values) return *p.weapon_use->values;
  return default_weapon_use();
}

float shot_interval(const PersonState& p) {
  // The rate is in shots per minute: 600 gives 0.1 s.
  if (p.weapon_use && p.weapon_use->rate > 0.0f) return 60.0f / p.weapon_use->rate;
  return 0.13333334f;
}

void tick_pursuit_timers(std::map<FactionCode, float>& pursuits, float dt,
                         std::vector<FactionCode>& ended) {
  for (auto it = pursuits.begin(); it != pursuits.end();) {
    it->second -= dt;
    if (it->second <= 0.0f) {
      log_line(kq::format("people: {} give up the pursuit", it->first));
      // The code is logged and listed before erase, which invalidates the iterator and returns the
      // next one. ended is appended to, not cleared.
      ended.push_back(it->first);
      it = pursuits.erase(it);
    } else {
      ++it;
    }
  }
}

void provoke_people(PeopleState& people) {
  std::vector<FactionCode> noted;
  for (auto& p : people.people) {
    // People without a faction keep their damage mark; for the others it is used up here, so one
    // mark makes at most one event. destroy_sent limits a dead person to a single DestroyPerson.
    if (!p.faction || p.damaged == 0) continue;
    p.damaged = 0;
    if (p.alive != 0) {
      people.events.push_back({p.object_id, *p.faction, "DamagePerson", p.position});
    } else if (p.destroy_sent == 0) {
      people.events.push_back({p.object_id, *p.faction, "DestroyPerson", p.position});
      p.destroy_sent = 1;
    }
    // While provoked stays set, further hits on the same person do not renew the pursuit; a first
    // hit on another member of the faction does.
    if (p.provoked == 0) {
      p.provoked = 1;
      noted.push_back(*p.faction);
    }
  }
  for (const auto& code : noted) {
    // Read before the assignment creates the entry, so a faction noted twice in one pass is logged
    // once.
    const bool fresh = !people.pursuits.contains(code);
    people.pursuits[code] = kProvokedFor;
    if (fresh)
      log_line(
          kq::format("people: she provoked {}: they fight her for {:.0} s", code, kProvokedFor));
  }
}

bool sees_her(const engine::PhysicsWorld& world, const PersonState& p, const Vec3& aim,
              bool field_of_view) {
  const Vec3 eye = p.position + Vec3(0, 1.6f, 0);
  const Vec3 to = aim - eye;
  const float d = glm::length(to);
  // Written as a negated comparison so that a distance that is no number fails too. The lower
  // limit protects the division by d below.
  if (!(d <= sight_range(p)) || d < 0.001f) return false;
  if (field_of_view) {
    const Vec3 flat = flat_direction(eye, aim);
    // Cosine of the angle between the person's facing (yaw 0 looks along +z) and the direction to
    // her. vision_fov is the full angle: 120 degrees asks for at least cos 60 = 0.5.
    const float facing = std::sin(p.yaw) * flat.x + std::cos(p.yaw) * flat.z;
    if (facing < std::cos(p.vision_fov * kDegrees / 2.0f)) return false;
  }
  // The ray stops 2.5 m before the aim point, so things close to her do not hide her: at 10 m it
  // covers 7.5 m. It is at least 0.5 m long.
  return !engine::ray_cast(world, eye, to / d, std::max(d - 2.5f, 0.5f));
}

void notice_her(PersonState& p, const engine::PhysicsWorld& world, const HeroTarget& target,
                float dt) {
  p.look_timer -= dt;
  // look_timer is shared with fight, and a failed look costs the full gap as well.
  if (p.look_timer > 0.0f) return;
  p.look_timer = kLookGap;
  if (!target.targetable || !sees_her(world, p, target.aim, true)) return;
  p.fighting = 1;
  p.spotted = 1;
  p.last_seen = target.aim;
}

// detour_side 0 makes the next fight choose its side afresh, and clearing under_fire keeps an old
// hit from sending the person to cover. The shot, hold and grenade timers stay, so dropping and
// resuming a fight does not skip a pause.
void stop_fighting(PersonState& p) {
  p.fighting = 0;
  p.last_seen.reset();
  p.step.reset();
  p.detour.reset();
  p.cover.reset();
  p.unseen_time = 0.0f;
  p.detour_side = 0.0f;
  p.under_fire = 0;
}

bool fight(PersonState& p, const engine::PhysicsWorld& world, const HeroTarget& target,
           Xorshift64& rng, float dt) {
  const Vec3 her = target.aim;
  const float dh = flat_distance(p.position, her);
  if (dh > 1.25f * sight_range(p)) return false;

  p.look_timer -= dt;
  // Without a last seen point the gap is ignored and the person looks on every tick.
  if (p.look_timer <= 0.0f || !p.last_seen) {
    p.look_timer = kLookGap;
    if (sees_her(world, p, her, false)) {
      // spotted marks a fresh sighting: the first one, or one after she was out of sight for more
      // than 0.3 s.
      if (p.unseen_time > kSeenLately || !p.last_seen) p.spotted = 1;
      p.last_seen = her;
      p.unseen_time = 0.0f;
    }
  }
  // Taken before dt is added, so a look that succeeds in this tick counts as seen whatever the
  // tick's length.
  const bool seen_now = p.unseen_time < kSeenLately;
  p.unseen_time += dt;
  if (p.unseen_time > 20.0f) return false;

  const Vec3 t = p.last_seen.value_or(her);
  const float dt_target = flat_distance(p.position, t);

  p.grenade_timer -= dt;
  // Thrown at the place she was last seen, and only while she is still within 6 m of it and it
  // lies 8 to 25 m away.
  if (p.grenadier != 0 && p.no_grenade == 0 && p.unseen_time > grenade_wait(p.smarter_ai) &&
      p.grenade_timer <= 0.0f && p.last_seen && glm::distance(her, *p.last_seen) <= 6.0f &&
      dt_target >= 8.0f && dt_target < 25.0f) {
    p.grenade_at = p.last_seen;
    p.grenade_timer = grenade_gap(p.smarter_ai);
  }

  if (p.smarter_ai.enabled && p.smarter_ai.cover) {
    // The mark is used up even when the person is already in cover, so a hit taken there does not
    // start another search afterwards.
    const bool hit = p.under_fire != 0;
    p.under_fire = 0;
    if (hit && !p.cover) {
      if (const auto c = find_cover(p, world, her))
        p.cover = TimedPoint{*c, p.smarter_ai.cover_time};
    }
  }

  const float range = fighting_values(p).fire_range;
  // Within 2 m of the last seen point the chase turns to where she really is, so it does not end
  // at an empty spot.
  const Vec3 chase_point = dt_target <= 2.0f ? her : t;
  const Vec3 chase = flat_direction(p.position, chase_point);
  // Noted before the branches below can drop the detour, so start_detour still changes sides when
  // one ended in this tick.
  const bool had_detour = p.detour.has_value();
  Vec3 wanted(0);
  if (p.cover) {
    p.step.reset();
    if (flat_distance(p.position, p.cover->point) > 0.6f) {
      wanted = flat_direction(p.position, p.cover->point) * (kRunSpeed * p.cover_speed);
    } else {
      // The cover time runs only once the person is within 0.6 m of the spot, not on the way
      // there.
      p.cover->seconds -= dt;
      if (p.cover->seconds <= 0.0f) p.cover.reset();
    }
  } else if (seen_now && dh <= range) {
    p.detour.reset();
    p.step_timer -= dt;
    if (!p.step && p.step_timer <= 0.0f) new_step(p, her, dh, rng);
    if (p.step) {
      p.step->seconds -= dt;
      if (p.step->seconds > 0.0f && flat_distance(p.position, p.step->point) >= 0.5f) {
        wanted = flat_direction(p.position, p.step->point) * (kRunSpeed * p.step_speed);
      } else {
        p.step.reset();
      }
    }
  } else {
    p.step.reset();
    bool straight = true;
    if (p.detour) {
      p.detour->seconds -= dt;
      // room_along gives the full 2.5 only on a miss. A clear way ends the detour early, but not
      // in its first second (4 s down to 3), or the person would turn straight back into the
      // obstacle.
      const bool clear = room_along(world, p, chase, 2.5f) >= 2.5f;
      if (p.detour->seconds <= 0.0f || (clear && p.detour->seconds < 3.0f)) {
        p.detour.reset();
      } else {
        wanted = p.detour->point * (kRunSpeed * p.chase_speed);
        straight = false;
      }
    }
    if (straight && flat_distance(p.position, chase_point) > 2.0f) {
      wanted = chase * (kRunSpeed * p.chase_speed);
    }
  }

  guarded_move(world, p, wanted, dt);
  const float speed = horizontal_speed(p.velocity);
  const bool wanted_any = wanted.x != 0.0f || wanted.z != 0.0f;
  // Wanted to move but hardly did, so something is in the way. A blocked step is dropped; a new
  // detour is for the chase alone, not for cover or for fighting within range.
  if (wanted_any && speed < 0.2f) {
    p.step.reset();
    if (!p.cover && (!seen_now || dh > range)) start_detour(p, world, chase, had_detour);
  }

  // Facing: at her while aiming, else along the move, or at her when standing.
  const bool aiming = seen_now && !p.cover;
  const float to_her = std::atan2(her.x - p.position.x, her.z - p.position.z);
  if (dh >= 0.5f) {
    if (aiming || !wanted_any) {
      turn_person(p, to_her, dt);
    } else if (speed * speed > 0.01f) {
      turn_person(p, std::atan2(p.velocity.x, p.velocity.z), dt);
    }
  }
  const float yaw_error = std::fabs(wrap_angle(to_her - p.yaw));
  std::uint8_t stance = scene::kStanceReady;
  if (aiming && yaw_error < 1.05f) {
    stance = scene::kStanceAiming;
    scene::set_figure_aim(p.body.figure, p.yaw, her - (p.position + Vec3(0, 1.3f, 0)));
  }

  // Run down even when not aiming, so a pause also passes in cover or during a chase.
  p.shot_timer -= dt;
  p.hold_timer -= dt;
  if (aiming) fire(p, dh, yaw_error, rng);
  animate_gait(p, person_gait(speed), stance, dt);
  return true;
}

std::optional<Vec3> find_cover(const PersonState& p, const engine::PhysicsWorld& world,
                               const Vec3& threat) {
  const float r = p.smarter_ai.cover_search;
  // Directions start straight away from the threat and turn in 30 degree steps. A person right at
  // the threat has no such direction and starts along +z.
  Vec3 away = flat_direction(threat, p.position);
  if (away == Vec3(0)) away = Vec3(0, 0, 1);
  for (const float ring : {0.4f * r, 0.7f * r, 1.0f * r}) {
    std::optional<Vec3> best;
    float best_distance = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 12; ++k) {
      const float a = static_cast<float>(k) * 30.0f * kDegrees;
      const Vec3 dir(away.x * std::cos(a) + away.z * std::sin(a), 0,
                     -away.x * std::sin(a) + away.z * std::cos(a));
      const Vec3 at = p.position + dir * ring;
      // The ray starts 4 m above the person and reaches 10 m down, so ground from 4 m above to 6 m
      // below counts.
      const auto ground =
          engine::ray_cast(world, Vec3(at.x, p.position.y + 4.0f, at.z), Vec3(0, -1, 0), 10.0f);
      if (!ground) continue;
      const Vec3 g(at.x, p.position.y + 4.0f - ground->distance, at.z);
      const Vec3 line = g + Vec3(0, 1.6f, 0) - threat;
      // Tested at standing eye height, with spots within 3 m of the threat ruled out. The ray
      // stops 0.3 m short, so the ground or wall at the spot itself does not count as cover.
      const float length = glm::length(line);
      if (length <= 3.0f) continue;
      if (!engine::ray_cast(world, threat, line / length, length - 0.3f)) continue;  // in view
      const float d = glm::distance(g, p.position);
      if (d < best_distance) {
        best_distance = d;
        best = g;
      }
    }
    if (best) return best;
  }
  return std::nullopt;
}

void call_out(PeopleState& people, const std::vector<Vec3>& callouts, const HeroTarget& target) {
  for (const Vec3& at : callouts) {
    std::uint32_t brought = 0;
    for (auto& p : people.people) {
      if (p.alive == 0 || p.hostile == 0 || p.no_fight != 0) continue;
      // The range is the listener's own, not the caller's.
      if (!(glm::distance(p.position, at) <= p.smarter_ai.callout_range)) continue;
      brought += p.fighting == 0 ? 1 : 0;
      p.fighting = 1;
      if (!p.last_seen || p.unseen_time > kSeenLately) {
        p.last_seen = target.aim;
        // Above kSeenLately, so the person chases the point instead of shooting unseen, and its
        // own first sight of her still counts as freshly spotted.
        p.unseen_time = 0.4f;
      }
    }
    log_line(kq::format("people: a soldier calls out where she is from {:.1}: {} more fight her",
                        xyz(at), brought));
  }
}

void count_soldier_seconds(PeopleState& people, const PersonState& p,
                           const engine::PhysicsWorld& world, const HeroTarget& target, float dt) {
  if (!target.targetable || p.alive == 0 || p.hostile == 0 || p.landed == 0) return;
  SoldierSeconds& s = people.soldier_seconds;
  const float d = glm::distance(p.position, target.aim);
  // The four states under fighting exclude each other, so they add up to it. The sight test stands
  // last because it casts a ray.
  if (d < 70.0f && p.fighting != 0) {
    s.fighting += dt;
    if (p.since_shot < 3.0f) {
      s.shooting += dt;
    } else if (horizontal_speed(p.velocity) > 0.3f) {
      s.moving += dt;
    } else if (sees_her(world, p, target.aim, false)) {
      s.still_in_sight += dt;
    } else {
      s.still_unseen += dt;
    }
  } else if (d < 30.0f && p.fighting == 0 && sees_her(world, p, target.aim, false)) {
    s.calm_in_sight += dt;
  }
}

}  // namespace kq::alpha::npc
