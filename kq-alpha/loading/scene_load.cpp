/*
 * Decodes the textures a model references into slots that travel with it, so a missing texture
 * costs an empty slot, not the model.
 */
#include "kq-alpha/loading/scene_load.hpp"

namespace kq::alpha::scene {

void load_model_texture_slots(std::span<const engine::LoadedTextureRef> refs, engine::AssetStore& store,
                              std::uint32_t max_width, std::vector<TextureSlot>& slots) {
  for (const auto& [key, flag] : refs) {
    auto image = engine::load_texture(store, key, max_width);
    slots.push_back(TextureSlot{key, image ? std::optional(std::move(*image)) : std::nullopt, flag});
  }
}

void attach_model_textures(TexturedModel& model, engine::AssetStore& store, std::uint32_t max_width) {
  const auto refs = engine::model_texture_refs(model.model);
  // A fresh list is filled because the loader appends: passing the model's own slots would
  // duplicate them on a second call.
  std::vector<TextureSlot> slots;
  slots.reserve(refs.size());
  load_model_texture_slots(refs, store, max_width, slots);
  model.textures = std::move(slots);
}

}  // namespace kq::alpha::scene
