/*
 * Runs the sound loader bodies and checks what they send and what they log. Most tests hand a
 * loader the sending end through testing::run_loader and get its messages back as a list, so the
 * number of messages is checked as well as their contents. A ScopedLogCapture set up before the
 * run holds the log lines to compare. Installed data comes from the small island or from a missing
 * install, cue lookup is replaced by fake_resolve, and stream_file writes short streams into a
 * temporary folder.
 */
#include "kq-alpha/scene/sound_loaders.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::scene {
namespace {

namespace si = assets::testing::small_island;


// Four hashes go in and two banks come out: a hash that gives no wavebank is skipped without
// leaving a gap, and the rest keep the order of the request. A caller therefore has to match banks
// by their hash field, not by position in its own list.
TEST(LoadWavebanks, FoundBanksInTheHashesOrder) {
  testing::IslandInstall island;
  auto store = engine::open_game_archive(island.install);
  ASSERT_TRUE(store);
  // The "ui_hud" cue table shares the name but is no wavebank; 0x1 names nothing.
  const std::vector<std::uint32_t> hashes = {si::kFoleyBank, 0x1, si::kUiHud, si::kRockModel};
  const auto banks = load_wavebanks(*store, hashes);
  ASSERT_EQ(banks.size(), 2u);
  // The bank's name is its hash written as eight hex digits.
  EXPECT_EQ(banks[0].name, kq::format("{:08x}", si::kFoleyBank));
  EXPECT_EQ(banks[0].hash, si::kFoleyBank);
  ASSERT_EQ(banks[0].sounds.size(), 1u);
  EXPECT_EQ(banks[0].sounds[0].channels, 2);
  EXPECT_EQ(banks[0].sounds[0].sample_rate, 44100u);
  EXPECT_EQ(engine::sound_frame_count(banks[0].sounds[0]), 3u);
  EXPECT_EQ(banks[1].hash, si::kUiHud);
  EXPECT_EQ(banks[1].sounds.size(), 2u);
}

// A receiver waits for one message from each of these bodies, so an install with nothing to offer
// must still produce one. The log capture spans all five runs, which makes the order of the runs
// below the order of the expected lines.
TEST(SoundLoaders, StartUpBodiesAlwaysSendAndLogTheirCounts) {
  testing::IslandInstall island;
  alpha::testing::TempDir empty;
  kq::ScopedLogCapture log;
  const auto ui = testing::run_loader<UiSounds>([&](auto tx) { load_ui_and_music_sounds(std::move(tx), island.install); });
  ASSERT_EQ(ui.size(), 1u);
  ASSERT_TRUE(ui[0].ui);
  EXPECT_EQ(ui[0].ui->cues.size(), 1u);
  EXPECT_FALSE(ui[0].music);
  EXPECT_EQ(ui[0].sounds.size(), 2u);
  const auto clips = testing::run_loader<FoleySounds>([&](auto tx) { load_clip_sounds(std::move(tx), island.install); });
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].sounds.size(), 1u);
  const auto ambience = testing::run_loader<std::optional<AmbienceSet>>([&](auto tx) { load_ambience(std::move(tx), island.install); });
  ASSERT_EQ(ambience.size(), 1u);
  // The message itself arrived; it is the optional inside it that is empty, which tells the
  // receiver that loading ended without an ambience set.
  EXPECT_FALSE(ambience[0]);
  // Without an archive the same bodies still send, with empty parts.
  const auto no_ui = testing::run_loader<UiSounds>([&](auto tx) { load_ui_and_music_sounds(std::move(tx), testing::missing_install(empty)); });
  ASSERT_EQ(no_ui.size(), 1u);
  EXPECT_FALSE(no_ui[0].ui);
  EXPECT_EQ(testing::run_loader<FoleySounds>([&](auto tx) { load_clip_sounds(std::move(tx), testing::missing_install(empty)); }).size(), 1u);
  // The whole log is compared, so an extra line from any of the five runs fails here. The ambience
  // body is not run against the missing install and has only one line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "ui sounds: 1 cues, 2 sounds; music: 0 cues",
                             "clip sounds: 1 foley sounds",
                             "ambience: no ambience cue table; town and jungle sounds",
                             "ui sounds: 0 cues, 0 sounds; music: 0 cues",
                             "clip sounds: 0 foley sounds",
                         }));
}

// Unlike the start-up bodies above, this loader stays silent on its channel when it has nothing,
// and the single log line is the only trace of the failure.
TEST(SoundLoaders, VoiceStreamsWithoutTheVoiceArchiveSendNothing) {
  testing::IslandInstall island;
  kq::ScopedLogCapture log;
  EXPECT_TRUE(testing::run_loader<std::shared_ptr<const engine::VoiceStreams>>([&](auto tx) {
                load_voice_streams(std::move(tx), island.install);
              }).empty());
  ASSERT_EQ(log.lines().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message free.
  EXPECT_EQ(log.lines()[0].rfind("voices: ", 0), 0u);
}

// Key 1 plays one sound of 500,000 samples; every other key is no cue.
std::optional<ResolvedCue> fake_resolve(engine::AssetStore&, const engine::CueTables&, std::uint32_t key) {
  if (key != 1) return std::nullopt;
  ResolvedCue cue;
  // 500,000 samples of 16 bits are 1,000,000 bytes, which the summary below shows as 1.0 MB.
  cue.variants = {engine::WeightedSound{engine::make_sound(std::vector<std::int16_t>(500000), 1, 22050, 1), 1}};
  cue.description = "one shot";
  return cue;
}

// Keys without a cue are answered too, so the receiver gets three messages for three keys although
// only key 1 resolves. The summary counts the hits and lists the misses as eight hex digits.
TEST(PreloadGunCues, OneMessagePerKeyAndOneSummary) {
  testing::IslandInstall island;
  alpha::testing::TempDir empty;
  struct Case {
    std::vector<std::uint32_t> keys;
    std::string summary;  // the time left out
  };
  // The summaries are regular expressions because the elapsed time varies from run to run; literal
  // dots, brackets and parentheses are therefore escaped.
  const Case cases[] = {
      {{1, 2, 0xABC}, R"(sound: read 1 of 3 gun firing cues ahead \(1\.0 MB\) in \d+\.\d\d s; none for \[00000002, 00000abc\])"},
      {{}, R"(sound: read 0 of 0 gun firing cues ahead \(0\.0 MB\) in \d+\.\d\d s; none for \[\])"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the previous case's lines out of log.lines().
    kq::ScopedLogCapture log;
    const auto got = testing::run_loader<ResolvedSound>([&](auto tx) {
      preload_gun_cues(std::move(tx), island.install, std::make_shared<engine::CueTableSlot>(), c.keys, fake_resolve);
    });
    ASSERT_EQ(got.size(), c.keys.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].key, c.keys[i]);
    ASSERT_FALSE(log.lines().empty());
    // Only the last line has to be the summary; lines logged before it are allowed.
    EXPECT_TRUE(std::regex_match(log.lines().back(), std::regex(c.summary))) << log.lines().back();
  }
  // With no archive to open, the preload sends nothing for key 1 and logs no summary either,
  // unlike the empty key list, which does log one.
  kq::ScopedLogCapture log;
  EXPECT_TRUE(testing::run_loader<ResolvedSound>([&](auto tx) {
                preload_gun_cues(std::move(tx), testing::missing_install(empty), std::make_shared<engine::CueTableSlot>(),
                                 {1}, fake_resolve);
              }).empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST(ResolveSoundKey, AlwaysSendsAndSaysWhatPlays) {
  testing::IslandInstall island;
  kq::ScopedLogCapture log;
  // Both keys use the same slot, so the second lookup runs with whatever the first one left in it.
  const auto slot = std::make_shared<engine::CueTableSlot>();
  for (std::uint32_t key : {1u, 0xBEEFu}) {
    const auto got = testing::run_loader<ResolvedSound>([&](auto tx) { resolve_sound_key(std::move(tx), island.install, slot, key, fake_resolve); });
    ASSERT_EQ(got.size(), 1u);
    // The cue is absent exactly when the key is not 1; the message comes in both cases.
    EXPECT_EQ(!got[0].cue.has_value(), key != 1);
  }
  const auto lines = log.lines();
  // Other lines may come first, so the two verdicts are read from the end of the log.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "sound: key 00000001 plays one shot");
  EXPECT_EQ(lines.back(),
            "sound: key 0000beef is no cue of the world's cue tables, no bank and no block: not played (survey "
            "find:0000beef on the PC names it)");
}

// A stream file of `blocks` mono ADPCM blocks of silence, and its index entry.
assets::StreamSound stream_file(const std::filesystem::path& path, std::uint32_t blocks) {
  const std::string bytes(36 * blocks, '\0');
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a loader opens it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return assets::StreamSound{9, 22050, 0, 36 * blocks, 128 * blocks, 1};
}

// The music file has one block and the ambience file two, so the sample count shows which bank was
// read: 64 for music, 128 for ambience. Any kind other than the exact lower-case word falls to
// ambience, and the kind is sent back as it was given.
TEST(StreamTrack, MusicOnlyForTheExactWord) {
  alpha::testing::TempDir dir;
  auto streams = std::make_shared<engine::MusicStreams>();
  streams->folder = dir.path();
  streams->music = assets::StreamBank{"m.pws", {stream_file(dir / "m.pws", 1)}, 0};
  streams->ambience = assets::StreamBank{"a.pws", {stream_file(dir / "a.pws", 2)}, 0};
  struct Case {
    const char* kind;
    std::uint64_t samples;
  };
  for (const Case& c : {Case{"music", 64}, Case{"Music", 128}, Case{"musical", 128}, Case{"ambience", 128}}) {
    SCOPED_TRACE(c.kind);
    const auto got = testing::run_loader<StreamTrack>([&](auto tx) { load_stream_track(std::move(tx), c.kind, streams, 0); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, c.kind);
    EXPECT_EQ(got[0].clip.sample_count(), c.samples);
  }
  kq::ScopedLogCapture log;
  // Each bank holds one sound, so index 4 is out of range: no message, one log line.
  EXPECT_TRUE(testing::run_loader<StreamTrack>([&](auto tx) { load_stream_track(std::move(tx), "music", streams, 4); }).empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("sound: music 4: ", 0), 0u);
}

// Gain is held to the range 0 to 2: 3.5 becomes 2, -1 becomes 0 and 0.75 passes unchanged. The
// pass-through values must come back equal to what was handed in.
TEST(VoiceLine, GainClampedAndValuesCarried) {
  alpha::testing::TempDir dir;
  auto voices = std::make_shared<engine::VoiceStreams>();
  voices->stream_path = dir / "vo.pws";
  voices->index.sounds = {stream_file(voices->stream_path, 1)};
  const VoicePassThrough values{{1, 2, 3}, {4, 5}};
  for (auto [gain, want] : {std::pair{3.5f, 2.0f}, {-1.0f, 0.0f}, {0.75f, 0.75f}}) {
    const auto got = testing::run_loader<VoiceLine>([&](auto tx) { load_voice_line(std::move(tx), voices, 0, gain, values); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].gain, want);
    EXPECT_EQ(got[0].values, values);
    EXPECT_EQ(got[0].clip.sample_count(), 64u);
  }
  kq::ScopedLogCapture log;
  EXPECT_TRUE(testing::run_loader<VoiceLine>([&](auto tx) { load_voice_line(std::move(tx), voices, 3, 1, values); }).empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("voice line 3: ", 0), 0u);
}

// The key travels in the message even when the set is empty, so the receiver can tell which
// request has been answered.
TEST(EngineSounds, SendsTheKeyEvenWithoutASet) {
  testing::IslandInstall island;
  kq::ScopedLogCapture log;
  const auto got = testing::run_loader<EngineSounds>([&](auto tx) { load_engine_sounds(std::move(tx), island.install, 0x51); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key, 0x51u);
  EXPECT_FALSE(got[0].set);
}

}  // namespace
}  // namespace kq::alpha::scene
