#pragma once
// Small per-item steps that callers elsewhere build their collections with: the install
// search over the publisher folders, id sets of the world tables, hex id lists, the matrices
// of a drivable rig and of a broken model's nodes, the gait clip choice, the region under a
// point and a few appenders.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-render/math.hpp"

namespace kq::engine {

// Tries the two publisher folders under each Program Files variable that is set, in order;
// the first folder `found` accepts is the install.
std::optional<GameInstall> publisher_folder_candidates(
    std::span<const std::string_view> root_variables,
    const std::function<std::optional<std::string>(std::string_view)>& getenv,
    const std::function<std::optional<GameInstall>(const std::filesystem::path&)>& found);

// The ids of `first`, of every row of each named class, then of `last`.
void world_component_rows_step(std::unordered_set<std::uint32_t>& set,
                               std::span<const assets::ComponentRow> first,
                               std::span<const std::string_view> class_names,
                               const assets::ComponentDb& db,
                               std::span<const assets::ComponentRow> last);
void world_component_table(std::unordered_set<std::uint32_t>& set,
                           const std::unordered_set<std::uint32_t>& first,
                           std::span<const std::string_view> class_names,
                           const assets::ComponentDb& db,
                           const std::unordered_set<std::uint32_t>& last);

// Comma-separated hex ids: blanks trimmed, leading "0x" removed, an optional "+"; items that
// are empty, hold another character or overflow 32 bits are skipped.
void hex_id_set_from_list(std::string_view items, std::unordered_set<std::uint32_t>& set);

struct DrivableWheelPart {
  std::array<float, 3> position{0, 0, 0};  // the pivot
  bool steers = false;
};
// Per wheel: its matrix (steer about the vertical axis through the pivot, then spin about the
// axle) and its hub's (the steering alone). `angles` holds (steer, spin) per wheel.
void drivable_part_matrices(std::span<const DrivableWheelPart> parts,
                            std::span<const std::array<float, 2>> angles,
                            std::vector<render::Mat4>& out);

struct DrivableNode {
  render::Mat4 local = render::identity_matrix();
  std::optional<std::uint16_t> wheel;
};
// Per node: the bound wheel's hub (spin byte 0) or wheel matrix times the local matrix, then
// the turret's and the gun's matrices on the left for the nodes marked so.
void drivable_wheel_matrices(std::span<const DrivableNode> nodes,
                             std::span<const std::uint8_t> spin_bytes,
                             std::span<const render::Mat4> wheel_matrices,
                             std::span<const std::uint8_t> turret_nodes,
                             std::span<const std::uint8_t> gun_nodes, const render::Mat4& turret,
                             const render::Mat4& gun, std::vector<render::Mat4>& out);

// The per-node step of the posed node matrices: A x W[g] x pose[g] x node matrix when the
// node's part g is below both counts, else the node's matrix.
void posed_node_step(std::span<const render::Mat4> node_matrices,
                     std::span<const std::optional<std::uint32_t>> node_parts,
                     std::span<const render::Mat4> part_world, std::span<const render::Mat4> poses,
                     const render::Mat4& a, std::vector<render::Mat4>& out);

struct GaitClipMeasures {
  std::array<float, 4> measures{0, 0, 0, 0};
  std::vector<std::array<float, 4>> rotations;  // one quaternion per frame
};
struct GaitChoice {
  std::uint32_t index = 0;
  float score = 0.0f;
  friend bool operator==(const GaitChoice&, const GaitChoice&) = default;
};
GaitChoice gait_clip_candidates(std::span<const GaitClipMeasures> clips,
                                std::span<const std::array<float, 4>> reference, float limit,
                                GaitChoice best);

struct PriorityRegion {
  std::vector<std::array<float, 2>> polygon;  // (x, z)
  std::uint32_t priority = 0;
  std::uint32_t secondary = 0;
};
// The region holding the point with the highest priority (smaller secondary key on a tie),
// against the incoming best (an index into `regions`).
std::optional<std::size_t> region_at_point_step(std::span<const PriorityRegion> regions, float x,
                                                float z, std::optional<std::size_t> best);

struct WeaponSoundEntry {
  std::uint32_t key = 0;
  std::uint32_t event = 0;
  std::uint32_t value = 0;
};
std::uint32_t count_by_name_hash(std::span<const WeaponSoundEntry> map, std::string_view name);

// Leading words, one 32-byte record (a, shared, b, 0, 1.0, 0, 0, 0) per pair, trailing words.
void open_world_texture_step(std::span<const std::uint32_t> leading,
                             std::span<const std::array<std::uint32_t, 2>> pairs,
                             std::uint32_t shared, std::span<const std::uint32_t> trailing,
                             std::vector<std::uint8_t>& buffer);
void scatter_instance_step(std::span<const std::uint32_t> leading,
                           std::span<const std::array<std::uint16_t, 3>> triangles,
                           std::span<const std::uint32_t> trailing, std::vector<std::uint32_t>& out);

}  // namespace kq::engine
