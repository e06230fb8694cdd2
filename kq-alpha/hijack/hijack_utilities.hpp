#pragma once
// Small operations kept with the hijack module that serve the rest of the game: the chase
// camera of the driven vehicle, the start-up layers answer, satellite-bomb names, the
// designator's aim step and a name-list predicate for the people's clip choice.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-assets/table/clip_library.hpp"
#include "kq-assets/table/typed_table.hpp"

namespace kq::alpha::hijack {

struct ChaseCamera {
  std::optional<float> fixed;
  std::array<float, 3> offset{0, 0, 0};
  float distance = 0;                      // metres
  std::array<float, 2> pitch_range{0, 0};  // min, max, radians
  float lag = 0;
  bool follow = false;
  friend bool operator==(const ChaseCamera&, const ChaseCamera&) = default;
};

// What the vehicle's template says of its camera: a helicopter's (distance, pitch), a camera
// of its own, the (height, back) offset added to that camera, and whether the view follows.
struct OwnCamera {
  float distance = 0;
  float height = 0;
  float fixed = 0;
  std::array<float, 2> pitch_range{0, 0};
};
struct VehicleCameraData {
  std::optional<std::pair<float, float>> helicopter;
  std::optional<OwnCamera> own;
  std::optional<std::pair<float, float>> offset;
  bool follow = false;
};

// The settings the vehicle camera takes for the vehicle she drives.
ChaseCamera vehicle_chase_camera(const traffic::VehicleInPlay& v, const VehicleCameraData& camera);

// Polls the start-up layers probe without waiting while it runs; logs and keeps its answer, or
// its end (every static layer then counts), and lets go of its channel.
void start_up_layers(scene::StartUpProbe& probe);

// Satellite-bomb objects carry "satbomb" in their names, in any letter case.
bool names_satellite_bomb(std::string_view name);

// Whether the name equals one of the list, ASCII letters compared without case.
bool name_in_list(std::span<const std::string> names, std::string_view name);

// What the scene set-up gives of a seated person for its animation sets: the row keys and the
// clips its template has.
struct RiderAnimKeys {
  std::uint32_t handle = 0;
  std::uint32_t gender = 0;
  std::uint32_t character = 0;
  std::uint32_t in_use_name = 0;
  const assets::ClipLibrary& library;
};
// A weapon's entry of the filter: its flag and the table row it was chosen by.
struct RiderAnimFilter {
  std::uint32_t flag = 0;
  std::uint32_t row = 0;
};

// Whether the table has a row for the person with the weapon as the primary equipment and the
// rifle set in use; with a filter, only when the weapon's entry is flagged 1 for that row.
bool select_rider_animation(const assets::TypedTable& table, const RiderAnimKeys& keys,
                            const std::map<std::uint32_t, RiderAnimFilter>* filter,
                            std::uint32_t weapon);

}  // namespace kq::alpha::hijack
