#pragma once
// The uniform records every WGSL program of a frame reads, byte for byte as the shaders declare
// them: `Frame` (group 0) and `Material` (group 2); and the rules that fill them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kq-render/frame_description.hpp"
#include "kq-render/gpu.hpp"
#include "kq-render/settings.hpp"
#include "kq-render/shadow.hpp"

namespace kq::render {

struct FrameUniforms {
  Mat4 view_proj;
  Vec4 eye;
  Vec4 sun_dir;
  Vec4 sun_color;
  Vec4 sky;
  std::array<Vec4, 6> ambient_cube;
  Vec4 rim;
  Vec4 view_dir;
  std::array<Mat4, 4> shadow;
  Vec4 shadow_splits;
  Vec4 shadow_texels;
  Mat4 inv_view_proj;
  Vec4 rayleigh;
  Vec4 mie;
  Vec4 scatter;
  Vec4 clouds;
  Vec4 wind;
  std::array<Vec4, 4> water_ramp;
  Vec4 water_depth;
  Vec4 cloud_tone;
  Vec4 haze_layers;
  Vec4 deck;
  Vec4 surface;
  Vec4 sky_fit;
  Vec4 glint_fit;
  Vec4 deck_fit;
  Vec4 mirror;
};
static_assert(sizeof(FrameUniforms) == 896);
static_assert(offsetof(FrameUniforms, eye) == 64);
static_assert(offsetof(FrameUniforms, sun_dir) == 80);
static_assert(offsetof(FrameUniforms, sun_color) == 96);
static_assert(offsetof(FrameUniforms, sky) == 112);
static_assert(offsetof(FrameUniforms, ambient_cube) == 128);
static_assert(offsetof(FrameUniforms, rim) == 224);
static_assert(offsetof(FrameUniforms, view_dir) == 240);
static_assert(offsetof(FrameUniforms, shadow) == 256);
static_assert(offsetof(FrameUniforms, shadow_splits) == 512);
static_assert(offsetof(FrameUniforms, shadow_texels) == 528);
static_assert(offsetof(FrameUniforms, inv_view_proj) == 544);
static_assert(offsetof(FrameUniforms, rayleigh) == 608);
static_assert(offsetof(FrameUniforms, mie) == 624);
static_assert(offsetof(FrameUniforms, scatter) == 640);
static_assert(offsetof(FrameUniforms, clouds) == 656);
static_assert(offsetof(FrameUniforms, wind) == 672);
static_assert(offsetof(FrameUniforms, water_ramp) == 688);
static_assert(offsetof(FrameUniforms, water_depth) == 752);
static_assert(offsetof(FrameUniforms, cloud_tone) == 768);
static_assert(offsetof(FrameUniforms, haze_layers) == 784);
static_assert(offsetof(FrameUniforms, deck) == 800);
static_assert(offsetof(FrameUniforms, surface) == 816);
static_assert(offsetof(FrameUniforms, sky_fit) == 832);
static_assert(offsetof(FrameUniforms, glint_fit) == 848);
static_assert(offsetof(FrameUniforms, deck_fit) == 864);
static_assert(offsetof(FrameUniforms, mirror) == 880);

struct MaterialUniforms {
  Vec4 color;
  Vec4 params;
  Vec4 detail;
  Vec4 specular;
  Vec4 maps;
  Vec4 direct;
  Vec4 ambient;
  Vec4 ground;
  std::array<Vec4, 8> layer_uv;
  Vec4 emissive;
  Vec4 reflection;
  Vec4 water;
};
static_assert(sizeof(MaterialUniforms) == 304);
static_assert(offsetof(MaterialUniforms, params) == 16);
static_assert(offsetof(MaterialUniforms, detail) == 32);
static_assert(offsetof(MaterialUniforms, specular) == 48);
static_assert(offsetof(MaterialUniforms, maps) == 64);
static_assert(offsetof(MaterialUniforms, direct) == 80);
static_assert(offsetof(MaterialUniforms, ambient) == 96);
static_assert(offsetof(MaterialUniforms, ground) == 112);
static_assert(offsetof(MaterialUniforms, layer_uv) == 128);
static_assert(offsetof(MaterialUniforms, emissive) == 256);
static_assert(offsetof(MaterialUniforms, reflection) == 272);
static_assert(offsetof(MaterialUniforms, water) == 288);

// The frame's cascades: which of the four layers are rendered this frame and the matrices and
// texel sizes in use (taken over from the previous frame for a layer not rendered).
struct CascadePlan {
  std::optional<ShadowCascades> set;
  std::array<bool, 4> rendered{false, false, false, false};
};
// Cascades 0 and 1 every frame; with this and the previous set valid, cascade 2 on even frame
// numbers and cascade 3 when the number modulo 4 is 1; otherwise all four.
CascadePlan plan_cascades(std::optional<ShadowCascades> current,
                          const std::optional<ShadowCascades>& previous,
                          std::uint64_t frame_number);

FrameUniforms build_frame_uniforms(const FrameDescription& d, const FrameSettings& settings,
                                   const std::optional<ShadowCascades>& cascades, float seconds);

MaterialUniforms build_material_uniforms(const MaterialDesc& m, const GroundFit& fit);

// The default material: white, opaque, lit and fogged, all textures white.
MaterialDesc default_material();

// The byte size a per-frame buffer grows to: stride x the count rounded up to a power of two,
// at least one stride; the current size when that is enough.
std::uint64_t grown_buffer_size(std::uint64_t current, std::uint64_t count, std::uint64_t stride);

}  // namespace kq::render
