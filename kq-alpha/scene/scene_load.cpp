/*
 * Decodes the textures a model refers to and attaches them to it under their keys; one that fails
 * to load keeps an empty slot.
 */
#include "kq-alpha/scene/scene_load.hpp"

namespace kq::alpha::scene {

void attach_model_textures(TexturedModel& model, engine::AssetStore& store, std::uint32_t max_width) {
  std::vector<TextureSlot> slots;
  for (const auto& [key, flag] : engine::model_texture_refs(model.model)) {
    (void)flag;
    auto image = engine::load_texture(store, key, max_width);
    slots.push_back(TextureSlot{key, image ? std::optional(std::move(*image)) : std::nullopt});
  }
  model.textures = std::move(slots);
}

}  // namespace kq::alpha::scene
