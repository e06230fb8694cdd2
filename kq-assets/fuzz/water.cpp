// Water grids: the header, heights and flags, and the lookups over the grid.
#include "kq-assets/model/water.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto grid = read_water_grid(kq::testing::fuzz_bytes(data, size));
  const auto* g = kq::testing::value_or_texts(grid);
  if (!g) return 0;
  for (std::uint32_t r = 0; r <= g->rows && r < 8; ++r) {
    for (std::uint32_t c = 0; c <= g->columns && c < 8; ++c) (void)water_cell_corners(*g, c, r);
  }
  for (float x : {-1e30f, -10.0f, 0.0f, 9.99f, 1e30f}) {
    for (float z : {-5.0f, 0.0f, 4.99f, 1e30f}) (void)water_height_at(*g, x, z);
  }
  return 0;
}
