// Tree files: the records and their bit-packed placements.
#include "kq-assets/table/tree.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kq::testing::value_or_texts(read_tree(kq::testing::fuzz_bytes(data, size)));
  return 0;
}
