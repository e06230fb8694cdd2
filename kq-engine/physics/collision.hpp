#pragma once
// A model's collision, built once on a loader thread from its PHY2 data or, without usable
// PHY2 data, from its render geometry: the triangle mesh of its static collider with the
// material key of each triangle, and up to two piece templates for when it is knocked loose.
// Immutable once built and shared between threads.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/anim/physics.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/physics/rigid_engine.hpp"

namespace kq::engine {

struct MaterialRun {
  std::uint32_t first_triangle = 0;
  std::uint32_t material = 0;
  friend bool operator==(const MaterialRun&, const MaterialRun&) = default;
};

struct PieceShape {
  std::uint16_t kind = 0;  // 0: the whole model; 1: bound to one node
  std::uint16_t node = 0;
  SharedShape shape;  // a compound of boxes
  float mass = 0;
  Mat4 matrix{1.0f};  // identity for kind 0; the inverse of the node's model transform for 1
};

struct PieceTemplate {
  std::vector<PieceShape> pieces;
  std::vector<Mat4> node_transforms;
  // Per node: 1 when the node or an ancestor carries a piece of kind 1.
  std::vector<std::uint8_t> node_flags;
  // Per node: the flags' lowest bit when `flag` is 1, zeros when it is 0.
  std::vector<std::uint8_t> node_bytes;
  float total_mass = 0;
  std::uint8_t flag = 0;
};

struct ModelCollision {
  SharedShape shape;
  std::shared_ptr<const std::vector<MaterialRun>> material_runs;
  std::uint32_t triangle_count = 0;
  std::shared_ptr<const PieceTemplate> body_pieces;
  std::shared_ptr<const PieceTemplate> box_pieces;
  std::uint8_t source = 0;  // 0: PHY2 data; 1: render geometry
};

inline constexpr float kMaxPieceDiagonal = 14.0f;
inline constexpr float kMinPieceMass = 2.0f;
inline constexpr float kMaxPieceMass = 100000.0f;
// A piece's mass within [kMinPieceMass, kMaxPieceMass]; the least when not finite.
inline float clamp_piece_mass(float m) {
  if (!std::isfinite(m)) m = kMinPieceMass;
  return std::clamp(m, kMinPieceMass, kMaxPieceMass);
}
inline constexpr float kBoxPieceMass = 2.0f;
inline constexpr float kMinGeometryHalfExtent = 0.02f;
inline constexpr float kMinBoxHalfExtent = 0.01f;
inline constexpr std::uint32_t kNoCollisionLayer = 8;
inline constexpr std::uint16_t kSkippedMaterialFlags = 0xC02;
inline constexpr float kInstanceTolerance = 0.5f;
inline constexpr float kFixedBodyMarker = 3.4028235e38f;

// The two values of the PHY2 records that the reader carries without naming them: a body's
// fixed marker (the first value of its 3x3 block, the largest float for a body that never
// moves) and a shape's filter word (the first of its record words; low five bits = layer).
float body_fixed_marker(const assets::PhysicsBody& body);
std::uint32_t shape_filter_word(const assets::PhysicsShape& shape);

// A placed box from one PHY2 shape.
struct PlacedBox {
  Isometry place;
  SharedShape shape;
  Vec3 half_extents{0, 0, 0};
};

std::optional<ModelCollision> build_collision_parts(const assets::Model& model,
                                                    std::optional<assets::Bytes> phy2,
                                                    std::uint32_t first_lod,
                                                    std::optional<std::uint32_t> instance);
// The same over PHY2 data already read (none: the model has no readable PHY2 data).
std::optional<ModelCollision> build_collision_parts_from(const assets::Model& model,
                                                         const assets::PhysicsData* phy2,
                                                         std::uint32_t first_lod,
                                                         std::optional<std::uint32_t> instance);

std::optional<ModelCollision> build_mesh_shape(std::span<const Vec3> vertices,
                                               std::span<const std::array<std::uint32_t, 3>> triangles,
                                               std::span<const std::uint32_t> keys);
std::optional<PlacedBox> havok_part_to_collider(const assets::PhysicsData& shapes,
                                                std::uint32_t shape_index, const Mat4& transform);
std::uint32_t dominant_material_key(const assets::Model& model, std::uint32_t first_lod);
ModelCollision box_shape(const Vec3& half_extents);

// The level whose geometry is used: the first complete one from first_lod on, else first_lod.
std::uint32_t choose_collision_lod(const assets::Model& model, std::uint32_t first_lod);

// The static collider template builder: none for an empty list.
std::optional<PieceTemplate> build_static_collider_parts(std::span<const assets::ModelNode> nodes,
                                                         std::vector<PieceShape> pieces,
                                                         std::uint8_t flag,
                                                         std::vector<Mat4> node_transforms);

// The model transform of every node (identity where it has none).
std::vector<Mat4> model_node_transforms(const assets::Model& model);

// A PHY2 part's placement: its rotation used as for the boxes above, and its translation;
// the identity for a part index past the list.
Mat4 phy2_part_transform(const assets::PhysicsData& data, std::uint32_t part);

}  // namespace kq::engine
