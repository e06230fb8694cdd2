/*
 * Checks the order in which one tick's sound work is done, before and after the game step, and in
 * a frame's interface requests. Each test fills a request struct, makes the call and compares the
 * captured log, whose line order shows the order of the work. State that the log does not show,
 * such as volumes, the listener and the one-shot timer, is read from the SoundState.
 */
#include "kq-alpha/sound/tick_sounds.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-alpha/tests/sound/voice_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::sound {
namespace {

using namespace testing;

struct TickSoundTest : SoundFolderTest {
  TickSoundTest() {
    scene::UiSounds ui;
    ui.ui = named_table(0x5151, {{"Click", 0, 1, false}, {"Hum", 0, 1, true}});
    ui.music = named_table(0x3333, {{"Theme", 0, 1, false}});
    // Click and Hum both use this one sound: 4800 frames at 48000 Hz, the 0.10 s in the log lines.
    // Only Hum loops.
    ui.sounds = {tone(4800)};
    s.ui_sounds = std::move(ui);
    s.voice_streams = voice_streams(
        dir, {voice_table(1, {voice_clip(assets::hash_name("talk"), 0, 1, 1, 10, 0)})}, {2.0f});
  }
};

TEST_F(TickSoundTest, BeforeTheStepInterfaceFirstAndThePauseMenuOnlyPumps) {
  // Hum has to be playing for the stop to log anything; it starts before the capture, so its own
  // start line is not in the list.
  play_ui_sound(s, "Hum");
  const std::size_t pending_before = s.music_track_counter;
  kq::ScopedLogCapture log;
  UiSoundRequests ui{{"Hum"}, {"Click"}, SoundVolumes{50, 100, 100}, std::nullopt};
  EXPECT_FALSE(tick_sounds_before_step(s, ui, true, true, SoundCamera{{4, 5, 6}, {1, 0, 0}}));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"ui sound: Hum stopped", "ui sound: Click (0.10 s)"}));
  EXPECT_FLOAT_EQ(s.mixer->mixer.category_volume[0], 0.5f);
  EXPECT_EQ(s.mixer->mixer.listener_position, (Vec3{4, 5, 6}));
  EXPECT_EQ(s.music_track_counter, pending_before);  // no toggle while paused
  EXPECT_TRUE(tick_sounds_before_step(s, {}, false, false, {}));
}

TEST_F(TickSoundTest, AfterTheStepScriptRequestsKindByKind) {
  const std::uint64_t playing =
      start_sound_voice(s, engine::VoiceParams{std::nullopt, tone(48000)});
  // The clock never moves in this test, so the cancelled line still has its full 1.0 s left.
  s.playing_lines[3] = PlayingLine{playing, after(clock.now(), 1.0)};
  TickSoundsAfterStep in;
  in.scripts.says = {SayRequest{7, "talk", std::nullopt}, SayRequest{8, "unknown", std::nullopt}};
  in.scripts.hushes = {3};
  in.scripts.commands = {MixerCommand{MixerCommandKind::Fade, engine::SoundBus::Music, 0.5f, 1}};
  in.scripts.ui = {UiCueRequest{"Click", false}};
  in.scripts.music = std::optional<std::string>("Theme");
  // A typed empty optional is a request with no preset, which turns the reverb off; a plain
  // nullopt would mean no request.
  in.scripts.reverb = std::optional<engine::ReverbPreset>();
  in.region = std::optional<std::uint32_t>();
  kq::ScopedLogCapture log;
  in.scripts_running = false;
  EXPECT_TRUE(tick_sounds_after_step(s, in).empty());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "voice: line talk (#7), stream 0, 2.0 s",
                             "voice: line #3 cancelled by the scripts, 1.0 s before its end",
                             "Music sounds fade to 0.50 over 1.00 s",
                             "ui sound: Click (0.10 s)",
                             "music: Theme, stream 0",
                             "sound: reverb off",
                         }));
  // The struct is reused, so the first step's requests are cleared or they would be carried out
  // again. With scripts_running set, the length of the new line is now returned.
  in.scripts = {};
  in.scripts.says = {SayRequest{9, "talk", std::nullopt}};
  in.scripts_running = true;
  EXPECT_EQ(tick_sounds_after_step(s, in), (std::vector<VoiceLength>{{9, 2.0f}}));
  // Both lines' loaders finish before the stream file goes. A line whose load arrived before
  // the second step was started by it and is no longer on the channel.
  const std::size_t started = s.playing_lines.count(7) + s.playing_lines.count(9);
  // Waiting for a load the second step had already taken would last the full 60 s and fail.
  for (std::size_t i = started; i < 2; ++i)
    EXPECT_TRUE(s.voice_loads.rx.recv_timeout(std::chrono::seconds(60)).has_value())
        << ::testing::PrintToString(log.lines());
}

TEST_F(TickSoundTest, WithoutAnAmbienceTableTheFallbackTimerRuns) {
  s.standard_sounds.jungle_ambience = {tone(100, 42)};
  TickSoundsAfterStep in;
  int ticks = 0;
  // The timer starts at 3 s, which is 180 ticks of 1/60 s. The cap of 400 ends the loop if no
  // sound ever comes.
  while (mixer_voices(s).empty() && ticks < 400) {
    tick_sounds_after_step(s, in);
    ++ticks;
  }
  // 3 s of ticks, give or take the sum's rounding.
  EXPECT_GE(ticks, 179);
  EXPECT_LE(ticks, 181);
  ASSERT_EQ(mixer_voices(s).size(), 1u);
  EXPECT_EQ(mixer_voices(s)[0].sound.key, 42u);
  EXPECT_GE(s.one_shot_timer, 3.0f);
}

TEST_F(TickSoundTest, TheFrameStopsPlaysThenSetsTheMusic) {
  play_ui_sound(s, "Hum");
  kq::ScopedLogCapture log;
  // The stop finds Hum although it is asked for as "hum". The empty string optional asks for the
  // music to stop, whereas nullopt leaves it alone.
  frame_sounds(s, UiSoundRequests{{"hum"}, {"Click"}, std::nullopt, std::optional<std::string>()});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ui sound: hum stopped",
                                                   "ui sound: Click (0.10 s)", "music: stopped"}));
}

}  // namespace
}  // namespace kq::alpha::sound
