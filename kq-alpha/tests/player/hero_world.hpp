#pragma once
// A small Bullet world for her: flat ground of terrain cells at a height, a sea level, boxes
// (a wall, a deck), and a figure with the clips her tests name.
#include <memory>
#include <vector>

#include "kq-alpha/player/hero_character.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::alpha::player::testing {

inline engine::PhysicsWorld world_with_ground(float y, float half = 200) {
  engine::PhysicsWorld w = engine::new_physics_world();
  engine::add_object_body(w, engine::ColliderOwner{0, 1, 0}, engine::testing::flat_ground(y, half),
                          Vec3(0), engine::Quat(1, 0, 0, 0));
  return w;
}

// A building box (owner kind 1: not terrain) centred at `at`.
inline void add_box(engine::PhysicsWorld& w, std::uint32_t id, Vec3 at, Vec3 half) {
  engine::add_object_body(w, engine::ColliderOwner{1, id, 0}, engine::testing::box_collision(half),
                          at, engine::Quat(1, 0, 0, 0));
}

// One clip per entry: (handle, length in seconds).
inline scene::Figure figure_with(const std::vector<std::pair<std::uint32_t, float>>& clips) {
  scene::Figure f;
  std::vector<engine::AnimClip> list;
  for (const auto& [id, length] : clips) {
    engine::AnimClip c;
    c.clip_id = id;
    c.length = length;
    list.push_back(std::move(c));
  }
  f.clips = std::make_shared<const std::vector<engine::AnimClip>>(std::move(list));
  auto s = std::make_shared<engine::Skeleton>();
  s->bone_ids = {0x1};
  s->parents = {std::nullopt};
  s->rest = {engine::kIdentityBone};
  s->inverse_bind = {engine::Mat4(1.0f)};
  f.skeleton = std::move(s);
  return f;
}

// Standing placed on the ground at (x, y, z).
inline HeroCharacter standing_at(Vec3 feet) {
  HeroCharacter h;
  h.body.position = feet;
  h.placed = true;
  return h;
}

}  // namespace kq::alpha::player::testing
