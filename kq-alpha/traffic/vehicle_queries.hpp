#pragma once
// Small queries of the scene that other parts of the game call: which damage part of a
// vehicle in play lies at a world point, hurting the part there, how many free seats a vehicle
// offers people, and the props' two drawn lists added to the frame's draws. No state of their
// own.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"
#include "kq-engine/vehicle_damage/damage_model.hpp"

namespace kq::alpha::scene {

using traffic::MountPlace;

struct MountFound {
  std::uint32_t mount = 0;
  std::uint32_t seats = 0;
};
struct NoMountFree {};
struct NoMounts {};
using FreeMount = std::variant<MountFound, NoMountFree, NoMounts>;
// The first mount with both occupant places empty and neither optional part set.
FreeMount find_free_mount(std::span<const MountPlace> mounts);

using traffic::VehicleInPlay;

inline constexpr float kPartMargin = 0.15f;
// A drive state value from which a vehicle is no longer offered for boarding.
inline constexpr float kBoardingStateLimit = 120.0f;

std::optional<std::pair<std::uint32_t, std::uint32_t>> object_part_at(
    const VehicleInPlay& vehicle, const engine::Mat4& transform, const engine::Vec3& point);
void damage_vehicle_part_at(VehicleInPlay& vehicle, const engine::Mat4& transform,
                            const engine::Vec3& point, float amount);
// (the free mount, its free seats).
std::optional<std::pair<std::uint32_t, std::uint32_t>> free_seats_of_vehicle(
    const VehicleInPlay& vehicle);

// A prop drawn facing a direction on the ground.
struct FacingProp {
  std::uint8_t shown = 0;
  std::uint32_t model = 0;
  std::array<float, 3> position{0, 0, 0};
  float fx = 0, fz = 1;
};
// A prop drawn with its +z along a direction.
struct PointedProp {
  std::uint8_t shown = 0;
  std::uint32_t model = 0;
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 3> direction{0, 0, 1};
};
struct PropDrawLists {
  std::vector<FacingProp> facing;
  std::vector<PointedProp> pointed;
};
// Model key to render model; null until it has streamed in.
using ModelTable = std::unordered_map<std::uint32_t, std::shared_ptr<const engine::RenderModel>>;

// The rotation taking +z onto a direction along the shortest arc (x, y, z, w).
engine::QuatXyzw pointing_rotation(const std::array<float, 3>& direction);

void add_placed_instances(const PropDrawLists& props, engine::DrawList& list,
                          const ModelTable& models);

}  // namespace kq::alpha::scene
