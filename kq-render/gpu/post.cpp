// The post chain's targets and its pass onto the final image. Until the exposure, bloom and
// tone-map passes land, one pass copies the linear world colour into the target, whose sRGB
// format encodes it for display.
#include "kq-render/gpu/renderer_impl.hpp"

namespace kq::render {

namespace {
constexpr const char* kPostSource = R"(
@group(0) @binding(0) var world: texture_2d<f32>;

@vertex
fn vs_post(@builtin(vertex_index) index: u32) -> @builtin(position) vec4<f32> {
    let xy = vec2<f32>(f32((index << 1u) & 2u), f32(index & 2u)) * 2.0 - 1.0;
    return vec4<f32>(xy, 0.0, 1.0);
}

@fragment
fn fs_post(@builtin(position) at: vec4<f32>) -> @location(0) vec4<f32> {
    let c = textureLoad(world, vec2<i32>(at.xy), 0);
    return vec4<f32>(c.rgb, 1.0);
}
)";
}  // namespace

void Renderer::Impl::build_post_chain() {
  post.target_format = target_format;
  WGPUBindGroupLayoutEntry e{};
  e.binding = 0;
  e.visibility = WGPUShaderStage_Fragment;
  e.texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
  e.texture.viewDimension = WGPUTextureViewDimension_2D;
  WGPUBindGroupLayoutDescriptor ld{};
  ld.label = wgpu::sv("post");
  ld.entryCount = 1;
  ld.entries = &e;
  post.layout = wgpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(device(), &ld));
  WGPUBindGroupLayout layouts[] = {post.layout.get()};
  WGPUPipelineLayoutDescriptor pld{};
  pld.label = wgpu::sv("post");
  pld.bindGroupLayoutCount = 1;
  pld.bindGroupLayouts = layouts;
  post.pipeline_layout = wgpu::PipelineLayout(wgpuDeviceCreatePipelineLayout(device(), &pld));
  auto m = make_module(kPostSource, "post");
  if (m) post.module = std::move(*m);
  WGPURenderPipelineDescriptor d{};
  d.label = wgpu::sv("post");
  d.layout = post.pipeline_layout.get();
  d.vertex.module = post.module.get();
  d.vertex.entryPoint = wgpu::sv("vs_post");
  d.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  d.primitive.frontFace = WGPUFrontFace_CCW;
  d.primitive.cullMode = WGPUCullMode_None;
  d.multisample.count = 1;
  d.multisample.mask = 0xFFFFFFFF;
  WGPUColorTargetState target{};
  target.format = post.target_format;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fs{};
  fs.module = post.module.get();
  fs.entryPoint = wgpu::sv("fs_post");
  fs.targetCount = 1;
  fs.targets = &target;
  d.fragment = &fs;
  post.pipeline = wgpu::RenderPipeline(wgpuDeviceCreateRenderPipeline(device(), &d));
  resize_post_chain();
}

void Renderer::Impl::resize_post_chain() {
  post.world = make_texture("world", width, height, 1, 1, WGPUTextureFormat_RGBA16Float,
                            WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding |
                                WGPUTextureUsage_CopySrc);
  post.world_view = make_view(post.world.get());
  WGPUBindGroupEntry e{};
  e.binding = 0;
  e.textureView = post.world_view.get();
  WGPUBindGroupDescriptor d{};
  d.label = wgpu::sv("post");
  d.layout = post.layout.get();
  d.entryCount = 1;
  d.entries = &e;
  post.bind_group = wgpu::BindGroup(wgpuDeviceCreateBindGroup(device(), &d));
}

void Renderer::Impl::record_post_chain(WGPUCommandEncoder encoder, WGPUTextureView target_view) {
  WGPURenderPassColorAttachment color{};
  color.view = target_view;
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  color.loadOp = WGPULoadOp_Clear;
  color.storeOp = WGPUStoreOp_Store;
  color.clearValue = {0, 0, 0, 1};
  WGPURenderPassDescriptor rp{};
  rp.label = wgpu::sv("post");
  rp.colorAttachmentCount = 1;
  rp.colorAttachments = &color;
  wgpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &rp));
  wgpuRenderPassEncoderSetPipeline(pass.get(), post.pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, post.bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace kq::render
