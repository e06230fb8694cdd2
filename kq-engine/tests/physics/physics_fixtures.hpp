#pragma once
// Small headless scenes for the physics tests: flat ground meshes, boxes and pieces.
#include <memory>
#include <vector>

#include "kq-engine/physics/collision.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine::testing {

// A square of ground at height y, `half` metres each way, two triangles facing up, with the
// given key on each triangle.
inline std::shared_ptr<const ModelCollision> flat_ground(float y = 0, float half = 50,
                                                         std::uint32_t key_a = 7,
                                                         std::uint32_t key_b = 9) {
  const std::vector<Vec3> v{{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}};
  // Wound so that (v1 - v0) x (v2 - v0) points up.
  const std::vector<std::array<std::uint32_t, 3>> t{{0, 2, 1}, {0, 3, 2}};
  const std::vector<std::uint32_t> keys{key_a, key_b};
  auto c = build_mesh_shape(v, t, keys);
  return std::make_shared<const ModelCollision>(*c);
}

inline std::shared_ptr<const ModelCollision> box_collision(Vec3 half) {
  return std::make_shared<const ModelCollision>(box_shape(half));
}

inline PieceShape box_piece(Vec3 half, float mass) {
  PieceShape p;
  p.shape = make_compound_shape({CompoundChild{make_box_shape(half), Isometry{}}});
  p.mass = mass;
  return p;
}

inline Mat4 translation(Vec3 t) {
  Mat4 m(1.0f);
  m[3] = glm::vec4(t, 1);
  return m;
}

inline ColliderOwner owner(std::uint32_t kind, std::uint32_t id, std::uint32_t sub = 0) {
  return ColliderOwner{kind, id, sub};
}

inline void step_n(PhysicsWorld& w, int n, float dt = 1.0f / 60.0f) {
  for (int i = 0; i < n; ++i) w.engine->step(dt);
}

}  // namespace kq::engine::testing
