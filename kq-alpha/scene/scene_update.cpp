#include "kq-alpha/scene/scene_update.hpp"

#include "kq-alpha/scene/wreck_chunks.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::scene {

void update_scene(SceneState& scene, float dt) {
  if (!scene.stream_world) return;
  const engine::PhysicsWorld& physics = scene.stream_world->physics;
  const GroundProbe ground = [&](const std::array<float, 3>& from,
                                 float reach) -> std::optional<float> {
    auto hit = engine::ray_cast(physics, engine::Vec3(from[0], from[1], from[2]),
                                engine::Vec3(0, -1, 0), reach);
    if (!hit) return std::nullopt;
    return hit->distance;
  };
  step_chunks(scene.chunks, dt, ground, {});
  request_chunk_models(scene);
}

}  // namespace kq::alpha::scene
