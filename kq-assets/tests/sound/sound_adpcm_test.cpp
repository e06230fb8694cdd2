#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kq-assets/sound/sound.hpp"

namespace kq::assets {
namespace {

std::vector<uint8_t> mono_block(int16_t predictor, uint8_t index, std::vector<uint8_t> codes) {
  std::vector<uint8_t> b(36, 0);
  b[0] = static_cast<uint8_t>(predictor);
  b[1] = static_cast<uint8_t>(static_cast<uint16_t>(predictor) >> 8);
  b[2] = index;
  for (size_t i = 0; i < codes.size(); ++i) b[4 + i] = codes[i];
  return b;
}

TEST(XboxAdpcm, DecodesHandComputedCodes) {
  // Codes 7, 8, 15, then zeros, from predictor 0 and step index 0: steps 7, 16, 14, 31, ...
  auto b = mono_block(0, 0, {0x87, 0x0F, 0x00, 0x00});
  auto s = decode_xbox_adpcm(b, 1);
  ASSERT_EQ(s.size(), 64u);
  std::vector<int16_t> first(s.begin(), s.begin() + 8);
  EXPECT_EQ(first, (std::vector<int16_t>{11, 9, -16, -13, -10, -7, -5, -3}));
}

TEST(XboxAdpcm, ClampsPredictorAndStepIndex) {
  // Code 7 at the top of the range stays at 32767; code 15 at the bottom stays at -32768.
  auto hi = decode_xbox_adpcm(mono_block(32767, 88, {0x77}), 1);
  EXPECT_EQ(hi[0], 32767);
  EXPECT_EQ(hi[1], 32767);
  auto lo = decode_xbox_adpcm(mono_block(-32768, 88, {0xFF}), 1);
  EXPECT_EQ(lo[0], -32768);
  // A header step index of 120 decodes like 88.
  std::vector<uint8_t> codes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  EXPECT_EQ(decode_xbox_adpcm(mono_block(5, 120, codes), 1),
            decode_xbox_adpcm(mono_block(5, 88, codes), 1));
}

TEST(XboxAdpcm, InterleavesStereoAndIgnoresPartialBlocks) {
  std::vector<uint8_t> b(100, 0);
  b[0] = 100;  // left predictor 100
  b[4] = 0x9C;  // right predictor -100
  b[5] = 0xFF;
  // Round 0: left chunk at 8 gives code 4 first (+7), right chunk at 12 stays 0.
  b[8] = 0x04;
  auto s = decode_xbox_adpcm(b, 2);
  ASSERT_EQ(s.size(), 128u);
  EXPECT_EQ(s[0], 107);
  EXPECT_EQ(s[1], -100);
  EXPECT_EQ(s[127], -100);
  EXPECT_EQ(decode_xbox_adpcm(std::span(b).first(72), 2), s);
  EXPECT_TRUE(decode_xbox_adpcm(std::span(b).first(71), 2).empty());
  // Channel counts 0 and 3 count as 1 and 2.
  EXPECT_EQ(decode_xbox_adpcm(b, 3), s);
  EXPECT_EQ(decode_xbox_adpcm(b, 0).size(), 128u);  // two mono blocks of 36 bytes
}

TEST(XboxAdpcm, SoundSeconds) {
  EXPECT_EQ(sound_seconds(StreamSound{.sample_rate = 44100, .decoded_length = 88200, .channels = 1}),
            1.0f);
  EXPECT_EQ(sound_seconds(StreamSound{.sample_rate = 0, .decoded_length = 10, .channels = 0}), 5.0f);
  EXPECT_EQ(sound_seconds(StreamSound{.sample_rate = 22050, .decoded_length = 88200, .channels = 2}),
            1.0f);
}

// Real data: a waveform encoded by Debian IMA ADPCM encoders (sox, and ffmpeg's
// adpcm_ima_wav) and decoded by sox. Their blocks carry the first sample in the header and more
// codes than an Xbox block; each is cut down to the Xbox framing (header plus eight rounds of
// chunks, interleaved the same way), and the 64 samples after the header sample must agree.
// (ffmpeg's own decoder is not the reference: it forms the difference as ((2 x code + 1) x
// step) >> 3, which rounds differently from the published shift-and-add.)
class AdpcmAgainstSox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox absent";
    char tmpl[] = "/tmp/kq-adpcm-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  static std::vector<uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
  }

  // The payload of a WAV chunk.
  static std::vector<uint8_t> wav_chunk(const std::vector<uint8_t>& wav, const char* id) {
    size_t p = 12;
    while (p + 8 <= wav.size()) {
      const uint32_t len = le(wav, p + 4, 4);
      if (std::equal(wav.begin() + static_cast<long>(p), wav.begin() + static_cast<long>(p) + 4,
                     id)) {
        const size_t end = std::min(wav.size(), p + 8 + static_cast<size_t>(len));
        return std::vector<uint8_t>(wav.begin() + static_cast<long>(p) + 8,
                                    wav.begin() + static_cast<long>(end));
      }
      p += 8 + len + (len & 1);
    }
    return {};
  }

  static std::vector<int16_t> waveform(uint32_t channels, size_t frames, uint32_t rate) {
    std::vector<int16_t> pcm(frames * channels);
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / rate;
      // A chirp from 100 Hz to 8 kHz; on the right, bursts of full-scale square and noise that
      // drive the predictor into its clamps and the step index to both ends.
      pcm[i * channels] =
          static_cast<int16_t>(std::sin(2 * M_PI * (100 * t + 1975 * t * t)) * 20000);
      if (channels == 2) {
        noise = noise * 1103515245u + 12345u;
        const size_t phase = (i / 500) % 3;
        pcm[i * channels + 1] = phase == 0   ? static_cast<int16_t>((i / 40) % 2 ? 32767 : -32768)
                                : phase == 1 ? static_cast<int16_t>(noise >> 16)
                                             : int16_t{0};
      }
    }
    return pcm;
  }

  enum class Encoder { Sox, Ffmpeg };

  void run_case(Encoder encoder, uint32_t channels) {
    const uint32_t rate = 22050;
    const auto pcm = waveform(channels, rate * 2, rate);
    const auto raw = dir_ / "in.raw";
    const auto wav = dir_ / "enc.wav";
    const auto dec = dir_ / "dec.raw";
    {
      std::ofstream out(raw, std::ios::binary);
      out.write(reinterpret_cast<const char*>(pcm.data()),
                static_cast<std::streamsize>(pcm.size() * 2));
    }
    const std::string raw_format =
        "-r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -t s16 ";
    std::string encode;
    if (encoder == Encoder::Sox) {
      encode = "sox " + raw_format + raw.string() + " -e ima-adpcm " + wav.string();
    } else {
      if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg absent";
      encode = "ffmpeg -hide_banner -loglevel error -y -f s16le -ar " + std::to_string(rate) +
               " -ac " + std::to_string(channels) + " -i " + raw.string() +
               " -c:a adpcm_ima_wav -block_size " + std::to_string(64 * channels) + " " +
               wav.string();
    }
    ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
    const std::string decode = "sox " + wav.string() + " -t s16 " + dec.string();
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;

    const auto file = read_file(wav);
    const auto fmt = wav_chunk(file, "fmt ");
    ASSERT_GE(fmt.size(), 20u);
    ASSERT_EQ(le(fmt, 0, 2), 0x11u);  // IMA ADPCM
    ASSERT_EQ(le(fmt, 2, 2), channels);
    const uint32_t block_size = le(fmt, 12, 2);
    const auto data = wav_chunk(file, "data");
    const auto dec_bytes = read_file(dec);
    std::vector<int16_t> reference(dec_bytes.size() / 2);
    for (size_t i = 0; i < reference.size(); ++i)
      reference[i] = static_cast<int16_t>(dec_bytes[2 * i] | dec_bytes[2 * i + 1] << 8);

    // A WAV block: a header per channel, then 4-byte chunks channel by channel; it gives the
    // header sample plus eight per chunk for each channel.
    const uint32_t chunks_per_channel = (block_size - 4 * channels) / (4 * channels);
    ASSERT_GE(chunks_per_channel, 8u);
    const size_t ref_per_block = 1 + 8 * static_cast<size_t>(chunks_per_channel);
    const size_t blocks =
        std::min(data.size() / block_size, reference.size() / (ref_per_block * channels));
    ASSERT_GT(blocks, 40u);
    std::vector<uint8_t> xbox;
    for (size_t b = 0; b < blocks; ++b) {
      const uint8_t* src = data.data() + b * block_size;
      xbox.insert(xbox.end(), src, src + kAdpcmBlockBytesPerChannel * channels);
    }
    const auto ours = decode_xbox_adpcm(xbox, channels);
    ASSERT_EQ(ours.size(), blocks * 64 * channels);
    for (size_t b = 0; b < blocks; ++b) {
      for (size_t j = 0; j < 64; ++j) {
        for (size_t c = 0; c < channels; ++c) {
          const int16_t want = reference[(b * ref_per_block + 1 + j) * channels + c];
          const int16_t got = ours[(b * 64 + j) * channels + c];
          ASSERT_EQ(got, want) << "block " << b << " sample " << j << " channel " << c;
        }
      }
    }
  }

  std::filesystem::path dir_;
};

TEST_F(AdpcmAgainstSox, SoxMono) { run_case(Encoder::Sox, 1); }
TEST_F(AdpcmAgainstSox, SoxStereo) { run_case(Encoder::Sox, 2); }
TEST_F(AdpcmAgainstSox, FfmpegEncodedMono) { run_case(Encoder::Ffmpeg, 1); }
TEST_F(AdpcmAgainstSox, FfmpegEncodedStereo) { run_case(Encoder::Ffmpeg, 2); }

}  // namespace
}  // namespace kq::assets
