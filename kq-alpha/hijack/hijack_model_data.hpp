#pragma once
// What the hijack start and its request runner take out of the vehicle's model, its hijack
// clips and her clips: the vehicle's node table and the placing of its pistol node, the node
// points handed to the scripts, the vehicle's pose under its hijack clip, the section clips of
// a hijack clip, and the heights of her feet.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::hijack {

// The node of the vehicle models and hijack clips that the character's hand meets.
inline constexpr std::uint32_t kPistolNode = 0xcea4a847;

struct NodePoint {
  std::uint32_t name = 0;
  Vec3 point{0, 0, 0};  // model space
  friend bool operator==(const NodePoint&, const NodePoint&) = default;
};

// Each loads the model from the store (none without a store or when it does not load).
std::optional<VehicleSkeleton> load_vehicle_skeleton(engine::AssetStore* store, std::uint32_t key);
// The model-space transform of the pistol node's parent; none without the node or a parent.
std::optional<assets::Mat4> pistol_parent_transform(engine::AssetStore* store, std::uint32_t key);
// The model-space point of every node whose chain composes, in node order.
std::vector<NodePoint> model_node_points(engine::AssetStore* store, std::uint32_t key);

// The nodes that the clip at the time (clamped into the clip; a clip of negative or NaN
// length poses at 0) moves, directly or through a parent, with their model-space matrices.
std::vector<std::pair<std::uint32_t, assets::Mat4>> pose_vehicle(const VehicleSkeleton& skeleton,
                                                                 const engine::DecodedClip& clip,
                                                                 float time);

// The six names with the nine characters at `position` replaced by "section" and 01 to 06.
std::vector<std::string> section_clip_names(std::string_view name, std::size_t position);

// The median over eight samples (i x length / 7) of her lowest bone's model-space height in
// her clip; none without her figure or the clip.
std::optional<float> foot_height_in_clip(const scene::Figure* figure, std::uint32_t clip);

// For i = 1 to 7 at i x length / 8: her lowest bone raised by the lift and placed by the
// vehicle's matrix; a ray from 5 m over it, down 10 m, that hits the vehicle's own body gives
// the bone's height over the hull.
std::vector<float> feet_over_hull(const engine::PhysicsWorld& physics, const scene::Figure& figure,
                                  std::uint32_t clip, const engine::Mat4& vehicle,
                                  std::uint32_t body, float lift);

}  // namespace kq::alpha::hijack
