/*
 * Checks how stored bytes become sounds and how sounds are mixed, measured and picked. Raw 16-bit
 * data and ADPCM stream entries are decoded to PcmSound, layers are summed as floats and then
 * rendered to 16 bits, and weighted lists are searched with a number that normally lies between 0
 * and 1. The stream tests share StreamFile, which writes one small file and keeps the matching
 * index entries and bytes for comparison.
 */
#include "kq-engine/audio/decode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kq-engine/tests/audio/audio_fixtures.hpp"
#include "kq-engine/tests/temp_dir.hpp"

namespace {

using namespace kq::engine;
using kq::engine::testing::constant_sound;
using kq::engine::testing::sound_of;
using kq::engine::testing::TempDir;
using kq::engine::testing::write_file;

TEST(Pcm16, ReadsLittleEndianAndDropsAnOddByte) {
  // The low byte comes first, so 34 12 reads as 0x1234, and the lone FF has no partner and is
  // dropped.
  const std::vector<std::uint8_t> bytes{0x34, 0x12, 0xFF};
  const PcmSound s = pcm16_samples(bytes, 7, 22050, 1);
  EXPECT_EQ(*s.samples, (std::vector<std::int16_t>{0x1234}));
  EXPECT_EQ(s.key, 7u);
  EXPECT_EQ(s.sample_rate, 22050u);
  const std::vector<std::uint8_t> negative{0x00, 0x80, 0xFF, 0xFF};
  // 00 80 is 0x8000, the lowest 16-bit value, and FF FF is -1, so the sign has to survive the
  // joining of the bytes.
  EXPECT_EQ(*pcm16_samples(negative, 0, 1, 2).samples, (std::vector<std::int16_t>{-32768, -1}));
}

// Two mono ADPCM blocks at offset 100 and one stereo block at 172 of a stream file.
struct StreamFile {
  TempDir dir;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(244, 0);
  std::vector<kq::assets::StreamSound> entries;
  StreamFile() {
    // The varying pattern makes a read from a wrong offset show up as different samples.
    for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37);
    bytes[100] = 0x10;
    // The pattern would put 190 here (102 * 37 = 3774, modulo 256), beyond the last ADPCM step
    // index, 88.
    bytes[102] = 20;  // step index of the first block
    entries.push_back({0xAAAA, 22050, 100, 72, 256, 1});
    entries.push_back({0xBBBB, 44100, 172, 72, 256, 2});
    write_file(dir.path / "Audios" / "Music.PWS", bytes);
  }
  // The span looks into bytes, so it must not outlive this object.
  std::span<const std::uint8_t> at(std::size_t offset, std::size_t n) const {
    return std::span(bytes).subspan(offset, n);
  }
};

TEST(StreamRead, DecodesTheEntrysBytes) {
  StreamFile f;
  const auto path = f.dir.path / "Audios" / "Music.PWS";
  auto mono = read_stream_sound(path, f.entries, 0);
  ASSERT_TRUE(mono.has_value());
  // The expected samples come from the same decoder, so this checks which bytes were read, not the
  // decoding itself.
  EXPECT_EQ(*mono->samples, kq::assets::decode_xbox_adpcm(f.at(100, 72), 1));
  // 72 bytes are two mono blocks of 36 bytes, and each gives 64 samples.
  EXPECT_EQ(mono->sample_count(), 128u);
  EXPECT_EQ(mono->key, 0xAAAAu);
  auto stereo = read_stream_sound(path, f.entries, 1);
  ASSERT_TRUE(stereo.has_value());
  EXPECT_EQ(*stereo->samples, kq::assets::decode_xbox_adpcm(f.at(172, 72), 2));
  EXPECT_EQ(stereo->channels, 2);
  EXPECT_EQ(stereo->sample_rate, 44100u);
}

TEST(StreamRead, Errors) {
  StreamFile f;
  const auto path = f.dir.path / "Audios" / "Music.PWS";
  auto missing = read_stream_sound(path, f.entries, 2);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(kq::display(missing.error()), "no stream 2");

  auto no_file = read_stream_sound(f.dir.path / "nothing.pws", f.entries, 0);
  ASSERT_FALSE(no_file.has_value());
  EXPECT_NE(std::get_if<StreamReadError::Io>(&no_file.error().v), nullptr);

  // The entry ends at 200 + 72 = 272, but the file has only 244 bytes.
  std::vector<kq::assets::StreamSound> past_end{{1, 22050, 200, 72, 256, 1}};
  auto short_read = read_stream_sound(path, past_end, 0);
  ASSERT_FALSE(short_read.has_value());
  EXPECT_NE(kq::display(short_read.error()).find("unexpected end of file"), std::string::npos);
  // A size from the index that no file holds is refused before it is allocated.
  std::vector<kq::assets::StreamSound> huge{{1, 22050, 0, 0xFFFFFFF0u, 0, 1}};
  EXPECT_FALSE(read_stream_sound(path, huge, 0).has_value());
}

TEST(StreamRead, NamedClipsStayInTheirFolder) {
  StreamFile f;
  const auto folder = f.dir.path / "Audios";
  // The file on disk is Music.PWS, so the name is matched without regard to case.
  auto found = decode_named_clip(folder, "music.pws", f.entries, 0);
  ASSERT_TRUE(found.has_value()) << kq::display(found.error());
  EXPECT_EQ(found->key, 0xAAAAu);
  for (const char* name :
       {"../Audios/Music.PWS", "..\\x.pws", "/etc/passwd", "..", "", "c:x.pws"}) {
    // The first name would lead to a real file, and the error must still be NotBareName. The form
    // of the name decides, not whether the file exists.
    auto refused = decode_named_clip(folder, name, f.entries, 0);
    ASSERT_FALSE(refused.has_value()) << name;
    EXPECT_NE(std::get_if<StreamReadError::NotBareName>(&refused.error().v), nullptr) << name;
  }
  VoiceStreams voice;
  voice.stream_path = folder / "Music.PWS";
  voice.index.sounds = f.entries;
  auto clip = decode_clip(voice, 1);
  ASSERT_TRUE(clip.has_value());
  EXPECT_EQ(clip->key, 0xBBBBu);
  EXPECT_EQ(entries_with_stream_key(f.entries, 0xBBBB).size(), 1u);
  EXPECT_TRUE(entries_with_stream_key(f.entries, 5).empty());
}

TEST(LayeredCue, OneLayerIsReproducedExactly) {
  // The peak is exactly 32767, so no scaling is needed and the output must equal the input sample
  // for sample.
  const PcmSound s = sound_of({1, -2, 300, -32767, 32767}, 22050);
  const SoundLayer layer{s, 0.0f, 1.0f};
  auto cue = render_layered_cue(std::span(&layer, 1), 0x55);
  ASSERT_TRUE(cue.has_value());
  EXPECT_EQ(*cue->samples, *s.samples);
  EXPECT_EQ(cue->key, 0x55u);
  EXPECT_EQ(cue->channels, 1);
  EXPECT_EQ(cue->sample_rate, 22050u);
}

TEST(LayeredCue, FullScaleLayersAreScaledBelowFullScale) {
  const PcmSound s = constant_sound(32767, 10, 22050);
  const std::vector<SoundLayer> layers{{s, 0.0f, 1.0f}, {s, 0.0f, 1.0f}};
  auto mix = mix_sound_layers(layers);
  ASSERT_TRUE(mix.has_value());
  // The mix is kept in floats and may pass the 16-bit range: 32767 + 32767 = 65534. Only the
  // rendering brings it down to 32767.
  EXPECT_EQ(mix->samples[0], 65534.0f);
  auto cue = render_layered_cue(layers, 1);
  EXPECT_EQ(*std::max_element(cue->samples->begin(), cue->samples->end()), 32767);
  // The peak is given relative to 32767, so 65534 reads as 2.0, meaning twice full scale.
  EXPECT_FLOAT_EQ(*clip_peak(layers), 2.0f);
}

TEST(LayeredCue, RatesChannelsAndOffsets) {
  const PcmSound mono = sound_of({100, 200}, 10);
  const PcmSound stereo = sound_of({1, 2, 3, 4}, 10, 2);
  const PcmSound other_rate = sound_of({5000, 5000, 5000}, 20);
  // A layer is a sound, a start in seconds and a gain. The start of -1 s is treated as 0, and the
  // gain of 2 turns 100 into 200. The 20 Hz layer is left out, not resampled, so no 5000 appears
  // in the mix. The stereo layer makes the whole mix stereo.
  const std::vector<SoundLayer> layers{
      {mono, -1.0f, 2.0f}, {other_rate, 0.0f, 1.0f}, {stereo, 0.25f, 1.0f}};
  auto mix = mix_sound_layers(layers);
  ASSERT_TRUE(mix.has_value());
  EXPECT_EQ(mix->channels, 2);
  EXPECT_EQ(mix->sample_rate, 10u);
  // The mono layer feeds both channels at frame 0; the stereo one starts at round(2.5) = 3.
  EXPECT_EQ(mix->samples, (std::vector<float>{200, 200, 400, 400, 0, 0, 1, 2, 3, 4}));
  EXPECT_FALSE(mix_sound_layers({}).has_value());
  EXPECT_FALSE(render_layered_cue({}, 1).has_value());
  EXPECT_FALSE(clip_peak({}).has_value());
}

TEST(SoundMeasures, RmsAndLoudestWindow) {
  // RMS is relative to 32768, unlike clip_peak: 16384 / 32768 = 0.5.
  EXPECT_FLOAT_EQ(sound_rms(constant_sound(16384, 100)), 0.5f);
  EXPECT_EQ(sound_rms(PcmSound{}), 0.0f);
  // One loud tenth of a second in a second of silence.
  std::vector<std::int16_t> s(1000, 0);
  for (int i = 300; i < 400; ++i) s[i] = 8192;
  const std::vector<WeightedSound> variants{{constant_sound(100, 1000, 1000), 1},
                                            {sound_of(s, 1000), 1}};
  // The loud stretch fills one window of 0.1 s, giving 8192 / 32768 = 0.25. Over the whole second
  // the RMS falls to about 0.08, which is why the two measures differ.
  EXPECT_FLOAT_EQ(loudest_window_level(variants), 0.25f);
  EXPECT_LT(sound_rms(variants[1].sound), 0.1f);
  EXPECT_EQ(loudest_window_level({}), 0.0f);
}

TEST(WeightedPick, Variants) {
  auto list = [](std::vector<float> weights) {
    std::vector<WeightedSound> v;
    for (float w : weights) v.push_back({PcmSound{}, w});
    return v;
  };
  // The number is scaled by the sum of the weights: for 1 and 3, 0.5 gives 2, which is past the
  // first weight. A value exactly on a border stays with the earlier variant, as 2 does for
  // weights 2 and 2. Without a positive weight the choice is even, so 0.99 of three gives index 2.
  // Numbers above 1 end at the last variant.
  struct Case {
    std::vector<float> weights;
    float x;
    int chosen;  // -1: none
  } cases[] = {
      {{1, 3}, 0.5f, 1},   {{1, 3}, 0.0f, 0}, {{0, 0, 0}, 0.99f, 2}, {{0, 0, 0}, 0.0f, 0},
      {{1, 3}, 1.0f, 1},   {{1, 3}, 7.0f, 1}, {{2, 2}, 0.5f, 0},     {{}, 0.5f, -1},
      {{-1, -1}, 0.6f, 1}, {{0, 0}, 5.0f, 1},
  };
  for (const auto& c : cases) {
    const auto v = list(c.weights);
    const WeightedSound* got = pick_weighted_variant(v, c.x);
    // The result points into v, so subtracting the start of the list gives its index.
    const int index = got ? static_cast<int>(got - v.data()) : -1;
    EXPECT_EQ(index, c.chosen) << c.x;
  }
}

TEST(WeightedPick, Entries) {
  // A negative weight counts as 0: with -5 and 1, the number 0.1 already lies past the first
  // entry, while 0.0 still picks it.
  struct Case {
    std::vector<float> weights;
    float x;
    int chosen;
  } cases[] = {
      {{1, 3}, 0.5f, 1},    {{1, 3}, 0.25f, 0}, {{-5, 1}, 0.0f, 0}, {{-5, 1}, 0.1f, 1},
      {{0, 0, 0}, 0.7f, 2}, {{}, 0.5f, -1},     {{2, 2}, 1.0f, 1},
  };
  for (const auto& c : cases) {
    std::vector<WeightedPairEntry> entries;
    for (std::size_t i = 0; i < c.weights.size(); ++i) {
      // The two ids differ by 10, so a mix-up of the pair or of two entries would show.
      entries.push_back(
          {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(10 + i), c.weights[i]});
    }
    const auto got = pick_weighted_entry(entries, c.x);
    if (c.chosen < 0) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->first, static_cast<std::uint32_t>(c.chosen)) << c.x;
      EXPECT_EQ(got->second, static_cast<std::uint32_t>(10 + c.chosen));
    }
  }
}

}  // namespace
