#include "kq-alpha/props/moving_prop_rig.hpp"

#include <bit>
#include <utility>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-assets/anim/animation.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/anim/skeleton.hpp"

namespace kq::alpha::props {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

std::optional<engine::AnimClip> bound_clip(engine::AssetStore& store, std::uint32_t clip,
                                           const engine::Skeleton& skeleton) {
  auto bytes = engine::read_asset_bytes(store, clip, scene::kAnimationType);
  if (!bytes) return std::nullopt;
  auto decoded = assets::read_animation_file(*bytes);
  if (!decoded) return std::nullopt;
  return engine::bind_clip(std::move(*decoded), skeleton, clip);
}

}  // namespace

std::expected<MovingPropRig, engine::AssetError> load_moving_prop_rig(
    engine::AssetStore& store, std::uint32_t model, const engine::MovingPropEntry& entry) {
  auto bytes = engine::read_model_bytes(store, model);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto read = engine::load_model_asset(*bytes);
  if (!read) return std::unexpected(std::move(read.error()));
  auto rig = std::make_shared<PropRig>();
  rig->skeleton = engine::build_skeleton(read->nodes);
  if (entry.clip) rig->clip = bound_clip(store, *entry.clip, rig->skeleton);
  for (const auto& [node, angle_bits] : entry.hinges) {
    const auto& ids = rig->skeleton.bone_ids;
    for (std::uint32_t bone = 0; bone < ids.size(); ++bone) {
      if (ids[bone] != node) continue;
      rig->twists.push_back({bone, std::bit_cast<float>(angle_bits) * kRadiansPerDegree});
      break;
    }
  }
  const bool lacks_nodes = !entry.hinges.empty() && rig->twists.empty();
  const std::int32_t status = lacks_nodes ? -1 : static_cast<std::int32_t>(rig->twists.size());
  return MovingPropRig{status, std::move(rig)};
}

RigLoader store_rig_loader(std::shared_ptr<engine::AssetStore> store) {
  if (!store) return {};
  return [store = std::move(store)](std::uint32_t model, const engine::MovingPropEntry& entry)
             -> std::expected<MovingPropRig, std::string> {
    auto rig = load_moving_prop_rig(*store, model, entry);
    if (!rig) return std::unexpected(kq::display_chain(rig.error()));
    return std::move(*rig);
  };
}

}  // namespace kq::alpha::props
