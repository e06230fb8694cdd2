// The game's sound over the small island: start-up with real loader threads, what arrives,
// and the sounds the island's tables and banks give.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "kq-alpha/sound/foley.hpp"
#include "kq-alpha/sound/music_ambience.hpp"
#include "kq-alpha/sound/ui_sounds.hpp"
#include "kq-alpha/sound/vehicle_loops.hpp"
#include "kq-alpha/sound/voices.hpp"
#include "kq-alpha/sound/weapon_sounds.hpp"
#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_sounds.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/tests/scoped_env.hpp"

namespace kq::alpha::sound {
namespace {

using namespace testing;
namespace si = assets::testing::small_island;

struct IslandSound {
  alpha::testing::TempDir dir;
  engine::GameInstall install;
  IslandSound() {
    assets::testing::write_small_island_with_sounds(dir.path());
    install = engine::GameInstall{dir.path(), dir.path() / "data"};
  }
};

// Steps the receiving calls until `done` holds; the loaders are real threads.
template <class Done>
bool settle(SoundState& s, Done done) {
  for (int i = 0; i < 6000; ++i) {
    pump_sounds(s, {0, 0, 0}, {0, 0, 1});
    if (s.ambience_receiver) update_ambience(s, {0, 0, 0}, false, 0, 1.0f / 60);
    play_foley_sounds(s, {});
    receive_ui_sounds(s);
    play_frame_sounds(s, {});
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}


TEST(IslandSound, StartUpLogsLoadsAndDelivers) {
  IslandSound island;
  FakeClock clock;
  auto backend = engine::null_audio_backend();
  kq::ScopedLogCapture log;
  SoundState s = start_audio(*backend, island.install, clock.clock());
  // The preloader sends the cue before it writes its line, so wait for the line as well.
  const auto read_ahead_logged = [&] {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("sound: read 1 of 1 gun firing cues ahead");
    });
  };
  ASSERT_TRUE(settle(s, [&] {
    return s.voice_streams && s.ambience_table && s.foley && s.ui_sounds &&
           s.cue_cache.contains(si::kRifleShot) && read_ahead_logged();
  }));
  EXPECT_EQ(s.voice_streams->resident_tables.size(), 4u);
  ASSERT_TRUE(s.music_streams);
  EXPECT_EQ(s.music_streams->music.sounds.size(), si::kMusicTracks);
  EXPECT_TRUE(s.cue_cache.at(si::kRifleShot));
  EXPECT_EQ(s.cue_requested, std::set<std::uint32_t>{si::kRifleShot});
  const auto lines = log.lines();
  // The main thread's lines come in their order; the loaders' in any.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "sound: no sound output device; playing silently");
  for (const char* line : {
           "sound: Sounds table: 1 gun sound sets fire, 0 as others, 0 with variants by shooter, 0 "
           "reload",
           "ambience: table of 1 cues and 0 mixes, 1 banks, 1 sounds",
           "voices: 4 sets, 3 lines",
           "clip sounds: 2 foley sounds",
           "ui sounds: 1 cues, 2 sounds; music: 0 cues",
       }) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                        << log.text();
  }
}

TEST(IslandSound, TheIslandsSoundsPlay) {
  IslandSound island;
  FakeClock clock;
  auto backend = engine::null_audio_backend();
  SoundState s = start_audio(*backend, island.install, clock.clock());
  ASSERT_TRUE(settle(s, [&] {
    return s.voice_streams && s.ambience_table && s.cue_cache.contains(si::kRifleShot);
  }));
  // The rifle fires its own cue, read ahead at start-up.
  play_frame_sounds(
      s, std::vector{combat::FrameSoundEvent{combat::sound::Shot{si::kRifleSet, {5, 0, 0}, 0, 0}}});
  EXPECT_EQ(s.shots_own, 1u);
  EXPECT_EQ(mixer_voices(s).back().sound.key, si::kRifleShot);

  // The scripts' line plays on the Vo bus and the villager's bark on the Chatter bus.
  kq::ScopedLogCapture log;
  EXPECT_TRUE(play_sound_event(s, 1, "island_hello", std::nullopt).found);
  start_emitter_sound(s, si::kChatterTable, {3, 1.7f, 3});
  ASSERT_TRUE(settle(s, [&] { return mixer_voices(s).size() >= 3; }));
  EXPECT_EQ(log.lines().front(), "voice: line island_hello (#1), stream 2, 0.0 s");
  std::vector<engine::SoundBus> buses;
  for (const engine::Voice& v : mixer_voices(s)) buses.push_back(v.bus);
  EXPECT_NE(std::find(buses.begin(), buses.end(), engine::SoundBus::Vo), buses.end());
  EXPECT_NE(std::find(buses.begin(), buses.end(), engine::SoundBus::Chatter), buses.end());

  // The ambience region brings its bed from the ambience stream file.
  // The loader thread's own lines (the UI sounds' count) may come in after it, so the line is
  // looked for among them, not taken as the last.
  update_ambience(s, {0, 0, 0}, true, si::kAmbienceCue, 1.0f / 60);
  const auto ambience_lines = log.lines();
  EXPECT_NE(std::find(ambience_lines.begin(), ambience_lines.end(),
                      "ambience: cue 0051a000: bed stream 0 at 0.80, 1 layers of 1 sounds"),
            ambience_lines.end())
      << ::testing::PrintToString(ambience_lines);
  ASSERT_TRUE(settle(s, [&] { return s.ambience && s.ambience->bed; }));

  // The music toggle plays the first track of the music stream file.
  toggle_music_playback(s);
  ASSERT_TRUE(settle(s, [&] { return s.music_voice.has_value(); }));

  // The jeep's engine set loads from its bank and its loop plays.
  ASSERT_TRUE(settle(s, [&] {
    update_vehicle_loops(s, DrivenVehicleInput{si::kJeepBank, 0, 14, 0}, 1.0f / 60);
    return s.vehicle_loops.has_value();
  }));
  EXPECT_EQ(s.vehicle_loops->voices.size(), 1u);
}

using engine::testing::ScopedEnv;

TEST(IslandSound, AUiSoundReachesSdlsDiskDriver) {
  IslandSound island;
  const auto file = island.dir / "out.raw";
  std::vector<char> bytes;
  engine::OutputConfig config;
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv out("SDL_DISKAUDIOFILE", file.string());
#ifndef _WIN32
    // Not on Windows: there SDL's disk driver would take the delay's text for the file's name
    // (SDL answers every SDL_getenv in one buffer and reads the delay after the name).
    ScopedEnv delay("SDL_DISKAUDIODELAY", "5");
#endif
    auto backend = engine::sdl_audio_backend();
    config = backend->default_output_config().value_or(engine::OutputConfig{});
    SoundState s = start_audio(*backend, island.install);
    ASSERT_TRUE(s.output_stream);
    ASSERT_TRUE(settle(s, [&] {
      return s.voice_streams && s.ambience_table && s.foley && s.ui_sounds &&
             s.cue_cache.contains(si::kRifleShot);
    }));
    // A looped interface hum of a steady value, at gain 0.5.
    scene::UiSounds ui = *s.ui_sounds;
    assets::SoundDefinitions table;
    table.file_id = 0x5151;
    assets::SoundSlot slot;
    slot.value16 = std::bit_cast<std::uint32_t>(0.5f);
    slot.triples = {{0x5151, 0, 0}};
    table.slots = {slot};
    table.index = {assets::SoundIndexEntry{assets::hash_name("hum"), 0,
                                           std::bit_cast<std::uint32_t>(-1.0f), 0}};
    ui.ui = table;
    ui.sounds = {
        engine::make_sound(std::vector<std::int16_t>(4800, 8192), 1, config.sample_rate, 1)};
    s.ui_sounds = std::move(ui);
    // The disk driver writes at the device's pace: wait for the frames the test counts after
    // the hum starts (a block of fade-in, the steady run, a block more), not for a time a
    // loaded machine may fill with less.
    std::error_code ec;
    const std::uintmax_t before = std::filesystem::exists(file, ec) ? std::filesystem::file_size(file, ec) : 0;
    play_ui_sound(s, "hum");
    const std::uintmax_t wanted =
        before + (4096 + 4800 + 4096) * std::uintmax_t{config.channels} * sizeof(float);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!std::filesystem::exists(file, ec) || std::filesystem::file_size(file, ec) < wanted) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s.output_stream.reset();
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(config.format, engine::SampleFormat::F32);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  // The samples x the gain x the master gain 0.8, once the voice has faded in.
  const float expected = 8192.0f / 32768.0f * 0.5f * 0.8f;
  const auto steady = std::count_if(samples.begin(), samples.end(),
                                    [&](float v) { return std::abs(v - expected) < 1e-5f; });
  EXPECT_GT(steady, 4800) << "the callback wrote " << samples.size() << " samples";
}

}  // namespace
}  // namespace kq::alpha::sound
