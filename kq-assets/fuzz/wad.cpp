// WAD archives held in memory: the header and tables, then every block (sges container and
// block directory).
#include "kq-assets/archive/wad.hpp"

#include "kq-assets/archive/block.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  (void)kq::testing::value_or_texts(read_wad_tables(bytes));
  auto archive = open_wad_archive(memory_wad_file({bytes.begin(), bytes.end()}));
  if (!kq::testing::value_or_texts(archive)) return 0;
  for (const auto& asset : archive->assets) (void)asset_blocks(*archive, asset.name);
  // The inclusive bound makes the last pass ask for an index one past the final block; with no
  // blocks, index 0 is still tried.
  for (std::uint32_t i = 0; i <= archive->blocks.size(); ++i) {
    auto block = read_wad_block(*archive, i);
    // Each stage needs the value of the one before, so a block that fails to read ends only its
    // own pass and the loop goes on.
    if (const auto* b = kq::testing::value_or_texts(block)) {
      auto dir = read_block_directory(*b);
      if (const auto* d = kq::testing::value_or_texts(dir)) {
        for (const auto& e : d->entries) (void)block_bytes(*d, e);
      }
    }
  }
  return 0;
}
