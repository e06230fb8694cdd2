#include "kq-render/gpu/bind_layouts.hpp"

#include "kq-render/post_plan.hpp"
#include "kq-render/uniforms.hpp"

namespace kq::render {

namespace {
WGPUBindGroupLayoutEntry buffer_entry(std::uint32_t binding, std::uint64_t min_size) {
  WGPUBindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  e.buffer.type = WGPUBufferBindingType_Uniform;
  e.buffer.hasDynamicOffset = false;
  e.buffer.minBindingSize = min_size;
  return e;
}
WGPUBindGroupLayoutEntry texture_entry(std::uint32_t binding, WGPUTextureSampleType type,
                                       WGPUTextureViewDimension dim) {
  WGPUBindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = WGPUShaderStage_Fragment;
  e.texture.sampleType = type;
  e.texture.viewDimension = dim;
  return e;
}
WGPUBindGroupLayoutEntry float_texture(std::uint32_t binding) {
  return texture_entry(binding, WGPUTextureSampleType_Float, WGPUTextureViewDimension_2D);
}
WGPUBindGroupLayoutEntry sampler_entry(std::uint32_t binding, WGPUSamplerBindingType type) {
  WGPUBindGroupLayoutEntry e{};
  e.binding = binding;
  e.visibility = WGPUShaderStage_Fragment;
  e.sampler.type = type;
  return e;
}

// The palette sits in the frame's group, set once a pass, not in the draw's group that is
// set for every draw: binding a texture that is read with textureLoad makes the GL back end
// rewrite a small buffer of texture sizes, and the software driver then waits for all earlier
// draws before each draw.
WGPUBindGroupLayoutEntry palette_entry() {
  WGPUBindGroupLayoutEntry e =
      texture_entry(3, WGPUTextureSampleType_UnfilterableFloat, WGPUTextureViewDimension_2D);
  e.visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  return e;
}
// The draw blocks too: a uniform range re-bound for each draw makes the GL back end re-bind
// every stage's uniform blocks, and the software driver then stores a new copy of the
// fragment state for each draw. Group 1 stays, empty, so that the groups keep their numbers.
WGPUBindGroupLayoutEntry table_entry() {
  WGPUBindGroupLayoutEntry e =
      texture_entry(4, WGPUTextureSampleType_Uint, WGPUTextureViewDimension_2D);
  e.visibility = WGPUShaderStage_Vertex;
  return e;
}
}  // namespace

std::vector<WGPUBindGroupLayoutEntry> frame_layout_entries() {
  return {buffer_entry(0, sizeof(FrameUniforms)),
          texture_entry(1, WGPUTextureSampleType_Depth, WGPUTextureViewDimension_2DArray),
          sampler_entry(2, WGPUSamplerBindingType_Comparison), palette_entry(), table_entry()};
}

std::vector<WGPUBindGroupLayoutEntry> shadow_frame_layout_entries() {
  return {buffer_entry(0, sizeof(FrameUniforms)), palette_entry(), table_entry()};
}

std::vector<WGPUBindGroupLayoutEntry> material_layout_entries() {
  std::vector<WGPUBindGroupLayoutEntry> e = {
      buffer_entry(0, sizeof(MaterialUniforms)), float_texture(1),
      sampler_entry(2, WGPUSamplerBindingType_Filtering), float_texture(3),
      sampler_entry(4, WGPUSamplerBindingType_Filtering)};
  for (std::uint32_t b = 5; b <= 10; ++b) e.push_back(float_texture(b));
  return e;
}

std::vector<WGPUBindGroupLayoutEntry> scene_layout_entries() {
  return {texture_entry(0, WGPUTextureSampleType_UnfilterableFloat, WGPUTextureViewDimension_2D),
          texture_entry(1, WGPUTextureSampleType_UnfilterableFloat, WGPUTextureViewDimension_2D)};
}

std::vector<WGPUBindGroupLayoutEntry> sky_layout_entries() {
  return {float_texture(2), sampler_entry(3, WGPUSamplerBindingType_Filtering)};
}

std::vector<WGPUBindGroupLayoutEntry> post_layout_entries() {
  std::vector<WGPUBindGroupLayoutEntry> e(7);
  e[0].binding = 0;
  e[0].visibility = WGPUShaderStage_Fragment;
  e[0].buffer.type = WGPUBufferBindingType_Uniform;
  e[0].buffer.minBindingSize = sizeof(PostUniforms);
  e[1] = float_texture(1);
  e[2] = float_texture(2);
  e[3] = sampler_entry(3, WGPUSamplerBindingType_Filtering);
  e[4] = float_texture(4);
  e[5] = float_texture(5);
  e[6] = float_texture(6);
  return e;
}

}  // namespace kq::render
