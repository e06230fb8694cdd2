// Movie files: the UCFX wrapping, the SWF header (stored or compressed), every tag the
// readers know, then four frames played and drawn and every text field laid out.
#include "kq-assets/testing/flash/movie_use.hpp"
#include "kq-core/testing/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kq::assets::testing::flash::play_movie_file(kq::testing::fuzz_bytes(data, size));
  return 0;
}
