#pragma once
// Every placed prop of the island with its template, the link to the prop worker that builds
// templates, and each prop's damage state. Owned by the game and used on the main thread only;
// the workers reach it through the two channels of the link.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kq-alpha/props/prop_build.hpp"
#include "kq-alpha/props/prop_parts.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/world/prop_records.hpp"
#include "kq-render/math.hpp"

namespace kq::alpha::props {

using Quat = std::array<float, 4>;  // x, y, z, w
using Mat4 = render::Mat4;

// A wreck prop stands in a destroyed layer object's place: its id is the object's index with
// bits 31 and 29 set. Such props are drawn but never given a body.
inline constexpr std::uint32_t kWreckPropBits = 0xA0000000;
inline constexpr bool is_wreck_prop_id(std::uint32_t id) {
  return (id & kWreckPropBits) == kWreckPropBits;
}

// Props are physics owners of kind 3 under their id.
inline constexpr std::uint32_t kPropOwnerKind = 3;

inline constexpr std::uint32_t kMaxInFlight = 8;

struct PropPlacement {
  Quat rotation{0, 0, 0, 1};
  std::uint32_t template_key = 0;
  Vec3 position{0, 0, 0};
  std::uint32_t model_key = 0;
  bool wrecked = false;
  std::uint8_t flag = 0;
  friend bool operator==(const PropPlacement&, const PropPlacement&) = default;
};

// A template as the main thread took it in from the worker's build.
struct BuiltTemplate {
  // Its drawable parts; `state_masks` holds the node lists `intact_hidden`, `wrecked_hidden`
  // and `wall_nodes`, one byte per node.
  engine::RenderModel render;
  Vec3 box_min{0, 0, 0};
  Vec3 box_max{0, 0, 0};
  std::shared_ptr<const PropModelParts> model;  // none: no model of breakable parts
  std::vector<std::uint32_t> batch_members;
  std::optional<PropCollision> collision;  // none when the shape kind is 2
  SharedPartSet piece_colliders;
};

inline const std::vector<std::uint8_t>& intact_hidden(const BuiltTemplate& t) {
  return t.render.state_masks[0];
}
inline const std::vector<std::uint8_t>& wrecked_hidden(const BuiltTemplate& t) {
  return t.render.state_masks[1];
}
inline const std::vector<std::uint8_t>& wall_nodes(const BuiltTemplate& t) {
  return t.render.state_masks[2];
}

struct PropTemplate {
  std::uint32_t key = 0;
  std::optional<BuiltTemplate> built;  // none until the worker's build is taken in
};

struct PropCollapse {
  float elapsed = 0.0f;  // seconds since the collapse began; +inf: the walls went at once
  float lean = 0.0f;     // radians, reached when fully sunk
  Vec3 axis{1, 0, 0};    // unit axis it tilts about
  friend bool operator==(const PropCollapse&, const PropCollapse&) = default;
};

struct PropPartState {
  std::vector<std::uint8_t> broken_parts;  // per part of the template's model, 1 broken
  std::vector<std::uint8_t> hidden_nodes;  // per node, left out when drawing
  friend bool operator==(const PropPartState&, const PropPartState&) = default;
};

struct PropDistanceSnapshot {
  // Nearest squared distance from the focus to a prop of each template not yet built.
  std::unordered_map<std::uint32_t, float> distances;
  std::uint64_t generation = 0;
  std::uint64_t generation2 = 0;
  Vec3 focus{0, 0, 0};
};

struct InRangeCache {
  std::uint64_t generation2 = 0;
  std::optional<std::unordered_map<std::uint32_t, float>> distances;
};

// The request sender and the result receiver of the prop worker.
struct PropWorkerLink {
  kq::Sender<std::uint32_t> requests;
  kq::Receiver<PropBuild> results;
};

// What each worker needs to open its own view of the main archive.
struct PropWorkerConfig {
  engine::GameInstall install;
};

struct PropsState {
  std::optional<std::uint32_t> hidden;
  std::optional<PropWorkerLink> worker;
  std::unordered_map<std::uint32_t, PropPlacement> placed;
  std::unordered_map<std::uint32_t, PropTemplate> templates;
  std::unordered_set<std::uint32_t> pending;
  std::unordered_set<std::uint32_t> in_flight;
  std::unordered_set<std::uint32_t> failed;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> pieces;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> debris;
  std::unordered_map<std::uint32_t, PropCollapse> collapsing;
  std::unordered_map<std::uint32_t, std::vector<Mat4>> poses;
  std::unordered_set<std::uint32_t> unbreakable;
  std::unordered_map<std::uint32_t, std::shared_ptr<const std::string>> names;
  std::unordered_map<std::uint32_t, engine::PropMassEntry> masses;  // by model key
  std::unordered_set<std::uint32_t> ready;
  std::unordered_map<std::uint32_t, PropPartState> part_states;
  std::unordered_map<std::uint32_t, float> part_values;
  std::optional<PropDistanceSnapshot> snapshot;
  std::uint64_t generation = 0;
  std::uint64_t generation2 = 0;
  mutable InRangeCache in_range_cache;  // refreshed by the status query
  std::vector<PropBuild> finished;
  std::vector<std::uint32_t> shattered;
  std::vector<std::uint32_t> destroyed;
  float range = 0.0f;
  float max_radius = 0.0f;
  std::uint8_t piece_view = 0;  // 0 props and pieces, 1 without pieces, 2 pieces only
  // The picture runs take in every finished build each frame: a budget of time would make the
  // frame a prop first shows at hang on how fast the machine is. The window keeps the budget.
  bool take_in_all = false;
};

struct PropsStatus {
  std::uint32_t placed = 0;
  std::uint32_t built = 0;
  std::uint32_t waiting = 0;
  std::uint32_t pending_in_range = 0;
  std::uint32_t pending = 0;
  std::uint32_t failed = 0;
  friend bool operator==(const PropsStatus&, const PropsStatus&) = default;
};
void debug_fmt(DebugFormatter& f, const PropsStatus& s);

}  // namespace kq::alpha::props
