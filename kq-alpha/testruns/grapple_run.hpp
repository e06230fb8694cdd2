#pragma once
// The hijack run's grapple test (--grapple): she is put 40 m from the helicopter's entrance,
// fires the hook at it and waits for the hook to reel her in and the hijack to start.
#include <cstdint>
#include <expected>

#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr float kGrappleStandOff = 40.0f;  // m from the entrance
inline constexpr std::uint32_t kGrappleSettleTicks = 90;
inline constexpr std::uint32_t kGrappleWaitTicks = 1200;  // 20 s

// The grapple's idle form with its default parameters.
game::GrappleRecord idle_grapple();

// Whether the hijack started (the hijack run then goes on from its prompt); false ends the
// run with success, after the line saying why.
std::expected<bool, Error> run_grapple_test(ScenarioInputs& in, std::uint32_t vehicle,
                                            input::InputState& input);

}  // namespace kq::alpha::testruns
