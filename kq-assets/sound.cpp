/*
 * Decodes Xbox IMA ADPCM blocks to PCM and works out how long a streamed sound lasts. Each block
 * carries its own starting state per channel, so blocks decode independently of one another.
 * Within a block the codes must go through ChannelState::expand in order, since each one changes
 * the predictor and step index that the next one uses.
 */
#include "kq-assets/sound.hpp"

#include <algorithm>
#include <array>

namespace kq::assets {

namespace {

constexpr std::array<int32_t, 89> kStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int32_t, 16> kIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                 -1, -1, -1, -1, 2, 4, 6, 8};

struct ChannelState {
  int32_t predictor = 0;
  int32_t index = 0;

  // Adds or subtracts a fraction of the current step, then moves the index for the next code. From
  // predictor 0 and index 0, code 7 gives 0 + 7 + 3 + 1 = 11 and index 8, where the step is 16.
  // The clamps keep the result in 16 bits and the index inside the table.
  int16_t expand(uint32_t code) {
    const int32_t step = kStepTable[static_cast<size_t>(index)];
    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    predictor = (code & 8) ? predictor - diff : predictor + diff;
    predictor = std::clamp(predictor, -32768, 32767);
    index = std::clamp(index + kIndexTable[code], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};

// The casts before the shifts keep a high top byte out of the sign bit of an int.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<int16_t> decode_xbox_adpcm(std::span<const uint8_t> bytes, uint32_t channels) {
  const size_t ch = channels == 0 ? 1 : std::min<uint32_t>(channels, 2);
  const size_t block = kAdpcmBlockBytesPerChannel * ch;
  const size_t blocks = bytes.size() / block;
  std::vector<int16_t> out(blocks * kAdpcmSamplesPerBlock * ch);
  int16_t* dst = out.data();
  for (size_t b = 0; b < blocks; ++b) {
    const uint8_t* base = bytes.data() + b * block;
    std::array<ChannelState, 2> state{};
    for (size_t c = 0; c < ch; ++c) {
      const uint8_t* h = base + 4 * c;
      // The cast to int16_t restores the sign: bytes FF FF give -1.
      state[c].predictor = static_cast<int16_t>(static_cast<uint16_t>(h[0] | h[1] << 8));
      state[c].index = std::min<int32_t>(h[2], 88);
    }
    // Eight rounds of one 4-byte chunk per channel; each chunk gives eight samples.
    for (size_t k = 0; k < 8; ++k) {
      for (size_t c = 0; c < ch; ++c) {
        uint32_t word = le32(base + 4 * ch * (k + 1) + 4 * c);
        // In stereo, round 1 of channel 1 reads its word at byte 20 of the block and writes from
        // sample 17, then every second slot.
        int16_t* s = dst + (8 * k) * ch + c;
        for (size_t n = 0; n < 8; ++n) {
          s[n * ch] = state[c].expand(word & 0xF);
          word >>= 4;
        }
      }
    }
    dst += kAdpcmSamplesPerBlock * ch;
  }
  return out;
}

float sound_seconds(const StreamSound& sound) {
  // Zero channels or a zero rate count as 1 to avoid dividing by zero.
  const float channels = static_cast<float>(std::max<uint32_t>(1, sound.channels));
  const float rate = static_cast<float>(std::max<uint32_t>(1, sound.sample_rate));
  return static_cast<float>(sound.decoded_length) * 0.5f / channels / rate;
}

}  // namespace kq::assets
