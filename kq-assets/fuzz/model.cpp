// Models: the section tree, nodes, materials, segments and geometry, then every query over
// what was read.
#include "kq-assets/model/model.hpp"

#include "kq-assets/testing/asset_use.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto model = read_model(kq::testing::fuzz_bytes(data, size));
  if (const auto* m = kq::testing::value_or_texts(model)) testing::use_model(*m);
  return 0;
}
