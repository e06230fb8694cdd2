/*
 * Makes one archive model drawable, and separately gathers the clips that fit a skeleton. The
 * model path builds the model with its collision, fills the render cache with the textures it
 * lacks, and only then prepares the render model against that same cache; the first step that
 * fails ends it. The clip path goes from asset names to keys, from keys to blocks, and from blocks
 * to decoded and bound clips.
 */
#include "kq-alpha/scene/model_jobs.hpp"

#include <algorithm>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/loading/scene_load.hpp"
#include "kq-assets/anim/animation.hpp"
#include "kq-engine/model/loaded_model_source.hpp"
#include "kq-engine/model/model_preparation.hpp"

namespace kq::alpha::scene {

render::RenderResult<void> load_missing_textures(engine::RenderCache& cache, render::Gpu& gpu,
                                                 engine::AssetStore& store,
                                                 std::span<const engine::LoadedTextureRef> refs) {
  for (const auto& [key, flag] : refs) {
    if (engine::render_cache_contains(cache, key)) continue;
    // Stays empty when the load fails; the upload is called all the same, since that call is what
    // enters the key as missing.
    std::optional<engine::TextureImage> texture;
    if (auto loaded = engine::load_texture(store, key, kLoaderTextureWidth))
      texture = std::move(*loaded);
    // Only bit 0 of the flag is passed on: a flag of 3 gives true, a flag of 2 gives false.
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

bool clip_name_matches(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return true;
  if (pattern.size() < name.size()) return name.find(pattern) != std::string_view::npos;
  // Equal lengths and longer patterns both end here: "walk" against "walk" is true, "walks"
  // against "walk" is false.
  return pattern == name;
}

std::expected<std::vector<engine::AnimClip>, engine::AssetError> load_bound_clips(
    engine::AssetStore& store, const engine::Skeleton& skeleton, std::span<const std::string> patterns) {
  const auto& archive = store.archive;
  std::vector<std::uint32_t> keys;
  for (const assets::WadAsset& a : archive.assets) {
    // The index is tested before it is used, so an asset whose type or block number lies outside
    // the tables is passed over.
    if (a.type_index >= archive.types.size() || archive.types[a.type_index] != kAnimationType) continue;
    if (a.primary >= archive.blocks.size()) continue;
    const std::string_view name = archive.blocks[a.primary].path;
    // With no patterns at all nothing is kept and the result is empty; a single empty pattern
    // keeps every animation asset.
    if (std::any_of(patterns.begin(), patterns.end(),
                    [&](const std::string& p) { return clip_name_matches(name, p); })) {
      keys.push_back(a.name);
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // Two kept assets may share a block: each block is read once.
  std::vector<std::uint32_t> blocks;
  // A key can bring several blocks: keys giving 4, 7 and 7 leave 4, 7 after the sort, which must
  // come first because unique drops only neighbours.
  for (const std::uint32_t key : keys) {
    const auto of_key = engine::asset_block_indices(archive, key);
    blocks.insert(blocks.end(), of_key.begin(), of_key.end());
  }
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

  std::vector<engine::AnimClip> out;
  for (const std::uint32_t b : blocks) {
    auto bytes = store.cache_lookup(b);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto dir = assets::read_block_directory(assets::Bytes((*bytes)->data(), (*bytes)->size()));
    if (!dir) return std::unexpected(engine::AssetError{engine::AssetError::Block{std::move(dir.error())}});
    for (const auto& e : dir->entries) {
      // Entries are chosen by type alone, not by the keys gathered above, so each animation entry
      // of a chosen block is tried.
      if (e.type != kAnimationType) continue;
      auto decoded = assets::read_animation_file(assets::block_bytes(*dir, e));
      if (!decoded) continue;
      if (auto bound = engine::bind_clip(std::move(*decoded), skeleton, e.name)) out.push_back(std::move(*bound));
    }
  }
  // A stable sort, so clips with the same id keep their block order and, within a block, their
  // directory order.
  std::stable_sort(out.begin(), out.end(),
                   [](const engine::AnimClip& a, const engine::AnimClip& b) { return a.clip_id < b.clip_id; });
  return out;
}

}  // namespace kq::alpha::scene
