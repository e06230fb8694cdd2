#pragma once
// The entries of the bind group layouts the world, shadow, sky and post programs declare, as
// one description that the renderer and the benchmark's bare loop both build their layouts from.
#include <vector>

#include "kq-render/gpu/wgpu.hpp"

namespace kq::render {

// Group 0 of the world and sky programs: frame uniforms, shadow map and its comparison sampler,
// bone palette, draw table.
std::vector<WGPUBindGroupLayoutEntry> frame_layout_entries();
// Group 0 of the shadow programs: a cascade's uniforms, the palette and the draw table.
std::vector<WGPUBindGroupLayoutEntry> shadow_frame_layout_entries();
// Group 2: the material's uniforms, its eight textures and two samplers.
std::vector<WGPUBindGroupLayoutEntry> material_layout_entries();
// Group 3 of the world program: the float copies of the scene's depth and colour.
std::vector<WGPUBindGroupLayoutEntry> scene_layout_entries();
// Group 1 of the sky program: the cloud texture and its sampler.
std::vector<WGPUBindGroupLayoutEntry> sky_layout_entries();
// The post chain's one group: its uniforms, five textures and a sampler.
std::vector<WGPUBindGroupLayoutEntry> post_layout_entries();

}  // namespace kq::render
