// Effect files: emitters, particle types, forces and textures, and every curve sampled.
#include "kq-assets/table/effect.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

namespace {
void sample_all(std::span<const Curve> curves) {
  for (const auto& c : curves) {
    (void)find_curve(curves, c.id);
    // The points are both ends of 0 to 1, the middle, and one point beyond each end.
    for (float x : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) (void)sample_curve(c, x);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto effect = read_effects(kq::testing::fuzz_bytes(data, size));
  const auto* e = kq::testing::value_or_texts(effect);
  if (!e) return 0;
  for (const auto& emitter : e->emitters) {
    sample_all(emitter.transform);
    sample_all(emitter.particle);
  }
  // A force is itself a list of curves, while an emitter keeps two lists, so it goes to sample_all
  // whole.
  for (const auto& force : e->forces) sample_all(force);
  return 0;
}
