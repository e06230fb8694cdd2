// sges containers: the segment table, the inflation of each segment, and the block directory
// that the decoded bytes hold.
#include "kq-assets/archive/sges.hpp"

#include "kq-assets/archive/block.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  (void)kq::testing::value_or_texts(parse_sges(bytes));
  auto decoded = decode_sges(bytes);
  if (const auto* d = kq::testing::value_or_texts(decoded)) {
    (void)kq::testing::value_or_texts(read_block_directory(*d));
  }
  return 0;
}
