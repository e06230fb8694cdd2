#include "kq-render/surface_choice.hpp"

#include <algorithm>

namespace kq::render {

std::expected<SurfaceChoice, std::string> choose_surface(const SurfaceCapabilities& caps,
                                                         uint32_t width, uint32_t height,
                                                         bool vsync) {
  if (!caps.default_format) return std::unexpected(std::string("surface not supported by the adapter"));
  SurfaceChoice c;
  // A minimised window still needs a surface to draw into.
  c.width = std::max(width, 1u);
  c.height = std::max(height, 1u);
  c.format = *caps.default_format;
  auto srgb = std::ranges::find_if(caps.formats, &OfferedFormat::is_srgb);
  if (srgb != caps.formats.end()) {
    c.format = srgb->format;
    // The linear view lets passes that write already-converted colour draw into the surface.
    if (caps.view_formats_supported) c.view_formats.push_back(srgb->linear);
  }
  c.present_mode = vsync ? PresentChoice::AutoVsync : PresentChoice::AutoNoVsync;
  return c;
}

GpuAdapterRequest gpu_adapter_request() { return {}; }

GpuDeviceRequest gpu_device_request(const TextureDimensionLimits& adapter) {
  GpuDeviceRequest r;
  r.label = "kq";
  r.texture = adapter;
  return r;
}

}  // namespace kq::render
