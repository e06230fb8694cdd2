#pragma once
// Sound banks: resident banks of 16-bit PCM, streamed banks whose Xbox IMA ADPCM data lies in a
// separate stream file, the ADPCM block decoder and the length of a streamed sound.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kq::assets {

// One entry of a streamed bank.
struct StreamSound {
  uint32_t id = 0;
  uint32_t sample_rate = 0;
  uint32_t extra = 0;            // entry offset 32: locates the data in the stream file
  uint32_t adpcm_length = 0;     // bytes of ADPCM data
  uint32_t decoded_length = 0;   // bytes of the decoded 16-bit PCM
  uint16_t channels = 0;
  bool operator==(const StreamSound&) const = default;
};

// Bytes of one Xbox ADPCM block for one channel: a 4-byte header and 32 bytes of codes.
inline constexpr uint32_t kAdpcmBlockBytesPerChannel = 36;
// Samples each block gives per channel.
inline constexpr uint32_t kAdpcmSamplesPerBlock = 64;

// Decodes Xbox IMA ADPCM into interleaved 16-bit samples. A channel count of 0 counts as 1 and
// more than 2 as 2; bytes past the last whole block are ignored.
std::vector<int16_t> decode_xbox_adpcm(std::span<const uint8_t> bytes, uint32_t channels);

// The length of a streamed sound in seconds (f32).
float sound_seconds(const StreamSound& sound);

}  // namespace kq::assets
