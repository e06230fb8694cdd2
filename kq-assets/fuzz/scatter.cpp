// Scatter files: meshes, patches, runs and instances, and each mesh's vertices and strip.
#include "kq-assets/table/scatter.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto scatter = read_scatter(kq::testing::fuzz_bytes(data, size));
  const auto* s = kq::testing::value_or_texts(scatter);
  if (!s) return 0;
  for (const auto& m : s->meshes) {
    (void)scatter_positions(m.batch());
    (void)scatter_indices(m.batch());
    (void)scatter_vertex_element(m.batch(), DeclUsage::Normal);
  }
  return 0;
}
