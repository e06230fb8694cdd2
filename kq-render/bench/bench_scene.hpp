#pragma once
// The frame benchmarks' scene: N small triangles on a 100 x 100 grid, eight lit materials taken
// in turn, sort depths in 17 steps; seen through identity matrices with depths 0 to 1.
#include <cstdint>

#include "kq-render/frame_description.hpp"
#include "kq-render/gpu.hpp"

namespace kq::render::bench {

inline constexpr float kTriangle[] = {-0.01f, -0.01f, 0.5f, 0.01f, -0.01f, 0.5f,
                                      0.0f,   0.01f,  0.5f};
inline constexpr std::uint32_t kMaterials = 8;

inline MaterialDesc scene_material(std::uint32_t m) {
  MaterialDesc d;
  d.color = {static_cast<float>(m) / 8.0f, 1, 1, 1};
  d.lit = true;
  return d;
}

inline FrameDescription scene_frame() {
  FrameDescription frame;
  frame.view = identity_matrix();
  frame.projection = identity_matrix();
  frame.near = 0;
  frame.far = 1;
  return frame;
}

// Record `i`, drawing vertices from `first` of `vb`.
inline DrawRecord scene_record(std::uint32_t i, VertexBufferHandle vb, std::uint32_t first) {
  DrawRecord rec;
  rec.vertex_buffer = vb;
  rec.first = first;
  rec.count = 3;
  rec.material = MaterialId{i % kMaterials};
  rec.world[12] = static_cast<float>(i % 100) / 50.0f - 1.0f;
  rec.world[13] = static_cast<float>(i / 100 % 100) / 50.0f - 1.0f;
  rec.sort_position = {0, 0, -static_cast<float>(i % 17) / 17.0f};
  return rec;
}

}  // namespace kq::render::bench
