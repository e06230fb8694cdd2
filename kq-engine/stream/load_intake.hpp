#pragma once
// Taking in the asset loader's answers once a frame: each is uploaded through the renderer,
// given its materials, physics bodies and draw ranges, and stored in the stream world's entry
// maps. Uploads are rationed by the settings' byte budget a frame; the first waiting answer is
// always taken, however large.
#include <cstdint>

#include "kq-engine/stream/stream_world.hpp"

namespace kq::engine {

// The upload size of a result in bytes (0 for an error or a failed texture).
std::uint64_t result_cost(const LoadResult& result);

// The first renderer error ends the intake; the results taken this frame and not applied are
// dropped and their keys left free to be asked for again.
render::RenderResult<void> apply_load_results(StreamWorld& world, render::Gpu& gpu, RenderCache& cache);
// Gives a loaded cell's two buffers back to the renderer.
render::RenderResult<void> release_terrain(render::Gpu& gpu, const TerrainEntry& e);

// The ground material of a layered terrain part.
render::MaterialDesc ground_material_desc(const RenderCache& cache, const CellMaterial::Layered& part,
                                          const StreamSwitches& switches);
// The key list a ground material is shared under: colour map, detail map (0 for none) and
// the layers' textures.
std::vector<std::uint32_t> ground_key_list(const CellMaterial::Layered& part);

// Recomputes the counters the intake owns.
void update_load_stats(StreamWorld& world);

}  // namespace kq::engine
