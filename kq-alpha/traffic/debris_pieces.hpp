#pragma once
// Parts that come off a vehicle: each flies from where it broke off, spins, falls to the
// height of the vehicle's underside and lies there until it is two minutes old.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::scene {

inline constexpr std::size_t kMaxDebrisPieces = 12;
inline constexpr float kDebrisLifetime = 120.0f;  // seconds

struct DebrisPiece {
  std::vector<std::uint8_t> node_mask;  // 0 for the detached node and those below it
  engine::Mat4 frame{1.0f};             // the vehicle's world matrix when it came off
  engine::Vec3 pivot{0, 0, 0};
  engine::Vec3 offset{0, 0, 0};
  engine::Vec3 velocity{0, 0, 0};
  engine::Vec3 spin_axis{0, 1, 0};
  float spin_angle = 0;
  float spin_rate = 5.0f;
  float rest_height = 0;
  float age = 0;
};

// The part broken off at `point` (the vehicle's frame) under node `node`, whose parents are
// given per node; `box_min` and `box_max` are the vehicle's box in its own frame.
DebrisPiece make_debris_piece(std::span<const std::optional<std::uint32_t>> parents,
                              std::uint32_t node, std::uint32_t id, const engine::Vec3& point,
                              const engine::Mat4& world, const engine::Vec3& box_min,
                              const engine::Vec3& box_max);

// Appends the piece, dropping the oldest when the vehicle already has 12.
void add_debris_piece(std::vector<DebrisPiece>& pieces, DebrisPiece piece);

// One step: moving pieces fall and spin until they reach their rest height; pieces 120 s old go.
void step_debris(std::vector<DebrisPiece>& pieces, float dt);

}  // namespace kq::alpha::scene
