/*
 * Checks the two readers of sound banks: one for resident PCM banks, whose samples lie in the
 * file, and one for streamed ADPCM banks, which name a separate stream file. Helpers make entries,
 * the builders pack them into a container, and the result is compared field by field or as a
 * whole. The error tables change one thing at a time and expect an exact error, where Truncated
 * gives the offset of the read and the length it needed.
 */
#include <gtest/gtest.h>

#include "kq-assets/sound/sound.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/sound_bank_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using testing::bank_file;
using testing::BankEntry;
using testing::pcm_bank_data;
using testing::stream_bank_data;

// Frames and length are separate arguments so that a case can make them disagree; for good 16-bit
// data the length is frames x channels x 2. The data is filled with the id, so a sample byte shows
// which entry it belongs to.
BankEntry pcm(uint32_t id, uint32_t channels, uint32_t frames, uint32_t length) {
  BankEntry e{.id = id, .channels = channels, .codec = 2, .length = length,
              .frames_or_decoded = frames, .extra = id * 10};
  e.data.assign(length, static_cast<uint8_t>(id));
  return e;
}

// Only the length is set and no data is attached, as the bank itself holds no samples for a
// streamed sound.
BankEntry adpcm(uint32_t id, uint32_t channels, uint32_t length, uint32_t decoded = 0) {
  return BankEntry{.id = id, .channels = channels, .codec = 4, .sample_rate = 44100,
                   .length = length, .frames_or_decoded = decoded, .extra = 7};
}

TEST(SoundBank, ReadsResidentEntriesInOrder) {
  // The samples are views into the file's bytes, which stay alive here.
  const auto bytes = bank_file(pcm_bank_data({pcm(1, 2, 1000, 4000), pcm(2, 1, 3, 6)}));
  auto bank = read_sound_bank(bytes);
  ASSERT_TRUE(bank) << kq::debug(bank.error());
  EXPECT_EQ(bank->header_value, 0xC0FFEEu);
  ASSERT_EQ(bank->sounds.size(), 2u);
  const auto& a = bank->sounds[0];
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.frame_count, 1000u);
  EXPECT_EQ(a.extra, 10u);
  EXPECT_EQ(a.sample_rate, 22050u);
  ASSERT_EQ(a.samples.size(), 4000u);
  EXPECT_EQ(a.samples[0], 1);
  const auto& b = bank->sounds[1];
  ASSERT_EQ(b.samples.size(), 6u);
  EXPECT_EQ(b.samples[5], 2);
  // The second entry's data follows the first's.
  EXPECT_EQ(b.samples.data(), a.samples.data() + 4000);
}

TEST(SoundBank, ReadsStreamedEntries) {
  // The file's bytes are a temporary that is gone after this statement, so the bank must own what
  // is read from it below.
  auto bank = read_adpcm_stream_bank(
      bank_file(stream_bank_data("music.str", {adpcm(5, 2, 144, 512), adpcm(6, 1, 36)})));
  ASSERT_TRUE(bank) << kq::debug(bank.error());
  EXPECT_EQ(bank->stream_file, "music.str");
  ASSERT_EQ(bank->sounds.size(), 2u);
  // 144 bytes are two stereo blocks of 72. Each decodes to 64 samples for two channels at 2 bytes,
  // or 256 bytes, which makes 512.
  EXPECT_EQ(bank->sounds[0], (StreamSound{.id = 5, .sample_rate = 44100, .extra = 7,
                                          .adpcm_length = 144, .decoded_length = 512,
                                          .channels = 2}));
  // A name of all 16 bytes keeps all of them; invalid UTF-8 is replaced.
  auto full = read_adpcm_stream_bank(bank_file(stream_bank_data("0123456789abcdef", {})));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->stream_file, "0123456789abcdef");
  auto odd = read_adpcm_stream_bank(bank_file(stream_bank_data("a\xff", {})));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->stream_file, "a\xEF\xBF\xBD");
}

TEST(SoundBank, Errors) {
  using E = SoundBankError;
  // Cuts the three header words to n bytes. The error names the first word that does not fit: with
  // 7 bytes the word at 4 is incomplete, hence {4, 4}.
  auto short_data = [](size_t n) {
    auto d = testing::ByteWriter().u32(29).u32(0).u32(0).take();
    d.resize(n);
    return bank_file(d);
  };
  // The third word is the entry count, and an entry takes 36 bytes: 0x01000000 x 36 = 0x24000000,
  // the length expected below.
  auto big_table = testing::ByteWriter().u32(29).u32(0).u32(0x01000000).zeros(12).take();
  // 0x0FFFFFFF x 36 = 0x23FFFFFDC needs more than 32 bits. The expected length is 0xFFFFFFFF, so
  // the product must be capped and not wrap to a small number that might seem to fit.
  auto huge_table = testing::ByteWriter().u32(29).u32(0).u32(0x0FFFFFFF).zeros(12).take();
  // The length fits one frame of 16-bit samples, so only the codec or the channel count can be at
  // fault.
  auto with_codec = [](uint32_t codec, uint32_t channels) {
    BankEntry e = pcm(1, channels, 1, 2 * channels);
    e.codec = codec;
    return bank_file(pcm_bank_data({e}));
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    E want;
  };
  // In the length row, 1000 stereo frames need 4000 bytes, not 3998.
  std::vector<Case> resident = {
      {"no data section", testing::build_ucfx({testing::ucfx_leaf("atad", {})}),
       E{E::MissingData{}}},
      {"data of 3 bytes", short_data(3), E{Truncated{0, 4}}},
      {"data of 7 bytes", short_data(7), E{Truncated{4, 4}}},
      {"data of 10 bytes", short_data(10), E{Truncated{8, 4}}},
      {"format 28", bank_file(testing::ByteWriter().u32(28).u32(0).u32(0).zeros(12).take()),
       E{E::BadVersion{28}}},
      {"entry word 0x00010003", bank_file(pcm_bank_data({}, 0x00010003)), E{E::Streamed{}}},
      {"table past the section", bank_file(big_table), E{Truncated{24, 0x24000000}}},
      {"table overflowing 32 bits", bank_file(huge_table), E{Truncated{24, 0xFFFFFFFF}}},
      {"byte length 3998 for 1000 stereo frames", bank_file(pcm_bank_data({pcm(1, 2, 1000, 3998)})),
       E{E::Unsupported{"length and frames disagree"}}},
      {"ADPCM in a resident bank", with_codec(4, 1),
       E{E::Unsupported{"not 16-bit mono or stereo PCM"}}},
      {"three channels", with_codec(2, 3), E{E::Unsupported{"not 16-bit mono or stereo PCM"}}},
  };
  for (const auto& c : resident) {
    auto r = read_sound_bank(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name << ": " << kq::debug(r.error());
  }
  // Data running past the section: Truncated at its start with its length.
  auto cut = pcm_bank_data({pcm(1, 1, 2, 4), pcm(2, 1, 4, 8)});
  cut.resize(cut.size() - 1);
  // The second entry's data starts after the 24-byte header, two entries of 36 and the first
  // entry's 4 bytes. One byte is missing, but the error gives the full length of 8.
  EXPECT_EQ(read_sound_bank(bank_file(cut)).error(), (E{Truncated{24 + 72 + 4, 8}}));

  // The stream name takes 16 bytes at offset 24, so 39 bytes fall one short and entries begin at
  // 40. A length of 150 is no multiple of the 72-byte stereo block.
  std::vector<Case> streamed = {
      {"entry word 0x00000003", bank_file(stream_bank_data("s", {}, 3)),
       E{E::Unsupported{"not a streamed bank"}}},
      {"data of 39 bytes",
       [] {
         auto d = stream_bank_data("s", {});
         d.resize(39);
         return bank_file(d);
       }(),
       E{Truncated{24, 16}}},
      {"stereo length 150", bank_file(stream_bank_data("s", {adpcm(1, 2, 150)})),
       E{E::Unsupported{"not a whole number of ADPCM blocks"}}},
      {"PCM in a streamed bank",
       bank_file(stream_bank_data("s", {BankEntry{.codec = 2, .length = 36}})),
       E{E::Unsupported{"not Xbox IMA ADPCM, mono or stereo"}}},
      {"entry cut short",
       [] {
         auto d = stream_bank_data("s", {adpcm(1, 1, 36), adpcm(2, 1, 36)});
         // Leaves 30 of the second entry's 36 bytes, so its word at 28 is the first that cannot be
         // read. Unlike the resident reader, which reports the whole table, this one reports the
         // single field.
         d.resize(d.size() - 6);
         return bank_file(d);
       }(),
       E{Truncated{40 + 36 + 28, 4}}},
      {"format 30", bank_file([] {
         auto d = stream_bank_data("s", {});
         // Changes the low byte of the format word, turning 29 into 30.
         d[0] = 30;
         return d;
       }()),
       E{E::BadVersion{30}}},
  };
  for (const auto& c : streamed) {
    auto r = read_adpcm_stream_bank(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name << ": " << kq::debug(r.error());
  }
}

}  // namespace
}  // namespace kq::assets
