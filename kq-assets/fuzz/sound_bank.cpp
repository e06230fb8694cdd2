// Sound banks: resident PCM banks, streamed ADPCM banks, and the ADPCM decoder over the
// input's bytes.
#include "kq-assets/sound/sound.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  if (const auto bank = read_sound_bank(bytes); !bank) (void)kq::debug(bank.error());
  if (const auto bank = read_adpcm_stream_bank(bytes); bank) {
    for (const auto& s : bank->sounds) (void)sound_seconds(s);
  } else {
    (void)kq::debug(bank.error());
  }
  if (size > 0) (void)decode_xbox_adpcm(bytes.subspan(1), 1 + data[0] % 2);
  return 0;
}
