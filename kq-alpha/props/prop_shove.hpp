#pragma once
// How a prop is brought down: hit (its debris blown away from where the damage came from) or
// pushed (its pieces knocked on with the given velocities).
#include <optional>
#include <variant>

#include "kq-alpha/props/prop_parts.hpp"

namespace kq::alpha::props {

struct PropShove {
  struct Hit {
    float force = 1.0f;  // a scale on the debris' launch speed
    std::optional<Vec3> from;
    friend bool operator==(const Hit&, const Hit&) = default;
  };
  struct Push {
    Vec3 linear{0, 0, 0};
    Vec3 angular{0, 0, 0};  // radians per second
    friend bool operator==(const Push&, const Push&) = default;
  };
  std::variant<Hit, Push> v;
  friend bool operator==(const PropShove&, const PropShove&) = default;
};

}  // namespace kq::alpha::props
