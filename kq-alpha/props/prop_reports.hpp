#pragma once
// One-line reports of how a destroyed prop came apart, for the scripted test runs' logs.
#include <cstdint>
#include <optional>
#include <string>

#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::props {

std::optional<std::string> prop_collapse_report(const PropsState& props,
                                                const engine::PhysicsWorld& physics,
                                                std::uint32_t id);
std::optional<std::string> prop_pieces_report(const PropsState& props,
                                              const engine::PhysicsWorld& physics,
                                              std::uint32_t id);

}  // namespace kq::alpha::props
