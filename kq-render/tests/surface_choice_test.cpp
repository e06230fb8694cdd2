/*
 * Runs hand-written surface capabilities through choose_surface and compares the complete result:
 * format, extra view formats, size and present mode. Each table row pairs one set of capabilities
 * and a window size with the choice it must give, so a new rule is covered by adding a row. The
 * error path has its own test, because the table loop insists on a value. The last test pins the
 * adapter and device requests, which take no surface at all.
 */
#include "kq-render/surface_choice.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kq::render;

// Format numbers as the GPU layer gives them; only their identity matters here.
constexpr uint32_t rgba8 = 0x16, rgba8_srgb = 0x17, bgra8 = 0x1b, bgra8_srgb = 0x1c;
constexpr uint32_t bc1 = 0x2c, bc1_srgb = 0x2d, rgb10a2 = 0x1f;

// A format paired with itself marks one that is already linear. An sRGB entry carries a different
// number as its twin, and that twin is what the expected view list holds, as in 0x17 chosen with
// 0x16 as its view.
constexpr OfferedFormat linear(uint32_t f) { return {f, f}; }
constexpr OfferedFormat srgb(uint32_t f, uint32_t twin) { return {f, twin}; }

struct Case {
  const char* name;
  SurfaceCapabilities caps;
  uint32_t width, height;
  bool vsync;
  SurfaceChoice want;
};

TEST(SurfaceChoice, ChoicesOverTheCapabilities) {
  const Case cases[] = {
      {"first sRGB format with its linear view",
       {bgra8, {linear(bgra8), srgb(bgra8_srgb, bgra8), srgb(rgba8_srgb, rgba8)}, true},
       1280, 720, true, {bgra8_srgb, {bgra8}, 1280, 720, PresentChoice::AutoVsync}},
      {"block-compressed sRGB gets its linear twin",
       {rgba8, {srgb(bc1_srgb, bc1), linear(rgba8)}, true},
       640, 480, true, {bc1_srgb, {bc1}, 640, 480, PresentChoice::AutoVsync}},
      {"linear-only formats keep the default format, no view format",
       {rgb10a2, {linear(bgra8), linear(rgba8)}, true},
       800, 600, true, {rgb10a2, {}, 800, 600, PresentChoice::AutoVsync}},
      {"no view-format support gives an empty list even for sRGB",
       {bgra8, {srgb(rgba8_srgb, rgba8)}, false},
       800, 600, true, {rgba8_srgb, {}, 800, 600, PresentChoice::AutoVsync}},
      {"a 0 x 0 window configures 1 x 1",
       {bgra8, {srgb(bgra8_srgb, bgra8)}, true},
       0, 0, true, {bgra8_srgb, {bgra8}, 1, 1, PresentChoice::AutoVsync}},
      {"one side 0 raises only that side",
       {bgra8, {}, true},
       0, 300, true, {bgra8, {}, 1, 300, PresentChoice::AutoVsync}},
      {"vsync off is the automatic mode without vertical sync",
       {bgra8, {srgb(bgra8_srgb, bgra8)}, true},
       100, 100, false, {bgra8_srgb, {bgra8}, 100, 100, PresentChoice::AutoNoVsync}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result holds either a choice or an error, so the value is asserted before it is
    // dereferenced.
    auto got = choose_surface(c.caps, c.width, c.height, c.vsync);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
}

TEST(SurfaceChoice, NoDefaultConfigurationIsTheStartUpError) {
  // An sRGB format with its twin is on offer, so the error can come only from the empty default.
  SurfaceCapabilities caps{std::nullopt, {srgb(bgra8_srgb, bgra8)}, true};
  auto got = choose_surface(caps, 10, 10, true);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "surface not supported by the adapter");
}

TEST(SurfaceChoice, AdapterAndDeviceRequests) {
  EXPECT_EQ(gpu_adapter_request(),
            (GpuAdapterRequest{PowerPreference::HighPerformance, false, true}));
  GpuDeviceRequest d = gpu_device_request({16384, 16384, 2048});
  EXPECT_EQ(d.label, "kq");
  EXPECT_TRUE(d.features.empty());
  EXPECT_EQ(d.texture, (TextureDimensionLimits{16384, 16384, 2048}));
  // Everything else stays at the interface's defaults.
  EXPECT_EQ(d.max_texture_array_layers, 256u);
  EXPECT_EQ(d.max_bind_groups, 4u);
  EXPECT_EQ(d.max_bindings_per_bind_group, 1000u);
  EXPECT_EQ(d.max_uniform_buffer_binding_size, 65536u);
  EXPECT_EQ(d.max_storage_buffer_binding_size, 128ull << 20);
  EXPECT_EQ(d.max_buffer_size, 256ull << 20);
  EXPECT_EQ(d.max_non_sampler_bindings, 1'000'000u);
}

}  // namespace
