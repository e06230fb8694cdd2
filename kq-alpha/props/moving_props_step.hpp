#pragma once
// Once per world step: every moving prop within 3000 m of the focus posed from its clip at the
// game time, its rig loaded and logged once per (template, hinge list).
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "kq-alpha/props/moving_props.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/stream/stream_world.hpp"

namespace kq::alpha::props {

inline constexpr float kMovingPropReach = 3000.0f;

// Loads a prop's rig from the game's store by the template key and its moving-prop entry; the
// status is -1 when the model lacks the hinge nodes. The error is its display text. An empty
// loader stands for a store that is not open.
using RigLoader = std::function<std::expected<MovingPropRig, std::string>(
    std::uint32_t, const engine::MovingPropEntry&)>;

std::uint32_t hinge_list_hash(std::span<const std::pair<std::uint32_t, std::uint32_t>> hinges);

void step_moving_props(MovingProps& moving, PropsState& props,
                       const engine::StreamWorld* stream_world, const RigLoader& load_rig,
                       const Vec3& focus, float dt);

}  // namespace kq::alpha::props
