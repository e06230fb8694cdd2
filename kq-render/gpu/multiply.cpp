/*
 * Darkens the picture already in a target by multiplying it with textured, coloured shapes. The
 * pipeline and its caches are created once and stored in the CallbackResources; preparing a
 * callback uploads its image and vertices there, and painting finds them again by image id and
 * callback key. Preparation must therefore come before painting, and both do nothing until the
 * pipeline exists. The callbacks can run in a pass of their own or inside one the caller has open.
 * The pipeline builder at the end also serves the GUI painter.
 */
#include "kq-render/gpu/multiply.hpp"

#include <cstring>

#include "kq-render/gpu/renderer_impl.hpp"

namespace kq::render {

namespace {
// The factor is (1 - a) + rgb * a: a grey of 0.5 with alpha 0.5 gives 0.5 + 0.25 = 0.75. An sRGB
// target blends in linear light, so the factor is raised to 2.2 there to darken about as much as
// it would on gamma-encoded values; 0.5 becomes roughly 0.22.
constexpr const char* kMultiplySource = R"(
@group(0) @binding(0) var image: texture_2d<f32>;
@group(0) @binding(1) var filtering: sampler;
@group(0) @binding(2) var<uniform> linear: vec4<f32>;

struct Out {
    @builtin(position) pos: vec4<f32>,
    @location(0) uv: vec2<f32>,
    @location(1) colour: vec4<f32>,
};

@vertex
fn vs(@location(0) position: vec2<f32>, @location(1) uv: vec2<f32>,
      @location(2) colour: vec4<f32>) -> Out {
    var out: Out;
    out.pos = vec4<f32>(position, 0.0, 1.0);
    out.uv = uv;
    out.colour = colour;
    return out;
}

@fragment
fn fs(in: Out) -> @location(0) vec4<f32> {
    let c = textureSample(image, filtering, in.uv) * in.colour;
    // 1 where the shape is transparent, its colour where opaque.
    var f = vec3<f32>(1.0 - c.a) + c.rgb * c.a;
    if (linear.x > 0.5) {
        f = pow(f, vec3<f32>(2.2));
    }
    return vec4<f32>(f, 1.0);
}
)";

struct ImageEntry {
  wgpu::Texture texture;
  wgpu::TextureView view;
  wgpu::BindGroup group;
};
// The count is needed at draw time, and the stamp records which stamp the callback carried when it
// was last prepared.
struct VertexEntry {
  wgpu::Buffer buffer;
  std::uint32_t count = 0;
  std::uint64_t stamp = 0;
};
}  // namespace

// Images are keyed by image id and vertices by callback key, so several callbacks can share one
// uploaded picture.
struct MultiplyResources {
  wgpu::RenderPipeline pipeline;
  wgpu::BindGroupLayout layout;
  wgpu::Sampler sampler;
  wgpu::Buffer uniform;
  std::unordered_map<std::uint64_t, ImageEntry> images;
  std::unordered_map<std::uint64_t, VertexEntry> vertices;
};

// The pipeline fits one target format, so resources used with another format need their own call.
void create_multiply_pipeline(CallbackResources& resources, void* device_handle,
                              std::uint32_t format_code) {
  auto device = static_cast<WGPUDevice>(device_handle);
  auto format = static_cast<WGPUTextureFormat>(format_code);
  auto r = std::make_shared<MultiplyResources>();

  WGPUBindGroupLayoutEntry e[3]{};
  e[0].binding = 0;
  e[0].visibility = WGPUShaderStage_Fragment;
  e[0].texture.sampleType = WGPUTextureSampleType_Float;
  e[0].texture.viewDimension = WGPUTextureViewDimension_2D;
  e[1].binding = 1;
  e[1].visibility = WGPUShaderStage_Fragment;
  e[1].sampler.type = WGPUSamplerBindingType_Filtering;
  e[2].binding = 2;
  e[2].visibility = WGPUShaderStage_Fragment;
  e[2].buffer.type = WGPUBufferBindingType_Uniform;
  e[2].buffer.minBindingSize = 16;
  WGPUBindGroupLayoutDescriptor ld{};
  ld.label = wgpu::sv("multiply");
  ld.entryCount = 3;
  ld.entries = e;
  r->layout = wgpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(device, &ld));
  WGPUBindGroupLayout layouts[] = {r->layout.get()};
  WGPUPipelineLayoutDescriptor pld{};
  pld.label = wgpu::sv("multiply");
  pld.bindGroupLayoutCount = 1;
  pld.bindGroupLayouts = layouts;
  wgpu::PipelineLayout pipeline_layout(wgpuDeviceCreatePipelineLayout(device, &pld));

  WGPUSamplerDescriptor sd{};
  sd.label = wgpu::sv("multiply");
  sd.addressModeU = sd.addressModeV = WGPUAddressMode_Repeat;
  sd.addressModeW = WGPUAddressMode_ClampToEdge;
  sd.magFilter = sd.minFilter = WGPUFilterMode_Linear;
  sd.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  sd.lodMaxClamp = 32.0f;
  sd.maxAnisotropy = 1;
  r->sampler = wgpu::Sampler(wgpuDeviceCreateSampler(device, &sd));

  // The flag is 1 when the format differs from its non-sRGB variant. It depends on the format
  // alone, so the uniform is written once and shared by the bind groups of all images.
  const float linear[4] = {non_srgb_variant(format) != format ? 1.0f : 0.0f, 0, 0, 0};
  r->uniform = make_buffer_holding(device, "multiply", WGPUBufferUsage_Uniform,
                                   std::as_bytes(std::span(linear)));

  // The picture beneath is multiplied by the factor and keeps its alpha.
  WGPUBlendState blend{};
  // Computes source * target + target * 0: a factor of 0.75 over 0.4 leaves 0.3, and a factor of 1
  // changes nothing.
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_Dst, WGPUBlendFactor_Zero};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
  // Colours are four floats here, where the GUI's are four bytes; the vertex stride changes with
  // them.
  r->pipeline = make_screen_pipeline(device, "multiply", kMultiplySource, pipeline_layout.get(), format,
                                     WGPUVertexFormat_Float32x4, sizeof(MultiplyVertex), blend);
  // From here on prepare_multiply and paint_multiply can find the resources by their type.
  resources.insert(std::move(r));
}

// Images and vertices are treated differently: a picture is uploaded the first time its id is
// seen, while the vertices are uploaded again on each call.
void prepare_multiply(CallbackResources& resources, const MultiplyCallback& cb, void* device_handle,
                      void* queue_handle) {
  MultiplyResources* r = resources.get<MultiplyResources>();
  if (!r) return;
  auto device = static_cast<WGPUDevice>(device_handle);
  auto queue = static_cast<WGPUQueue>(queue_handle);
  // Only the id is compared, so changed pixels under a known id are not uploaded; a changed
  // picture needs a new id.
  if (!r->images.contains(cb.image.id)) {
    // WebGPU does not allow textures of zero size, so an empty image becomes a single transparent
    // pixel.
    std::uint32_t w = std::max(cb.image.width, 1u), h = std::max(cb.image.height, 1u);
    // Pixels missing from a short image stay transparent (a factor of 1).
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 0);
    // Copies the shorter of the two lengths: a 2 by 2 image needs 16 bytes, so with 12 given the
    // last pixel stays zero, and bytes beyond 16 would be ignored.
    if (cb.image.width > 0 && cb.image.height > 0)
      std::memcpy(pixels.data(), cb.image.pixels.data(), std::min(pixels.size(), cb.image.pixels.size()));
    ImageEntry entry;
    entry.texture = make_rgba8_texture(device, "multiply", w, h);
    write_rgba8_pixels(queue, entry.texture.get(), 0, 0, w, h, pixels);
    entry.view = wgpu::TextureView(wgpuTextureCreateView(entry.texture.get(), nullptr));
    WGPUBindGroupEntry e[3]{};
    e[0].binding = 0;
    e[0].textureView = entry.view.get();
    e[1].binding = 1;
    e[1].sampler = r->sampler.get();
    e[2].binding = 2;
    e[2].buffer = r->uniform.get();
    e[2].size = 16;
    WGPUBindGroupDescriptor gd{};
    gd.label = wgpu::sv("multiply");
    gd.layout = r->layout.get();
    gd.entryCount = 3;
    gd.entries = e;
    entry.group = wgpu::BindGroup(wgpuDeviceCreateBindGroup(device, &gd));
    r->images.emplace(cb.image.id, std::move(entry));
  }
  // Runs before the new entry goes in, with the stamp that entry will carry. The image map is not
  // passed, so pictures stay cached.
  drop_stale_entries(r->vertices, cb.stamp);
  VertexEntry v;
  v.buffer = make_buffer_holding(device, "multiply", WGPUBufferUsage_Vertex,
                                 std::as_bytes(std::span(cb.vertices)));
  v.count = static_cast<std::uint32_t>(cb.vertices.size());
  v.stamp = cb.stamp;
  // One entry per key: if two callbacks with the same key are prepared before painting, both draw
  // the later one's vertices.
  r->vertices.insert_or_assign(cb.key, std::move(v));
}

// Needs an open pass. Viewport and scissor are left as the caller set them, while the pipeline,
// group 0 and vertex slot 0 are replaced. A callback that was not prepared is passed over
// silently.
void paint_multiply(CallbackResources& resources, const MultiplyCallback& cb, void* pass_handle) {
  MultiplyResources* r = resources.get<MultiplyResources>();
  if (!r) return;
  auto image = r->images.find(cb.image.id);
  auto vertices = r->vertices.find(cb.key);
  if (image == r->images.end() || vertices == r->vertices.end()) return;
  auto pass = static_cast<WGPURenderPassEncoder>(pass_handle);
  wgpuRenderPassEncoderSetPipeline(pass, r->pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, image->second.group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices->second.buffer.get(), 0, WGPU_WHOLE_SIZE);
  // No index buffer is used, so each three vertices in a row form one triangle.
  wgpuRenderPassEncoderDraw(pass, vertices->second.count, 1, 0, 0);
}

// Uploads for all callbacks come first, then one pass draws them in span order. No viewport is
// set, so clip space covers the whole target, unlike in the GUI pass. The caller still has to
// finish and submit the encoder.
void run_multiply_pass(CallbackResources& resources, std::span<const MultiplyCallback> callbacks,
                       const OverlayTarget& target) {
  for (const MultiplyCallback& cb : callbacks) prepare_multiply(resources, cb, target.device, target.queue);
  wgpu::RenderPassEncoder pass = begin_loading_pass(static_cast<WGPUCommandEncoder>(target.encoder),
                                                    static_cast<WGPUTextureView>(target.view), "multiply");
  for (const MultiplyCallback& cb : callbacks) paint_multiply(resources, cb, pass.get());
  wgpuRenderPassEncoderEnd(pass.get());
}

// Gives the number of cached images, then of vertex buffers, or zeros when no pipeline was
// created.
MultiplyCounts multiply_counts(CallbackResources& resources) {
  MultiplyResources* r = resources.get<MultiplyResources>();
  if (!r) return {};
  return {r->images.size(), r->vertices.size()};
}


// The shader source must name its entry points vs and fs and take position, texture coordinates
// and colour at locations 0, 1 and 2. Only the colour format, stride, blending and bind groups
// differ between callers.
wgpu::RenderPipeline make_screen_pipeline(WGPUDevice device, const char* label, const char* source,
                                          WGPUPipelineLayout layout, WGPUTextureFormat format,
                                          WGPUVertexFormat colour_format, std::uint64_t stride,
                                          const WGPUBlendState& blend) {
  WGPUShaderSourceWGSL wgsl{};
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = wgpu::sv(source);
  WGPUShaderModuleDescriptor md{};
  md.nextInChain = &wgsl.chain;
  md.label = wgpu::sv(label);
  wgpu::ShaderModule module(wgpuDeviceCreateShaderModule(device, &md));

  WGPUVertexAttribute attributes[3]{};
  // Fields are chain, format, byte offset and shader location. Two pairs of floats fill bytes 0 to
  // 15, so colour starts at 16 in any vertex type used here.
  attributes[0] = {nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  attributes[1] = {nullptr, WGPUVertexFormat_Float32x2, 8, 1};
  attributes[2] = {nullptr, colour_format, 16, 2};
  WGPUVertexBufferLayout vbl{};
  vbl.stepMode = WGPUVertexStepMode_Vertex;
  vbl.arrayStride = stride;
  vbl.attributeCount = 3;
  vbl.attributes = attributes;
  WGPURenderPipelineDescriptor d{};
  d.label = wgpu::sv(label);
  d.layout = layout;
  d.vertex.module = module.get();
  d.vertex.entryPoint = wgpu::sv("vs");
  d.vertex.bufferCount = 1;
  d.vertex.buffers = &vbl;
  d.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  d.primitive.frontFace = WGPUFrontFace_CCW;
  // Without culling, triangles show whichever way they wind, so callers need not keep an order.
  d.primitive.cullMode = WGPUCullMode_None;
  d.multisample.count = 1;
  // A zeroed mask would discard every sample, so it has to be set. No depth state is given, which
  // ties these pipelines to passes without a depth attachment.
  d.multisample.mask = 0xFFFFFFFF;
  WGPUColorTargetState target{};
  target.format = format;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fs{};
  fs.module = module.get();
  fs.entryPoint = wgpu::sv("fs");
  fs.targetCount = 1;
  fs.targets = &target;
  d.fragment = &fs;
  return wgpu::RenderPipeline(wgpuDeviceCreateRenderPipeline(device, &d));
}

}  // namespace kq::render
