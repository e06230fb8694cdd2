#include "kq-alpha/scene/model_jobs.hpp"

#include "kq-alpha/scene/scene_load.hpp"
#include "kq-engine/model/loaded_model_source.hpp"
#include "kq-engine/model/model_preparation.hpp"

namespace kq::alpha::scene {

render::RenderResult<void> load_missing_textures(engine::RenderCache& cache, render::Gpu& gpu,
                                                 engine::AssetStore& store,
                                                 std::span<const engine::LoadedTextureRef> refs) {
  for (const auto& [key, flag] : refs) {
    if (engine::render_cache_contains(cache, key)) continue;
    std::optional<engine::TextureImage> texture;
    if (auto loaded = engine::load_texture(store, key, kLoaderTextureWidth))
      texture = std::move(*loaded);
    if (auto up = engine::upload_texture_once(cache, gpu, key, texture, (flag & 1) != 0); !up)
      return up;
  }
  return {};
}

std::expected<engine::RenderModel, Error> load_scene_model(
    render::Gpu& gpu, std::shared_ptr<engine::AssetStore> store, engine::RenderCache& cache,
    std::uint32_t key, std::uint32_t start) {
  auto bytes = engine::read_model_bytes(*store, key);
  if (!bytes) return std::unexpected(Error::from(bytes.error()));
  auto loaded = engine::load_model_with_collision(*bytes, store, start);
  if (!loaded) return std::unexpected(Error::from(loaded.error()));
  const auto refs = engine::model_texture_refs(*loaded);
  if (auto textures = load_missing_textures(cache, gpu, *store, refs); !textures) {
    return std::unexpected(Error::from(textures.error()));
  }
  auto model = engine::prepare_render_model(gpu, cache, engine::draw_model_source(*loaded, key));
  if (!model) return std::unexpected(Error::from(model.error()));
  return std::move(*model);
}

}  // namespace kq::alpha::scene
