#pragma once
// Shots that are not flying projectiles: her aim ray, the hit test of a shot against the
// people and the world, the crosshair queries, the combat random numbers, the ballistic
// launch, and the arc cosine the homing turns use.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::combat {

struct AimRay {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};
};

enum class HitKind : std::uint8_t { World = 0, Person = 1, Nothing = 2 };

struct PersonHit {
  float distance = 0;
  HitKind kind = HitKind::Nothing;
  std::uint32_t index = 0;  // the person's place in the list, for a person hit
  friend bool operator==(const PersonHit&, const PersonHit&) = default;
};

// The aim line from the camera, started at the point nearest to her feet (never behind the
// camera), so her shots hit nothing between the camera and her.
AimRay hero_aim_ray(const player::HeroCharacter& hero);

// A person is hit when the ray passes within 0.3 m of his body axis (0.25 m to 1.70 m above the
// feet); the nearest along the ray wins, the first in the list on equal distances. One world
// ray follows, up to the person or the full distance; a world hit replaces the result.
PersonHit shot_hits_person(const engine::PhysicsWorld& physics, const std::vector<npc::PersonState>& people,
                           const Vec3& origin, const Vec3& direction, float max_distance,
                           std::optional<std::uint32_t> skip, std::optional<std::uint32_t> exclude_vehicle);
Vec3 person_under_crosshair(const engine::PhysicsWorld& physics, const std::vector<npc::PersonState>& people,
                            const player::HeroCharacter& hero);
PersonHit fight_target_under_crosshair(const engine::PhysicsWorld& physics,
                                       const std::vector<npc::PersonState>& people,
                                       const player::HeroCharacter& hero);

// The low arc from a point onto a target at a speed; none when out of reach.
std::optional<Vec3> ballistic_launch(const Vec3& from, const Vec3& target, float speed);
// The low arc, or `speed` at 45 degrees above the horizontal toward the target when it is out
// of reach.
Vec3 lob_or_45(const Vec3& from, const Vec3& target, float speed);

// One draw of the combat state: a number in [-0.5, 0.5).
float next_random(HeroCombat& combat);

// The arc cosine of the game's polynomial; its argument is clamped to [-1, 1] first.
float acos_approx(float x);

}  // namespace kq::alpha::combat
