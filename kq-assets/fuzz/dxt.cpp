// DXT1, DXT3 and DXT5 blocks: the first four bytes give the format and the size, the rest
// are the blocks.
#include "kq-assets/model/dxt.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto format = static_cast<DxtFormat>(data[0] % 3);
  const std::uint32_t width = data[1] | (static_cast<std::uint32_t>(data[2] & 0x0F) << 8);
  const std::uint32_t height = data[3] | (static_cast<std::uint32_t>(data[2] >> 4) << 8);
  (void)kq::testing::value_or_texts(
      decode_dxt(format, width, height, kq::testing::fuzz_bytes(data + 4, size - 4)));
  return 0;
}
