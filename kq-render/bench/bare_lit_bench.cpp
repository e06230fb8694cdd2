// The second anchor of the frame benchmark: the device work of the renderer's frame for the
// records of `BM_OffscreenFrame`, through the WebGPU calls alone. The programs are the
// renderer's WGSL texts and the groups its layouts; the shadow map, draw table, palette, scene
// copies and post targets are textures of the renderer's sizes and formats. Everything that
// does not change from frame to frame (the order of the records, which of them each cascade
// draws, the uniform records, the table's bytes) is worked out once before the loop; each frame
// uploads the uniforms and the table, records the cascades the renderer renders on that frame,
// the lit pass with its sky and the final post pass, submits and reads back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <vector>

#include "kq-render/bench/bench_scene.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/draw_commands.hpp"
#include "kq-render/gpu/bind_layouts.hpp"
#include "kq-render/gpu/device.hpp"
#include "kq-render/gpu/frame_plan.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/gpu/shader.hpp"
#include "kq-render/post_plan.hpp"
#include "kq-render/resources.hpp"
#include "kq-render/uniforms.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

constexpr std::uint32_t kSize = 64;
// The scene and post textures are half float, so values above 1 survive until the final pass
// writes the 8-bit output.
constexpr WGPUTextureFormat kHalf = WGPUTextureFormat_RGBA16Float;
constexpr WGPUTextureFormat kOutput = WGPUTextureFormat_RGBA8UnormSrgb;
// Picks both the pass from `post_passes()` and its uniform record, so the two uses must stay the
// same index.
constexpr std::size_t kFinalPostPass = 3;

// Set by the map callback and polled by the wait in `one_frame`; the callback gets its address as
// `userdata1`.
struct MapDone {
  bool done = false;
};
void on_map(WGPUMapAsyncStatus, WGPUStringView, void* u1, void*) { static_cast<MapDone*>(u1)->done = true; }

// Device objects made once.
struct Device {
  // Both handles are borrowed from the result of `request_device`, which must outlive this object
  // and what it makes.
  WGPUDevice dv;
  WGPUQueue queue;

  wgpu::Texture texture(std::uint32_t w, std::uint32_t h, std::uint32_t layers,
                        WGPUTextureFormat f, WGPUTextureUsage usage) const {
    WGPUTextureDescriptor d{};
    d.usage = usage;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {w, h, layers};
    d.format = f;
    d.mipLevelCount = 1;
    d.sampleCount = 1;
    return wgpu::Texture(wgpuDeviceCreateTexture(dv, &d));
  }
  // With the defaults the view covers the whole texture and WebGPU works out the dimension. Giving
  // a base and a count picks out layers, as the shadow map needs.
  static wgpu::TextureView view(WGPUTexture t, WGPUTextureViewDimension dim =
                                                   WGPUTextureViewDimension_Undefined,
                                std::uint32_t base = 0,
                                std::uint32_t layers = WGPU_ARRAY_LAYER_COUNT_UNDEFINED) {
    WGPUTextureViewDescriptor d{};
    d.dimension = dim;
    // Undefined means all levels; the zeroed value would ask for a view with none.
    d.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
    d.baseArrayLayer = base;
    d.arrayLayerCount = layers;
    d.aspect = WGPUTextureAspect_All;
    return wgpu::TextureView(wgpuTextureCreateView(t, &d));
  }
  wgpu::Buffer buffer(WGPUBufferUsage usage, std::uint64_t size) const {
    WGPUBufferDescriptor d{};
    d.usage = usage;
    d.size = size;
    return wgpu::Buffer(wgpuDeviceCreateBuffer(dv, &d));
  }
  // The queue copies the bytes before the write returns, so a caller may pass the address of a
  // local.
  wgpu::Buffer uniforms(const void* data, std::size_t size) const {
    wgpu::Buffer b = buffer(WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, size);
    wgpuQueueWriteBuffer(queue, b.get(), 0, data, size);
    return b;
  }
  wgpu::Sampler sampler(WGPUAddressMode mode, bool comparison, std::uint16_t anisotropy) const {
    WGPUSamplerDescriptor d{};
    d.addressModeU = d.addressModeV = d.addressModeW = mode;
    d.magFilter = d.minFilter = WGPUFilterMode_Linear;
    // WebGPU allows anisotropy above 1 only when all three filters are linear, so the mipmap
    // filter has to follow that argument.
    d.mipmapFilter = comparison || anisotropy == 1 ? WGPUMipmapFilterMode_Nearest
                                                   : WGPUMipmapFilterMode_Linear;
    // The zeroed value would hold sampling at the largest mip level.
    d.lodMaxClamp = 32.0f;
    d.compare = comparison ? WGPUCompareFunction_LessEqual : WGPUCompareFunction_Undefined;
    d.maxAnisotropy = anisotropy;
    return wgpu::Sampler(wgpuDeviceCreateSampler(dv, &d));
  }
  wgpu::BindGroupLayout layout(const std::vector<WGPUBindGroupLayoutEntry>& e) const {
    WGPUBindGroupLayoutDescriptor d{};
    d.entryCount = e.size();
    d.entries = e.data();
    return wgpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(dv, &d));
  }
  // A group's place in the list is its index in the shader, so the order matters.
  wgpu::PipelineLayout pipeline_layout(std::initializer_list<WGPUBindGroupLayout> groups) const {
    std::vector<WGPUBindGroupLayout> g(groups);
    WGPUPipelineLayoutDescriptor d{};
    d.bindGroupLayoutCount = g.size();
    d.bindGroupLayouts = g.data();
    return wgpu::PipelineLayout(wgpuDeviceCreatePipelineLayout(dv, &d));
  }
  wgpu::BindGroup group(WGPUBindGroupLayout layout, const std::vector<WGPUBindGroupEntry>& e) const {
    WGPUBindGroupDescriptor d{};
    d.layout = layout;
    d.entryCount = e.size();
    d.entries = e.data();
    return wgpu::BindGroup(wgpuDeviceCreateBindGroup(dv, &d));
  }
  // The source and the chained struct only have to last for the create call.
  wgpu::ShaderModule module(const std::string& source) const {
    WGPUShaderSourceWGSL wgsl{};
    wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
    wgsl.code = wgpu::sv(source);
    WGPUShaderModuleDescriptor d{};
    d.nextInChain = &wgsl.chain;
    return wgpu::ShaderModule(wgpuDeviceCreateShaderModule(dv, &d));
  }
};

// An entry names exactly one resource, so this and the next two helpers each fill one kind and
// leave the others null. The offset stays 0.
WGPUBindGroupEntry buffer_at(std::uint32_t b, WGPUBuffer buffer, std::uint64_t size) {
  WGPUBindGroupEntry e{};
  e.binding = b;
  e.buffer = buffer;
  e.size = size;
  return e;
}
WGPUBindGroupEntry view_at(std::uint32_t b, WGPUTextureView v) {
  WGPUBindGroupEntry e{};
  e.binding = b;
  e.textureView = v;
  return e;
}
WGPUBindGroupEntry sampler_at(std::uint32_t b, WGPUSampler s) {
  WGPUBindGroupEntry e{};
  e.binding = b;
  e.sampler = s;
  return e;
}

// Depth32Float has no stencil part, so both faces are set to pass and change nothing. The bias
// adds to the written depth: a constant part and one that grows with the surface's slope.
WGPUDepthStencilState depth(bool write, WGPUCompareFunction compare, int bias, float slope) {
  WGPUDepthStencilState d{};
  d.format = WGPUTextureFormat_Depth32Float;
  d.depthWriteEnabled = write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
  d.depthCompare = compare;
  for (WGPUStencilFaceState* s : {&d.stencilFront, &d.stencilBack}) {
    s->compare = WGPUCompareFunction_Always;
    s->failOp = s->depthFailOp = s->passOp = WGPUStencilOperation_Keep;
  }
  d.stencilReadMask = d.stencilWriteMask = 0xFFFFFFFF;
  d.depthBias = bias;
  d.depthBiasSlopeScale = slope;
  return d;
}

// A run of records drawn as one instanced draw: their table entries from `first`.
struct Run {
  // `first` is passed as the draw's first instance, so the instance index runs over the table
  // entries. The caster runs leave `material` at 0, since the shadow pass binds no materials.
  std::uint32_t first = 0, count = 0;
  std::uint32_t material = 0;
};

// Works in two stages: it prepares the records, runs, uniform bytes and device objects once, then
// `one_frame` uploads, records, submits and reads back. The prepared data is not changed after the
// first frame, so the timed loop contains no sorting or culling.
void BM_BareLitFrame(benchmark::State& state) {
  auto set = wgpu::request_device(wgpu::create_instance(), nullptr);
  if (!set) {
    state.SkipWithError(kq::display(set.error()).c_str());
    return;
  }
  const Device g{set->device.get(), set->queue.get()};
  const auto n = static_cast<std::uint32_t>(state.range(0));

  // ---- the records, in the order the renderer draws them ----
  FrameDescription frame = bench::scene_frame();
  std::vector<DrawRecord> records;
  for (std::uint32_t i = 0; i < n; ++i) records.push_back(bench::scene_record(i, {}, 0));
  // Has to come before the runs and the table, because both refer to records by their place in
  // this order. The sort is stable, so records with equal keys stay in the order they were made.
  std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) {
    return draw_sort_key(a, frame) < draw_sort_key(b, frame);
  });
  VertexLayout vertex_layout =
      vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3}}).value();
  std::span<const std::uint8_t> tri_bytes(reinterpret_cast<const std::uint8_t*>(bench::kTriangle),
                                          sizeof bench::kTriangle);
  // The bounds in the mesh's own space; the culling below moves the centre to each record's place.
  BoundingSphere local = vertex_bounding_sphere(vertex_layout, tri_bytes).value();
  auto cascades = shadow_cascades(frame, frame.sun_direction, frame.shadow_distance).value();

  // The lit pass: one run per material. Each cascade: runs of the casters it keeps.
  std::vector<Run> lit;
  // A new run opens with a count of 0 when the material changes, and the increment then counts the
  // record itself. Materials 0, 0, 1 give the runs {0, 2} and {2, 1}.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (lit.empty() || lit.back().material != records[i].material.value)
      lit.push_back({i, 0, records[i].material.value});
    ++lit.back().count;
  }
  // Shadows write depth only, so these runs are split by gaps between kept records and not by
  // material.
  std::array<std::vector<Run>, 4> casters;
  for (std::uint32_t c = 0; c < 4; ++c) {
    // Whether the record before was kept. If the first, second and fourth of four are kept, the
    // runs are {0, 2} and {3, 1}: the third breaks the run, since an instanced draw cannot skip an
    // entry.
    bool open = false;
    for (std::uint32_t i = 0; i < n; ++i) {
      Vec4 center = mul(records[i].world, Vec4{local.center[0], local.center[1], local.center[2], 1});
      // A caster is left out when two of the cascade's shadow texels are wider than its radius, or
      // when it lies outside the cascade. With texels of 0.1, a radius of 0.15 is left out and one
      // of 0.25 may stay.
      bool kept = !(2.0f * cascades.texels[c] > local.radius) &&
                  sphere_in_cascade(cascades, static_cast<int>(c), {center[0], center[1], center[2]},
                                    local.radius);
      if (kept && open) ++casters[c].back().count;
      if (kept && !open) casters[c].push_back({i, 1, 0});
      // Must come after both tests above, which need the state of the record before.
      open = kept;
    }
  }

  // The draw table: each record's 96-byte block and its own entry number.
  const std::uint32_t rows =
      std::max<std::uint32_t>((n + kDrawEntriesPerRow - 1) / kDrawEntriesPerRow, 1);
  // Whole rows, so that the table can be uploaded as one rectangle. The row count is rounded up
  // and is at least 1, which leaves a valid texture when there are no records; unused entries stay
  // zero.
  std::vector<std::uint32_t> table(rows * kDrawEntriesPerRow * kDrawEntryWords, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t* w = table.data() + i * kDrawEntryWords;
    // The matrix fills the first 64 bytes of the block and the rest stays zero. The entry number
    // goes into the first word after the block, word 24.
    std::memcpy(w, records[i].world.data(), 64);
    w[kDrawUniformSize / 4] = i;
  }

  // ---- uniforms ----
  FrameUniforms fu = build_frame_uniforms(frame, read_frame_settings(), cascades, 0.0f);
  std::array<FrameUniforms, 4> cascade_uniforms;
  for (std::uint32_t c = 0; c < 4; ++c) {
    // The cascade's record is the frame's with only the matrix exchanged, so the shadow entry
    // point can read the same struct.
    cascade_uniforms[c] = fu;
    cascade_uniforms[c].view_proj = cascades.cascades[c];
  }
  PostUniforms post_uniforms =
      plan_post_frame(frame, read_post_settings(), std::nullopt, 0, kSize, kSize).records[kFinalPostPass];

  // ---- textures and buffers ----
  constexpr auto kBind = WGPUTextureUsage_TextureBinding;
  constexpr auto kDraw = WGPUTextureUsage_RenderAttachment;
  constexpr auto kCopyDst = WGPUTextureUsage_CopyDst;
  // One texture with a layer per cascade: each layer is rendered through its own view, and the lit
  // pass samples all four through the array view.
  wgpu::Texture shadow_map = g.texture(2048, 2048, 4, WGPUTextureFormat_Depth32Float, kBind | kDraw);
  wgpu::TextureView shadow_array = g.view(shadow_map.get(), WGPUTextureViewDimension_2DArray, 0, 4);
  std::array<wgpu::TextureView, 4> layers;
  for (std::uint32_t c = 0; c < 4; ++c)
    layers[c] = g.view(shadow_map.get(), WGPUTextureViewDimension_2D, c, 1);
  // A texel of RGBA32Uint holds four words, hence the division by 4.
  const std::uint32_t table_texels = kDrawEntriesPerRow * kDrawEntryWords / 4;
  // The height is a power of two and at least 8: 3 rows give 8, and 9 give 16. The upload covers
  // only the rows in use.
  wgpu::Texture draw_table = g.texture(table_texels, std::bit_ceil(std::max(rows, 8u)), 1,
                                       WGPUTextureFormat_RGBA32Uint, kBind | kCopyDst);
  wgpu::TextureView draw_table_view = g.view(draw_table.get());
  // Bound because the layouts ask for it. Nothing is written to it here, and WebGPU makes
  // unwritten textures read as zero.
  wgpu::Texture palette = g.texture(1024, 4, 1, WGPUTextureFormat_RGBA32Float, kBind | kCopyDst);
  wgpu::TextureView palette_view = g.view(palette.get());
  // One white texel stands in wherever a material or the sky wants an image, so the bindings are
  // real without any image to load.
  wgpu::Texture white = g.texture(1, 1, 1, WGPUTextureFormat_RGBA8UnormSrgb, kBind | kCopyDst);
  {
    const std::uint8_t texel[4] = {255, 255, 255, 255};
    WGPUTexelCopyTextureInfo dst{};
    dst.texture = white.get();
    dst.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout l{0, 4, 1};
    WGPUExtent3D size{1, 1, 1};
    wgpuQueueWriteTexture(g.queue, &dst, texel, 4, &l, &size);
  }
  wgpu::TextureView white_view = g.view(white.get());
  wgpu::Texture depth_target = g.texture(kSize, kSize, 1, WGPUTextureFormat_Depth32Float,
                                         kDraw | WGPUTextureUsage_CopySrc);
  wgpu::TextureView depth_view = g.view(depth_target.get());
  // The lit pass binds these as its scene copies. They have to be separate from the targets, since
  // a texture cannot be sampled in the pass that renders to it.
  wgpu::Texture scene_depth = g.texture(kSize, kSize, 1, WGPUTextureFormat_R32Float, kBind | kCopyDst);
  wgpu::Texture scene_color = g.texture(kSize, kSize, 1, kHalf, kBind | kCopyDst);
  wgpu::TextureView scene_depth_view = g.view(scene_depth.get()), scene_color_view = g.view(scene_color.get());
  // Written by the lit pass and then sampled by the post pass, hence both usages.
  wgpu::Texture world = g.texture(kSize, kSize, 1, kHalf, kDraw | kBind | WGPUTextureUsage_CopySrc);
  wgpu::TextureView world_view = g.view(world.get());
  const PostPass& final_pass = post_passes()[kFinalPostPass];
  // The sizes come from the renderer's own rule for each post target. The glow and blur textures
  // are inputs of the final pass, and no pass here renders to them.
  auto post_texture = [&](PostTarget t) {
    PostTargetSize s = post_target_size(t, kSize, kSize);
    return g.texture(s.width, s.height, 1, kHalf, kDraw | kBind);
  };
  wgpu::Texture glow = post_texture(final_pass.glow), blur = post_texture(final_pass.extra);
  wgpu::Texture adapted = g.texture(1, 1, 1, kHalf, kDraw | kBind);
  wgpu::TextureView glow_view = g.view(glow.get()), blur_view = g.view(blur.get()),
                    adapted_view = g.view(adapted.get());
  wgpu::Texture output = g.texture(kSize, kSize, 1, kOutput, kDraw | WGPUTextureUsage_CopySrc);
  wgpu::TextureView output_view = g.view(output.get());
  const std::uint32_t row = padded_bytes_per_row(kSize);
  wgpu::Buffer readback = g.buffer(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, row * kSize);

  // These buffers are filled now and written again in each frame that uses them, so that the
  // upload is part of the measured work.
  wgpu::Buffer frame_buffer = g.uniforms(&fu, sizeof fu);
  std::array<wgpu::Buffer, 4> cascade_buffers;
  for (std::uint32_t c = 0; c < 4; ++c)
    cascade_buffers[c] = g.uniforms(&cascade_uniforms[c], sizeof(FrameUniforms));
  wgpu::Buffer post_buffer = g.uniforms(&post_uniforms, sizeof post_uniforms);
  // The comparison sampler returns the result of a depth test and not a depth, as shadow lookups
  // need.
  wgpu::Sampler shadow_sampler = g.sampler(WGPUAddressMode_ClampToEdge, true, 1);
  wgpu::Sampler wrap = g.sampler(WGPUAddressMode_Repeat, false, 8);
  wgpu::Sampler post_sampler = g.sampler(WGPUAddressMode_ClampToEdge, false, 1);

  // ---- groups ----
  wgpu::BindGroupLayout frame_layout = g.layout(frame_layout_entries());
  wgpu::BindGroupLayout shadow_frame_layout = g.layout(shadow_frame_layout_entries());
  // An empty layout keeps group index 1 occupied, so that materials stay at 2 and the scene copies
  // at 3. The data of each draw comes from the table in group 0.
  wgpu::BindGroupLayout draw_layout = g.layout({});
  wgpu::BindGroupLayout material_layout = g.layout(material_layout_entries());
  wgpu::BindGroupLayout scene_layout = g.layout(scene_layout_entries());
  wgpu::BindGroupLayout sky_layout = g.layout(sky_layout_entries());
  wgpu::BindGroupLayout post_layout = g.layout(post_layout_entries());
  // Two objects of the frame's group, as the renderer makes them: the GL back end re-applies a
  // group only when the group object changes, and the sky's program has other texture units.
  std::array<wgpu::BindGroup, 2> frame_groups;
  for (auto& fg : frame_groups)
    fg = g.group(frame_layout.get(), {buffer_at(0, frame_buffer.get(), sizeof(FrameUniforms)),
                                      view_at(1, shadow_array.get()), sampler_at(2, shadow_sampler.get()),
                                      view_at(3, palette_view.get()), view_at(4, draw_table_view.get())});
  // These groups leave out the shadow map and its sampler, bindings 1 and 2, because a cascade's
  // layer is being rendered while its group is bound.
  std::array<wgpu::BindGroup, 4> cascade_groups;
  for (std::uint32_t c = 0; c < 4; ++c)
    cascade_groups[c] = g.group(shadow_frame_layout.get(),
                                {buffer_at(0, cascade_buffers[c].get(), sizeof(FrameUniforms)),
                                 view_at(3, palette_view.get()), view_at(4, draw_table_view.get())});
  wgpu::BindGroup draw_group = g.group(draw_layout.get(), {});
  std::vector<wgpu::Buffer> material_buffers;
  std::vector<wgpu::BindGroup> materials;
  // The position in `materials` is the material's number, which the lit runs use as the index.
  for (std::uint32_t m = 0; m < bench::kMaterials; ++m) {
    MaterialUniforms mu = build_material_uniforms(bench::scene_material(m), ground_fit());
    material_buffers.push_back(g.uniforms(&mu, sizeof mu));
    std::vector<WGPUBindGroupEntry> e = {buffer_at(0, material_buffers.back().get(), sizeof mu),
                                         view_at(1, white_view.get()), sampler_at(2, wrap.get()),
                                         view_at(3, white_view.get()), sampler_at(4, wrap.get())};
    for (std::uint32_t b = 5; b <= 10; ++b) e.push_back(view_at(b, white_view.get()));
    materials.push_back(g.group(material_layout.get(), e));
  }
  wgpu::BindGroup scene_group = g.group(scene_layout.get(), {view_at(0, scene_depth_view.get()),
                                                             view_at(1, scene_color_view.get())});
  wgpu::BindGroup clouds = g.group(sky_layout.get(), {view_at(2, white_view.get()), sampler_at(3, wrap.get())});
  // The scene from the lit pass is at binding 1. The single-texel `adapted` texture serves two
  // bindings.
  wgpu::BindGroup post_group = g.group(
      post_layout.get(), {buffer_at(0, post_buffer.get(), sizeof(PostUniforms)),
                          view_at(1, world_view.get()), view_at(2, glow_view.get()),
                          sampler_at(3, post_sampler.get()), view_at(4, adapted_view.get()),
                          view_at(5, blur_view.get()), view_at(6, adapted_view.get())});

  // ---- pipelines ----
  wgpu::ShaderModule world_module = g.module(build_wgsl_source(vertex_layout));
  wgpu::ShaderModule sky_module = g.module(build_sky_source());
  wgpu::ShaderModule post_module = g.module(std::string(wgsl_post_source()));
  // Groups 0 to 3: frame, draw, material and scene copies. The lit pass must set its groups at
  // these indices.
  wgpu::PipelineLayout standard_layout = g.pipeline_layout(
      {frame_layout.get(), draw_layout.get(), material_layout.get(), scene_layout.get()});
  wgpu::PipelineLayout shadow_layout = g.pipeline_layout({shadow_frame_layout.get()});
  wgpu::PipelineLayout sky_pipeline_layout = g.pipeline_layout({frame_layout.get(), sky_layout.get()});
  wgpu::PipelineLayout post_pipeline_layout = g.pipeline_layout({post_layout.get()});

  WGPUVertexAttribute attr{};
  attr.format = WGPUVertexFormat_Float32x3;
  WGPUVertexBufferLayout vbl{};
  vbl.stepMode = WGPUVertexStepMode_Vertex;
  vbl.arrayStride = 12;
  vbl.attributeCount = 1;
  vbl.attributes = &attr;
  // Builds every pipeline of the benchmark. Without a fragment entry it is depth only and the
  // target format goes unused; without vertices the shader has to make its positions from the
  // vertex index. The local structs are only pointed to, so they must live until the create call
  // at the end.
  auto pipeline = [&](WGPUPipelineLayout layout, WGPUShaderModule m, const char* vs, const char* fs,
                      bool vertices, WGPUCullMode cull, const WGPUDepthStencilState* ds,
                      WGPUTextureFormat target_format) {
    WGPURenderPipelineDescriptor d{};
    d.layout = layout;
    d.vertex.module = m;
    d.vertex.entryPoint = wgpu::sv(vs);
    d.vertex.bufferCount = vertices ? 1 : 0;
    d.vertex.buffers = vertices ? &vbl : nullptr;
    d.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    d.primitive.frontFace = WGPUFrontFace_CCW;
    d.primitive.cullMode = cull;
    d.depthStencil = ds;
    d.multisample.count = 1;
    d.multisample.mask = 0xFFFFFFFF;
    WGPUColorTargetState target{};
    target.format = target_format;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState f{};
    f.module = m;
    f.entryPoint = wgpu::sv(fs ? fs : "");
    f.targetCount = 1;
    f.targets = &target;
    d.fragment = fs ? &f : nullptr;
    return wgpu::RenderPipeline(wgpuDeviceCreateRenderPipeline(g.dv, &d));
  };
  // Ordinary depth: cleared to 1, and the nearest caster wins. The bias moves casters slightly
  // away from the light, so that surfaces do not shadow themselves.
  WGPUDepthStencilState shadow_depth = depth(true, WGPUCompareFunction_Less, 2, 2.0f);
  // Reversed depth: the pass clears to 0 and larger values are nearer.
  WGPUDepthStencilState world_depth = depth(true, WGPUCompareFunction_GreaterEqual, 0, 0.0f);
  // The sky is drawn first, passes every test and writes no depth, so all geometry drawn after it
  // can cover it.
  WGPUDepthStencilState sky_depth = depth(false, WGPUCompareFunction_Always, 0, 0.0f);
  wgpu::RenderPipeline shadow_pipeline = pipeline(shadow_layout.get(), world_module.get(), "vs_shadow",
                                                  nullptr, true, WGPUCullMode_None, &shadow_depth,
                                                  WGPUTextureFormat_Undefined);
  wgpu::RenderPipeline standard = pipeline(standard_layout.get(), world_module.get(), "vs_main",
                                           "fs_main", true, WGPUCullMode_Back, &world_depth, kHalf);
  wgpu::RenderPipeline sky = pipeline(sky_pipeline_layout.get(), sky_module.get(), "vs_sky", "fs_sky",
                                      false, WGPUCullMode_None, &sky_depth, kHalf);
  // A copy that owns its text, because the helper takes a null-terminated string.
  std::string post_entry(final_pass.entry);
  wgpu::RenderPipeline post = pipeline(post_pipeline_layout.get(), post_module.get(), "vs_screen",
                                       post_entry.c_str(), false, WGPUCullMode_None, nullptr, kOutput);
  wgpu::Buffer vertices = g.buffer(WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst, sizeof bench::kTriangle);
  wgpuQueueWriteBuffer(g.queue, vertices.get(), 0, bench::kTriangle, sizeof bench::kTriangle);

  std::uint64_t frame_number = 0;
  // One frame before the timed ones, so that they are the steady frames: the device compiles
  // its programs' variants on their first draws and all four cascades render on the first
  // frame, as the renderer's frame benchmark warms up too.
  auto one_frame = [&]() -> bool {
    // Counted before use, so the warm-up is frame 1 and the timed frames start at 2. Frames 2 to 5
    // render the cascades {0, 1, 2}, {0, 1}, {0, 1, 2} and {0, 1, 3}: 11 shadow passes in four
    // frames. The timed average therefore mixes lighter and heavier frames.
    ++frame_number;
    // The renderer's cascade schedule: all four on its first frame, then 0 and 1 on every
    // frame, 2 on even frames, 3 on every fourth.
    std::array<bool, 4> rendered{true, true, frame_number == 1 || frame_number % 2 == 0,
                                 frame_number == 1 || frame_number % 4 == 1};
    wgpuQueueWriteBuffer(g.queue, frame_buffer.get(), 0, &fu, sizeof fu);
    // Without records no draw reads the table, so the upload is left out.
    if (n > 0) {
      WGPUTexelCopyTextureInfo dst{};
      dst.texture = draw_table.get();
      dst.aspect = WGPUTextureAspect_All;
      // Bytes per row: entries times words times 4. It has to agree with `table_texels`, which
      // counts the same row in texels of 16 bytes.
      WGPUTexelCopyBufferLayout l{0, static_cast<std::uint32_t>(kDrawEntriesPerRow * kDrawEntryWords * 4), rows};
      WGPUExtent3D size{table_texels, rows, 1};
      wgpuQueueWriteTexture(g.queue, &dst, table.data(), table.size() * 4, &l, &size);
    }
    wgpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(g.dv, nullptr));
    for (std::uint32_t c = 0; c < 4; ++c) {
      // A cascade that is passed over keeps its layer from the last time it was rendered, because
      // that pass stored its depth.
      if (!rendered[c]) continue;
      // Only cascades rendered in this frame upload their uniforms.
      wgpuQueueWriteBuffer(g.queue, cascade_buffers[c].get(), 0, &cascade_uniforms[c], sizeof(FrameUniforms));
      WGPURenderPassDepthStencilAttachment da{};
      da.view = layers[c].get();
      da.depthLoadOp = WGPULoadOp_Clear;
      da.depthStoreOp = WGPUStoreOp_Store;
      da.depthClearValue = 1.0f;
      WGPURenderPassDescriptor rp{};
      rp.depthStencilAttachment = &da;
      wgpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rp));
      wgpuRenderPassEncoderSetPipeline(pass.get(), shadow_pipeline.get());
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, cascade_groups[c].get(), 0, nullptr);
      // The pass runs even for a cascade without casters, because beginning it is what clears the
      // layer.
      if (!casters[c].empty())
        wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertices.get(), 0, sizeof bench::kTriangle);
      // Three vertices per instance and one instance per record. The last argument starts the
      // instance index at the run's first table entry.
      for (const Run& r : casters[c]) wgpuRenderPassEncoderDraw(pass.get(), 3, r.count, 0, r.first);
      wgpuRenderPassEncoderEnd(pass.get());
    }
    {
      WGPURenderPassColorAttachment color{};
      color.view = world_view.get();
      color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
      color.loadOp = WGPULoadOp_Clear;
      color.storeOp = WGPUStoreOp_Store;
      color.clearValue = {frame.sky[0], frame.sky[1], frame.sky[2], 1.0};
      WGPURenderPassDepthStencilAttachment da{};
      da.view = depth_view.get();
      da.depthLoadOp = WGPULoadOp_Clear;
      da.depthStoreOp = WGPUStoreOp_Store;
      // The far end in reversed depth, to match the GreaterEqual test.
      da.depthClearValue = 0.0f;
      WGPURenderPassDescriptor rp{};
      rp.colorAttachmentCount = 1;
      rp.colorAttachments = &color;
      rp.depthStencilAttachment = &da;
      wgpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rp));
      wgpuRenderPassEncoderSetPipeline(pass.get(), sky.get());
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame_groups[0].get(), 0, nullptr);
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, clouds.get(), 0, nullptr);
      // Three vertices without a vertex buffer: one triangle made in the shader.
      wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
      if (!lit.empty()) {
        // The sky used another group 1, so after the change of pipeline that index is set again.
        // Group 0 gets the second of the two frame groups.
        wgpuRenderPassEncoderSetPipeline(pass.get(), standard.get());
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame_groups[1].get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, draw_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 3, scene_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertices.get(), 0, sizeof bench::kTriangle);
      }
      // Only the material changes between runs; all other state was set once above. Records that
      // share a material cost a single draw call.
      for (const Run& r : lit) {
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, materials[r.material].get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(pass.get(), 3, r.count, 0, r.first);
      }
      wgpuRenderPassEncoderEnd(pass.get());
    }
    {
      // Goes through the queue, not the encoder, so it takes effect before any pass of this frame
      // although it stands between them.
      wgpuQueueWriteBuffer(g.queue, post_buffer.get(), 0, &post_uniforms, sizeof post_uniforms);
      WGPURenderPassColorAttachment color{};
      color.view = output_view.get();
      color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
      color.loadOp = WGPULoadOp_Clear;
      color.storeOp = WGPUStoreOp_Store;
      color.clearValue = {0, 0, 0, 1};
      WGPURenderPassDescriptor rp{};
      rp.colorAttachmentCount = 1;
      rp.colorAttachments = &color;
      wgpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rp));
      wgpuRenderPassEncoderSetPipeline(pass.get(), post.get());
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, post_group.get(), 0, nullptr);
      // The final pass samples the lit scene into the 8-bit output with one triangle from the
      // vertex shader.
      wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
      wgpuRenderPassEncoderEnd(pass.get());
    }
    WGPUTexelCopyTextureInfo src{};
    src.texture = output.get();
    src.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo dst{};
    dst.buffer = readback.get();
    dst.layout = {0, row, WGPU_COPY_STRIDE_UNDEFINED};
    WGPUExtent3D extent{kSize, kSize, 1};
    // Recorded after the post pass, so it copies the finished image of this frame.
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &src, &dst, &extent);
    wgpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
    WGPUCommandBuffer list[] = {commands.get()};
    wgpuQueueSubmit(g.queue, 1, list);
    MapDone m;
    WGPUBufferMapCallbackInfo info{};
    // The callback runs only while the instance processes events, which happens inside the wait
    // below.
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = on_map;
    info.userdata1 = &m;
    // Asked for after the submit, so the mapping completes only when the device has finished the
    // frame. The measured time thus includes the device's work and not just the recording.
    wgpuBufferMapAsync(readback.get(), WGPUMapMode_Read, 0, row * kSize, info);
    if (!wgpu::wait_for(set->instance.get(), [&] { return m.done; })) {
      state.SkipWithError("timed out waiting for the device");
      return false;
    }
    benchmark::DoNotOptimize(wgpuBufferGetConstMappedRange(readback.get(), 0, row * kSize));
    // The next frame's submit copies into this buffer, which is not allowed while it is mapped.
    wgpuBufferUnmap(readback.get());
    return true;
  };
  // On failure the benchmark is already marked as skipped, so returning is enough.
  if (!one_frame()) return;
  for (auto _ : state)
    if (!one_frame()) return;
  // WebGPU reports validation errors through a callback and not from the calls themselves. They
  // are looked at once here, outside the timed loop, and the first one turns the result into an
  // error.
  if (!set->errors->messages.empty()) state.SkipWithError(set->errors->messages.front().c_str());
  // Counts records, not draw calls: 1000 records in a frame count as 1000, however few instanced
  // runs they were drawn in. This keeps the rate comparable with a loop that issues one call per
  // record.
  state.counters["draws"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
// From 0 records, which leaves the fixed cost of the passes, up to 10000; the growth between the
// steps shows the cost per record.
BENCHMARK(BM_BareLitFrame)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kq::render
