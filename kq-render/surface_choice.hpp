#pragma once
// The choices made when the window becomes a drawable target: what the adapter and device are
// asked for, and how the surface is configured. Kept apart from the GPU calls so that every
// choice can be checked without a device; the GPU layer fills the capabilities and carries the
// answer out.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kq::render {

// A texture format as the GPU layer numbers it, with its twin without sRGB conversion as that
// layer reports it (the format itself when it has no sRGB conversion).
struct OfferedFormat {
  uint32_t format = 0;
  uint32_t linear = 0;
  bool is_srgb() const { return linear != format; }
};

// What the surface and adapter answer.
struct SurfaceCapabilities {
  // The format of the surface's default configuration for this adapter and size; absent when
  // the surface has no configuration for the adapter.
  std::optional<uint32_t> default_format;
  // The surface's formats, in the order it lists them.
  std::vector<OfferedFormat> formats;
  // Whether the adapter's down-level capabilities allow views of the surface in another format.
  bool view_formats_supported = false;
};

// Always the automatic modes: the platform picks what the surface offers, so vsync off never
// asks for a fixed immediate mode the surface may lack.
enum class PresentChoice : uint8_t { AutoVsync, AutoNoVsync };

// The fields of the surface configuration that differ from the default configuration.
struct SurfaceChoice {
  uint32_t format = 0;
  std::vector<uint32_t> view_formats;
  uint32_t width = 1;
  uint32_t height = 1;
  PresentChoice present_mode = PresentChoice::AutoVsync;
  friend bool operator==(const SurfaceChoice&, const SurfaceChoice&) = default;
};

// Width, height (0 becomes 1), the first sRGB format the surface lists (else the default
// configuration's), that format's linear twin as the one view format when the adapter allows
// it, and the present mode from `vsync`. The error text is the one the start-up reports.
std::expected<SurfaceChoice, std::string> choose_surface(const SurfaceCapabilities& caps,
                                                         uint32_t width, uint32_t height,
                                                         bool vsync);

enum class PowerPreference : uint8_t { LowPower, HighPerformance };

// The adapter request: high performance, no fallback adapter, compatible with the surface.
struct GpuAdapterRequest {
  PowerPreference power = PowerPreference::HighPerformance;
  bool force_fallback = false;
  bool compatible_with_surface = true;
  friend bool operator==(const GpuAdapterRequest&, const GpuAdapterRequest&) = default;
};

// The adapter's texture-dimension limits, the only limits taken from the adapter.
struct TextureDimensionLimits {
  uint32_t max_1d = 0;
  uint32_t max_2d = 0;
  uint32_t max_3d = 0;
  friend bool operator==(const TextureDimensionLimits&, const TextureDimensionLimits&) = default;
};

// The device request: label "kq", no optional features, the interface's default limits but for
// the texture dimensions. The defaults are written out so the request can be checked whole.
struct GpuDeviceRequest {
  std::string label;
  std::vector<uint32_t> features;
  TextureDimensionLimits texture;
  uint32_t max_texture_array_layers = 256;
  uint32_t max_bind_groups = 4;
  uint32_t max_bindings_per_bind_group = 1000;
  uint64_t max_uniform_buffer_binding_size = 64u << 10;
  uint64_t max_storage_buffer_binding_size = 128u << 20;
  uint64_t max_buffer_size = 256u << 20;
  uint32_t max_non_sampler_bindings = 1'000'000;
  friend bool operator==(const GpuDeviceRequest&, const GpuDeviceRequest&) = default;
};

GpuAdapterRequest gpu_adapter_request();
GpuDeviceRequest gpu_device_request(const TextureDimensionLimits& adapter);

}  // namespace kq::render
