#pragma once
// How a person sits in a seat of a vehicle in play: the seat's InVehicle Idle clip from the
// vehicle animation tables, the seat point in the vehicle's frame (a hardpoint of its model or
// its own seat marker), and whether the person is drawn (not under a closed driver hatch).
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"

namespace kq::alpha::hijack {

using HardpointCache = std::map<std::pair<std::uint32_t, std::uint32_t>, std::optional<Vec3>>;

// A rider in the seat with that hash, or the character (none: her, in the driver's seat).
struct SeatFor {
  std::optional<std::uint32_t> rider_seat;
};

// The node's point in the model's frame; an answer, present or absent, is kept for the run
// (nothing is kept without a store).
std::optional<Vec3> hardpoint_point(HardpointCache& cache, engine::AssetStore* store,
                                    std::uint32_t model, std::uint32_t hardpoint);

// Logs each step's finding under "seat: "; none for a vehicle index out of the list.
std::optional<SeatPose> resolve_seat(const scene::SceneState& scene, std::uint32_t vehicle,
                                     SeatFor who, HardpointCache& cache,
                                     const HijackAnimData& data);

}  // namespace kq::alpha::hijack
