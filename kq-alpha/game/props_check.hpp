#pragma once
// What the props check asks of the game about a target it hit: how many of its parts still
// stand, where it is, and what it did. Only placed objects and props are answered; terrain
// cells and batch members get the neutral answers.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/step_records.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-render/math.hpp"

namespace kq::alpha::game {

// (left, total); none without a streamed world, or for a template of fewer than two parts.
// The part count is the template's model's, once the prop worker has built it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> target_parts_left(
    const Game& game, const engine::HitTarget& target, std::uint32_t template_key);

struct TargetPose {
  render::Mat4 transform =
      render::identity_matrix();  // rotation and position; the last row 0, 0, 0, 1
  std::array<float, 6> bounds{};  // minimum corner, maximum corner
  friend bool operator==(const TargetPose&, const TargetPose&) = default;
};
std::optional<TargetPose> target_pose(const Game& game, const engine::HitTarget& target);

PropReaction target_reaction(const Game& game, const engine::HitTarget& target);

}  // namespace kq::alpha::game
