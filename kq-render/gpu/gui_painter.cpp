/*
 * Draws GUI meshes over an existing picture with WebGPU, letting multiply callbacks take their
 * turn between the meshes. Textures are uploaded under caller-chosen ids; update_buffers then
 * fills the shared vertex, index and screen buffers and prepares the callbacks, and render records
 * one pass that looks up what those calls left in the state. So textures and buffers must be in
 * place before render, and the encoder is submitted by the caller afterwards. Commands whose
 * texture is unknown or whose clip is empty are skipped.
 */
#include "kq-render/gpu/gui_painter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "kq-render/gpu/renderer_impl.hpp"

namespace kq::render {

namespace {
// Positions arrive in points with y down and are mapped to clip space with y up: on an 800 by 600
// screen, (400, 150) gives x = 2*400/800 - 1 = 0 and y = 1 - 2*150/600 = 0.5. The bindings and the
// 16-byte Screen block must match the layouts and the float array built in C++. WGSL's select
// takes the value for false first, so the low branch applies below the threshold.
constexpr const char* kGuiSource = R"(
struct Screen {
    size: vec2<f32>,
    srgb: f32,
    pad: f32,
};
@group(0) @binding(0) var<uniform> screen: Screen;
@group(1) @binding(0) var image: texture_2d<f32>;
@group(1) @binding(1) var filtering: sampler;

struct Out {
    @builtin(position) pos: vec4<f32>,
    @location(0) uv: vec2<f32>,
    @location(1) colour: vec4<f32>,
};

@vertex
fn vs(@location(0) position: vec2<f32>, @location(1) uv: vec2<f32>,
      @location(2) colour: vec4<f32>) -> Out {
    var out: Out;
    out.pos = vec4<f32>(2.0 * position.x / screen.size.x - 1.0,
                        1.0 - 2.0 * position.y / screen.size.y, 0.0, 1.0);
    out.uv = uv;
    out.colour = colour;
    return out;
}

fn linear_from_gamma(c: vec3<f32>) -> vec3<f32> {
    let low = c / 12.92;
    let high = pow((c + 0.055) / 1.055, vec3<f32>(2.4));
    return select(high, low, c < vec3<f32>(0.04045));
}

@fragment
fn fs(in: Out) -> @location(0) vec4<f32> {
    // Colours and pictures are gamma-encoded; an sRGB target encodes again on writing.
    var c = in.colour * textureSample(image, filtering, in.uv);
    if (screen.srgb > 0.5) {
        c = vec4<f32>(linear_from_gamma(c.rgb), c.a);
    }
    return c;
}
)";

// The group ties the view and sampler together for drawing; the size is kept because partial
// updates are checked against it.
struct GuiTexture {
  wgpu::Texture texture;
  wgpu::TextureView view;
  wgpu::Sampler sampler;
  wgpu::BindGroup group;
  std::uint32_t width = 0, height = 0;
};

// Doubles the capacity until it holds the need, so a slowly growing GUI does not reallocate on
// each update. From 0 with a need of 10000 it goes 4096, 8192, 16384; a need of 0 still gives
// 4096.
std::uint64_t grown(std::uint64_t have, std::uint64_t need) {
  std::uint64_t n = std::max<std::uint64_t>(have, 4096);
  while (n < need) n *= 2;
  return n;
}

}  // namespace

struct GuiDevicePainter::State {
  WGPUDevice device = nullptr;
  wgpu::RenderPipeline pipeline;
  wgpu::BindGroupLayout screen_layout, texture_layout;
  wgpu::Buffer screen;
  wgpu::BindGroup screen_group;
  wgpu::Buffer vertices, indices;
  // Capacities in bytes, not the amount in use; they only grow.
  std::uint64_t vertex_size = 0, index_size = 0;
  std::unordered_map<std::uint64_t, GuiTexture> textures;
  CallbackResources callbacks;
  // Fixed by the target format at construction and sent to the shader with the screen size.
  bool srgb = false;
};

GuiDevicePainter::GuiDevicePainter(void* device_handle, std::uint32_t format_code)
    : s_(std::make_unique<State>()) {
  auto device = static_cast<WGPUDevice>(device_handle);
  auto format = static_cast<WGPUTextureFormat>(format_code);
  s_->device = device;

  WGPUBindGroupLayoutEntry se{};
  se.binding = 0;
  // The vertex stage reads the size and the fragment stage reads the srgb flag, so both need
  // access.
  se.visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  se.buffer.type = WGPUBufferBindingType_Uniform;
  se.buffer.minBindingSize = 16;
  WGPUBindGroupLayoutDescriptor sld{};
  sld.label = wgpu::sv("gui screen");
  sld.entryCount = 1;
  sld.entries = &se;
  s_->screen_layout = wgpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(device, &sld));
  WGPUBindGroupLayoutEntry te[2]{};
  te[0].binding = 0;
  te[0].visibility = WGPUShaderStage_Fragment;
  te[0].texture.sampleType = WGPUTextureSampleType_Float;
  te[0].texture.viewDimension = WGPUTextureViewDimension_2D;
  te[1].binding = 1;
  te[1].visibility = WGPUShaderStage_Fragment;
  te[1].sampler.type = WGPUSamplerBindingType_Filtering;
  WGPUBindGroupLayoutDescriptor tld{};
  tld.label = wgpu::sv("gui texture");
  tld.entryCount = 2;
  tld.entries = te;
  s_->texture_layout = wgpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(device, &tld));
  // The position in this array is the group number in the shader: screen is group 0 and texture is
  // group 1. Keeping them apart lets a draw change its texture without touching the screen
  // binding.
  WGPUBindGroupLayout layouts[] = {s_->screen_layout.get(), s_->texture_layout.get()};
  WGPUPipelineLayoutDescriptor pld{};
  pld.label = wgpu::sv("gui");
  pld.bindGroupLayoutCount = 2;
  pld.bindGroupLayouts = layouts;
  wgpu::PipelineLayout pipeline_layout(wgpuDeviceCreatePipelineLayout(device, &pld));

  WGPUBufferDescriptor bd{};
  bd.label = wgpu::sv("gui screen");
  bd.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  bd.size = 16;
  s_->screen = wgpu::Buffer(wgpuDeviceCreateBuffer(device, &bd));
  WGPUBindGroupEntry ge{};
  ge.binding = 0;
  ge.buffer = s_->screen.get();
  ge.size = 16;
  WGPUBindGroupDescriptor gd{};
  gd.label = wgpu::sv("gui screen");
  gd.layout = s_->screen_layout.get();
  gd.entryCount = 1;
  gd.entries = &ge;
  s_->screen_group = wgpu::BindGroup(wgpuDeviceCreateBindGroup(device, &gd));

  // Premultiplied alpha: colours already carry their coverage.
  WGPUBlendState blend{};
  // Result is source + target * (1 - source alpha): a half-covered white, stored as 0.5, over 0.2
  // gives 0.5 + 0.2 * 0.5 = 0.6. Multiplying the source by alpha here would apply coverage twice.
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  // Coverage accumulates: 0.5 over 0.5 gives 0.5 * (1 - 0.5) + 0.5 = 0.75, and an opaque target
  // stays opaque.
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_OneMinusDstAlpha, WGPUBlendFactor_One};
  // Unorm8x4 turns the four colour bytes into floats from 0 to 1, which is why the vertex can stay
  // at 20 bytes.
  s_->pipeline = make_screen_pipeline(device, "gui", kGuiSource, pipeline_layout.get(), format,
                                      WGPUVertexFormat_Unorm8x4, sizeof(GuiPaintVertex), blend);

  // Callbacks are painted inside the same pass as the meshes, so their pipeline must be made for
  // the same target format.
  create_multiply_pipeline(s_->callbacks, device_handle, format_code);
  s_->srgb = is_srgb_format(format);
}

GuiDevicePainter::~GuiDevicePainter() = default;

CallbackResources& GuiDevicePainter::callback_resources() { return s_->callbacks; }

bool GuiDevicePainter::has_texture(std::uint64_t id) const { return s_->textures.contains(id); }

// An unknown id is ignored. Later commands that still name a freed id are skipped by render.
void GuiDevicePainter::free_texture(std::uint64_t id) { s_->textures.erase(id); }

void GuiDevicePainter::set_texture(void* queue_handle, std::uint64_t id, bool whole, std::uint32_t x,
                                   std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                   std::span<const std::uint8_t> pixels,
                                   const GuiTextureOptions& options) {
  auto queue = static_cast<WGPUQueue>(queue_handle);
  // Empty sizes and pixel spans that are too short leave the present texture as it was. The
  // product is widened to size_t before multiplying; a 2 by 3 image needs 24 bytes.
  if (width == 0 || height == 0 || pixels.size() < std::size_t{width} * height * 4) return;
  if (!whole) {
    auto found = s_->textures.find(id);
    // A partial update outside the texture would fail validation; it is left out.
    if (found == s_->textures.end() || x + width > found->second.width || y + height > found->second.height)
      return;
    // Writing in place keeps the view, sampler and bind group valid. The options are not looked at
    // here, so a change of filter or wrapping needs a whole upload.
    write_rgba8_pixels(queue, found->second.texture.get(), x, y, width, height, pixels);
    return;
  }
  GuiTexture t;
  t.width = width;
  t.height = height;
  t.texture = make_rgba8_texture(s_->device, "gui", width, height);
  write_rgba8_pixels(queue, t.texture.get(), 0, 0, width, height, pixels);
  t.view = wgpu::TextureView(wgpuTextureCreateView(t.texture.get(), nullptr));
  WGPUSamplerDescriptor sd{};
  sd.label = wgpu::sv("gui");
  const WGPUAddressMode wrap = options.clamp ? WGPUAddressMode_ClampToEdge : WGPUAddressMode_Repeat;
  sd.addressModeU = sd.addressModeV = wrap;
  sd.addressModeW = WGPUAddressMode_ClampToEdge;
  sd.magFilter = options.linear_magnification ? WGPUFilterMode_Linear : WGPUFilterMode_Nearest;
  sd.minFilter = options.linear_minification ? WGPUFilterMode_Linear : WGPUFilterMode_Nearest;
  sd.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  sd.lodMaxClamp = 32.0f;
  // The descriptor starts zeroed, and WebGPU requires an anisotropy of at least 1.
  sd.maxAnisotropy = 1;
  t.sampler = wgpu::Sampler(wgpuDeviceCreateSampler(s_->device, &sd));
  WGPUBindGroupEntry e[2]{};
  e[0].binding = 0;
  e[0].textureView = t.view.get();
  e[1].binding = 1;
  e[1].sampler = t.sampler.get();
  WGPUBindGroupDescriptor gd{};
  gd.label = wgpu::sv("gui");
  gd.layout = s_->texture_layout.get();
  gd.entryCount = 2;
  gd.entries = e;
  t.group = wgpu::BindGroup(wgpuDeviceCreateBindGroup(s_->device, &gd));
  // The new entry is complete before it takes the id, so the map does not hold a half-built
  // texture.
  s_->textures.insert_or_assign(id, std::move(t));
}

// Queue writes take effect before command buffers submitted after them. Call this before
// submitting the pass that uses the data; a second call before that submission would overwrite the
// first one's data for both passes.
void GuiDevicePainter::update_buffers(void* queue_handle, std::span<const GuiPaintVertex> vertices,
                                      std::span<const std::uint32_t> indices, float points_width,
                                      float points_height,
                                      std::span<const MultiplyCallback* const> callbacks) {
  auto queue = static_cast<WGPUQueue>(queue_handle);
  auto ensure = [&](wgpu::Buffer& buffer, std::uint64_t& have, std::uint64_t need, WGPUBufferUsage usage,
                    const char* label) {
    // A missing buffer is created even when nothing is needed, so an empty GUI still has buffers
    // for render to bind.
    if (need <= have && buffer) return;
    // Old contents are not carried over, since the whole span is written again below. For 300
    // vertices the need is 6000 bytes and a fresh buffer gets 8192.
    have = grown(have, need);
    WGPUBufferDescriptor bd{};
    bd.label = wgpu::sv(label);
    bd.usage = usage | WGPUBufferUsage_CopyDst;
    bd.size = have;
    buffer = wgpu::Buffer(wgpuDeviceCreateBuffer(s_->device, &bd));
  };
  const std::uint64_t vbytes = vertices.size_bytes(), ibytes = indices.size_bytes();
  ensure(s_->vertices, s_->vertex_size, vbytes, WGPUBufferUsage_Vertex, "gui vertices");
  ensure(s_->indices, s_->index_size, ibytes, WGPUBufferUsage_Index, "gui indices");
  if (vbytes > 0) wgpuQueueWriteBuffer(queue, s_->vertices.get(), 0, vertices.data(), vbytes);
  if (ibytes > 0) wgpuQueueWriteBuffer(queue, s_->indices.get(), 0, indices.data(), ibytes);
  // Laid out as the shader's Screen block: size, srgb flag, padding. The lower bound of 1 keeps
  // the vertex stage from dividing by zero.
  const float screen[4] = {std::max(points_width, 1.0f), std::max(points_height, 1.0f), s_->srgb ? 1.0f : 0.0f, 0};
  wgpuQueueWriteBuffer(queue, s_->screen.get(), 0, screen, sizeof screen);
  // Uploads happen here because render receives no queue; it can only paint callbacks that were
  // prepared.
  for (const MultiplyCallback* cb : callbacks) prepare_multiply(s_->callbacks, *cb, s_->device, queue_handle);
}

void GuiDevicePainter::render(void* encoder, void* view, std::uint32_t width, std::uint32_t height,
                              std::span<const GuiPaintCommand> commands, std::string_view label) {
  wgpu::RenderPassEncoder pass = begin_loading_pass(static_cast<WGPUCommandEncoder>(encoder),
                                                    static_cast<WGPUTextureView>(view), label);
  WGPURenderPassEncoder p = pass.get();
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  // Pixel rectangle within the target, or none when nothing of it is inside.
  auto inside = [&](const std::array<float, 4>& r) -> std::optional<std::array<std::uint32_t, 4>> {
    // Rounds outward so partly covered pixels are kept, then clamps, since WebGPU rejects a
    // scissor that leaves the target. On 800 by 600, (-5.5, 10.2, 100.3, 900) becomes corners (0,
    // 10) and (101, 600), returned as x 0, y 10, width 101, height 590.
    const float x0 = std::clamp(std::floor(r[0]), 0.0f, fw), y0 = std::clamp(std::floor(r[1]), 0.0f, fh);
    const float x1 = std::clamp(std::ceil(r[2]), 0.0f, fw), y1 = std::clamp(std::ceil(r[3]), 0.0f, fh);
    // The negated comparisons also count a NaN edge as empty.
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    return std::array<std::uint32_t, 4>{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                                        static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};
  };
  // True while the pass holds the GUI pipeline, viewport, screen group and buffers, so consecutive
  // meshes set them once.
  bool bound = false;
  for (const GuiPaintCommand& c : commands) {
    auto scissor = inside(c.clip);
    if (!scissor) continue;
    if (c.callback) {
      auto rect = inside(c.callback_rect);
      if (!rect) continue;
      // The multiply shader takes positions directly in clip space, so the viewport is what places
      // its shape in the callback's rectangle; the scissor then cuts it to the command's clip.
      wgpuRenderPassEncoderSetViewport(p, static_cast<float>((*rect)[0]), static_cast<float>((*rect)[1]),
                                       static_cast<float>((*rect)[2]), static_cast<float>((*rect)[3]), 0, 1);
      wgpuRenderPassEncoderSetScissorRect(p, (*scissor)[0], (*scissor)[1], (*scissor)[2], (*scissor)[3]);
      paint_multiply(s_->callbacks, *c.callback, p);
      bound = false;  // the callback set its own pipeline and viewport
      continue;
    }
    auto texture = s_->textures.find(c.texture);
    if (texture == s_->textures.end() || c.index_count == 0) continue;
    if (!bound) {
      // Painting a callback replaces group 0 and vertex slot 0 as well as the pipeline, so the
      // full set is restored and not just the viewport.
      wgpuRenderPassEncoderSetViewport(p, 0, 0, fw, fh, 0, 1);
      wgpuRenderPassEncoderSetPipeline(p, s_->pipeline.get());
      wgpuRenderPassEncoderSetBindGroup(p, 0, s_->screen_group.get(), 0, nullptr);
      wgpuRenderPassEncoderSetVertexBuffer(p, 0, s_->vertices.get(), 0, WGPU_WHOLE_SIZE);
      wgpuRenderPassEncoderSetIndexBuffer(p, s_->indices.get(), WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
      bound = true;
    }
    wgpuRenderPassEncoderSetScissorRect(p, (*scissor)[0], (*scissor)[1], (*scissor)[2], (*scissor)[3]);
    wgpuRenderPassEncoderSetBindGroup(p, 1, texture->second.group.get(), 0, nullptr);
    // The base vertex is added to each index, so a mesh may number its vertices from 0 wherever
    // they lie in the shared buffer.
    wgpuRenderPassEncoderDrawIndexed(p, c.index_count, 1, c.first_index, c.base_vertex, 0);
  }
  wgpuRenderPassEncoderEnd(p);
}

}  // namespace kq::render
