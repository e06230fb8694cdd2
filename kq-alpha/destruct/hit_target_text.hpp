#pragma once
// What a hit struck, in the words of the log lines.
#include <optional>
#include <string>

#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/stream_world.hpp"

namespace kq::alpha {

// None is "something not static".
std::string describe_hit_target(const std::optional<engine::HitTarget>& target,
                                const engine::StreamWorld& world);

}  // namespace kq::alpha
