#include "kq-engine/asset/model_instances.hpp"

#include "kq-assets/archive/ucfx.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

namespace {

// The physics code's collision of a model (with its PHY2 section, or of one instance of it);
// null when it gives none.
std::shared_ptr<const ModelCollision> model_collision_of(const assets::Model& model,
                                                         std::optional<assets::Bytes> phy2,
                                                         std::optional<std::uint32_t> instance) {
  auto built = build_collision_parts(model, phy2, 0, instance);
  if (!built) return nullptr;
  return std::make_shared<const ModelCollision>(std::move(*built));
}

// The collision of a linked model from its main member and its PHY2 section; null when the
// model cannot be read or decoded, or gives no collision.
std::shared_ptr<const ModelCollision> linked_collision(AssetStore& store, std::uint32_t key) {
  auto bytes = read_asset_bytes(store, key, kModelType);
  if (!bytes) return nullptr;
  auto model = assets::read_model(*bytes);
  if (!model) return nullptr;
  std::optional<assets::Bytes> phy2;
  if (auto tree = assets::parse_ucfx(*bytes)) phy2 = assets::find_section(*tree, "PHY2");
  return model_collision_of(*model, phy2, std::nullopt);
}

}  // namespace

std::vector<InstanceCollision> load_model_instances(AssetStore& store, const World& world,
                                                    const assets::Model& model, ColliderMemo& memo) {
  std::vector<InstanceCollision> out;
  const auto ids = assets::model_id_list(model);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::uint32_t id = ids[i];
    bool found = false;
    if (auto it = world.entity_keys.find(id); it != world.entity_keys.end()) {
      for (std::uint32_t key : it->second.keys) {
        auto entry = memo.find(key);
        if (entry == memo.end()) entry = memo.emplace(key, linked_collision(store, key)).first;
        if (entry->second) {
          out.push_back({id, entry->second,
                         InstanceCollision::Linked{it->second.position, it->second.rotation}});
          found = true;
          break;
        }
      }
    }
    if (found) continue;
    if (auto own = model_collision_of(model, std::nullopt, static_cast<std::uint32_t>(i))) {
      out.push_back({id, std::move(own), InstanceCollision::Own{}});
    }
  }
  return out;
}

}  // namespace kq::engine
