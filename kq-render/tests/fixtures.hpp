#pragma once
// Small layouts and vertex data shared by the renderer's tests.
#include <cstring>
#include <vector>

#include "kq-render/gpu.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render::testing {

inline VertexLayout position_layout() {
  return vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3}}).value();
}

inline std::vector<std::uint8_t> float_bytes(std::initializer_list<float> values) {
  std::vector<std::uint8_t> out(values.size() * 4);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

inline VertexBufferHandle make_triangle_buffer(Gpu& gpu, std::uint32_t vertices = 3) {
  std::vector<float> v;
  for (std::uint32_t i = 0; i < vertices; ++i) v.insert(v.end(), {float(i), 0.0f, 0.0f});
  std::vector<std::uint8_t> bytes(v.size() * 4);
  std::memcpy(bytes.data(), v.data(), bytes.size());
  return gpu.create_vertex_buffer({position_layout(), vertices, 0},
                                  std::span<const std::uint8_t>(bytes)).value();
}

inline DrawRecord triangle_record(VertexBufferHandle vb, std::uint32_t material = 0) {
  DrawRecord r;
  r.vertex_buffer = vb;
  r.count = 3;
  r.material = MaterialId{material};
  return r;
}

}  // namespace kq::render::testing
