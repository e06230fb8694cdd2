/*
 * Wraps the collision that the physics code builds for a model, or for one instance of it, in a
 * shared immutable object, or gives null when none is built.
 */
#include "kq-engine/asset/model_instances.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::engine {

std::shared_ptr<const ModelCollision> model_collision_of(const assets::Model& model,
                                                         std::optional<assets::Bytes> phy2,
                                                         std::optional<std::uint32_t> instance) {
  auto built = build_collision_parts(model, phy2, 0, instance);
  if (!built) return nullptr;
  return std::make_shared<const ModelCollision>(std::move(*built));
}

}  // namespace kq::engine
