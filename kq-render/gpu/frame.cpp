// The end of a frame: upload, acquire, record the planned passes, submit; and read-back.
#include <bit>
#include <cstring>

#include "kq-render/gpu/frame_plan.hpp"
#include "kq-render/gpu/renderer_impl.hpp"
#include "kq-render/gpu/surface_status.hpp"
#include "kq-render/settings.hpp"

namespace kq::render {

namespace {
// Folds the API's acquire status into the renderer's own enum. The default branch turns every
// status not listed into Error, so a value added to the API later fails the frame instead of
// passing as drawable.
SurfaceStatus surface_status(WGPUSurfaceGetCurrentTextureStatus s) {
  switch (s) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal: return SurfaceStatus::SuccessOptimal;
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal:
      return SurfaceStatus::SuccessSuboptimal;
    case WGPUSurfaceGetCurrentTextureStatus_Timeout: return SurfaceStatus::Timeout;
    case WGPUSurfaceGetCurrentTextureStatus_Outdated: return SurfaceStatus::Outdated;
    case WGPUSurfaceGetCurrentTextureStatus_Lost: return SurfaceStatus::Lost;
    default: return SurfaceStatus::Error;
  }
}
}  // namespace

// Gives the message finish_frame puts into its Device error. The switch has no default, so
// compilers that warn about unhandled enumerators can point here when a status is added.
const char* surface_status_text(SurfaceStatus s) {
  switch (s) {
    case SurfaceStatus::SuccessOptimal: return "surface texture ready";
    case SurfaceStatus::SuccessSuboptimal: return "surface texture ready but suboptimal";
    case SurfaceStatus::Timeout: return "surface texture timed out";
    case SurfaceStatus::Outdated: return "surface outdated";
    case SurfaceStatus::Lost: return "surface lost";
    case SurfaceStatus::Error: return "surface texture validation failed";
  }
  // Reached only by a value outside the enumerators; it gets the same text as Error.
  return "surface texture validation failed";
}

// Sends the frame's draw table and bone matrices to their textures. Textures that are too small
// are replaced first, then the groups, and only then is data written, so the data lands in the
// textures the passes will read. It must run before record_frame, which takes each draw's first
// instance from draw_entries.
void Renderer::Impl::upload_frame_data(const OpenFrame& f) {
  std::uint64_t matrices = f.palette.size();
  std::uint64_t new_palette = grown_buffer_size(bone_palette_size, matrices, 64);
  build_draw_table(f.commands, f.uniform_bytes, draw_entries);
  bool regroup = false;
  // The table grows but does not shrink here. Rounding up to a power of two keeps slow growth from
  // making a new texture every frame: a frame that needs 5 rows asks for 8, and the next with 7
  // fits.
  if (draw_entries.rows > draw_table_rows) {
    make_draw_table(std::bit_ceil(draw_entries.rows));
    regroup = true;
  }
  if (new_palette != bone_palette_size) {
    make_bone_palette(new_palette);
    regroup = true;
  }
  // A bind group goes on referring to the views it was made with, so a replaced texture needs new
  // groups. One rebuild after both checks serves either change.
  if (regroup) rebuild_frame_groups();
  if (!f.commands.empty()) {
    WGPUTexelCopyTextureInfo dst{};
    dst.texture = draw_table.get();
    dst.aspect = WGPUTextureAspect_All;
    // An entry is kDrawEntryWords words of 4 bytes. The texture holds four words per texel, which
    // is why the width below divides by 4 while the row's byte count multiplies by 4.
    auto row_bytes = static_cast<std::uint32_t>(kDrawEntriesPerRow * kDrawEntryWords * 4);
    WGPUTexelCopyBufferLayout layout{0, row_bytes, draw_entries.rows};
    WGPUExtent3D size{static_cast<std::uint32_t>(kDrawEntriesPerRow * kDrawEntryWords / 4),
                      draw_entries.rows, 1};
    // The byte count equals rows times row_bytes, because build_draw_table pads its words to whole
    // rows. Rows of the texture beyond this frame's table keep old contents, which no first
    // instance of this frame points at.
    wgpuQueueWriteTexture(queue(), &dst, draw_entries.words.data(), draw_entries.words.size() * 4,
                          &layout, &size);
  }
  if (!f.palette.empty()) {
    // Whole rows of 256 matrices.
    std::size_t rows = (f.palette.size() + 255) / 256;
    // With 300 matrices, rows is 2 and the copy is padded to 512 matrices, so the write covers
    // full rows without reading past the source. The member vector keeps its storage between
    // frames.
    std::vector<Mat4>& padded = palette_rows;
    padded.assign(f.palette.begin(), f.palette.end());
    padded.resize(rows * 256, Mat4{});
    WGPUTexelCopyTextureInfo dst{};
    dst.texture = bone_palette.get();
    dst.aspect = WGPUTextureAspect_All;
    // A row is 1024 texels of 16 bytes, which is 256 matrices of 64 bytes at four texels each.
    WGPUTexelCopyBufferLayout layout{0, 1024 * 16, static_cast<std::uint32_t>(rows)};
    WGPUExtent3D size{1024, static_cast<std::uint32_t>(rows), 1};
    wgpuQueueWriteTexture(queue(), &dst, padded.data(), padded.size() * 64, &layout, &size);
  }
}

// Closes the open frame and turns it into GPU work: upload, choose the target, record, run the
// optional overlay, submit, present. Success does not mean something was shown, since a dropped
// surface texture also returns without an error.
RenderResult<void> Renderer::Impl::finish_frame(const OverlayPainter* overlay) {
  if (!open) return std::unexpected(RenderError::NotInFrame{"end_frame"});
  // The frame is moved out and closed before anything can fail, so each return below leaves no
  // frame open. The data stays in the member `ended`, which `f` refers to until the end.
  ended = std::move(*open);
  open.reset();
  const OpenFrame& f = ended;
  // Counted before recording, because plan_cascades is given this number. Dropped and failed
  // frames count too.
  ++frame_number;
  upload_frame_data(f);

  WGPUTexture target = nullptr;
  wgpu::Texture acquired;
  if (window) {
    WGPUSurfaceTexture st{};
    wgpuSurfaceGetCurrentTexture(surface.get(), &st);
    // `target` is only a bare handle, so `acquired` holds the texture until the frame has been
    // submitted and presented.
    acquired = wgpu::Texture(st.texture);
    SurfaceStatus status = surface_status(st.status);
    switch (surface_action(status)) {
      case SurfaceAction::Draw: break;
      case SurfaceAction::Drop: return {};
      case SurfaceAction::ReconfigureAndDrop:
        // Applies the kept configuration again and gives up this frame; the next one acquires from
        // the reconfigured surface.
        wgpuSurfaceConfigure(surface.get(), &config);
        return {};
      case SurfaceAction::Fail:
        return std::unexpected(RenderError::Device{surface_status_text(status)});
    }
    target = acquired.get();
  } else {
    target = offscreen.get();
  }
  wgpu::TextureView target_view = make_view(target);

  WGPUCommandEncoderDescriptor ed{};
  wgpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device(), &ed));
  // On an error the encoder is neither finished nor submitted and nothing is presented, though
  // queue writes already made still stand.
  if (auto ok = record_frame(encoder.get(), target_view.get(), f); !ok) return ok;
  WGPUCommandBufferDescriptor cd{};
  wgpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &cd));

  wgpu::CommandBuffer overlay_commands;
  // Both a null pointer and a painter that holds nothing skip the overlay.
  if (overlay && *overlay) {
    wgpu::CommandEncoder oe(wgpuDeviceCreateCommandEncoder(device(), &ed));
    // Through a view without sRGB the overlay's colours are stored as written, with no encoding on
    // output. Where the target does not allow such a view, the overlay gets the target's own
    // format and is told so through OverlayTarget.
    WGPUTextureFormat fmt = target_allows_plain_view ? non_srgb_variant(target_format) : target_format;
    wgpu::TextureView ov = make_view(target, WGPUTextureViewDimension_2D, 0, 1, fmt);
    (*overlay)(OverlayTarget{static_cast<std::uint32_t>(fmt), device(), queue(), oe.get(), ov.get(),
                             width, height});
    overlay_commands = wgpu::CommandBuffer(wgpuCommandEncoderFinish(oe.get(), &cd));
  }
  // Command buffers run in list order, so the overlay must come second to draw over the finished
  // picture.
  std::vector<WGPUCommandBuffer> submit = {commands.get()};
  if (overlay_commands) submit.push_back(overlay_commands.get());
  wgpuQueueSubmit(queue(), submit.size(), submit.data());
  if (window) wgpuSurfacePresent(surface.get());
  return {};
}

// Records the frame by replaying a plan: it settles the cascades and uniforms, has the planner
// write draw_steps, then turns each step into encoder calls. The planner checks the buffer handles
// before any pass begins, so the loop uses them without checking again.
RenderResult<void> Renderer::Impl::record_frame(WGPUCommandEncoder encoder,
                                                WGPUTextureView target_view, const OpenFrame& f) {
  const FrameDescription& d = f.description;
  // An override, when set, replaces the cascades computed from the description.
  auto cascades_now = cascade_override ? cascade_override
                                       : shadow_cascades(d, d.sun_direction, d.shadow_distance, shadow_side);
  CascadePlan cplan = plan_cascades(std::move(cascades_now), previous_cascades, frame_number);
  // Kept so that the next frame's plan_cascades can compare against what this frame used.
  previous_cascades = cplan.set;
  // A time given in the description wins over the clock, so a caller can make a frame repeatable.
  const double seconds =
      d.seconds ? *d.seconds
                : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FrameUniforms u = build_frame_uniforms(d, read_frame_settings(), cplan.set,
                                         static_cast<float>(seconds));
  wgpuQueueWriteBuffer(queue(), frame_uniforms.get(), 0, &u, sizeof u);

  if (auto ok = plan_recorded_steps_into(*this, f.commands, cplan, merge_draws, draw_steps); !ok)
    return ok;
  const std::vector<PlanStep>* plan = &draw_steps;

  // The cloud texture of the sky, or white.
  WGPUTextureView cloud_view = white_view.get();
  // The white view stays in use when no cloud texture is named and also when the named one is not
  // found.
  if (d.cloud_texture)
    if (const TextureSlot* t = textures.get(*d.cloud_texture)) cloud_view = t->view.get();

  wgpu::RenderPassEncoder pass;
  // Group 0 of the pass: the frame's, or a cascade's; and which twin is set.
  const FrameGroups* frame_groups = &frame_group;
  // Index of the group in use, flipped at each shadow or standard pipeline change and carried from
  // pass to pass without a reset.
  std::size_t twin = 0;
  // Captures by reference, so each call binds whatever frame_groups and twin hold at that moment.
  auto set_frame_group = [&] {
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, (*frame_groups)[twin].get(), 0, nullptr);
  };
  for (const PlanStep& s : *plan) {
    // Steps that concern no command may carry an index out of range, as in a frame without draws,
    // and get null. The cases that read `c` come from steps planned with a real index.
    const DrawCommand* c = s.command < f.commands.size() ? &f.commands[s.command] : nullptr;
    switch (s.kind) {
      case PlanStep::Kind::WriteShadowUniforms: {
        // Queue writes take effect before the command buffer submitted later, wherever they stand
        // in the recording. Writing each cascade's matrix into one shared buffer would leave all
        // shadow passes with the last one, so each cascade has its own.
        FrameUniforms cu = u;
        cu.view_proj = cplan.set->cascades[s.cascade];
        wgpuQueueWriteBuffer(queue(), cascades[s.cascade].uniforms.get(), 0, &cu, sizeof cu);
        break;
      }
      case PlanStep::Kind::BeginShadowPass: {
        WGPURenderPassDepthStencilAttachment da{};
        da.view = cascades[s.cascade].layer.get();
        da.depthLoadOp = WGPULoadOp_Clear;
        da.depthStoreOp = WGPUStoreOp_Store;
        // The far end here is 1, while the world pass clears its depth to 0.
        da.depthClearValue = 1.0f;
        WGPURenderPassDescriptor rp{};
        rp.label = wgpu::sv("shadow");
        rp.depthStencilAttachment = &da;
        pass = wgpu::RenderPassEncoder(wgpuCommandEncoderBeginRenderPass(encoder, &rp));
        break;
      }
      case PlanStep::Kind::BeginWorldPass: {
        WGPURenderPassColorAttachment color{};
        color.view = post.world_view.get();
        // Left at zero, the field would name a slice, which is valid only for 3D views.
        color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
        // The first pass clears; the second, planned when there is water, loads, so that it draws
        // onto what the first one left.
        color.loadOp = s.first_pass ? WGPULoadOp_Clear : WGPULoadOp_Load;
        color.storeOp = WGPUStoreOp_Store;
        color.clearValue = {d.sky[0], d.sky[1], d.sky[2], 1.0};
        WGPURenderPassDepthStencilAttachment da{};
        da.view = depth_view.get();
        da.depthLoadOp = s.first_pass ? WGPULoadOp_Clear : WGPULoadOp_Load;
        // Stored because CopySceneTargets reads the depth and a second world pass loads it.
        da.depthStoreOp = WGPUStoreOp_Store;
        da.depthClearValue = 0.0f;
        WGPURenderPassDescriptor rp{};
        rp.label = wgpu::sv("world");
        rp.colorAttachmentCount = 1;
        rp.colorAttachments = &color;
        rp.depthStencilAttachment = &da;
        pass = wgpu::RenderPassEncoder(wgpuCommandEncoderBeginRenderPass(encoder, &rp));
        break;
      }
      case PlanStep::Kind::EndPass:
        wgpuRenderPassEncoderEnd(pass.get());
        pass = wgpu::RenderPassEncoder();
        break;
      case PlanStep::Kind::SetShadowPipeline:
        wgpuRenderPassEncoderSetPipeline(pass.get(), shadow_pipelines.at(*c->shadow_key).get());
        // Flipping before binding makes group 0 a different bind group object after every pipeline
        // change.
        twin ^= 1;
        set_frame_group();
        break;
      case PlanStep::Kind::SetStandardPipeline:
        wgpuRenderPassEncoderSetPipeline(pass.get(), standard_pipelines.at(c->key).get());
        twin ^= 1;
        set_frame_group();
        break;
      case PlanStep::Kind::SetSkyPipeline:
        wgpuRenderPassEncoderSetPipeline(pass.get(), sky_pipeline.get());
        break;
      case PlanStep::Kind::BindShadowFrame:
        // Changing frame_groups, and not just binding once, matters: each later pipeline change in
        // this pass binds group 0 again and must pick the cascade's groups, not the camera's.
        frame_groups = &cascades[s.cascade].bind_group;
        set_frame_group();
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, draw_group.get(), 0, nullptr);
        break;
      case PlanStep::Kind::BindFrame:
        frame_groups = &frame_group;
        set_frame_group();
        break;
      case PlanStep::Kind::BindClouds: {
        // The group is kept across frames and made again only when the cloud view differs from the
        // one it was built with.
        if (!clouds_group || clouds_view != cloud_view) {
          WGPUBindGroupEntry e[2]{};
          e[0].binding = 2;
          e[0].textureView = cloud_view;
          e[1].binding = 3;
          e[1].sampler = wrap_sampler.get();
          WGPUBindGroupDescriptor gd{};
          gd.label = wgpu::sv("clouds");
          gd.layout = sky_layout.get();
          gd.entryCount = 2;
          gd.entries = e;
          clouds_group = wgpu::BindGroup(wgpuDeviceCreateBindGroup(device(), &gd));
          clouds_view = cloud_view;
        }
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, clouds_group.get(), 0, nullptr);
        break;
      }
      case PlanStep::Kind::DrawSky:
        // Three vertices and no vertex buffer: the sky's vertex shader has to derive its positions
        // from the vertex index.
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        break;
      case PlanStep::Kind::BindDraw:
        break;  // the draw's entry in the table is its first instance
      case PlanStep::Kind::BindMaterial: {
        // The planner sets use_default for a material it could not find, so the lookup below is
        // asked only for defined ones.
        WGPUBindGroup g = default_material.bind_group.get();
        if (!s.use_default) g = materials.at(s.material.value).bind_group.get();
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, g, 0, nullptr);
        break;
      }
      case PlanStep::Kind::BindScene:
        // After the sky, whose clouds hold group 1.
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, draw_group.get(), 0, nullptr);
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 3, scene_group.get(), 0, nullptr);
        break;
      case PlanStep::Kind::SetVertexBuffer: {
        const VertexSlot* v = vertices.get(c->vertex_buffer);
        wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, v->buffer.get(), 0, v->gpu_size);
        break;
      }
      case PlanStep::Kind::SetIndexBuffer: {
        const IndexSlot* ib = indices.get(c->index_buffer);
        wgpuRenderPassEncoderSetIndexBuffer(
            pass.get(), ib->buffer.get(),
            ib->info.format == IndexFormat::U16 ? WGPUIndexFormat_Uint16 : WGPUIndexFormat_Uint32,
            0, ib->gpu_size);
        break;
      }
      case PlanStep::Kind::Draw:
        // The first instance is the command's first entry in the draw table, which is how the
        // shader finds its data. A merged run draws the instances of all its commands in one call,
        // relying on their entries being consecutive.
        wgpuRenderPassEncoderDraw(pass.get(), c->count,
                                  draw_entries.run_instances(f.commands, s.command, s.run),
                                  c->first, draw_entries.first[s.command]);
        break;
      case PlanStep::Kind::DrawIndexed:
        wgpuRenderPassEncoderDrawIndexed(pass.get(), c->count,
                                         draw_entries.run_instances(f.commands, s.command, s.run),
                                         c->first, c->base_vertex, draw_entries.first[s.command]);
        break;
      // Copies the opaque scene so that the second world pass can sample it while drawing to the
      // originals. It stands between passes because copies cannot be recorded inside a render
      // pass.
      case PlanStep::Kind::CopySceneTargets: {
        WGPUExtent3D size{width, height, 1};
        WGPUTexelCopyTextureInfo src{}, dst{};
        src.aspect = dst.aspect = WGPUTextureAspect_All;
        src.texture = depth.get();
        src.aspect = WGPUTextureAspect_DepthOnly;
        WGPUTexelCopyBufferInfo rows{};
        rows.buffer = scene_depth_rows.get();
        // Both copies share this layout, so the rows come out of the buffer as they went in. Depth
        // goes through the buffer, while colour is copied directly.
        rows.layout = {0, padded_bytes_per_row(width), height};
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &src, &rows, &size);
        dst.texture = scene_depth.get();
        wgpuCommandEncoderCopyBufferToTexture(encoder, &rows, &dst, &size);
        // The depth-only aspect must be undone before the same struct describes the colour
        // texture.
        src.aspect = WGPUTextureAspect_All;
        src.texture = post.world.get();
        dst.texture = scene_color.get();
        wgpuCommandEncoderCopyTextureToTexture(encoder, &src, &dst, &size);
        break;
      }
      case PlanStep::Kind::PostChain:
        // The world passes draw into post.world, so this is the step that fills the frame's real
        // target.
        record_post_chain(encoder, target_view, d);
        break;
    }
  }
  return {};
}

namespace {
// What on_map reports, polled by read_back_frame through `done`.
struct MapAnswer {
  bool done = false;
  WGPUMapAsyncStatus status{};
  std::string message;
};
void on_map(WGPUMapAsyncStatus status, WGPUStringView message, void* u1, void*) {
  auto* m = static_cast<MapAnswer*>(u1);
  m->status = status;
  // The view passed to a callback is valid only during the call, so the text is taken out here.
  m->message = wgpu::text(message);
  m->done = true;
}
}  // namespace

// Copies the offscreen target into a mappable buffer, waits for the mapping, and returns the
// pixels as 4 bytes each, row after row without padding. It blocks the caller, for up to
// wait_for's default of 30 seconds.
RenderResult<std::vector<std::uint8_t>> Renderer::read_back_frame() {
  Impl& r = *impl_;
  if (r.window) return std::unexpected(RenderError::Unsupported{"reading back a window"});
  // Buffer copies need a row stride that is a multiple of 256 bytes, so a row in the buffer can be
  // longer than width times 4.
  std::uint32_t row = padded_bytes_per_row(r.width);
  std::uint64_t size = static_cast<std::uint64_t>(row) * r.height;
  // One buffer serves every read-back of a size; a new size, or a mapping left pending by a
  // timeout, makes another.
  if (!r.readback || r.readback_size != size) {
    r.readback = r.make_buffer("readback", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, size);
    r.readback_size = size;
  }
  WGPUBuffer buffer = r.readback.get();
  WGPUCommandEncoderDescriptor ed{};
  wgpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(r.device(), &ed));
  WGPUTexelCopyTextureInfo src{};
  src.texture = r.offscreen.get();
  src.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo dst{};
  dst.buffer = buffer;
  dst.layout = {0, row, WGPU_COPY_STRIDE_UNDEFINED};
  WGPUExtent3D extent{r.width, r.height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &src, &dst, &extent);
  WGPUCommandBufferDescriptor cd{};
  wgpu::CommandBuffer cb(wgpuCommandEncoderFinish(encoder.get(), &cd));
  WGPUCommandBuffer list[] = {cb.get()};
  wgpuQueueSubmit(r.queue(), 1, list);

  MapAnswer m;
  WGPUBufferMapCallbackInfo info{};
  // In this mode on_map runs while wait_for processes the instance's events; without that loop
  // `done` would stay false.
  info.mode = WGPUCallbackMode_AllowProcessEvents;
  info.callback = on_map;
  info.userdata1 = &m;
  wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, size, info);
  if (!wgpu::wait_for(r.instance(), [&] { return m.done; })) {
    r.readback = wgpu::Buffer();
    return std::unexpected(RenderError::Device{"timed out waiting for the device"});
  }
  // A failed mapping leaves the buffer unmapped, so there is nothing to undo before returning.
  if (m.status != WGPUMapAsyncStatus_Success)
    return std::unexpected(
        RenderError::Device{m.message.empty() ? std::string("mapping failed") : m.message});
  const auto* p = static_cast<const std::uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, size));
  if (!p) {
    wgpuBufferUnmap(buffer);
    return std::unexpected(RenderError::Device{"mapped range unavailable"});
  }
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(r.width) * 4 * r.height);
  // Takes only the picture's part of each row. At a width of 100, 400 bytes are kept and the rest
  // of the stride is skipped.
  for (std::uint32_t y = 0; y < r.height; ++y)
    out.insert(out.end(), p + static_cast<std::size_t>(y) * row,
               p + static_cast<std::size_t>(y) * row + static_cast<std::size_t>(r.width) * 4);
  // The buffer is kept for the next call, and a mapped buffer cannot be used in a submit. `p` is
  // invalid from here on.
  wgpuBufferUnmap(buffer);
  return out;
}

}  // namespace kq::render
