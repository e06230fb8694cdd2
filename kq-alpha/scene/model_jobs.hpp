#pragma once
// Loading a model for the scene on the game thread: its bytes from the archive, its collision,
// the textures the renderer's cache still lacks, and its render model.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-core/error.hpp"
#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/model/loaded_model.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::scene {

// Each referenced texture the cache does not hold is loaded and uploaded, or entered as
// missing when it does not load, so that it is never tried again; an upload error is returned.
render::RenderResult<void> load_missing_textures(engine::RenderCache& cache, render::Gpu& gpu,
                                                 engine::AssetStore& store,
                                                 std::span<const engine::LoadedTextureRef> refs);

// One model of the archive made drawable; `start` is the model build's first level (callers
// pass 0).
std::expected<engine::RenderModel, Error> load_scene_model(
    render::Gpu& gpu, std::shared_ptr<engine::AssetStore> store, engine::RenderCache& cache,
    std::uint32_t key, std::uint32_t start);

// Whether an animation asset's name (its block's path as stored) matches a pattern: an empty
// pattern matches any name, a shorter one a name that contains it, one as long only the same
// name; a longer pattern never matches.
bool clip_name_matches(std::string_view name, std::string_view pattern);

// The clips of the animation assets whose names match one of the patterns, bound to the
// skeleton and sorted by name hash. An entry that does not read, or a clip with a bone the
// skeleton lacks, is left out; a block that does not read or parse ends the call.
std::expected<std::vector<engine::AnimClip>, engine::AssetError> load_bound_clips(
    engine::AssetStore& store, const engine::Skeleton& skeleton, std::span<const std::string> patterns);

}  // namespace kq::alpha::scene
