// Physics shape files: the packfile, bodies, parts and shapes, each shape's geometry and each
// body's shape.
#include "kq-assets/anim/physics.hpp"

#include "kq-assets/anim/physics_geometry.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto physics = read_physics_shapes(kq::testing::fuzz_bytes(data, size));
  const auto* p = kq::testing::value_or_texts(physics);
  if (!p) return 0;
  for (const auto& shape : p->shapes) (void)physics_shape_geometry(shape, shape.radius);
  for (std::uint32_t s = 0; s <= p->shapes.size(); ++s) {
    (void)resolve_body_shape(*p, s);
    (void)resolve_body_shape_ref(*p, s);
  }
  return 0;
}
