#include "kq-alpha/props/moving_props_step.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "kq-alpha/props/prop_math.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::props {

namespace {

constexpr std::uint32_t kTimeSpread = 97;
constexpr float kTimeStep = 0.71f;

MovingPropRig load_and_log(const RigLoader& load_rig, std::uint32_t id, std::uint32_t key,
                           const engine::MovingPropEntry& entry) {
  if (!load_rig) return MovingPropRig{};
  auto loaded = load_rig(key, entry);
  if (!loaded) {
    log_line(kq::format("moving prop {:08x}: model {:08x}: {}", id, key, loaded.error()));
    return MovingPropRig{};
  }
  log_line(kq::format("moving prop {:08x}: model {:08x}, clip {:08x?}, hinges {:08x?}, {}", id, key,
                      entry.clip, entry.hinges, loaded->status == -1 ? "no such nodes" : "posed"));
  return std::move(*loaded);
}

}  // namespace

std::uint32_t hinge_list_hash(std::span<const std::pair<std::uint32_t, std::uint32_t>> hinges) {
  std::uint32_t h = 0;
  for (const auto& [a, b] : hinges) h = std::rotl(h, 5) ^ a ^ b;
  return h;
}

void step_moving_props(MovingProps& moving, PropsState& props,
                       const engine::StreamWorld* stream_world, const RigLoader& load_rig,
                       const Vec3& focus, float dt) {
  moving.clock += dt;
  if (!stream_world || !stream_world->world) return;
  std::unordered_map<std::uint32_t, std::vector<Mat4>> poses;
  const auto& entries = stream_world->world->props.moving;
  for (std::uint32_t id : engine::sorted_keys(entries)) {
    const auto p = props.placed.find(id);
    if (p == props.placed.end()) continue;
    if (length3(sub(p->second.position, focus)) > kMovingPropReach) continue;
    const engine::MovingPropEntry& entry = entries.at(id);
    const std::pair key{p->second.template_key, hinge_list_hash(entry.hinges)};
    auto rig = moving.rigs.find(key);
    if (rig == moving.rigs.end()) {
      rig = moving.rigs.emplace(key, load_and_log(load_rig, id, key.first, entry)).first;
    }
    if (rig->second.status == -1 || !rig->second.rig) continue;
    const PropRig& r = *rig->second.rig;
    const float t = static_cast<float>(id % kTimeSpread) * kTimeStep + moving.clock;
    std::vector<Mat4> nodes;
    for (const auto& m :
         engine::pose_for_clip_frame(engine::PosedRig{&r.skeleton, r.twists, r.clip ? &*r.clip : nullptr}, t)) {
      nodes.push_back(from_glm(m));
    }
    poses.emplace(id, std::move(nodes));
  }
  props.poses = std::move(poses);
}

}  // namespace kq::alpha::props
