#pragma once
// The overlay's multiply blend, device-free parts: the shapes' vertices and images as the GUI
// painter hands them over, the factor the picture beneath is multiplied by, and the stamped
// vertex-buffer entries kept between frames.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kq-render/frame_description.hpp"

namespace kq::render {

// 32 bytes: clip-space position, texture coordinates, linear RGBA colour.
struct MultiplyVertex {
  std::array<float, 2> position{};
  std::array<float, 2> uv{};
  std::array<float, 4> colour{};
};
static_assert(sizeof(MultiplyVertex) == 32);

struct MultiplyImage {
  std::uint64_t id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA8, rows top first
};

struct MultiplyCallback {
  MultiplyImage image;
  std::vector<MultiplyVertex> vertices;  // a triangle list
  std::uint64_t key = 0;
  std::uint64_t stamp = 0;
};

// Vertex buffers this many preparations behind the current stamp are dropped.
inline constexpr std::uint64_t kMultiplyStampWindow = 4096;

// The factor for a sampled texel times the vertex colour c: 1 where the shape is transparent,
// its colour where opaque; raised to 2.2 for an sRGB target.
Rgb multiply_factor(const Rgba& c, bool srgb_target);

// Drops every entry whose stamp is kMultiplyStampWindow or more behind `stamp`.
template <class T>
void drop_stale_entries(std::unordered_map<std::uint64_t, T>& entries, std::uint64_t stamp) {
  std::erase_if(entries, [&](const auto& kv) {
    return kv.second.stamp < stamp && stamp - kv.second.stamp >= kMultiplyStampWindow;
  });
}

}  // namespace kq::render
