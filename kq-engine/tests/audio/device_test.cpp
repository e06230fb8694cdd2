#include "kq-engine/audio/device.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kq-engine/tests/audio/audio_fixtures.hpp"
#include "kq-engine/tests/scoped_env.hpp"
#include "kq-engine/tests/temp_dir.hpp"

namespace {

using namespace kq::engine;
using kq::engine::testing::sine;
using kq::engine::testing::TempDir;

using kq::engine::testing::ScopedEnv;

std::vector<char> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Measure {
  double hz = 0;
  double rms = 0;
};

// Frequency by rising zero crossings and level of one channel of interleaved samples.
Measure measure(const std::vector<float>& samples, std::size_t channels, std::uint32_t rate) {
  std::vector<float> ch;
  for (std::size_t i = 0; i + channels <= samples.size(); i += channels) ch.push_back(samples[i]);
  std::vector<std::size_t> rising;
  double sum = 0;
  for (std::size_t i = 1; i < ch.size(); ++i) {
    if (ch[i - 1] < 0 && ch[i] >= 0) rising.push_back(i);
    sum += double{ch[i]} * ch[i];
  }
  Measure m;
  if (rising.size() >= 2) {
    m.hz = static_cast<double>(rising.size() - 1) * rate /
           static_cast<double>(rising.back() - rising.front());
  }
  m.rms = std::sqrt(sum / static_cast<double>(ch.size()));
  return m;
}

// Plays a looping 1 kHz tone through the SDL disk driver and gives what the callback wrote.
std::vector<char> play_tone(const TempDir& dir, std::optional<SampleFormat> format,
                            OutputConfig& used) {
  const auto file = dir.path / "out.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv out("SDL_DISKAUDIOFILE", file.string());
#ifndef _WIN32
  // SDL on Windows answers every SDL_getenv in one buffer, and its disk driver reads the delay
  // after the file's name: set there, the delay's text ("5") would become the file's name.
  ScopedEnv delay("SDL_DISKAUDIODELAY", "5");
#endif
  auto backend = sdl_audio_backend();
  auto config = backend->default_output_config();
  EXPECT_TRUE(config.has_value());
  if (!config) return {};
  if (format) config->format = *format;
  used = *config;
  auto mixer = make_shared_mixer(config->sample_rate);
  {
    std::lock_guard lock(mixer->lock);
    VoiceParams p;
    // Whole periods, so that the loop joins without a click.
    p.sound = sine(1000.0, 0.1, config->sample_rate, 16384.0);
    p.looping = true;
    start_voice(mixer->mixer, p);
  }
  {
    auto stream = backend->start_stream(*config, mixer);
    EXPECT_TRUE(stream.has_value()) << (stream ? "" : stream.error());
    if (!stream) return {};
    // The disk driver writes at the device's pace, so a loaded machine writes less in a fixed
    // time: wait for the frames the tests read (the fade-in block, the tone, a block more), not
    // for a time.
    const std::uintmax_t sample_bytes = config->format == SampleFormat::I16 ? 2 : 4;
    const std::uintmax_t wanted = (4096 + 4800 + 4096) * config->channels * sample_bytes;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while ((!std::filesystem::exists(file, ec) || std::filesystem::file_size(file, ec) < wanted) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return read_all(file);
}

TEST(SdlOutput, DiskDriverGetsTheTone) {
  TempDir dir;
  OutputConfig config;
  const auto bytes = play_tone(dir, std::nullopt, config);
  ASSERT_EQ(config.format, SampleFormat::F32);
  ASSERT_GE(config.channels, 1);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  // Past the first block, which fades in.
  const std::size_t skip = 4096 * config.channels;
  ASSERT_GT(samples.size(), skip + 4800 * config.channels)
      << "the callback wrote " << bytes.size() << " bytes";
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(skip));
  const Measure m = measure(samples, config.channels, config.sample_rate);
  EXPECT_NEAR(m.hz, 1000.0, 10.0);
  // 0.5 full scale x the master gain 0.8, as a sine's RMS.
  EXPECT_NEAR(m.rms, 0.4 / std::sqrt(2.0), 0.01);
  if (config.channels >= 2) {
    for (std::size_t i = 0; i + 1 < samples.size(); i += config.channels)
      ASSERT_EQ(samples[i], samples[i + 1]);
  }
}

TEST(SdlOutput, SixteenBitStream) {
  TempDir dir;
  OutputConfig config;
  const auto bytes = play_tone(dir, SampleFormat::I16, config);
  std::vector<std::int16_t> raw(bytes.size() / 2);
  std::memcpy(raw.data(), bytes.data(), raw.size() * 2);
  const std::size_t skip = 4096 * config.channels;
  ASSERT_GT(raw.size(), skip + 4800 * config.channels);
  std::vector<float> samples;
  for (std::size_t i = skip; i < raw.size(); ++i) samples.push_back(raw[i] / 32767.0f);
  const Measure m = measure(samples, config.channels, config.sample_rate);
  EXPECT_NEAR(m.hz, 1000.0, 10.0);
  EXPECT_NEAR(m.rms, 0.4 / std::sqrt(2.0), 0.01);
}

TEST(SdlOutput, UnsupportedFormatsAndNoDevice) {
  auto sdl = sdl_audio_backend();
  auto refused =
      sdl->start_stream(OutputConfig{48000, 2, SampleFormat::U8}, make_shared_mixer(48000));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "unsupported sample format u8");
  auto none = null_audio_backend();
  EXPECT_FALSE(none->default_output_config().has_value());
  EXPECT_FALSE(none->start_stream(OutputConfig{}, make_shared_mixer(48000)).has_value());
  EXPECT_EQ(kq::format("{} {}", SampleFormat::I32, SampleFormat::F32), "i32 f32");
}

}  // namespace
