#pragma once
// Builds sound bank files for tests: resident banks of 16-bit PCM and streamed banks of Xbox
// ADPCM entries, each a UCFX file with one "data" section.
#include <cstdint>
#include <string>
#include <vector>

namespace kq::assets::testing {

struct BankEntry {
  std::uint32_t id = 0;
  std::uint32_t channels = 1;
  std::uint32_t codec = 2;  // 2 = 16-bit PCM, 4 = Xbox IMA ADPCM
  std::uint32_t sample_rate = 22050;
  std::uint32_t length = 0;        // byte length of the data
  std::uint32_t frames_or_decoded = 0;  // resident: frames; streamed: decoded bytes
  std::uint32_t extra = 0;         // entry offset 32
  std::vector<std::uint8_t> data{};  // resident banks: appended after the table
};

// A resident bank entry of 16-bit PCM samples (interleaved over `channels`).
BankEntry pcm_entry(std::uint32_t id, std::uint32_t channels, std::uint32_t rate,
                    const std::vector<std::int16_t>& samples);

// The "data" section of a resident bank (entry word = the entry count unless given).
std::vector<std::uint8_t> pcm_bank_data(const std::vector<BankEntry>& entries,
                                        std::int64_t entry_word = -1);
// The "data" section of a streamed bank (entry word = 0x10000 | count unless given).
std::vector<std::uint8_t> stream_bank_data(const std::string& stream_file,
                                           const std::vector<BankEntry>& entries,
                                           std::int64_t entry_word = -1);
// A UCFX file with the section as its only "data" leaf.
std::vector<std::uint8_t> bank_file(const std::vector<std::uint8_t>& data);

}  // namespace kq::assets::testing
