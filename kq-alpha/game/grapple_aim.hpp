#pragma once
// The grapple's aim: the helicopter whose entrance lies in her sights within the grapple's
// reach, which the hook is fired at.
#include <cstdint>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::hijack {

inline constexpr std::int32_t kGrappleCleanHit = 0;

struct GrappleAim {
  bool found = false;
  std::uint32_t vehicle = 0;  // index among the vehicles in play
  std::int32_t code = kGrappleCleanHit;
  friend bool operator==(const GrappleAim&, const GrappleAim&) = default;
};

// With the grapple idle and her on foot: of the helicopters whose entrance (their frame's
// origin) lies within the grapple's reach of her eye, 1.3 m above her feet, and at most 12°
// off the aim across the ground, the nearest (the first of equals).
GrappleAim grapple_aim_test(const game::GrappleRecord& grapple, const game::Game& game,
                            const Vec3& aim);

}  // namespace kq::alpha::hijack
