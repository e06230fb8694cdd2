// Shader modules per vertex layout and the standard, shadow and sky pipelines.
#include "kq-render/gpu/renderer_impl.hpp"
#include "kq-render/gpu/shader.hpp"

namespace kq::render {

// Turns vertex layouts and pipeline keys into WebGPU render pipelines, built at first use and kept
// for later draws. Both ensure methods compare the key with the last one used, then search their
// map, and build only when both miss; the last-used pointer refers to the key inside the map, so
// an erased entry must not stay referenced. Standard and shadow pipelines with one layout share a
// shader module. Shader input locations follow the order of the layout's elements. The standard
// depth test treats greater depth as nearer, while the shadow test treats smaller depth as nearer.
WGPUVertexFormat gpu_vertex_format(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float1: return WGPUVertexFormat_Float32;
    case VertexFormat::Float2: return WGPUVertexFormat_Float32x2;
    case VertexFormat::Float3: return WGPUVertexFormat_Float32x3;
    case VertexFormat::Float4: return WGPUVertexFormat_Float32x4;
    // Both kinds reach the shader as four floats, a byte of 255 as 1.0, in memory order: no
    // channels are swapped here.
    case VertexFormat::UByte4N:
    case VertexFormat::D3dColor: return WGPUVertexFormat_Unorm8x4;
    // Not normalised: the shader input has to be an unsigned integer vector, with values 0 to 255.
    case VertexFormat::UByte4: return WGPUVertexFormat_Uint8x4;
    case VertexFormat::Float16x2: return WGPUVertexFormat_Float16x2;
    case VertexFormat::Float16x4: return WGPUVertexFormat_Float16x4;
  }
  // Reached only by a value outside the cases above. Leaving out a default label lets the compiler
  // warn about an enumerator without a case.
  return WGPUVertexFormat_Float32;
}

WGPUPrimitiveTopology gpu_topology(Topology t) {
  switch (t) {
    case Topology::Points: return WGPUPrimitiveTopology_PointList;
    case Topology::Lines: return WGPUPrimitiveTopology_LineList;
    case Topology::LineStrip: return WGPUPrimitiveTopology_LineStrip;
    case Topology::TriangleStrip: return WGPUPrimitiveTopology_TriangleStrip;
    // A triangle fan would land here too and be drawn as separate triangles, so both ensure
    // methods refuse fans before they call vertex_stage.
    default: return WGPUPrimitiveTopology_TriangleList;
  }
}

namespace {
// WebGPU accepts a strip index format only with strip topologies, so keys for lists and points
// must leave it empty. For indexed strips it must match the bound index buffer, as it also sets
// the restart index: 0xFFFF or 0xFFFFFFFF.
WGPUIndexFormat strip_format(const std::optional<IndexFormat>& f) {
  if (!f) return WGPUIndexFormat_Undefined;
  return *f == IndexFormat::U16 ? WGPUIndexFormat_Uint16 : WGPUIndexFormat_Uint32;
}

// The layout points into the attribute array beside it, so the two must live together; the layout
// in a copy would still point at the source's array.
struct VertexInput {
  std::vector<WGPUVertexAttribute> attributes;
  WGPUVertexBufferLayout layout{};
};
// Expects an empty `in`, since attributes are appended. An element's index becomes its shader
// location: elements at offsets 0, 12 and 24 get locations 0, 1 and 2, whatever they hold.
void fill_vertex_input(const VertexLayout& l, VertexInput& in) {
  for (std::size_t i = 0; i < l.elements.size(); ++i) {
    WGPUVertexAttribute a{};
    a.format = gpu_vertex_format(l.elements[i].format);
    a.offset = l.elements[i].offset;
    a.shaderLocation = static_cast<std::uint32_t>(i);
    in.attributes.push_back(a);
  }
  in.layout.stepMode = WGPUVertexStepMode_Vertex;
  in.layout.arrayStride = l.stride;
  in.layout.attributeCount = in.attributes.size();
  // Taken after the loop because push_back may move the array and leave an earlier pointer
  // dangling.
  in.layout.attributes = in.attributes.data();
}

// The depth format used here has no stencil part, so WebGPU allows only a stencil state that
// passes and changes nothing.
WGPUStencilFaceState keep_always() {
  WGPUStencilFaceState s{};
  s.compare = WGPUCompareFunction_Always;
  s.failOp = WGPUStencilOperation_Keep;
  s.depthFailOp = WGPUStencilOperation_Keep;
  s.passOp = WGPUStencilOperation_Keep;
  return s;
}
// A positive bias raises the depth value. Under GreaterEqual that brings a surface nearer, under
// Less it pushes it away, so the sign must be chosen together with the comparison.
WGPUDepthStencilState depth_state(bool write, WGPUCompareFunction compare, int bias, float slope) {
  WGPUDepthStencilState d{};
  d.format = WGPUTextureFormat_Depth32Float;
  d.depthWriteEnabled = write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
  d.depthCompare = compare;
  d.stencilFront = keep_always();
  d.stencilBack = keep_always();
  d.stencilReadMask = 0xFFFFFFFF;
  d.stencilWriteMask = 0xFFFFFFFF;
  d.depthBias = bias;
  d.depthBiasSlopeScale = slope;
  // Zero means that the bias is not limited.
  d.depthBiasClamp = 0.0f;
  return d;
}
WGPUMultisampleState one_sample() {
  WGPUMultisampleState m{};
  m.count = 1;
  // With a zero mask no sample would be written.
  m.mask = 0xFFFFFFFF;
  m.alphaToCoverageEnabled = 0;
  return m;
}
// The part of a pipeline both the standard and the shadow pipelines share: one vertex buffer
// in the layout's form, counter-clockwise front faces, one sample.
WGPURenderPipelineDescriptor vertex_stage(const char* label, WGPUPipelineLayout layout,
                                          WGPUShaderModule module, const char* entry,
                                          const VertexInput& in, Topology topology,
                                          std::optional<IndexFormat> strip) {
  WGPURenderPipelineDescriptor d{};
  d.label = wgpu::sv(label);
  d.layout = layout;
  d.vertex.module = module;
  d.vertex.entryPoint = wgpu::sv(entry);
  d.vertex.bufferCount = 1;
  // Only the address is kept, so the caller's `in` has to live until the pipeline has been
  // created.
  d.vertex.buffers = &in.layout;
  d.primitive.topology = gpu_topology(topology);
  d.primitive.stripIndexFormat = strip_format(strip);
  d.primitive.frontFace = WGPUFrontFace_CCW;
  d.multisample = one_sample();
  return d;
}

}  // namespace

// The returned handle is borrowed; the map owns the module. A failed build stores nothing, so the
// next call with this layout tries again.
RenderResult<WGPUShaderModule> Renderer::Impl::standard_module_for_layout(const VertexLayout& l) {
  auto it = modules.find(l);
  if (it != modules.end()) return it->second.get();
  auto m = make_module(build_wgsl_source(l), "standard");
  if (!m) return std::unexpected(m.error());
  return modules.emplace(l, std::move(*m)).first->second.get();
}

RenderResult<void> Renderer::Impl::ensure_standard_pipeline(const PipelineKey& key) {
  // Consecutive draws with the same state skip the map lookup here.
  if (last_standard && *last_standard == key) return {};
  if (auto it = standard_pipelines.find(key); it != standard_pipelines.end()) {
    // Points at the map's key and not at the caller's, which may be gone by the next call.
    last_standard = &it->first;
    return {};
  }
  // WebGPU has no fan topology. The error leaves last_standard as it was.
  if (key.topology == Topology::TriangleFan)
    return std::unexpected(RenderError::Unsupported{"triangle fans"});
  auto module = standard_module_for_layout(key.layout);
  if (!module) return std::unexpected(module.error());
  VertexInput in;
  fill_vertex_input(key.layout, in);

  WGPURenderPipelineDescriptor d = vertex_stage("standard", standard_layout.get(), *module,
                                                "vs_main", in, key.topology, key.strip_format);
  d.primitive.cullMode = key.double_sided ? WGPUCullMode_None : WGPUCullMode_Back;
  auto blend = static_cast<BlendMode::Kind>(key.blend);
  // The other kinds still test depth but leave it unwritten, so that a see-through surface does
  // not hide what is drawn behind it later.
  bool writes = blend == BlendMode::Kind::Opaque || blend == BlendMode::Kind::Masked;
  // Greater depth wins, so a bias of 8 plus the slope term lifts a surface above a coplanar one
  // beneath it.
  WGPUDepthStencilState ds = depth_state(writes, WGPUCompareFunction_GreaterEqual,
                                         key.depth_bias ? 8 : 0, key.depth_bias ? 1.0f : 0.0f);
  d.depthStencil = &ds;
  // Attached only for the two kinds below; for the rest target.blend stays null and the shader's
  // colour replaces the target's.
  WGPUBlendState bs{};
  WGPUColorTargetState target{};
  target.format = WGPUTextureFormat_RGBA16Float;
  target.writeMask = WGPUColorWriteMask_All;
  if (blend == BlendMode::Kind::Translucent) {
    // Source 0.8 with alpha 0.25 over 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5. The separate alpha
    // factors keep an opaque target opaque: 0.25 + 1 * 0.75 = 1.
    bs.color = {WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_OneMinusSrcAlpha};
    bs.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
    target.blend = &bs;
  } else if (blend == BlendMode::Kind::Additive) {
    // The same values give 0.8 * 0.25 + 0.4 = 0.6. The target's alpha is kept, and the half-float
    // format lets sums exceed 1.
    bs.color = {WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_One};
    bs.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
    target.blend = &bs;
  }
  WGPUFragmentState fs{};
  fs.module = *module;
  fs.entryPoint = wgpu::sv("fs_main");
  fs.targetCount = 1;
  fs.targets = &target;
  d.fragment = &fs;
  last_standard = &standard_pipelines
                       .emplace(key, wgpu::RenderPipeline(wgpuDeviceCreateRenderPipeline(device(), &d)))
                       .first->first;
  return {};
}

RenderResult<void> Renderer::Impl::ensure_shadow_pipeline(const ShadowKey& key) {
  if (last_shadow && *last_shadow == key) return {};
  if (auto it = shadow_pipelines.find(key); it != shadow_pipelines.end()) {
    last_shadow = &it->first;
    return {};
  }
  if (key.topology == Topology::TriangleFan)
    return std::unexpected(RenderError::Unsupported{"triangle fans"});
  auto module = standard_module_for_layout(key.layout);
  if (!module) return std::unexpected(module.error());
  VertexInput in;
  fill_vertex_input(key.layout, in);
  // The layout has to suit the stages used: only masked geometry has a fragment stage.
  WGPUPipelineLayout layout = key.masked ? shadow_layout.get() : depth_only_shadow_layout.get();
  WGPURenderPipelineDescriptor d = vertex_stage("shadow", layout, *module,
                                                "vs_shadow", in, key.topology, key.strip_format);
  // Both sides of a surface cast a shadow, whatever the material's sidedness.
  d.primitive.cullMode = WGPUCullMode_None;
  // Smaller depth wins here, so the positive bias stores surfaces slightly farther from the light,
  // which curbs self-shadowing.
  WGPUDepthStencilState ds = depth_state(true, WGPUCompareFunction_Less, 2, 2.0f);
  d.depthStencil = &ds;
  // Declared outside the branch because d.fragment may point at it until the pipeline is created.
  // Without a fragment stage only depth is written.
  WGPUFragmentState fs{};
  if (key.masked) {
    fs.module = *module;
    fs.entryPoint = wgpu::sv("fs_shadow");
    d.fragment = &fs;
  }
  last_shadow = &shadow_pipelines
                     .emplace(key, wgpu::RenderPipeline(wgpuDeviceCreateRenderPipeline(device(), &d)))
                     .first->first;
  return {};
}

// No vertex buffer is declared, so vs_sky has to make its positions from the vertex index.
void Renderer::Impl::build_sky_pipeline() {
  auto m = make_module(build_sky_source(), "sky");
  if (!m) return;  // the device has logged the compiler's message
  sky_module = std::move(*m);
  WGPURenderPipelineDescriptor d{};
  d.label = wgpu::sv("sky");
  d.layout = sky_pipeline_layout.get();
  d.vertex.module = sky_module.get();
  d.vertex.entryPoint = wgpu::sv("vs_sky");
  d.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  d.primitive.frontFace = WGPUFrontFace_CCW;
  d.primitive.cullMode = WGPUCullMode_None;
  // Passes at any depth and writes none, so the sky has to be drawn before geometry that should
  // cover it. The state is still needed because a pipeline must match its pass's depth attachment.
  WGPUDepthStencilState ds = depth_state(false, WGPUCompareFunction_Always, 0, 0.0f);
  d.depthStencil = &ds;
  d.multisample = one_sample();
  WGPUColorTargetState target{};
  target.format = WGPUTextureFormat_RGBA16Float;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fs{};
  fs.module = sky_module.get();
  fs.entryPoint = wgpu::sv("fs_sky");
  fs.targetCount = 1;
  fs.targets = &target;
  d.fragment = &fs;
  sky_pipeline = wgpu::RenderPipeline(wgpuDeviceCreateRenderPipeline(device(), &d));
}

}  // namespace kq::render
