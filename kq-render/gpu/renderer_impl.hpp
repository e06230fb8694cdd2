#pragma once
// The renderer's device-side state. Included by kq-render/gpu/ only.
#include <chrono>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kq-render/draw_commands.hpp"
#include "kq-render/post_plan.hpp"
#include "kq-render/gpu/device.hpp"
#include "kq-render/gpu/frame_plan.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/gpu/wgpu.hpp"
#include "kq-render/resources.hpp"
#include "kq-render/slot_table.hpp"
#include "kq-render/uniforms.hpp"

namespace kq::render {

struct LayoutHash {
  std::size_t operator()(const VertexLayout& l) const;
};

struct VertexSlot {
  VertexBufferInfo info;
  wgpu::Buffer buffer;
  std::uint64_t gpu_size = 0;
};
struct IndexSlot {
  IndexBufferInfo info;
  wgpu::Buffer buffer;
  std::uint64_t gpu_size = 0;
};
struct TextureSlot {
  wgpu::Texture texture;
  wgpu::TextureView view;
};
struct StoredMaterial {
  MaterialDesc desc;
  wgpu::Buffer uniforms;
  wgpu::BindGroup bind_group;
};

// The frame's group 0 is made twice, the same resources in two group objects: the GL back end
// gives each program its own texture units but re-applies a group only when the group object
// set changes, so a program whose units differ from the last one's (the masked shadow program
// also samples the material) would read the palette and the draw table from the wrong units.
// The recorder sets the other twin with each pipeline.
using FrameGroups = std::array<wgpu::BindGroup, 2>;

struct Cascade {
  wgpu::TextureView layer;
  wgpu::Buffer uniforms;
  FrameGroups bind_group;
};

// The post chain: its program and pipelines, the per-pass uniform buffers, its targets (all
// half-float) and two sets of per-pass bind groups, one for each "adapted" texture being current.
struct PostChain {
  WGPUTextureFormat target_format = WGPUTextureFormat_Undefined;
  wgpu::Texture world;
  wgpu::TextureView world_view;
  wgpu::BindGroupLayout layout;
  wgpu::PipelineLayout pipeline_layout;
  wgpu::ShaderModule module;
  std::array<wgpu::RenderPipeline, kPostPasses> pipelines;
  wgpu::Sampler sampler;
  std::array<wgpu::Buffer, kPostPasses> uniforms;
  // World .. Lum1 by PostTarget value; World is the world target above.
  std::array<wgpu::Texture, kPostTargetTextures> textures;
  std::array<wgpu::TextureView, kPostTargetTextures> views;
  std::array<wgpu::Texture, 2> adapted;
  std::array<wgpu::TextureView, 2> adapted_views;
  std::array<std::array<wgpu::BindGroup, kPostPasses>, 2> groups;
  std::uint32_t width = 0, height = 0;
  int current = 0;
  std::uint16_t counter = 0;
  // The time of the previous run, in the frames' seconds, and whether it was the game's time:
  // the game's clock and the renderer's own are not comparable, so a switch between them counts
  // as a first run (a step between them could be negative and freeze the adaptation).
  std::optional<double> previous_run;
  bool previous_run_game_time = false;
};

struct Renderer::Impl final : ResourceLookup {
  wgpu::DeviceSet dev;
  // The target: a window surface with its configuration, or the offscreen texture.
  bool window = false;
  wgpu::Surface surface;
  WGPUSurfaceConfiguration config{};
  std::vector<WGPUTextureFormat> config_view_formats;
  std::vector<WGPUPresentMode> present_modes;
  wgpu::Texture offscreen;
  WGPUTextureFormat target_format = WGPUTextureFormat_RGBA8UnormSrgb;
  bool target_allows_plain_view = false;

  std::uint32_t width = 1, height = 1;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::uint64_t frame_number = 0;
  std::uint32_t max_texture_dimension = 8192;

  wgpu::BindGroupLayout frame_layout, shadow_frame_layout, draw_layout, material_layout,
      scene_layout, sky_layout;
  wgpu::PipelineLayout standard_layout, shadow_layout, depth_only_shadow_layout,
      sky_pipeline_layout;
  wgpu::ShaderModule sky_module;
  wgpu::RenderPipeline sky_pipeline;
  // The shadow map's side (shadow_map_side of the targets' size) and its slices.
  std::uint32_t shadow_side = 0;
  wgpu::Texture shadow_map;
  wgpu::TextureView shadow_array_view;
  std::array<Cascade, 4> cascades;
  wgpu::Sampler shadow_sampler;
  wgpu::Buffer frame_uniforms;
  FrameGroups frame_group;
  // The draw blocks: a texture of `kDrawEntriesPerRow` entries a row, its rows grown by
  // powers of two, and the frame's table, kept between frames.
  wgpu::Texture draw_table;
  wgpu::TextureView draw_table_view;
  std::uint32_t draw_table_rows = 0;
  DrawTable draw_entries;
  void make_draw_table(std::uint32_t rows);
  // The bone palette lives in a float texture of 1024 texels a row (256 matrices), sized in
  // bytes like a buffer of 64 bytes a matrix.
  wgpu::Texture bone_palette;
  wgpu::TextureView bone_palette_view;
  std::uint64_t bone_palette_size = 0;
  std::vector<Mat4> palette_rows;  // the frame's palette padded to whole rows, kept between frames
  void make_bone_palette(std::uint64_t bytes);
  wgpu::BindGroup draw_group;  // empty: the draw blocks are read from the frame's group
  wgpu::Sampler wrap_sampler, clamp_sampler;
  wgpu::Texture white;
  wgpu::TextureView white_view;
  wgpu::Texture depth, scene_depth, scene_color;
  wgpu::TextureView depth_view, scene_depth_view, scene_color_view;
  wgpu::Buffer scene_depth_rows;
  wgpu::BindGroup scene_group;
  // The sky's group of its cloud view, kept while the frames name the same view (the group holds
  // the view, so another texture's view cannot take its place unseen).
  wgpu::BindGroup clouds_group;
  WGPUTextureView clouds_view = nullptr;
  PostChain post;
  wgpu::Buffer readback;  // the read-back's buffer, kept while the size stays
  std::uint64_t readback_size = 0;
  StoredMaterial default_material;

  SlotTable<VertexSlot> vertices;
  SlotTable<IndexSlot> indices;
  SlotTable<TextureSlot> textures;
  std::unordered_map<std::uint32_t, StoredMaterial> materials;
  std::unordered_map<VertexLayout, wgpu::ShaderModule, LayoutHash> modules;
  std::unordered_map<PipelineKey, wgpu::RenderPipeline, PipelineKeyHash> standard_pipelines;
  std::unordered_map<ShadowKey, wgpu::RenderPipeline, PipelineKeyHash> shadow_pipelines;
  // The keys of the pipelines the last draw used (the maps' nodes never move or go): draws in a
  // row mostly share them, and comparing spares hashing the key for each draw.
  const PipelineKey* last_standard = nullptr;
  const ShadowKey* last_shadow = nullptr;
  std::optional<OpenFrame> open;
  // The last frame's storage (palette, uniform blocks, commands) and plan, cleared and reused by
  // the next frame so that a frame of N draws allocates nothing once N has been seen.
  OpenFrame ended;
  // The commands of the frame before the last, whose layouts' storage the next frame's draws
  // write over (each draw's command is made in the place it will have in the frame).
  std::vector<DrawCommand> spare_commands;
  std::vector<PlanStep> draw_steps;  // the plan as recorded, its runs of draws merged
  bool merge_draws = true;
  std::optional<ShadowCascades> previous_cascades;
  std::optional<ShadowCascades> cascade_override;

  ~Impl() override {
    if (window && surface) wgpuSurfaceUnconfigure(surface.get());
  }

  // ResourceLookup
  const VertexBufferInfo* vertex_buffer(VertexBufferHandle h) const override;
  const IndexBufferInfo* index_buffer(IndexBufferHandle h) const override;
  bool texture_live(TextureHandle h) const override;
  const MaterialDesc* material(MaterialId id) const override;

  WGPUDevice device() const { return dev.device.get(); }
  WGPUQueue queue() const { return dev.queue.get(); }
  WGPUInstance instance() const { return dev.instance.get(); }

  // Creation helpers.
  wgpu::Buffer make_buffer(std::string_view label, WGPUBufferUsage usage, std::uint64_t size);
  wgpu::Buffer make_buffer_with(std::string_view label, WGPUBufferUsage usage,
                                std::span<const std::uint8_t> contents);
  wgpu::Texture make_texture(std::string_view label, std::uint32_t w, std::uint32_t h,
                             std::uint32_t layers, std::uint32_t mips, WGPUTextureFormat format,
                             WGPUTextureUsage usage, std::span<const WGPUTextureFormat> views = {});
  wgpu::TextureView make_view(WGPUTexture t, WGPUTextureViewDimension dim =
                                                  WGPUTextureViewDimension_Undefined,
                              std::uint32_t base_layer = 0,
                              std::uint32_t layers = WGPU_ARRAY_LAYER_COUNT_UNDEFINED,
                              WGPUTextureFormat format = WGPUTextureFormat_Undefined);
  RenderResult<wgpu::ShaderModule> make_module(const std::string& source, std::string_view label);

  void build_fixed_objects();
  void create_scene_targets();
  void rebuild_draw_group();
  // The frame's and the cascades' groups, which hold the palette and the draw table.
  void rebuild_frame_groups();
  StoredMaterial build_material(const MaterialDesc& desc,
                                const std::array<WGPUTextureView, 8>& views);
  RenderResult<WGPUTextureView> resolve_texture_view(std::optional<TextureHandle> h,
                                                     WGPUTextureView fallback) const;

  // Pipelines.
  RenderResult<WGPUShaderModule> standard_module_for_layout(const VertexLayout& layout);
  RenderResult<void> ensure_standard_pipeline(const PipelineKey& key);
  RenderResult<void> ensure_shadow_pipeline(const ShadowKey& key);
  void build_sky_pipeline();
  // Makes the shadow map for the targets' size; whether its side changed.
  bool make_shadow_map();

  // Post chain.
  void build_post_chain();
  void resize_post_chain();
  void make_post_bind_groups();
  void record_post_chain(WGPUCommandEncoder encoder, WGPUTextureView target_view,
                         const FrameDescription& d);

  // Frames.
  RenderResult<void> finish_frame(const OverlayPainter* overlay);
  RenderResult<void> record_frame(WGPUCommandEncoder encoder, WGPUTextureView target_view,
                                  const OpenFrame& frame);
  void upload_frame_data(const OpenFrame& frame);
};

WGPUVertexFormat gpu_vertex_format(VertexFormat f);
WGPUPrimitiveTopology gpu_topology(Topology t);
WGPUTextureFormat non_srgb_variant(WGPUTextureFormat f);
bool is_srgb_format(WGPUTextureFormat f);
// The present mode for the vsync setting among those the surface offers.
WGPUPresentMode present_mode(bool vsync, std::span<const WGPUPresentMode> offered);
// A buffer made holding `contents`.
wgpu::Buffer make_buffer_holding(WGPUDevice device, std::string_view label, WGPUBufferUsage usage,
                                 std::span<const std::byte> contents);
// A sampled 2D RGBA8 texture of one level that can be written to.
wgpu::Texture make_rgba8_texture(WGPUDevice device, std::string_view label, std::uint32_t w,
                                 std::uint32_t h);
// Writes a w x h block of RGBA8 pixels, rows packed, at (x, y) of level 0.
void write_rgba8_pixels(WGPUQueue queue, WGPUTexture texture, std::uint32_t x, std::uint32_t y,
                        std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> pixels);
// A render pass over one colour target that keeps what the target holds (the overlay's passes).
wgpu::RenderPassEncoder begin_loading_pass(WGPUCommandEncoder encoder, WGPUTextureView view,
                                           std::string_view label);
// A pipeline of the overlay's screen shapes: triangles of a position and a texture coordinate
// (two f32 each) and a colour in `colour_format`, from a WGSL module with entry points "vs" and
// "fs", drawn without culling into one target of `format` with `blend`.
wgpu::RenderPipeline make_screen_pipeline(WGPUDevice device, const char* label, const char* source,
                                          WGPUPipelineLayout layout, WGPUTextureFormat format,
                                          WGPUVertexFormat colour_format, std::uint64_t stride,
                                          const WGPUBlendState& blend);

}  // namespace kq::render
