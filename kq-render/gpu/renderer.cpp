// Renderer creation, its fixed objects and the resource operations of the `Gpu` interface.
#include "kq-render/gpu/renderer.hpp"

#include <cstring>

#include "kq-render/gpu/bind_layouts.hpp"
#include "kq-render/gpu/renderer_impl.hpp"
#include "kq-render/gpu/shader.hpp"
#include "kq-render/settings.hpp"
#include "kq-render/shadow.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {

// Sets up a renderer on a WebGPU device and serves its resource calls. Layouts, targets, samplers
// and the default material are built once in an order that matters, because bind groups capture
// the views and buffers that exist when they are made. Buffers and textures then live in slot
// tables behind handles, materials in a map keyed by id. A frame goes from begin_frame through
// set_skin and draw to one of the end_frame calls, with its state in impl_->open. A resize
// replaces the size-dependent targets and the groups that point at them.
std::size_t LayoutHash::operator()(const VertexLayout& l) const { return layout_hash(l); }

void display_fmt(std::string& out, const AdapterSummary& a) {
  out += kq::format("{} ({}, {})", a.name, a.backend, a.device_type);
}
void debug_fmt(DebugFormatter& f, const AdapterSummary& a) {
  f.record("AdapterSummary").field("name", a.name).field("backend", a.backend).field("device_type", a.device_type).finish();
}

// WebGPU wants rows in buffer-to-texture and texture-to-buffer copies to start at multiples of 256
// bytes. A width of 100 gives 400 bytes, (400 + 255) / 256 = 2 blocks, so 512; a width of 64 is
// exactly 256 and stays so. The product is taken in 64 bits so that width * 4 cannot wrap before
// rounding.
std::uint32_t padded_bytes_per_row(std::uint32_t width) {
  std::uint64_t row = static_cast<std::uint64_t>(width) * 4;
  return static_cast<std::uint32_t>((row + 255) / 256 * 256);
}

WGPUTextureFormat non_srgb_variant(WGPUTextureFormat f) {
  switch (f) {
    case WGPUTextureFormat_RGBA8UnormSrgb: return WGPUTextureFormat_RGBA8Unorm;
    case WGPUTextureFormat_BGRA8UnormSrgb: return WGPUTextureFormat_BGRA8Unorm;
    case WGPUTextureFormat_BC1RGBAUnormSrgb: return WGPUTextureFormat_BC1RGBAUnorm;
    case WGPUTextureFormat_BC2RGBAUnormSrgb: return WGPUTextureFormat_BC2RGBAUnorm;
    case WGPUTextureFormat_BC3RGBAUnormSrgb: return WGPUTextureFormat_BC3RGBAUnorm;
    case WGPUTextureFormat_BC7RGBAUnormSrgb: return WGPUTextureFormat_BC7RGBAUnorm;
    case WGPUTextureFormat_ETC2RGB8UnormSrgb: return WGPUTextureFormat_ETC2RGB8Unorm;
    case WGPUTextureFormat_ETC2RGB8A1UnormSrgb: return WGPUTextureFormat_ETC2RGB8A1Unorm;
    case WGPUTextureFormat_ETC2RGBA8UnormSrgb: return WGPUTextureFormat_ETC2RGBA8Unorm;
    default: break;
  }
  // Each ASTC sRGB format follows its linear twin.
  if (f >= WGPUTextureFormat_ASTC4x4UnormSrgb && f <= WGPUTextureFormat_ASTC12x12UnormSrgb &&
      (f - WGPUTextureFormat_ASTC4x4UnormSrgb) % 2 == 0)
    return static_cast<WGPUTextureFormat>(f - 1);
  // A format without an sRGB encoding comes back unchanged, and is_srgb_format depends on that to
  // tell the two kinds apart.
  return f;
}
bool is_srgb_format(WGPUTextureFormat f) { return non_srgb_variant(f) != f; }

// ---- lookups ----

const VertexBufferInfo* Renderer::Impl::vertex_buffer(VertexBufferHandle h) const {
  // The result points into the slot itself, so it is good only while the buffer stays in the
  // table. A handle that the table does not know gives null, not an error.
  const VertexSlot* s = vertices.get(h);
  return s ? &s->info : nullptr;
}
const IndexBufferInfo* Renderer::Impl::index_buffer(IndexBufferHandle h) const {
  const IndexSlot* s = indices.get(h);
  return s ? &s->info : nullptr;
}
bool Renderer::Impl::texture_live(TextureHandle h) const { return textures.get(h) != nullptr; }
// Materials are found by the caller's own id, not by a slot handle, so a later create_material
// with the same id changes what this lookup yields.
const MaterialDesc* Renderer::Impl::material(MaterialId id) const {
  auto it = materials.find(id.value);
  return it == materials.end() ? nullptr : &it->second.desc;
}

// ---- creation helpers ----

wgpu::Buffer Renderer::Impl::make_buffer(std::string_view label, WGPUBufferUsage usage,
                                         std::uint64_t size) {
  // The buffer starts unmapped and zero-filled, as WebGPU guarantees; its contents come later
  // through queue writes or copies, so the usage must include CopyDst for that.
  WGPUBufferDescriptor d{};
  d.label = wgpu::sv(label);
  d.usage = usage;
  d.size = size;
  return wgpu::Buffer(wgpuDeviceCreateBuffer(device(), &d));
}

// Fills the buffer through its initial mapping instead of a queue write, so the usage need not
// include CopyDst. WebGPU accepts mappedAtCreation only for sizes that are a multiple of 4, so
// callers must pass contents of such a length.
wgpu::Buffer make_buffer_holding(WGPUDevice device, std::string_view label, WGPUBufferUsage usage,
                                 std::span<const std::byte> contents) {
  WGPUBufferDescriptor d{};
  d.label = wgpu::sv(label);
  d.usage = usage;
  d.size = contents.size();
  d.mappedAtCreation = 1;
  wgpu::Buffer b(wgpuDeviceCreateBuffer(device, &d));
  // Empty contents have nothing to map or copy. If the mapping gives null, the copy is skipped and
  // the buffer is still unmapped and returned.
  if (!contents.empty())
    if (void* p = wgpuBufferGetMappedRange(b.get(), 0, contents.size()))
      std::memcpy(p, contents.data(), contents.size());
  // The queue may not use a buffer while it is mapped, so this has to happen before the buffer is
  // handed out, even when nothing was copied.
  wgpuBufferUnmap(b.get());
  return b;
}

wgpu::Buffer Renderer::Impl::make_buffer_with(std::string_view label, WGPUBufferUsage usage,
                                              std::span<const std::uint8_t> contents) {
  return make_buffer_holding(device(), label, usage, std::as_bytes(contents));
}

// The format is plain RGBA8Unorm, so shaders read the stored values without sRGB decoding. There
// is one mip level, and CopyDst lets write_rgba8_pixels fill it.
wgpu::Texture make_rgba8_texture(WGPUDevice device, std::string_view label, std::uint32_t w,
                                 std::uint32_t h) {
  WGPUTextureDescriptor d{};
  d.label = wgpu::sv(label);
  d.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;
  d.dimension = WGPUTextureDimension_2D;
  d.size = {w, h, 1};
  d.format = WGPUTextureFormat_RGBA8Unorm;
  d.mipLevelCount = 1;
  d.sampleCount = 1;
  return wgpu::Texture(wgpuDeviceCreateTexture(device, &d));
}

// Replaces the w x h rectangle whose top left corner is at x, y in mip 0. The rectangle must lie
// inside the texture.
void write_rgba8_pixels(WGPUQueue queue, WGPUTexture texture, std::uint32_t x, std::uint32_t y,
                        std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> pixels) {
  WGPUTexelCopyTextureInfo dst{};
  dst.texture = texture;
  dst.origin = {x, y, 0};
  dst.aspect = WGPUTextureAspect_All;
  // Rows are tightly packed: a 10 x 5 patch has 40 bytes per row and 200 in all. Queue writes are
  // free of the 256-byte row rule that buffer copies follow, so no padding is needed.
  WGPUTexelCopyBufferLayout layout{0, w * 4, h};
  WGPUExtent3D size{w, h, 1};
  wgpuQueueWriteTexture(queue, &dst, pixels.data(), pixels.size(), &layout, &size);
}

// Starts a pass that draws on top of what the view already holds. It has one colour target and no
// depth attachment, so pipelines used in it must not expect depth.
wgpu::RenderPassEncoder begin_loading_pass(WGPUCommandEncoder encoder, WGPUTextureView view,
                                           std::string_view label) {
  WGPURenderPassColorAttachment color{};
  color.view = view;
  // Zero would name a slice of a 3D texture; for a 2D view the field must hold the undefined value
  // or the pass is rejected.
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  color.loadOp = WGPULoadOp_Load;
  color.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor rp{};
  rp.label = wgpu::sv(label);
  rp.colorAttachmentCount = 1;
  rp.colorAttachments = &color;
  return wgpu::RenderPassEncoder(wgpuCommandEncoderBeginRenderPass(encoder, &rp));
}

wgpu::Texture Renderer::Impl::make_texture(std::string_view label, std::uint32_t w,
                                           std::uint32_t h, std::uint32_t layers,
                                           std::uint32_t mips, WGPUTextureFormat format,
                                           WGPUTextureUsage usage,
                                           std::span<const WGPUTextureFormat> views) {
  WGPUTextureDescriptor d{};
  d.label = wgpu::sv(label);
  d.usage = usage;
  d.dimension = WGPUTextureDimension_2D;
  d.size = {w, h, layers};
  d.format = format;
  d.mipLevelCount = mips;
  d.sampleCount = 1;
  // Formats listed here are the ones, besides the texture's own, that later views may use. An
  // empty list allows views in the texture's own format only.
  d.viewFormatCount = views.size();
  d.viewFormats = views.data();
  return wgpu::Texture(wgpuDeviceCreateTexture(device(), &d));
}

wgpu::TextureView Renderer::Impl::make_view(WGPUTexture t, WGPUTextureViewDimension dim,
                                            std::uint32_t base_layer, std::uint32_t layers,
                                            WGPUTextureFormat format) {
  WGPUTextureViewDescriptor d{};
  d.format = format;
  d.dimension = dim;
  d.baseMipLevel = 0;
  // The undefined count stands for all levels from the base on, so one view serves textures with a
  // single mip and with a full chain.
  d.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
  d.baseArrayLayer = base_layer;
  d.arrayLayerCount = layers;
  d.aspect = WGPUTextureAspect_All;
  return wgpu::TextureView(wgpuTextureCreateView(t, &d));
}

RenderResult<wgpu::ShaderModule> Renderer::Impl::make_module(const std::string& source,
                                                             std::string_view label) {
  WGPUShaderSourceWGSL wgsl{};
  // The chained struct is recognised by this tag alone; without it the device cannot tell that the
  // source is WGSL.
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = wgpu::sv(source);
  WGPUShaderModuleDescriptor d{};
  d.nextInChain = &wgsl.chain;
  d.label = wgpu::sv(label);
  wgpu::ShaderModule m;
  // Creating a module returns an object even when the WGSL is wrong, and the fault is reported to
  // the device's error scope. Compiling inside a scope turns that report into a RenderError for
  // the caller, and the faulty module is dropped on return.
  auto err = wgpu::validation_scope(instance(), device(), [&] {
    m = wgpu::ShaderModule(wgpuDeviceCreateShaderModule(device(), &d));
  });
  if (err) return std::unexpected(RenderError::Device{*err});
  return m;
}

// ---- fixed objects ----

namespace {
wgpu::BindGroupLayout make_layout(WGPUDevice device, std::string_view label,
                                  std::span<const WGPUBindGroupLayoutEntry> entries) {
  WGPUBindGroupLayoutDescriptor d{};
  d.label = wgpu::sv(label);
  d.entryCount = entries.size();
  d.entries = entries.data();
  return wgpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(device, &d));
}
// The position in the list is the group index that shaders use, so reordering a list means
// changing the `@group` numbers in the WGSL too.
wgpu::PipelineLayout make_pipeline_layout(WGPUDevice device, std::string_view label,
                                          std::initializer_list<WGPUBindGroupLayout> groups) {
  std::vector<WGPUBindGroupLayout> g(groups);
  WGPUPipelineLayoutDescriptor d{};
  d.label = wgpu::sv(label);
  d.bindGroupLayoutCount = g.size();
  d.bindGroupLayouts = g.data();
  return wgpu::PipelineLayout(wgpuDeviceCreatePipelineLayout(device, &d));
}
// Binds from offset 0 for the given size. As in the two helpers below, one resource field is set
// and the others stay null, since an entry may carry just one resource.
WGPUBindGroupEntry buffer_binding(std::uint32_t binding, WGPUBuffer b, std::uint64_t size) {
  WGPUBindGroupEntry e{};
  e.binding = binding;
  e.buffer = b;
  e.size = size;
  return e;
}
WGPUBindGroupEntry view_binding(std::uint32_t binding, WGPUTextureView v) {
  WGPUBindGroupEntry e{};
  e.binding = binding;
  e.textureView = v;
  return e;
}
WGPUBindGroupEntry sampler_binding(std::uint32_t binding, WGPUSampler s) {
  WGPUBindGroupEntry e{};
  e.binding = binding;
  e.sampler = s;
  return e;
}
wgpu::BindGroup make_group(WGPUDevice device, std::string_view label, WGPUBindGroupLayout layout,
                           std::span<const WGPUBindGroupEntry> entries) {
  WGPUBindGroupDescriptor d{};
  d.label = wgpu::sv(label);
  d.layout = layout;
  d.entryCount = entries.size();
  d.entries = entries.data();
  return wgpu::BindGroup(wgpuDeviceCreateBindGroup(device, &d));
}
// Makes either a filtering sampler for materials or a depth comparison sampler for shadows. The
// address mode applies to all three axes.
wgpu::Sampler make_sampler(WGPUDevice device, WGPUAddressMode mode, bool comparison) {
  WGPUSamplerDescriptor d{};
  d.label = wgpu::sv(comparison ? "shadow" : "base");
  d.addressModeU = d.addressModeV = d.addressModeW = mode;
  d.magFilter = WGPUFilterMode_Linear;
  d.minFilter = WGPUFilterMode_Linear;
  d.mipmapFilter = comparison ? WGPUMipmapFilterMode_Nearest : WGPUMipmapFilterMode_Linear;
  d.lodMinClamp = 0.0f;
  // Left at zero by the initialiser, the upper clamp would hold sampling to mip 0. At 32 it is
  // above the level count of real textures, so it never cuts a chain short.
  d.lodMaxClamp = 32.0f;
  // With LessEqual a sample passes when the reference depth is no greater than the stored one,
  // that is, when nothing nearer was drawn into the map there.
  d.compare = comparison ? WGPUCompareFunction_LessEqual : WGPUCompareFunction_Undefined;
  // WebGPU allows anisotropy above 1 only if all three filters are linear, and the comparison
  // sampler uses a nearest mip filter, so it must stay at 1.
  d.maxAnisotropy = comparison ? 1 : 8;
  return wgpu::Sampler(wgpuDeviceCreateSampler(device, &d));
}
}  // namespace

void Renderer::Impl::build_fixed_objects() {
  WGPUDevice dv = device();
  WGPULimits limits{};
  // If the query fails, max_texture_dimension keeps the value it had, and create_texture checks
  // sizes against that.
  if (wgpuDeviceGetLimits(dv, &limits) == WGPUStatus_Success)
    max_texture_dimension = limits.maxTextureDimension2D;

  frame_layout = make_layout(dv, "frame", frame_layout_entries());
  shadow_frame_layout = make_layout(dv, "shadow frame", shadow_frame_layout_entries());
  // This layout has no entries, because the draw table is bound in the frame group. It holds group
  // index 1 so that the material stays at 2 and the scene at 3.
  draw_layout = make_layout(dv, "draw", {});
  material_layout = make_layout(dv, "material", material_layout_entries());
  scene_layout = make_layout(dv, "scene", scene_layout_entries());
  sky_layout = make_layout(dv, "sky", sky_layout_entries());

  // Group indices come out as frame 0, draw 1, material 2, scene 3. The shadow layout below keeps
  // the first three positions, so draw and material groups sit at the same index in both.
  standard_layout = make_pipeline_layout(
      dv, "standard",
      {frame_layout.get(), draw_layout.get(), material_layout.get(), scene_layout.get()});
  shadow_layout = make_pipeline_layout(
      dv, "shadow", {shadow_frame_layout.get(), draw_layout.get(), material_layout.get()});
  // Casters that are not masked read nothing of the material: a layout without it spares the
  // device checking the material's textures before each of their draws.
  depth_only_shadow_layout = make_pipeline_layout(dv, "shadow depth", {shadow_frame_layout.get()});
  sky_pipeline_layout = make_pipeline_layout(dv, "sky", {frame_layout.get(), sky_layout.get()});

  build_sky_pipeline();

  // The map, the cascade buffers, the shadow sampler, the draw table and the bone palette must all
  // exist before rebuild_frame_groups, which binds every one of them.
  make_shadow_map();
  for (Cascade& c : cascades)
    c.uniforms = make_buffer("shadow frame uniforms", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                             sizeof(FrameUniforms));
  shadow_sampler = make_sampler(dv, WGPUAddressMode_ClampToEdge, true);

  frame_uniforms = make_buffer("frame uniforms", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                               sizeof(FrameUniforms));
  make_draw_table(8);
  make_bone_palette(65536);
  rebuild_frame_groups();
  rebuild_draw_group();

  // The variable is read once here, so changing it later has no effect on this renderer. The
  // samplers must be ready before the default material at the end of this method, which binds
  // them.
  bool mirror = parse_wrap_mirror(read_env_now("KQ_WRAP"));
  wrap_sampler = make_sampler(dv, mirror ? WGPUAddressMode_MirrorRepeat : WGPUAddressMode_Repeat, false);
  clamp_sampler = make_sampler(dv, WGPUAddressMode_ClampToEdge, false);

  // One opaque white texel stands in for absent material textures. 255 decodes to 1.0 in sRGB as
  // well as in linear form, so multiplying by it changes nothing.
  white = make_texture("white", 1, 1, 1, 1, WGPUTextureFormat_RGBA8UnormSrgb,
                       WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  const std::uint8_t texel[4] = {255, 255, 255, 255};
  WGPUTexelCopyTextureInfo dst{};
  dst.texture = white.get();
  dst.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{0, 4, 1};
  WGPUExtent3D size{1, 1, 1};
  wgpuQueueWriteTexture(queue(), &dst, texel, 4, &layout, &size);
  white_view = make_view(white.get());

  create_scene_targets();
  build_post_chain();

  // All eight texture slots get the white view. The free function needs its namespace because the
  // member of the same name would hide it.
  std::array<WGPUTextureView, 8> views;
  views.fill(white_view.get());
  default_material = build_material(render::default_material(), views);
}

// Returns true when the map was replaced. The caller must then rebuild the frame groups, which
// would otherwise go on sampling the old map.
bool Renderer::Impl::make_shadow_map() {
  const std::uint32_t side = shadow_map_side(width, height);
  // A resize often leaves the side as it was; the map, its views and the kept cascades then stay
  // valid and nothing is done.
  if (side == shadow_side) return false;
  shadow_side = side;
  // One texture holds four layers, one for each cascade. Shading samples them through the array
  // view, while each shadow pass renders into the single-layer view of its own cascade.
  shadow_map = make_texture("shadow map", side, side, 4, 1, WGPUTextureFormat_Depth32Float,
                            WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment);
  shadow_array_view = make_view(shadow_map.get(), WGPUTextureViewDimension_2DArray, 0, 4);
  for (std::uint32_t i = 0; i < 4; ++i)
    cascades[i].layer = make_view(shadow_map.get(), WGPUTextureViewDimension_2D, i, 1);
  // Slices kept from the last frames were snapped to the old map's texels.
  previous_cascades.reset();
  return true;
}

void Renderer::Impl::create_scene_targets() {
  depth = make_texture("depth", width, height, 1, 1, WGPUTextureFormat_Depth32Float,
                       WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  // Depth textures cannot be read texel by texel at the compatibility level, so the water
  // reads a float copy of the depth, made through a buffer.
  scene_depth = make_texture("scene depth", width, height, 1, 1, WGPUTextureFormat_R32Float,
                             WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding);
  // Both copies through this buffer need padded rows. At 1000 x 600 a row is 4000 bytes, padded to
  // 4096, so the buffer takes 4096 * 600 = 2457600 bytes. The cast keeps the product in 64 bits.
  scene_depth_rows = make_buffer("scene depth", WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst,
                                 static_cast<std::uint64_t>(padded_bytes_per_row(width)) * height);
  scene_color = make_texture("scene colour", width, height, 1, 1, WGPUTextureFormat_RGBA16Float,
                             WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding);
  depth_view = make_view(depth.get());
  scene_depth_view = make_view(scene_depth.get());
  scene_color_view = make_view(scene_color.get());
  // The group captures the two views just made, so it has to be rebuilt together with the textures
  // and never kept across a resize.
  const WGPUBindGroupEntry e[] = {view_binding(0, scene_depth_view.get()),
                                  view_binding(1, scene_color_view.get())};
  scene_group = make_group(device(), "scene", scene_layout.get(), e);
}

// Replaces the palette texture and its view. The frame and shadow groups still point at the old
// view until rebuild_frame_groups runs.
void Renderer::Impl::make_bone_palette(std::uint64_t bytes) {
  bone_palette_size = bytes;
  // A row is 1024 texels of 16 bytes, which is 256 * 64 = 16384 bytes, so the initial 65536 bytes
  // make 4 rows. The lower bound of 1 is there because a texture cannot have height zero.
  auto rows = static_cast<std::uint32_t>(std::max<std::uint64_t>(bytes / (256 * 64), 1));
  bone_palette = make_texture("bone palette", 1024, rows, 1, 1, WGPUTextureFormat_RGBA32Float,
                              WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  bone_palette_view = make_view(bone_palette.get());
}

// A texel holds four 32-bit words, hence the division by 4 in the width. As with the palette, the
// frame groups must be rebuilt afterwards to see the new table.
void Renderer::Impl::make_draw_table(std::uint32_t rows) {
  draw_table_rows = rows;
  draw_table = make_texture("draw table", kDrawEntriesPerRow * kDrawEntryWords / 4, rows, 1, 1,
                            WGPUTextureFormat_RGBA32Uint,
                            WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  draw_table_view = make_view(draw_table.get());
}

void Renderer::Impl::rebuild_draw_group() {
  // The group is empty like its layout, but WebGPU still expects a matching group at each index of
  // a pipeline layout.
  draw_group = make_group(device(), "draw", draw_layout.get(), {});
}

// Must run after the shadow map, the bone palette or the draw table is replaced, since a bind
// group keeps the views it was made with.
void Renderer::Impl::rebuild_frame_groups() {
  const WGPUBindGroupEntry fe[] = {buffer_binding(0, frame_uniforms.get(), sizeof(FrameUniforms)),
                                   view_binding(1, shadow_array_view.get()),
                                   sampler_binding(2, shadow_sampler.get()),
                                   view_binding(3, bone_palette_view.get()),
                                   view_binding(4, draw_table_view.get())};
  for (wgpu::BindGroup& g : frame_group) g = make_group(device(), "frame", frame_layout.get(), fe);
  for (Cascade& c : cascades) {
    // Bindings 1 and 2 are left out: a shadow pass renders into the shadow map, and WebGPU forbids
    // sampling a texture that the same pass writes. The others keep their numbers from the frame
    // group.
    const WGPUBindGroupEntry e[] = {buffer_binding(0, c.uniforms.get(), sizeof(FrameUniforms)),
                                    view_binding(3, bone_palette_view.get()),
                                    view_binding(4, draw_table_view.get())};
    for (wgpu::BindGroup& g : c.bind_group)
      g = make_group(device(), "shadow frame", shadow_frame_layout.get(), e);
  }
}

StoredMaterial Renderer::Impl::build_material(const MaterialDesc& desc,
                                              const std::array<WGPUTextureView, 8>& views) {
  MaterialUniforms u = build_material_uniforms(desc, ground_fit());
  StoredMaterial m;
  m.desc = desc;
  // The buffer has no CopyDst usage, so its values are fixed from here on. Changing a material
  // means building it again, as create_material does.
  m.uniforms = make_buffer_with(
      "material uniforms", WGPUBufferUsage_Uniform,
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&u), sizeof u));
  // The clamp option affects binding 2 alone; the sampler at binding 4 wraps for every material.
  WGPUSampler base = desc.clamp ? clamp_sampler.get() : wrap_sampler.get();
  std::vector<WGPUBindGroupEntry> e = {buffer_binding(0, m.uniforms.get(), sizeof u),
                                       view_binding(1, views[0]), sampler_binding(2, base),
                                       view_binding(3, views[1]),
                                       sampler_binding(4, wrap_sampler.get())};
  // Bindings 2 and 4 are samplers, so the remaining views are shifted by three: view 2 goes to
  // binding 5 and view 7 to binding 10.
  for (std::uint32_t i = 2; i < 8; ++i) e.push_back(view_binding(3 + i, views[i]));
  m.bind_group = make_group(device(), "material", material_layout.get(), e);
  return m;
}

// No handle means the fallback, but a handle whose texture is gone is an error, so a released
// texture is not silently replaced by white. The view returned is borrowed from the slot or the
// caller.
RenderResult<WGPUTextureView> Renderer::Impl::resolve_texture_view(std::optional<TextureHandle> h,
                                                                   WGPUTextureView fallback) const {
  if (!h) return fallback;
  const TextureSlot* s = textures.get(*h);
  if (!s) return std::unexpected(RenderError::invalid(*h));
  return s->view.get();
}

// ---- construction ----

RenderResult<std::unique_ptr<Renderer>> new_offscreen_renderer(std::uint32_t width,
                                                               std::uint32_t height) {
  auto set = wgpu::request_device(wgpu::create_instance(), nullptr);
  if (!set) return std::unexpected(set.error());
  auto impl = std::make_unique<Renderer::Impl>();
  impl->dev = std::move(*set);
  // A texture side of zero is invalid in WebGPU, so a request for 0 x 0 gives a 1 x 1 target.
  impl->width = std::max(width, 1u);
  impl->height = std::max(height, 1u);
  // The compatibility feature level forbids a view format other than the texture's own, so
  // there the overlay draws through a view in the sRGB format itself.
  std::vector<WGPUTextureFormat> views;
  if (!wgpu::compatibility_level()) views.push_back(WGPUTextureFormat_RGBA8Unorm);
  impl->offscreen = impl->make_texture(
      "offscreen", impl->width, impl->height, 1, 1, WGPUTextureFormat_RGBA8UnormSrgb,
      WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment, views);
  impl->target_format = WGPUTextureFormat_RGBA8UnormSrgb;
  // A plain RGBA8Unorm view may be created only if the texture declared that format, so this flag
  // follows the list passed to make_texture.
  impl->target_allows_plain_view = !views.empty();
  // Width, height and target format must be set by now, because the scene targets and the shadow
  // map take their size from the first two.
  impl->build_fixed_objects();
  return std::make_unique<Renderer>(std::move(impl));
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr must see the complete Impl to delete it, and the public header
// only declares that type.
Renderer::~Renderer() = default;

// ---- resources ----

RenderResult<VertexBufferHandle> Renderer::create_vertex_buffer(
    const VertexBufferDesc& desc, std::optional<std::span<const std::uint8_t>> data) {
  // The description and data are checked before a device object or slot is made, so a rejected
  // call leaves nothing behind.
  auto contents = vertex_buffer_contents(desc, data);
  if (!contents) return std::unexpected(contents.error());
  VertexSlot slot;
  slot.info = new_vertex_buffer_info(desc, data);
  slot.gpu_size = contents->size();
  slot.buffer = impl_->make_buffer_with("vertices", WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                        *contents);
  return VertexBufferHandle{impl_->vertices.insert(std::move(slot))};
}

RenderResult<IndexBufferHandle> Renderer::create_index_buffer(
    std::uint32_t count, IndexFormat format, std::optional<std::span<const std::uint8_t>> data) {
  auto cpu = index_buffer_cpu_copy(count, format, data);
  if (!cpu) return std::unexpected(cpu.error());
  IndexSlot slot;
  // Three 16-bit indices take 6 bytes and need 8 on the device. gpu_size records the padded
  // length, while the CPU copy keeps the real one.
  auto contents = padded_to_4(*cpu);
  slot.gpu_size = contents.size();
  slot.buffer = impl_->make_buffer_with("indices", WGPUBufferUsage_Index | WGPUBufferUsage_CopyDst,
                                        contents);
  // The CPU copy moves into the slot last, once the padded upload has been made from it.
  // write_indices later works on this copy.
  slot.info = IndexBufferInfo{count, format, std::move(*cpu)};
  return IndexBufferHandle{impl_->indices.insert(std::move(slot))};
}

RenderResult<void> Renderer::write_vertices(VertexBufferHandle h, std::uint64_t offset,
                                            std::span<const std::uint8_t> bytes) {
  VertexSlot* slot = impl_->vertices.get(h);
  if (!slot) return std::unexpected(RenderError::invalid(h));
  if (auto ok = check_vertex_write(slot->info, offset, bytes.size()); !ok) return ok;
  // The stored sphere may no longer enclose the vertices after a write, so it is dropped. This
  // comes after the range check, so a refused write leaves it alone.
  slot->info.sphere.reset();
  if (!bytes.empty())
    wgpuQueueWriteBuffer(impl_->queue(), slot->buffer.get(), offset, bytes.data(), bytes.size());
  return {};
}

RenderResult<void> Renderer::write_indices(IndexBufferHandle h, std::uint64_t offset,
                                           std::span<const std::uint8_t> bytes) {
  IndexSlot* slot = impl_->indices.get(h);
  if (!slot) return std::unexpected(RenderError::invalid(h));
  // The upload uses the start and block returned here, not the caller's own offset and bytes.
  // Queue writes need offsets and sizes in multiples of 4, which a single 16-bit index at byte 2
  // does not meet.
  auto up = apply_index_write(slot->info.cpu, offset, bytes);
  if (!up) return std::unexpected(up.error());
  if (!up->block.empty())
    wgpuQueueWriteBuffer(impl_->queue(), slot->buffer.get(), up->start, up->block.data(),
                         up->block.size());
  return {};
}

RenderResult<void> Renderer::release_vertex_buffer(VertexBufferHandle h) {
  auto slot = impl_->vertices.remove(h);
  if (!slot) return std::unexpected(RenderError::invalid(h));
  // The slot is already gone, so the handle is dead. Destroying frees the device memory without
  // waiting for other references to the buffer to go; work already submitted still completes.
  wgpuBufferDestroy(slot->buffer.get());
  return {};
}

RenderResult<void> Renderer::release_index_buffer(IndexBufferHandle h) {
  auto slot = impl_->indices.remove(h);
  if (!slot) return std::unexpected(RenderError::invalid(h));
  wgpuBufferDestroy(slot->buffer.get());
  return {};
}

RenderResult<TextureHandle> Renderer::create_texture(
    const TextureDesc& desc, std::span<const std::span<const std::uint8_t>> mips) {
  if (auto ok = check_texture(desc, mips, impl_->max_texture_dimension); !ok)
    return std::unexpected(ok.error());
  TextureSlot slot;
  // The choice of format decides whether sampling decodes sRGB: colour images need it, while data
  // such as normals should be marked linear. The level count is the number of mips supplied.
  slot.texture = impl_->make_texture(
      "texture", desc.width, desc.height, 1, static_cast<std::uint32_t>(mips.size()),
      desc.linear ? WGPUTextureFormat_RGBA8Unorm : WGPUTextureFormat_RGBA8UnormSrgb,
      WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  for (std::size_t i = 0; i < mips.size(); ++i) {
    // Each level halves both sides but never goes below 1. A 256 x 64 texture at level 7 is 2
    // wide, and 64 >> 7 = 0 becomes 1 high.
    std::uint32_t w = std::max(desc.width >> i, 1u), hgt = std::max(desc.height >> i, 1u);
    WGPUTexelCopyTextureInfo dst{};
    dst.texture = slot.texture.get();
    dst.mipLevel = static_cast<std::uint32_t>(i);
    dst.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout layout{0, w * 4, hgt};
    WGPUExtent3D size{w, hgt, 1};
    wgpuQueueWriteTexture(impl_->queue(), &dst, mips[i].data(), mips[i].size(), &layout, &size);
  }
  slot.view = impl_->make_view(slot.texture.get());
  return TextureHandle{impl_->textures.insert(std::move(slot))};
}

RenderResult<void> Renderer::release_texture(TextureHandle h) {
  // Unlike buffers, the texture is not destroyed outright; only the slot's references are dropped.
  // A material built with it keeps its view alive through the bind group and can still be drawn.
  if (!impl_->textures.remove(h)) return std::unexpected(RenderError::invalid(h));
  return {};
}

RenderResult<void> Renderer::create_material(MaterialId id, const MaterialDesc& desc) {
  std::array<WGPUTextureView, 8> views;
  auto handles = material_textures(desc);
  // All eight handles are resolved before the map is touched, so one dead handle leaves an earlier
  // material of this id as it was.
  for (std::size_t i = 0; i < 8; ++i) {
    auto v = impl_->resolve_texture_view(handles[i], impl_->white_view.get());
    if (!v) return std::unexpected(v.error());
    views[i] = *v;
  }
  impl_->materials.insert_or_assign(id.value, impl_->build_material(desc, views));
  return {};
}

ResourceCounts Renderer::resource_counts() const {
  // Only the slot tables are counted, so the white texture, the shadow map and the other fixed
  // objects do not show up here.
  return {impl_->vertices.live(), impl_->indices.live(), impl_->textures.live()};
}

RenderResult<void> Renderer::begin_frame(const FrameDescription& desc) {
  if (impl_->open) return std::unexpected(RenderError::FrameAlreadyOpen{});
  // The state of the ended frame is moved back in so that its storage can be reused, which is why
  // the fields below must be reset one by one.
  OpenFrame& f = impl_->open.emplace(std::move(impl_->ended));
  f.description = desc;
  f.palette.clear();
  f.uniform_bytes.clear();
  // The last frame's commands are kept aside, their storage written over by this frame's.
  f.commands.swap(impl_->spare_commands);
  // After the swap this list still holds older commands. draw takes its position from the size, so
  // the count has to start at zero.
  f.commands.clear();
  return {};
}

RenderResult<SkinRange> Renderer::set_skin(std::span<const Mat4> matrices) {
  return append_skin(impl_->open ? &*impl_->open : nullptr, impl_->frame_number, matrices);
}

RenderResult<void> Renderer::draw(const DrawRecord& record) {
  OpenFrame* f = impl_->open ? &*impl_->open : nullptr;
  std::vector<DrawCommand>& spare = impl_->spare_commands;
  std::size_t at = f ? f->commands.size() : 0;
  // The command for position n is built over the one spared at n, reusing its storage. On the
  // third draw `at` is 2, so a spare list of two grows to three. Growing may move the elements, so
  // the reference below is taken afterwards.
  if (at >= spare.size()) spare.resize(at + 1);
  DrawCommand& cmd = spare[at];
  auto queued = prepare_draw_into(*impl_, f, impl_->frame_number, record, skip_draws(), cmd);
  if (!queued) return std::unexpected(queued.error());
  // False means the draw was left out without being an error. Nothing was appended, so the next
  // draw takes the same spare entry.
  if (!*queued) return {};
  // The pipelines are made sure of before the command joins the frame, so a pipeline that fails to
  // build leaves no command behind that needs it.
  if (auto ok = impl_->ensure_standard_pipeline(cmd.key); !ok) return ok;
  if (cmd.shadow_key)
    if (auto ok = impl_->ensure_shadow_pipeline(*cmd.shadow_key); !ok) return ok;
  // Using f here relies on prepare_draw_into not returning true when no frame is open.
  append_draw(*f, record, std::move(cmd));
  return {};
}

RenderResult<void> Renderer::end_frame() { return impl_->finish_frame(nullptr); }
RenderResult<void> Renderer::end_frame_with_overlay(const OverlayPainter& overlay) {
  return impl_->finish_frame(&overlay);
}

void Renderer::resize_targets(std::uint32_t width, std::uint32_t height) {
  // Windowing systems can report a zero size, for example for a minimised window; the old targets
  // are kept then. An unchanged size is ignored as well, to avoid remaking everything.
  if (width == 0 || height == 0 || (width == impl_->width && height == impl_->height)) return;
  impl_->width = width;
  impl_->height = height;
  impl_->create_scene_targets();
  impl_->resize_post_chain();
  // The shadow side depends on the new width and height, so they are stored first. The frame
  // groups need rebuilding only if the map was really replaced.
  if (impl_->make_shadow_map()) impl_->rebuild_frame_groups();
  if (impl_->window) {
    impl_->config.width = width;
    impl_->config.height = height;
    wgpuSurfaceConfigure(impl_->surface.get(), &impl_->config);
  }
}

void Renderer::set_present_mode(bool vsync) {
  // An offscreen renderer has no surface to configure, so the call does nothing there.
  if (!impl_->window) return;
  impl_->config.presentMode = present_mode(vsync, impl_->present_modes);
  wgpuSurfaceConfigure(impl_->surface.get(), &impl_->config);
}

namespace {
// Values not listed, including ones a newer WebGPU header may add, fall to the default rather than
// failing.
const char* backend_name(WGPUBackendType t) {
  switch (t) {
    case WGPUBackendType_Null: return "Null";
    case WGPUBackendType_WebGPU: return "WebGPU";
    case WGPUBackendType_D3D11: return "D3D11";
    case WGPUBackendType_D3D12: return "D3D12";
    case WGPUBackendType_Metal: return "Metal";
    case WGPUBackendType_Vulkan: return "Vulkan";
    case WGPUBackendType_OpenGL: return "OpenGL";
    case WGPUBackendType_OpenGLES: return "OpenGLES";
    default: return "Undefined";
  }
}
const char* device_type_name(WGPUAdapterType t) {
  switch (t) {
    case WGPUAdapterType_DiscreteGPU: return "DiscreteGpu";
    case WGPUAdapterType_IntegratedGPU: return "IntegratedGpu";
    case WGPUAdapterType_CPU: return "Cpu";
    default: return "Other";
  }
}
}  // namespace

AdapterSummary Renderer::gpu_adapter_info() const {
  WGPUAdapterInfo info{};
  AdapterSummary s;
  // If the query fails, the summary is returned with its strings empty.
  if (wgpuAdapterGetInfo(impl_->dev.adapter.get(), &info) == WGPUStatus_Success) {
    s.name = wgpu::text(info.device);
    if (s.name.empty()) s.name = wgpu::text(info.description);
    s.backend = backend_name(info.backendType);
    s.device_type = device_type_name(info.adapterType);
    // The strings in info belong to the WebGPU library. They are freed only after the summary has
    // its own copies, and only when the query succeeded.
    wgpuAdapterInfoFreeMembers(info);
  }
  return s;
}

std::uint32_t Renderer::width() const { return impl_->width; }
std::uint32_t Renderer::height() const { return impl_->height; }
std::uint64_t Renderer::frame_number() const { return impl_->frame_number; }
// Hands out a copy, so reading the messages does not clear them.
std::vector<std::string> Renderer::device_errors() const { return impl_->dev.errors->messages; }
Renderer::CacheCounts Renderer::cache_counts() const {
  return {impl_->modules.size(), impl_->standard_pipelines.size(), impl_->shadow_pipelines.size()};
}
void Renderer::use_cascades(std::optional<ShadowCascades> cascades) {
  impl_->cascade_override = std::move(cascades);
}
void Renderer::set_merge_draws(bool on) { impl_->merge_draws = on; }
RenderResult<void> Renderer::compile_wgsl(const std::string& source, const std::string& label) {
  // A module that compiles is dropped on return; the call serves only to learn whether the text is
  // accepted.
  auto m = impl_->make_module(source, label);
  if (!m) return std::unexpected(m.error());
  return {};
}

}  // namespace kq::render
