#pragma once
// `Renderer`: the `Gpu` over a real device, drawing into a window surface or an offscreen
// texture. The device's own types stay inside kq-render/gpu/.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kq-render/gpu.hpp"
#include "kq-render/shadow.hpp"

namespace kq::render {

struct AdapterSummary {
  std::string name;
  std::string backend;
  std::string device_type;
  friend bool operator==(const AdapterSummary&, const AdapterSummary&) = default;
};
// "name (backend, device type)"
void display_fmt(std::string& out, const AdapterSummary& a);
void debug_fmt(DebugFormatter& f, const AdapterSummary& a);

// What an overlay painter is handed after the frame's passes: opaque device objects (the
// WebGPU handles as `void*`), the view's format code, the target size.
struct OverlayTarget {
  std::uint32_t format = 0;
  void* device = nullptr;
  void* queue = nullptr;
  void* encoder = nullptr;
  void* view = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
using OverlayPainter = std::function<void(const OverlayTarget&)>;

class Renderer final : public Gpu {
 public:
  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  RenderResult<VertexBufferHandle> create_vertex_buffer(
      const VertexBufferDesc& desc, std::optional<std::span<const std::uint8_t>> data) override;
  RenderResult<IndexBufferHandle> create_index_buffer(
      std::uint32_t count, IndexFormat format,
      std::optional<std::span<const std::uint8_t>> data) override;
  RenderResult<void> write_vertices(VertexBufferHandle h, std::uint64_t offset,
                                    std::span<const std::uint8_t> bytes) override;
  RenderResult<void> write_indices(IndexBufferHandle h, std::uint64_t offset,
                                   std::span<const std::uint8_t> bytes) override;
  RenderResult<void> release_vertex_buffer(VertexBufferHandle h) override;
  RenderResult<void> release_index_buffer(IndexBufferHandle h) override;
  RenderResult<TextureHandle> create_texture(
      const TextureDesc& desc, std::span<const std::span<const std::uint8_t>> mips) override;
  RenderResult<void> release_texture(TextureHandle h) override;
  RenderResult<void> create_material(MaterialId id, const MaterialDesc& desc) override;
  ResourceCounts resource_counts() const override;
  RenderResult<void> begin_frame(const FrameDescription& desc) override;
  RenderResult<SkinRange> set_skin(std::span<const Mat4> matrices) override;
  RenderResult<void> draw(const DrawRecord& record) override;
  RenderResult<void> end_frame() override;

  RenderResult<void> end_frame_with_overlay(const OverlayPainter& overlay);
  // The last frame drawn into the offscreen target: RGBA rows, top first, width x 4 bytes each.
  RenderResult<std::vector<std::uint8_t>> read_back_frame();
  void resize_targets(std::uint32_t width, std::uint32_t height);
  void set_present_mode(bool vsync);
  AdapterSummary gpu_adapter_info() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  std::uint64_t frame_number() const;
  // Errors the device reported outside the renderer's own checks (validation messages).
  std::vector<std::string> device_errors() const;
  // Counts of the caches, for tests: shader modules, standard and shadow pipelines.
  struct CacheCounts {
    std::size_t modules = 0, standard = 0, shadow = 0;
  };
  CacheCounts cache_counts() const;
  // Frames from now on use this cascade set instead of the one fitted to the sun (none: back
  // to the fitted set), for tools and tests that need shadow passes of a known shape.
  void use_cascades(std::optional<ShadowCascades> cascades);
  // Whether runs of neighbouring draws of the same pipeline, material, buffers and range go to
  // the device as one instanced draw (on unless turned off); off draws each command alone, for
  // tests and measurements that compare the two.
  void set_merge_draws(bool on);
  // Compiles a WGSL text on this device; the compiler's messages on failure.
  RenderResult<void> compile_wgsl(const std::string& source, const std::string& label);

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// An offscreen renderer of width x height on the machine's GPU (Linux: OpenGL at the
// compatibility level, with EGL set to run without a display when nothing else is set).
RenderResult<std::unique_ptr<Renderer>> new_offscreen_renderer(std::uint32_t width,
                                                               std::uint32_t height);

// A window the renderer draws into: the X11 display and window on Linux, the window and module
// handles on Windows (as SDL's window manager information gives them).
struct NativeWindow {
  void* x11_display = nullptr;
  std::uint64_t x11_window = 0;
  void* hwnd = nullptr;
  void* hinstance = nullptr;
};

// A renderer drawing into a window's surface of width x height (at least 1 x 1), with or
// without waiting for the display. The device is labelled "kq".
RenderResult<std::unique_ptr<Renderer>> new_window_renderer(const NativeWindow& window,
                                                            std::uint32_t width,
                                                            std::uint32_t height, bool vsync);

// Bytes per row of the read-back copy: width x 4 rounded up to a multiple of 256.
std::uint32_t padded_bytes_per_row(std::uint32_t width);

}  // namespace kq::render
