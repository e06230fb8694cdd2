/*
 * Checks sounds played by name for the user interface, together with the mixer commands and the
 * reverb setting. The tests share one SoundState on a fake clock; its fixture installs a small
 * table of named sounds. A test calls the sound functions on that state, then compares both the
 * captured log lines and what the mixer holds. Bad input is covered beside good input: unknown
 * names, a sound index out of range, and NaN or infinite numbers.
 */
#include "kq-alpha/sound/ui_sounds.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-alpha/tests/sound/voice_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::sound {
namespace {

using namespace testing;
using assets::hash_name;

constexpr std::uint32_t kUiTable = 0x5151;

struct UiSoundTest : ::testing::Test {
  FakeClock clock;
  SoundState s = silent_state(clock);
  UiSoundTest() {
    scene::UiSounds ui;
    // "Hum" asks for gain 5, above the 2.0 the first test expects to hear, and "Broken" points at
    // sound 9 of a list of two, so its name is known but it has nothing to play.
    ui.ui = named_table(
        kUiTable, {{"Click", 0, 0.5f, false}, {"Hum", 1, 5.0f, true}, {"Broken", 9, 1, false}});
    ui.sounds = {tone(4800, 1), tone(9600, 2)};
    s.ui_sounds = std::move(ui);
  }
};

TEST_F(UiSoundTest, PlaysFlatOnTheUiBus) {
  kq::ScopedLogCapture log;
  play_ui_sound(s, "Click");
  play_ui_sound(s, "Hum");
  play_ui_sound(s, "Broken");
  play_ui_sound(s, "Nothing");
  // The lengths follow from 48000 samples a second: 4800 samples are 0.10 s and 9600 are 0.20 s. A
  // bad index and an unknown name give the same line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "ui sound: Click (0.10 s)", "ui sound: Hum (0.20 s, looped)",
                             "ui sound: Broken not found", "ui sound: Nothing not found"}));
  const auto voices = mixer_voices(s);
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_FALSE(voices[0].position);
  EXPECT_EQ(voices[0].bus, engine::SoundBus::Ui);
  EXPECT_FLOAT_EQ(voices[0].gain, 0.5f);
  EXPECT_FLOAT_EQ(voices[1].gain, 2.0f);
  EXPECT_TRUE(voices[1].looping);
}

TEST_F(UiSoundTest, LoopsAreKeyedByTheLowerCasedName) {
  play_ui_sound(s, "Hum");
  play_ui_sound(s, "Hum");  // the first is stopped
  EXPECT_EQ(mixer_voices(s).size(), 1u);
  // Capturing starts after both plays, so that only the lines of the stops are compared.
  kq::ScopedLogCapture log;
  stop_ui_sound(s, "hum");
  // The loop is already gone here, and the next call names a sound without a running loop. Neither
  // may log, which leaves one line for three stops.
  stop_ui_sound(s, "hum");
  stop_ui_sound(s, "Click");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ui sound: hum stopped"});
  EXPECT_TRUE(mixer_voices(s).empty());
}

TEST_F(UiSoundTest, NothingPlaysUntilTheSoundsArrive) {
  auto [tx, rx] = kq::unbounded_channel<scene::UiSounds>();
  // Without the fixture's table the channel is the only source of sounds.
  s.ui_sounds.reset();
  s.ui_receiver = std::move(rx);
  kq::ScopedLogCapture log;
  play_ui_sound(s, "Click");
  scene::UiSounds ui;
  ui.ui = named_table(kUiTable, {{"Click", 0, 1, false}});
  ui.sounds = {tone(4800)};
  ASSERT_TRUE(tx.send(std::move(ui)));
  // Nothing runs between the send and this play, so the play itself has to take the waiting table
  // in. The receiver is dropped once that is done.
  play_ui_sound(s, "Click");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"ui sound: Click not found", "ui sound: Click (0.10 s)"}));
  EXPECT_FALSE(s.ui_receiver);
}

TEST_F(UiSoundTest, MixerCommandsRampAndBadValuesAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  kq::ScopedLogCapture log;
  apply_mixer_command(s, {MixerCommandKind::Fade, engine::SoundBus::Music, 1.5f, 2});
  apply_mixer_command(s, {MixerCommandKind::Pitch, engine::SoundBus::Vo, 0.01f, 0.5f});
  apply_mixer_command(s, {MixerCommandKind::Fade, engine::SoundBus::World, nan, 1});
  apply_mixer_command(s, {MixerCommandKind::Pitch, engine::SoundBus::World, 2, nan});
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Music sounds fade to 1.50 over 2.00 s",
                                      "Vo sounds pitch to 0.01 over 0.50 s",
                                      "sound: the value of a fade command on World sounds is NaN, "
                                      "not a finite number: left out",
                                      "sound: the time of a pitch command on World sounds is NaN, "
                                      "not a finite number: left out"}));
  const engine::Mixer& m = s.mixer->mixer;
  // The log gives the values as asked, but the targets are held in range: a fade to 1.5 ends at
  // 1.0 and a pitch of 0.01 at 0.05. World keeps 1.0 for both, since a NaN in either the value or
  // the time discards the whole command.
  EXPECT_EQ(m.bus_volume[2].target, 1.0f);
  EXPECT_EQ(m.bus_pitch[3].target, 0.05f);
  EXPECT_EQ(m.bus_volume[0].target, 1.0f);
  EXPECT_EQ(m.bus_pitch[0].target, 1.0f);
}

TEST_F(UiSoundTest, ReverbInPlainNumbersOrOff) {
  engine::ReverbPreset hall;
  hall.name = "hall";
  hall.room = -1000;
  hall.decay_time = 1.49f;
  hall.reflections = -2602;
  hall.reflections_delay = 0.007f;
  hall.reverb = 200;
  hall.reverb_delay = 0.011f;
  hall.hf_reference = 5000;
  kq::ScopedLogCapture log;
  set_reverb_environment(s, hall);
  EXPECT_TRUE(s.mixer->mixer.reverb);
  // Only the decay time differs from the accepted preset, so the refusal can come from nothing
  // else.
  engine::ReverbPreset bad = hall;
  bad.decay_time = std::numeric_limits<float>::infinity();
  set_reverb_environment(s, bad);  // the reverb stays
  EXPECT_TRUE(s.mixer->mixer.reverb);
  set_reverb_environment(s, std::nullopt);
  EXPECT_FALSE(s.mixer->mixer.reverb);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "sound: reverb hall (room -1000 mB, decay 1.49 s, reflections -2602 mB at 0.007 s, "
                "reverb 200 mB 0.011 s later)",
                "sound: reverb hall's decay_time is inf, not a finite number: left out",
                "sound: reverb off"}));
}

}  // namespace
}  // namespace kq::alpha::sound
