#pragma once
// What the gates test run asks while it brings a mission's gates down: the top of a prop's
// box, the other props standing in a gate's box, which debris pieces still lie where they
// started and what they touch, and a summary of every piece.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::combat {

struct InTheWay {
  std::uint32_t id = 0;
  float share = 0;  // of its box inside the gate's, 0 to 1
  std::string text;
};

struct RestingPiece {
  std::int32_t node = -1;
  std::vector<engine::ColliderOwner> touching;
};

std::optional<engine::Vec3> prop_top_point(const props::PropsState& props, std::uint32_t id);
// Largest boxes first; props that only touch the gate's box along a face are not in the way.
std::vector<InTheWay> props_in_the_way(const props::PropsState& props, const engine::PhysicsWorld& physics,
                                       std::uint32_t gate);
std::vector<RestingPiece> resting_pieces(const props::PropsState& props, const engine::PhysicsWorld& physics,
                                         std::uint32_t gate, float reach);
std::optional<std::string> debris_report(const props::PropsState& props, const engine::PhysicsWorld& physics,
                                         std::uint32_t gate);

}  // namespace kq::alpha::combat
