// The anchor of the frame benchmark: the same N small triangles drawn through the WebGPU calls
// alone, with one pipeline and one bind group set per draw (a dynamic offset into one uniform
// buffer of world matrices written each frame), into the same 64 x 64 target, read back each
// frame. The renderer's cost per draw is measured against this loop's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "kq-render/gpu/device.hpp"
#include "kq-render/gpu/renderer.hpp"

namespace kq::render {
namespace {

constexpr std::uint32_t kSize = 64;
// WebGPU's default limits ask for dynamic uniform offsets in multiples of 256, so each 64-byte
// matrix gets a slot of that size.
constexpr std::uint64_t kStride = 256;

// There is no camera: the world matrix takes the positions straight to clip space.
constexpr const char* kProgram = R"(
struct Draw { world: mat4x4<f32> };
@group(0) @binding(0) var<uniform> draw: Draw;
@vertex fn vs(@location(0) p: vec3<f32>) -> @builtin(position) vec4<f32> {
    return draw.world * vec4<f32>(p, 1.0);
}
@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(1.0, 0.5, 0.25, 1.0); }
)";

// Links the map callback to the wait in `one_frame`, which polls `done`. The callback finds it
// through `userdata1`, which must therefore point to one of these.
struct MapDone {
  bool done = false;
};
void on_map(WGPUMapAsyncStatus, WGPUStringView, void* u1, void*) { static_cast<MapDone*>(u1)->done = true; }

// Makes all device objects once, draws one untimed frame, then times complete frames from upload
// to readback. With an argument of 0 it measures the fixed cost of a frame without draws.
void BM_BareDawnFrame(benchmark::State& state) {
  auto set = wgpu::request_device(wgpu::create_instance(), nullptr);
  if (!set) {
    state.SkipWithError(kq::display(set.error()).c_str());
    return;
  }
  WGPUDevice dv = set->device.get();
  WGPUQueue queue = set->queue.get();
  const auto n = static_cast<std::uint32_t>(state.range(0));

  WGPUTextureDescriptor td{};
  // CopySrc is needed for the readback at the end of every frame.
  td.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
  td.dimension = WGPUTextureDimension_2D;
  td.size = {kSize, kSize, 1};
  td.format = WGPUTextureFormat_RGBA8UnormSrgb;
  td.mipLevelCount = 1;
  td.sampleCount = 1;
  wgpu::Texture target(wgpuDeviceCreateTexture(dv, &td));
  wgpu::TextureView view(wgpuTextureCreateView(target.get(), nullptr));

  auto buffer = [&](WGPUBufferUsage usage, std::uint64_t size) {
    WGPUBufferDescriptor d{};
    d.usage = usage;
    d.size = size;
    return wgpu::Buffer(wgpuDeviceCreateBuffer(dv, &d));
  };
  // The triangle is 0.02 wide in a clip space 2 wide, so about 0.64 of a pixel on the 64-pixel
  // target. Little is shaded, and the cost of the draw calls stands out.
  const float tri[] = {-0.01f, -0.01f, 0.5f, 0.01f, -0.01f, 0.5f, 0.0f, 0.01f, 0.5f};
  wgpu::Buffer vertices = buffer(WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst, sizeof tri);
  wgpuQueueWriteBuffer(queue, vertices.get(), 0, tri, sizeof tri);
  // At least one slot, because the bind group needs 64 bytes to bind even when nothing is drawn.
  std::uint64_t uniform_size = std::max<std::uint64_t>(n, 1) * kStride;
  wgpu::Buffer uniforms = buffer(WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, uniform_size);
  // Texture-to-buffer copies need rows in multiples of 256 bytes. 64 texels of 4 bytes give
  // exactly 256.
  std::uint32_t row = padded_bytes_per_row(kSize);
  wgpu::Buffer readback = buffer(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, row * kSize);

  WGPUShaderSourceWGSL wgsl{};
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = wgpu::sv(kProgram);
  WGPUShaderModuleDescriptor md{};
  md.nextInChain = &wgsl.chain;
  wgpu::ShaderModule module(wgpuDeviceCreateShaderModule(dv, &md));

  WGPUBindGroupLayoutEntry le{};
  le.binding = 0;
  le.visibility = WGPUShaderStage_Vertex;
  le.buffer.type = WGPUBufferBindingType_Uniform;
  // Lets one bind group serve every draw, with the slot chosen by the offset given when it is set.
  le.buffer.hasDynamicOffset = 1;
  le.buffer.minBindingSize = 64;
  WGPUBindGroupLayoutDescriptor ld{};
  ld.entryCount = 1;
  ld.entries = &le;
  wgpu::BindGroupLayout layout(wgpuDeviceCreateBindGroupLayout(dv, &ld));
  WGPUBindGroupLayout layouts[] = {layout.get()};
  WGPUPipelineLayoutDescriptor pld{};
  pld.bindGroupLayoutCount = 1;
  pld.bindGroupLayouts = layouts;
  wgpu::PipelineLayout pipeline_layout(wgpuDeviceCreatePipelineLayout(dv, &pld));
  WGPUBindGroupEntry ge{};
  ge.binding = 0;
  ge.buffer = uniforms.get();
  // The window of one matrix, which the dynamic offset moves along. Binding the whole buffer would
  // leave no room for any offset but 0.
  ge.size = 64;
  WGPUBindGroupDescriptor gd{};
  gd.layout = layout.get();
  gd.entryCount = 1;
  gd.entries = &ge;
  wgpu::BindGroup group(wgpuDeviceCreateBindGroup(dv, &gd));

  WGPUVertexAttribute attr{};
  attr.format = WGPUVertexFormat_Float32x3;
  WGPUVertexBufferLayout vbl{};
  vbl.stepMode = WGPUVertexStepMode_Vertex;
  vbl.arrayStride = 12;
  vbl.attributeCount = 1;
  vbl.attributes = &attr;
  WGPUColorTargetState ct{};
  ct.format = td.format;
  ct.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fs{};
  fs.module = module.get();
  fs.entryPoint = wgpu::sv("fs");
  fs.targetCount = 1;
  fs.targets = &ct;
  WGPURenderPipelineDescriptor pd{};
  pd.layout = pipeline_layout.get();
  pd.vertex.module = module.get();
  pd.vertex.entryPoint = wgpu::sv("vs");
  pd.vertex.bufferCount = 1;
  pd.vertex.buffers = &vbl;
  pd.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  pd.multisample.count = 1;
  // The descriptor starts zeroed, and a mask of 0 would discard every sample.
  pd.multisample.mask = ~0u;
  pd.fragment = &fs;
  wgpu::RenderPipeline pipeline(wgpuDeviceCreateRenderPipeline(dv, &pd));

  // The renderer's bench scene: a 100 x 100 grid of positions.
  std::vector<std::uint8_t> blocks(uniform_size, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Elements 12 and 13 are the x and y translation of a column-major matrix. Record 250 is in
    // column 50 and row 2, so it lands at x = 0 and y = -0.96. The grid holds 10000 places, as
    // many as the largest argument needs.
    m[12] = static_cast<float>(i % 100) / 50.0f - 1.0f;
    m[13] = static_cast<float>(i / 100 % 100) / 50.0f - 1.0f;
    std::memcpy(blocks.data() + i * kStride, m.data(), sizeof m);
  }

  // One frame before the timed ones, as the other frame benchmarks do: the device compiles
  // the program's variants on its first draws.
  auto one_frame = [&]() -> bool {
    // The matrices never change, but uploading them is part of the work being measured. Queue
    // writes take effect before commands submitted later.
    wgpuQueueWriteBuffer(queue, uniforms.get(), 0, blocks.data(), blocks.size());
    wgpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(dv, nullptr));
    WGPURenderPassColorAttachment color{};
    color.view = view.get();
    // Must be set for a 2D view: the zeroed value would name a slice, which is only valid for 3D
    // textures.
    color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor rp{};
    rp.colorAttachmentCount = 1;
    rp.colorAttachments = &color;
    wgpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rp));
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertices.get(), 0, sizeof tri);
    for (std::uint32_t i = 0; i < n; ++i) {
      // The largest offset, 9999 * 256 = 2559744, fits easily in 32 bits.
      auto offset = static_cast<std::uint32_t>(i * kStride);
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group.get(), 1, &offset);
      wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    }
    wgpuRenderPassEncoderEnd(pass.get());
    WGPUTexelCopyTextureInfo src{};
    src.texture = target.get();
    src.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo dst{};
    dst.buffer = readback.get();
    dst.layout = {0, row, WGPU_COPY_STRIDE_UNDEFINED};
    WGPUExtent3D extent{kSize, kSize, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &src, &dst, &extent);
    wgpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
    WGPUCommandBuffer list[] = {commands.get()};
    wgpuQueueSubmit(queue, 1, list);
    MapDone m;
    WGPUBufferMapCallbackInfo info{};
    // The callback may run only while the instance processes events, so it runs on this thread.
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = on_map;
    info.userdata1 = &m;
    wgpuBufferMapAsync(readback.get(), WGPUMapMode_Read, 0, row * kSize, info);
    if (!wgpu::wait_for(set->instance.get(), [&] { return m.done; })) {
      state.SkipWithError("timed out waiting for the device");
      return false;
    }
    benchmark::DoNotOptimize(wgpuBufferGetConstMappedRange(readback.get(), 0, row * kSize));
    // A mapped buffer may not be used in a submit, so it has to be released before the next frame
    // copies into it.
    wgpuBufferUnmap(readback.get());
    return true;
  };
  // `one_frame` has already marked the benchmark as skipped when it returns false.
  if (!one_frame()) return;
  for (auto _ : state)
    if (!one_frame()) return;
  // Draws per second over the timed frames; the warm-up frame is not an iteration and is not
  // counted.
  state.counters["draws"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareDawnFrame)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kq::render
