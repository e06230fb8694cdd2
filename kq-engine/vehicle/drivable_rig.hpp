#pragma once
// What the engine works out once from a vehicle model's geometry and node names: its wheels
// (or road wheels and four contact wheels for a tracked vehicle), the nodes that turn with
// each wheel, turret and gun node sets with their pivots, the muzzle point, a helicopter's
// rotor groups, hull and turret boxes, mass and gun pitch limits by kind, and the model's
// damage source. Model space: metres, y up, +z forward; matrices column-major, products read
// right to left.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/templates/vehicle_physics_template.hpp"
#include "kq-engine/templates/weapon_mount.hpp"
#include "kq-engine/vehicle_damage/damage_source.hpp"

namespace kq::engine {

// Node name hashes the rig looks for.
inline constexpr std::uint32_t kTurretNodeHash = 0xC851B695;
inline constexpr std::uint32_t kTurretYawBoneHash = 0x770765E4;
inline constexpr std::uint32_t kBarrelTipHash = 0xB1486EF3;
inline constexpr std::uint32_t kPitchBarrelHash = 0xCC0E3F83;
inline constexpr std::uint32_t kSeatFrontRightHash = 0xD6EBE292;
inline constexpr std::uint32_t kPointBHash = 0x688C4858;

struct TrackWheel {
  Vec3 centre{0, 0, 0};
  float radius = 0;
  friend bool operator==(const TrackWheel&, const TrackWheel&) = default;
};

struct WheelLink {
  std::uint32_t linked = 0;
  std::uint32_t wheel = 0;  // into `wheels`, or `track_wheels` for a tracked rig
  friend bool operator==(const WheelLink&, const WheelLink&) = default;
};

struct SpinGroup {
  std::vector<std::uint8_t> members;  // per node
  Vec3 pivot{0, 0, 0};
  Vec3 axis{0, 0, 0};
  friend bool operator==(const SpinGroup&, const SpinGroup&) = default;
};

struct DrivableRig {
  std::optional<Vec3> seat_fr_point;
  std::optional<Vec3> point_b;
  std::optional<Vec3> turret_pivot;
  std::optional<Vec3> muzzle;
  std::optional<Vec3> gun_pivot;
  std::optional<RigBox> turret_box;
  std::optional<VehiclePhysicsTemplate> template_block;  // absent until the spawn fill
  std::string drivable_kind;
  std::string template_name;
  std::vector<RigWheel> wheels;
  std::vector<TrackWheel> track_wheels;
  std::vector<Mat4> rest_matrices;
  std::vector<std::uint32_t> node_hashes;
  std::vector<WeaponMount> mounts;
  std::vector<WheelLink> wheel_links;
  std::vector<std::uint8_t> wheel_spin_nodes;
  std::vector<std::uint8_t> turret_nodes;
  std::vector<std::uint8_t> gun_nodes;
  std::vector<SpinGroup> spin_groups;
  std::vector<SpinGroup> second_spin_groups;
  std::uint32_t model_key = 0;
  RigBox model_bounds;
  float mass = 0;
  std::pair<float, float> pitch_limits{0, 0};
  RigBox hull_box;
  std::shared_ptr<const DamageSource> damage_source;
  bool tracked = false;
  bool muzzle_on_gun = false;
};

// The geometry measurements the rig's rules run on, behind an interface so that the rules can
// be checked against measurements given directly.
struct WheelCandidate {
  std::vector<std::uint16_t> nodes;
  Vec3 centre{0, 0, 0};
  float radius = 0;
  float width = 0;
};
struct SegmentBox {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
  std::uint16_t node = 0;
};
struct NodeMeasure {
  float reach = 0;          // largest distance of the node's vertices from the axle line
  float centre_offset = 0;  // distance of their extent's centre from that line
  std::uint16_t node = 0;
};

class RigGeometry {
 public:
  virtual ~RigGeometry() = default;
  virtual std::vector<WheelCandidate> wheel_candidates() const = 0;
  virtual std::vector<SegmentBox> segment_boxes() const = 0;
  // About the line along x through the point.
  virtual std::vector<NodeMeasure> node_measurements(const Vec3& point) const = 0;
};

// The measurements of a read model's first complete level of detail.
class ModelRigGeometry final : public RigGeometry {
 public:
  explicit ModelRigGeometry(const assets::Model& model) : model_(model) {}
  std::vector<WheelCandidate> wheel_candidates() const override;
  std::vector<SegmentBox> segment_boxes() const override;
  std::vector<NodeMeasure> node_measurements(const Vec3& point) const override;

 private:
  const assets::Model& model_;
};

// Nothing for bad model bounds, or for a wheeled kind whose wheel candidates are implausible.
std::optional<DrivableRig> build_drivable(std::string_view drivable_kind,
                                          std::string_view template_name, std::uint32_t model_key,
                                          const assets::Model& model);
std::optional<DrivableRig> build_drivable(std::string_view drivable_kind,
                                          std::string_view template_name, std::uint32_t model_key,
                                          const assets::Model& model, const RigGeometry& geometry);

// What a vehicle body reads of the rig; the template is the spawn fill's copy when it has one.
VehicleRigView vehicle_rig_view(const DrivableRig& rig);

Mat4 turret_yaw_matrix(const DrivableRig& rig, float yaw);
// The muzzle position and aim direction, or nothing without a muzzle.
std::optional<std::pair<Vec3, Vec3>> turret_gun_matrix(const DrivableRig& rig, float yaw,
                                                       float pitch);
// wheel_values: (steer angle, spin angle) per wheel.
std::vector<Mat4> pose_rig_nodes(const DrivableRig& rig,
                                 std::span<const std::pair<float, float>> wheel_values,
                                 float track_spin, float turret_yaw, float gun_pitch);
void apply_wheel_drops(const DrivableRig& rig, std::vector<Mat4>& matrices,
                       std::span<const float> drops);
void spin_rig_nodes(const DrivableRig& rig, std::vector<Mat4>& matrices, float angle);
void spin_rig_second_nodes(const DrivableRig& rig, std::vector<Mat4>& matrices, float angle);
// How far the rig's lowest point lies below the model origin.
float rig_max_extent(const DrivableRig& rig);

// Steps of the rig build.
// Per node: 1 when it spins with its wheel: not linked, linked to a wheel with no measurement of
// the node, or within the tyre (reach <= 1.08 R + 0.03 and offset <= 0.1 R + 0.02).
std::vector<std::uint8_t> drivable_part_list(std::span<const WheelLink> links,
                                             std::span<const std::vector<NodeMeasure>> measured,
                                             std::span<const float> radii);
// Per node: 1 when the node lies under `ancestor`; zeros without one.
std::vector<std::uint8_t> drivable_seat_list(std::span<const assets::ModelNode> nodes,
                                             std::optional<std::uint32_t> ancestor);
// One byte per index of [0, count): 1 when the index is in the list.
std::vector<std::uint8_t> drivable_part_step(std::uint32_t count,
                                             std::span<const std::uint16_t> ids);
// Per wheel (centre, radius) the spin matrix after rolling `distance`, and the identity.
std::vector<std::pair<Mat4, Mat4>> drivable_node_matrices(std::span<const TrackWheel> wheels,
                                                          float distance);

// The rotations of the rig, right-handed: about +y (x' = x cos + z sin) and about +x
// (y' = y cos - z sin).
Mat4 rig_rotate_y(float angle);
Mat4 rig_rotate_x(float angle);
Mat4 rig_translate(const Vec3& v);

}  // namespace kq::engine
