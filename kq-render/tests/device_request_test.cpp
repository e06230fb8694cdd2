// The window's device request as the WebGPU structures carry it, and the sRGB formats' linear
// twins the surface choice reads.
#include <gtest/gtest.h>

#include "kq-render/gpu/device.hpp"
#include "kq-render/gpu/renderer_impl.hpp"

namespace kq::render {
namespace {

TEST(DeviceRequest, OnlyTheTextureDimensionsAreAsked) {
  const WGPULimits l = wgpu::device_limits(gpu_device_request({8192, 16384, 2048}));
  EXPECT_EQ(l.maxTextureDimension1D, 8192u);
  EXPECT_EQ(l.maxTextureDimension2D, 16384u);
  EXPECT_EQ(l.maxTextureDimension3D, 2048u);
  // The rest stay undefined, which asks for the interface's defaults.
  EXPECT_EQ(l.maxTextureArrayLayers, WGPU_LIMIT_U32_UNDEFINED);
  EXPECT_EQ(l.maxBindGroups, WGPU_LIMIT_U32_UNDEFINED);
  EXPECT_EQ(l.maxStorageBufferBindingSize, WGPU_LIMIT_U64_UNDEFINED);
  EXPECT_EQ(l.maxBufferSize, WGPU_LIMIT_U64_UNDEFINED);
  EXPECT_EQ(l.maxImmediateSize, WGPU_LIMIT_U32_UNDEFINED);
}

TEST(DeviceRequest, SrgbFormatsAndTheirLinearTwins) {
  const std::pair<WGPUTextureFormat, WGPUTextureFormat> cases[] = {
      {WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_RGBA8Unorm},
      {WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm},
      {WGPUTextureFormat_BC7RGBAUnormSrgb, WGPUTextureFormat_BC7RGBAUnorm},
      {WGPUTextureFormat_ETC2RGBA8UnormSrgb, WGPUTextureFormat_ETC2RGBA8Unorm},
      {WGPUTextureFormat_ASTC4x4UnormSrgb, WGPUTextureFormat_ASTC4x4Unorm},
      {WGPUTextureFormat_ASTC12x12UnormSrgb, WGPUTextureFormat_ASTC12x12Unorm},
      // Linear formats are their own twin.
      {WGPUTextureFormat_ASTC12x12Unorm, WGPUTextureFormat_ASTC12x12Unorm},
      {WGPUTextureFormat_RGB10A2Unorm, WGPUTextureFormat_RGB10A2Unorm},
  };
  for (auto [srgb, linear] : cases) {
    EXPECT_EQ(non_srgb_variant(srgb), linear) << srgb;
    EXPECT_EQ(is_srgb_format(srgb), srgb != linear) << srgb;
  }
}

}  // namespace
}  // namespace kq::render
