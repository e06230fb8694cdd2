// Texture files: the INFO and BODY sections, the resident mips, and the chain assembled with
// a streamed tier taken from the input's tail, each converted to RGBA.
#include "kq-assets/testing/asset_use.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  testing::use_texture(bytes, bytes.subspan(size / 2));
  return 0;
}
