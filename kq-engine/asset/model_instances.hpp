#pragma once
// The static collision of the objects a model lists in its "TINY" section, worked out on the
// asset loader thread with the model: an object the world knows by id gets the collision of
// its own model at its recorded pose; any other gets the collision the physics code builds
// for that instance of the parent model.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kq-assets/model/model.hpp"

namespace kq::engine {

class AssetStore;
struct World;
struct ModelCollision;

// Model name hash -> its collision, or null when the model has no usable collision (kept so
// that it is not read again). Owned by the loader thread for its whole life.
using ColliderMemo = std::unordered_map<std::uint32_t, std::shared_ptr<const ModelCollision>>;

struct InstanceCollision {
  struct Own {
    friend bool operator==(const Own&, const Own&) = default;
  };
  struct Linked {
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
    friend bool operator==(const Linked&, const Linked&) = default;
  };
  std::uint32_t id = 0;
  std::shared_ptr<const ModelCollision> collision;  // shared with the memo for a linked model
  std::variant<Own, Linked> source;
};

// Never fails: every error along the way leaves the id without a collision.
std::vector<InstanceCollision> load_model_instances(AssetStore& store, const World& world,
                                                    const assets::Model& model, ColliderMemo& memo);

}  // namespace kq::engine
