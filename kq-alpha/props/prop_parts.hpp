#pragma once
// The shapes a prop template is built with: the part sets its pieces fly off as, the collision
// record of its fixed body, and the model's breakable parts. Built on a worker thread and
// shared, immutable, with the main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kq-engine/model/collider_parts.hpp"
#include "kq-engine/model/model_pieces.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::alpha::props {

using Vec3 = std::array<float, 3>;

// A set of parts, each with its collision sub-shape, mass (`share`, kg) and local transform;
// the set's total mass (`total_share`), its node list and wrecked-look flag; and the points a
// broken prop burns at, in the prop's own frame.
struct PropPartSet {
  engine::ColliderPartSet parts;
  std::vector<Vec3> burn_points;
};
using SharedPartSet = std::shared_ptr<const PropPartSet>;

// 0: the model's own collision; 1: a substitute shape stands in; 2: none.
inline constexpr std::uint8_t kOwnShape = 0;
inline constexpr std::uint8_t kSubstituteShape = 1;
inline constexpr std::uint8_t kNoShape = 2;

struct PropCollision {
  std::shared_ptr<const engine::ModelCollision> body_shape;
  std::shared_ptr<const engine::ModelCollision> second_shape;  // carried only
  SharedPartSet part_shape;                                    // none until scaled
  SharedPartSet raw_part_shape;                                // as the worker built it
  std::uint8_t shape_kind = kOwnShape;
};

// The model's breakable parts (its switch groups), the kind of each (1: load-bearing), its
// collision geometry per part and its node table.
struct PropModelParts {
  std::shared_ptr<const engine::ModelPieces> pieces;
  std::vector<std::uint32_t> part_kinds;
};
inline constexpr std::uint32_t kLoadBearingPart = 1;

inline std::size_t part_count(const PropModelParts& m) { return m.part_kinds.size(); }
inline bool has_collision_parts(const PropModelParts& m) {
  return m.pieces && !m.pieces->piece_meshes.empty();
}

}  // namespace kq::alpha::props
