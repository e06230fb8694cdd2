#pragma once
// The tilt-rotor's render model: its node meshes turned into the same record the model loader
// makes from an archive model, so that it is drawn, posed and cached like any other vehicle.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/osprey/osprey.hpp"

namespace kq::engine {

// The nine render materials, in material-group order.
std::array<GameMaterial, kOspreyMaterialGroups> osprey_render_materials();

// Each mesh through `osprey_vertex_layout` with a running number from `first`; meshes without
// triangles are left out.
std::vector<std::pair<std::uint32_t, OspreyBatch>> osprey_materials(
    std::span<const OspreyNodeMesh> meshes, std::uint32_t first);

// What model preparation reads: one geometry per drawn node, the nine materials, the bounds
// of the mesh and both rotor discs, and the aircraft's model key.
DrawModelSource osprey_draw_source();

struct OspreyAsset {
  RenderModel model;
  std::array<Mat4, kOspreyNodeCount> node_matrices;
  std::vector<SpinGroup> spin_groups;  // the two proprotors
};

// Uploads the buffers and makes the materials through the render cache.
render::RenderResult<OspreyAsset> build_osprey_asset(render::Gpu& gpu, RenderCache& cache);
render::RenderResult<OspreyAsset> build_osprey_asset(render::Gpu& gpu, RenderCache& cache,
                                                     const MaterialSwitches& switches);

}  // namespace kq::engine
