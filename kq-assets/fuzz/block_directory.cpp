// Block directories: the entry table and the entries' ranges.
#include "kq-assets/archive/block.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto dir = read_block_directory(kq::testing::fuzz_bytes(data, size));
  if (const auto* d = kq::testing::value_or_texts(dir)) {
    // Each entry is looked up by its own name, type and variant, so the search runs with keys that
    // the table holds, whatever the input.
    for (const auto& e : d->entries) {
      (void)block_bytes(*d, e);
      (void)find_block_entry(*d, e.name, e.type, e.variant);
    }
  }
  return 0;
}
