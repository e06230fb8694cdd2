#pragma once
// Sound banks: resident banks of 16-bit PCM, streamed banks whose Xbox IMA ADPCM data lies in a
// separate stream file, the ADPCM block decoder and the length of a streamed sound.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

// The format number every bank's data section begins with.
inline constexpr std::uint32_t kSoundFormatNumber = 29;

// One entry of a resident bank; its samples are a view into the bank file's bytes.
struct PcmSound {
  Bytes samples;  // 16-bit little-endian PCM, channels interleaved
  std::uint32_t id = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t frame_count = 0;
  std::uint32_t extra = 0;  // entry offset 32
  std::uint16_t channels = 0;
};

struct PcmBank {
  std::vector<PcmSound> sounds;
  std::uint32_t header_value = 0;  // data offset 4
};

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

struct StreamBank {
  std::string stream_file;  // the stream file's name
  std::vector<StreamSound> sounds;
  std::uint32_t header_value = 0;  // data offset 4
};

// Callers only test for success, so there are no display texts.
struct SoundBankError {
  using Truncated = assets::Truncated;
  struct MissingData {
    friend bool operator==(const MissingData&, const MissingData&) = default;
  };
  struct BadVersion {
    std::uint32_t found;
    friend bool operator==(const BadVersion&, const BadVersion&) = default;
  };
  struct Unsupported {
    std::string message;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  struct Streamed {
    friend bool operator==(const Streamed&, const Streamed&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, MissingData, BadVersion, Unsupported, Streamed>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const SoundBankError&, const SoundBankError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const SoundBankError& e);

std::expected<PcmBank, SoundBankError> read_sound_bank(Bytes bytes);
std::expected<StreamBank, SoundBankError> read_adpcm_stream_bank(Bytes bytes);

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
