// The window target: a surface made from the native window, the adapter and device asked to
// draw into it, and the surface configured as `choose_surface` decides over its capabilities.
#include "kq-render/gpu/gpu_library.hpp"
#include "kq-render/gpu/renderer_impl.hpp"
#include "kq-render/surface_choice.hpp"

namespace kq::render {

// The automatic modes: with vsync Fifo, which every surface offers; without, the first of these
// the surface offers, so a surface without a tearing mode still presents.
WGPUPresentMode present_mode(bool vsync, std::span<const WGPUPresentMode> offered) {
  if (vsync) return WGPUPresentMode_Fifo;
  for (WGPUPresentMode want : {WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox})
    for (WGPUPresentMode m : offered)
      if (m == want) return m;
  return WGPUPresentMode_Fifo;
}

RenderResult<std::unique_ptr<Renderer>> new_window_renderer(const NativeWindow& window,
                                                            std::uint32_t width,
                                                            std::uint32_t height, bool vsync) {
  // A window is drawn through the display's own EGL platform, so EGL_PLATFORM is left as the
  // caller has it.
  WGPUInstanceDescriptor idesc{};
  wgpu::Instance instance(wgpuCreateInstance(&idesc));
  if (!instance) return std::unexpected(RenderError::Device{no_instance_reason()});
  WGPUSurfaceDescriptor sdesc{};
#ifdef _WIN32
  WGPUSurfaceSourceWindowsHWND source{};
  source.chain.sType = WGPUSType_SurfaceSourceWindowsHWND;
  source.hwnd = window.hwnd;
  source.hinstance = window.hinstance;
#else
  WGPUSurfaceSourceXlibWindow source{};
  source.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
  source.display = window.x11_display;
  source.window = window.x11_window;
#endif
  sdesc.nextInChain = &source.chain;
  wgpu::Surface surface(wgpuInstanceCreateSurface(instance.get(), &sdesc));
  if (!surface) return std::unexpected(RenderError::Device{"surface not supported by the adapter"});
  const GpuAdapterRequest adapter_request = gpu_adapter_request();
  auto set = wgpu::request_device(std::move(instance), surface.get(), &adapter_request);
  if (!set) return std::unexpected(set.error());

  WGPUSurfaceCapabilities caps{};
  SurfaceCapabilities offered;
  if (wgpuSurfaceGetCapabilities(surface.get(), set->adapter.get(), &caps) == WGPUStatus_Success &&
      caps.formatCount > 0) {
    // The surface's default configuration takes its preferred (first) format.
    offered.default_format = caps.formats[0];
    for (std::size_t i = 0; i < caps.formatCount; ++i)
      offered.formats.push_back({caps.formats[i], non_srgb_variant(caps.formats[i])});
  }
  // The compatibility feature level forbids views in another format than the texture's.
  offered.view_formats_supported = !wgpu::compatibility_level();
  auto choice = choose_surface(offered, width, height, vsync);
  if (!choice) {
    wgpuSurfaceCapabilitiesFreeMembers(caps);
    return std::unexpected(RenderError::Device{choice.error()});
  }
  auto impl = std::make_unique<Renderer::Impl>();
  impl->window = true;
  impl->width = choice->width;
  impl->height = choice->height;
  WGPUSurfaceConfiguration& c = impl->config;
  c.device = set->device.get();
  c.format = static_cast<WGPUTextureFormat>(choice->format);
  c.usage = WGPUTextureUsage_RenderAttachment;
  c.width = impl->width;
  c.height = impl->height;
  c.alphaMode = caps.alphaModeCount > 0 ? caps.alphaModes[0] : WGPUCompositeAlphaMode_Auto;
  impl->present_modes.assign(caps.presentModes, caps.presentModes + caps.presentModeCount);
  c.presentMode = present_mode(choice->present_mode == PresentChoice::AutoVsync, impl->present_modes);
  wgpuSurfaceCapabilitiesFreeMembers(caps);
  for (std::uint32_t f : choice->view_formats)
    impl->config_view_formats.push_back(static_cast<WGPUTextureFormat>(f));
  impl->target_allows_plain_view = !impl->config_view_formats.empty();
  c.viewFormatCount = impl->config_view_formats.size();
  c.viewFormats = impl->config_view_formats.data();
  impl->target_format = c.format;
  impl->dev = std::move(*set);
  impl->surface = std::move(surface);
  wgpuSurfaceConfigure(impl->surface.get(), &c);
  impl->build_fixed_objects();
  return std::make_unique<Renderer>(std::move(impl));
}

}  // namespace kq::render
