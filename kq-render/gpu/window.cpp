// The window target: a surface made from the native window, the adapter and device asked to
// draw into it, and the surface configured with the first sRGB format it offers.
#include "kq-render/gpu/renderer_impl.hpp"

namespace kq::render {

WGPUPresentMode present_mode(bool vsync, std::span<const WGPUPresentMode> offered) {
  if (vsync) return WGPUPresentMode_Fifo;
  // Without vsync: the first of these the surface offers; Fifo is always there.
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
  if (!instance) return std::unexpected(RenderError::Device{"no GPU instance"});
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
  auto set = wgpu::request_device(std::move(instance), surface.get());
  if (!set) return std::unexpected(set.error());

  WGPUSurfaceCapabilities caps{};
  if (wgpuSurfaceGetCapabilities(surface.get(), set->adapter.get(), &caps) != WGPUStatus_Success ||
      caps.formatCount == 0) {
    wgpuSurfaceCapabilitiesFreeMembers(caps);
    return std::unexpected(RenderError::Device{"surface not supported by the adapter"});
  }
  auto impl = std::make_unique<Renderer::Impl>();
  impl->window = true;
  impl->width = std::max(width, 1u);
  impl->height = std::max(height, 1u);
  WGPUSurfaceConfiguration& c = impl->config;
  c.device = set->device.get();
  c.format = caps.formats[0];
  for (std::size_t i = 0; i < caps.formatCount; ++i)
    if (is_srgb_format(caps.formats[i])) {
      c.format = caps.formats[i];
      break;
    }
  c.usage = WGPUTextureUsage_RenderAttachment;
  c.width = impl->width;
  c.height = impl->height;
  c.alphaMode = caps.alphaModeCount > 0 ? caps.alphaModes[0] : WGPUCompositeAlphaMode_Auto;
  impl->present_modes.assign(caps.presentModes, caps.presentModes + caps.presentModeCount);
  c.presentMode = present_mode(vsync, impl->present_modes);
  wgpuSurfaceCapabilitiesFreeMembers(caps);
  // The compatibility feature level forbids views in another format than the texture's.
  if (!wgpu::compatibility_level() && is_srgb_format(c.format)) {
    impl->config_view_formats.push_back(non_srgb_variant(c.format));
    impl->target_allows_plain_view = true;
  }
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
