// The post chain on the device: targets, pipelines, per-pass uniforms and bind groups, and the
// recording of the passes the frame's plan asks for.
#include <algorithm>

#include "kq-render/gpu/bind_layouts.hpp"
#include "kq-render/gpu/renderer_impl.hpp"
#include "kq-render/gpu/shader.hpp"

namespace kq::render {

namespace {
// Builds a table-driven chain of full-screen passes and records the ones a frame's plan selects.
// Building makes the fixed objects and targets first and ends with the resize step, which makes
// the window-sized targets and then the bind groups over all the views. Two 1x1 adapted textures
// take turns: one holds the earlier value while the other is written, and post.current names the
// newer one. Recording uploads the uniforms, flips that index when luminance is measured, then
// runs the passes in plan order.
constexpr WGPUTextureFormat kHalf = WGPUTextureFormat_RGBA16Float;
}  // namespace

// Needs the device, target_format, width and height to be set. Pipelines that write the output are
// tied to target_format, so another format needs a new build.
void Renderer::Impl::build_post_chain() {
  post.target_format = target_format;
  std::vector<WGPUBindGroupLayoutEntry> entries = post_layout_entries();
  WGPUBindGroupLayoutDescriptor ld{};
  ld.label = wgpu::sv("post");
  ld.entryCount = entries.size();
  ld.entries = entries.data();
  post.layout = wgpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(device(), &ld));
  WGPUBindGroupLayout layouts[] = {post.layout.get()};
  WGPUPipelineLayoutDescriptor pld{};
  pld.label = wgpu::sv("post");
  pld.bindGroupLayoutCount = 1;
  pld.bindGroupLayouts = layouts;
  post.pipeline_layout = wgpu::PipelineLayout(wgpuDeviceCreatePipelineLayout(device(), &pld));

  WGPUSamplerDescriptor sd{};
  sd.label = wgpu::sv("post");
  // Blur taps beyond the border repeat the edge pixel instead of wrapping to the opposite side.
  sd.addressModeU = sd.addressModeV = sd.addressModeW = WGPUAddressMode_ClampToEdge;
  sd.magFilter = sd.minFilter = WGPUFilterMode_Linear;
  sd.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  sd.lodMinClamp = 0.0f;
  sd.lodMaxClamp = 32.0f;
  sd.maxAnisotropy = 1;
  post.sampler = wgpu::Sampler(wgpuDeviceCreateSampler(device(), &sd));

  auto m = make_module(std::string(wgsl_post_source()), "post");
  if (m) post.module = std::move(*m);
  // One pipeline per entry point; passes sharing an entry point share its pipeline object.
  std::unordered_map<std::string_view, std::size_t> first_of;
  for (std::size_t i = 0; i < kPostPasses; ++i) {
    const PostPass& p = post_passes()[i];
    if (auto it = first_of.find(p.entry); it != first_of.end()) {
      // The shared pipeline has the colour format of the first pass with this entry, so passes
      // sharing an entry must either all write the output or all write half-float targets.
      post.pipelines[i] = post.pipelines[it->second];
      continue;
    }
    first_of.emplace(p.entry, i);
    WGPURenderPipelineDescriptor d{};
    d.label = wgpu::sv("post");
    d.layout = post.pipeline_layout.get();
    d.vertex.module = post.module.get();
    d.vertex.entryPoint = wgpu::sv("vs_screen");
    d.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    d.primitive.frontFace = WGPUFrontFace_CCW;
    d.primitive.cullMode = WGPUCullMode_None;
    // No depth state is set, matching post_pass, which attaches colour only.
    d.multisample.count = 1;
    d.multisample.mask = 0xFFFFFFFF;
    WGPUColorTargetState target{};
    target.format = p.writes == PostTarget::Output ? post.target_format : kHalf;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fs{};
    fs.module = post.module.get();
    fs.entryPoint = wgpu::sv(p.entry);
    fs.targetCount = 1;
    fs.targets = &target;
    d.fragment = &fs;
    post.pipelines[i] = wgpu::RenderPipeline(wgpuDeviceCreateRenderPipeline(device(), &d));
  }
  // One buffer per pass: queue writes take effect before the submitted commands run, so a single
  // shared buffer would show every pass the last record written.
  for (auto& b : post.uniforms)
    b = make_buffer("post uniforms", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                    sizeof(PostUniforms));
  constexpr WGPUTextureUsage kUse = WGPUTextureUsage_RenderAttachment |
                                    WGPUTextureUsage_TextureBinding;
  // Made once: resize_post_chain stops before Lum256, so these targets keep their size when the
  // window changes.
  for (auto t : {PostTarget::Lum256, PostTarget::Lum64, PostTarget::Lum16, PostTarget::Lum4,
                 PostTarget::Lum1}) {
    auto size = post_target_size(t, width, height);
    auto i = static_cast<std::size_t>(t);
    post.textures[i] = make_texture("luminance", size.width, size.height, 1, 1, kHalf, kUse);
    post.views[i] = make_view(post.textures[i].get());
  }
  // A pass cannot sample the texture it renders to, so the previous value needs a texture of its
  // own.
  for (int i = 0; i < 2; ++i) {
    post.adapted[i] = make_texture("adapted", 1, 1, 1, 1, kHalf, kUse);
    post.adapted_views[i] = make_view(post.adapted[i].get());
  }
  resize_post_chain();
}

void Renderer::Impl::resize_post_chain() {
  // With an unchanged size the targets, and the bind groups that refer to them, stay in use.
  if (post.world && post.width == width && post.height == height) return;
  post.width = width;
  post.height = height;
  // Unlike the chain's other targets, this one can also be the source of a texture copy.
  post.world = make_texture("world", width, height, 1, 1, kHalf,
                            WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding |
                                WGPUTextureUsage_CopySrc);
  post.world_view = make_view(post.world.get());
  // Slot 0 holds the same texture as post.world, so looking up a target by its number finds the
  // world picture too; both must be replaced together.
  post.textures[0] = post.world;
  post.views[0] = post.world_view;
  // Relies on the enumerator order: window-sized targets have numbers from 1 up to, but not
  // including, Lum256. One added after it would not be resized.
  for (std::size_t i = 1; i < static_cast<std::size_t>(PostTarget::Lum256); ++i) {
    auto t = static_cast<PostTarget>(i);
    auto size = post_target_size(t, width, height);
    post.textures[i] = make_texture(post_target_label(t), size.width, size.height, 1, 1, kHalf,
                                    WGPUTextureUsage_RenderAttachment |
                                        WGPUTextureUsage_TextureBinding);
    post.views[i] = make_view(post.textures[i].get());
  }
  // Bind groups hold on to the views they were made with, so they are remade whenever a view is
  // replaced.
  make_post_bind_groups();
}

void Renderer::Impl::make_post_bind_groups() {
  // Both sets are made ahead, so a frame only picks one by post.current. In set 1 the adapting
  // pass reads texture 0 and writes texture 1, while the others read texture 1.
  for (int current = 0; current < 2; ++current)
    for (std::size_t i = 0; i < kPostPasses; ++i) {
      const PostPass& p = post_passes()[i];
      // Pass 9 reads the texture it adapts from; every other pass the one it wrote.
      WGPUTextureView adapted =
          post.adapted_views[p.writes == PostTarget::AdaptedNext ? 1 - current : current].get();
      auto view = [&](PostTarget t) {
        // Every binding in the layout needs a texture even when the pass has no use for it. The
        // adapted view can fill the gap because it is never the one this pass renders to.
        if (t == PostTarget::None) return adapted;
        return post.views[static_cast<std::size_t>(t)].get();
      };
      std::array<WGPUBindGroupEntry, 7> e{};
      // The numbers must match the bindings in the post shader: 1 source, 2 glow, 3 sampler, 4
      // adapted, 5 and 6 the extra inputs.
      for (std::uint32_t b = 0; b < 7; ++b) e[b].binding = b;
      e[0].buffer = post.uniforms[i].get();
      e[0].size = sizeof(PostUniforms);
      e[1].textureView = view(p.source);
      e[2].textureView = view(p.glow);
      e[3].sampler = post.sampler.get();
      e[4].textureView = adapted;
      e[5].textureView = view(p.extra);
      e[6].textureView = view(p.extra2);
      WGPUBindGroupDescriptor d{};
      d.label = wgpu::sv("post");
      d.layout = post.layout.get();
      d.entryCount = e.size();
      d.entries = e.data();
      post.groups[current][i] = wgpu::BindGroup(wgpuDeviceCreateBindGroup(device(), &d));
    }
}

namespace {
void post_pass(WGPUCommandEncoder encoder, WGPURenderPipeline pipeline, WGPUBindGroup group,
               WGPUTextureView target) {
  WGPURenderPassColorAttachment color{};
  color.view = target;
  // Required for a view that is not 3D; zero would name a slice.
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  // The old content need not be loaded, since the triangle covers the whole target.
  color.loadOp = WGPULoadOp_Clear;
  color.storeOp = WGPUStoreOp_Store;
  color.clearValue = {0, 0, 0, 1};
  WGPURenderPassDescriptor rp{};
  rp.label = wgpu::sv("post");
  rp.colorAttachmentCount = 1;
  rp.colorAttachments = &color;
  wgpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &rp));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline);
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group, 0, nullptr);
  // Three vertices without a buffer: vs_screen derives the positions from the index.
  wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
}
}  // namespace

void Renderer::Impl::record_post_chain(WGPUCommandEncoder encoder, WGPUTextureView target_view,
                                       const FrameDescription& d) {
  // The adaptation step: the game's time since the previous run when the frame gives it, else
  // the wall clock's; at most 1 s, none on the first run and on a switch of clocks.
  const double now =
      d.seconds ? *d.seconds
                : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Left empty when there is no comparable earlier time, which differs from a step of 0. From 10.0
  // to 10.016 the step is 0.016; a 5 s pause gives 1, and a clock that ran backwards gives 0.
  std::optional<float> dt;
  if (post.previous_run && post.previous_run_game_time == d.seconds.has_value())
    dt = std::clamp(static_cast<float>(now - *post.previous_run), 0.0f, 1.0f);
  post.previous_run = now;
  post.previous_run_game_time = d.seconds.has_value();
  // Wraps from 65535 to 0.
  std::uint16_t frame = post.counter++;
  PostFrame plan = plan_post_frame(d, read_post_settings(), dt, frame, width, height);
  // Each pass reads only its own record, so the passes left out of this frame keep theirs.
  for (std::size_t i : plan.passes)
    wgpuQueueWriteBuffer(queue(), post.uniforms[i].get(), 0, &plan.records[i],
                         sizeof(PostUniforms));
  // Must come before groups and targets are chosen. Going from 0 to 1, the adapting pass reads
  // texture 0 and writes texture 1, and later passes of the same frame read the new value. Without
  // a measurement the index stays and the last adapted value is used again.
  if (plan.luminance) post.current = 1 - post.current;
  for (std::size_t i : plan.passes) {
    const PostPass& p = post_passes()[i];
    // Stands for passes that write the output; the branches below replace it for the chain's own
    // targets.
    WGPUTextureView target = target_view;
    if (p.writes == PostTarget::AdaptedNext)
      target = post.adapted_views[post.current].get();
    else if (p.writes != PostTarget::Output)
      target = post.views[static_cast<std::size_t>(p.writes)].get();
    post_pass(encoder, post.pipelines[i].get(), post.groups[post.current][i].get(), target);
  }
}

}  // namespace kq::render
