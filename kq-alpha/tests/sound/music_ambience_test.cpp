/*
 * Checks music and ambience with loader threads running: a request sets a pending stream key, a
 * loader reads a small bank file and sends the track over s.stream_loads, and start_arrived_stream
 * makes it a mixer voice if it is still wanted. The tests take that message off the channel
 * themselves, so they decide when the voice starts. Ambience then moves on by the time step passed
 * to update_ambience, not by a clock. Outcomes are read from the SoundState, the mixer's voices
 * and the captured log.
 */
#include "kq-alpha/sound/music_ambience.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-alpha/tests/sound/voice_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::sound {
namespace {

using namespace testing;

constexpr std::uint32_t kAmbienceTable = 0xA000, kJungleCue = 0xA001, kBeachCue = 0xA002,
                        kBank = 0xB000;

struct MusicTest : SoundFolderTest {
  MusicTest() {
    auto streams = std::make_shared<engine::MusicStreams>();
    streams->folder = dir.path();
    // The last argument is the key of the bank's first stream: music track n has key 500 + n and
    // ambience stream n has 700 + n, so a key tells both bank and track.
    streams->music = stream_bank_file(dir, "music.pws", 12, 500);
    streams->ambience = stream_bank_file(dir, "ambience.pws", 2, 700);
    s.music_streams = std::move(streams);
  }
  // Takes whichever load finishes next, not a particular request. A timeout is reported through
  // EXPECT, since ASSERT cannot be used in a function that returns a value, and the empty track
  // lets the caller go on.
  scene::StreamTrack arrival() {
    auto got = s.stream_loads.rx.recv_timeout(std::chrono::seconds(60));
    EXPECT_TRUE(got.has_value());
    return got ? std::move(*got) : scene::StreamTrack{};
  }
};

TEST_F(MusicTest, ToggleStepsThroughTheBank) {
  kq::ScopedLogCapture log;
  toggle_music_playback(s);
  EXPECT_EQ(s.music_pending, (std::pair{500u, false}));
  start_arrived_stream(s, arrival());
  ASSERT_TRUE(s.music_voice);
  const engine::Voice v = mixer_voices(s).back();
  EXPECT_EQ(v.bus, engine::SoundBus::Music);
  EXPECT_FLOAT_EQ(v.gain, 0.6f);
  EXPECT_FALSE(v.looping);
  toggle_music_playback(s);  // stops
  EXPECT_FALSE(s.music_voice);
  EXPECT_TRUE(mixer_voices(s).empty());
  // Stopping logs nothing and keeps the place in the bank: this press asks for track 1, not track
  // 0 again.
  toggle_music_playback(s);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"music: track 0 of 12", "music: track 1 of 12"}));
  // Pressed again before it arrives: the next track replaces the pending one, whose stream is
  // then dropped.
  toggle_music_playback(s);
  EXPECT_EQ(s.music_pending, (std::pair{502u, false}));
  scene::StreamTrack a = arrival(), b = arrival();
  start_arrived_stream(s, std::move(a));
  start_arrived_stream(s, std::move(b));
  EXPECT_EQ(mixer_voices(s).size(), 1u);
  EXPECT_EQ(mixer_voices(s).back().sound.key, 502u);
}

TEST_F(MusicTest, NamedTracksFromTheMusicTable) {
  scene::UiSounds ui;
  ui.music =
      named_table(0x3333, {{"Theme", 3, 1, true}, {"Jingle", 4, 1, false}, {"Gone", 40, 1, false}});
  s.ui_sounds = std::move(ui);
  kq::ScopedLogCapture log;
  set_music_track(s, "Theme");
  EXPECT_EQ(s.music_pending, (std::pair{503u, true}));
  start_arrived_stream(s, arrival());
  EXPECT_TRUE(mixer_voices(s).back().looping);
  set_music_track(s, "Nothing");  // what plays goes on
  EXPECT_TRUE(s.music_voice);
  set_music_track(s, "Gone");  // stream 40 is past the bank: the music stops, nothing follows
  EXPECT_FALSE(s.music_voice);
  EXPECT_FALSE(s.music_pending);
  set_music_track(s, std::nullopt);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"music: Theme, stream 3, looped",
                                                   "music: Nothing not found, what plays goes on",
                                                   "music: Gone, stream 40", "music: stopped"}));
  s.ui_sounds.reset();
  kq::ScopedLogCapture none;
  set_music_track(s, "Theme");
  EXPECT_EQ(none.lines(), std::vector<std::string>{"music: Theme not found, what plays goes on"});
}

// The ambience table: the jungle has a streamed bed (ambience stream 1 at 0.8) and one layer
// of one bank sound every 5 s whose distances are unusable; the beach has only a layer.
scene::AmbienceSet ambience_set(float bed_level = 0.8f) {
  scene::AmbienceSet a;
  a.table.file_id = kAmbienceTable;
  assets::SoundSlot bed;
  bed.triples = {{kAmbienceTable, 1, 0}};
  bed.value16 = bits(bed_level);
  assets::SoundSlot layer;
  layer.triples = {{kBank, 0, bits(1.0f)}};
  layer.value16 = bits(0.7f);
  layer.value24 = bits(6.0f);
  layer.value28 = bits(4.0f);
  a.table.slots = {bed, layer};
  // The number after the table id picks the slot, and for a layer the next one is its interval:
  // slot 1 every 5 s.
  a.table.cues = {assets::SoundCue{{assets::CueItem{kAmbienceTable, 0, 1, 1, 1},
                                    assets::CueItem{kAmbienceTable, 1, 5, 1, 1}},
                                   kJungleCue,
                                   0},
                  assets::SoundCue{{assets::CueItem{kAmbienceTable, 1, 5, 1, 1}}, kBeachCue, 0}};
  a.banks.emplace(kBank, std::vector<engine::PcmSound>{tone(4800, 0x77)});
  return a;
}

TEST_F(MusicTest, RegionsBringTheirBedAndLayers) {
  s.ambience_table = std::make_shared<const scene::AmbienceSet>(ambience_set());
  kq::ScopedLogCapture log;
  kq::Xorshift64 copy = s.rng;
  EXPECT_TRUE(update_ambience(s, {0, 0, 0}, true, kJungleCue, (1.0f / 60)));
  ASSERT_TRUE(s.ambience);
  EXPECT_TRUE(s.ambience->pending);
  EXPECT_EQ(s.ambience->pending_key, 701u);
  ASSERT_EQ(s.ambience->timers.size(), 1u);
  // The copied generator repeats the draw update_ambience made. The first wait is (draw + 0.5)
  // times the 5 s interval, and the update that sets the timer already takes its own step off: a
  // draw of 0.5 gives 5 s less 1/60 s, about 4.98 s.
  const float first = (copy.draw() + 0.5f) * 5.0f - (1.0f / 60);
  EXPECT_FLOAT_EQ(s.ambience->timers[0], first);
  EXPECT_GE(first, 2.4f);
  EXPECT_LE(first, 7.5f);
  update_ambience(s, {0, 0, 0}, true, kJungleCue, (1.0f / 60));  // the same region: nothing new
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "ambience: cue 0000a001: bed stream 1 at 0.80, 1 layers of 1 sounds"});

  // The bed fades in at half its level a second.
  start_arrived_stream(s, arrival());
  ASSERT_TRUE(s.ambience->bed);
  const std::uint64_t bed = *s.ambience->bed;
  // The bed starts silent and gains half of 0.8 a second, so 60 steps of 1/60 s bring it to 0.4,
  // give or take the rounding of the sum.
  for (int i = 0; i < 60; ++i) update_ambience(s, {0, 0, 0}, true, kJungleCue, 1.0f / 60);
  // Looks the voice up afresh and returns a copy, or nothing once the mixer no longer holds it,
  // which is how the end of the fade is seen below.
  const auto voice = [&](std::uint64_t id) {
    for (const engine::Voice& v : mixer_voices(s))
      if (v.id == id) return std::optional(v);
    return std::optional<engine::Voice>();
  };
  ASSERT_TRUE(voice(bed));
  EXPECT_NEAR(voice(bed)->gain, 0.4f, 1e-4f);
  EXPECT_TRUE(voice(bed)->looping);
  EXPECT_FALSE(voice(bed)->position);

  // The layer's first chance came within its 2.5 to 7.5 s: a one-shot 10 to 40 m around, 2 m
  // up, heard 4 to 250 m (its own distances are unusable).
  for (int i = 0; i < 8 * 60; ++i) update_ambience(s, {0, 0, 0}, true, kJungleCue, 1.0f / 60);
  std::optional<engine::Voice> shot;
  for (const engine::Voice& v : mixer_voices(s))
    if (v.sound.key == 0x77) shot = v;
  ASSERT_TRUE(shot);
  ASSERT_TRUE(shot->position);
  const float d = std::hypot((*shot->position)[0], (*shot->position)[2]);
  EXPECT_GE(d, 10.0f);
  EXPECT_LE(d, 40.0f);
  EXPECT_EQ((*shot->position)[1], 2.0f);
  EXPECT_EQ(shot->min_distance, 4.0f);
  EXPECT_EQ(shot->max_distance, 250.0f);
  EXPECT_FLOAT_EQ(shot->gain, 0.7f);

  // Leaving every region says so once and fades the bed out from its full level.
  kq::ScopedLogCapture leave;
  update_ambience(s, {0, 0, 0}, false, 0, 1.0f / 60);
  update_ambience(s, {0, 0, 0}, false, 0, 1.0f / 60);
  EXPECT_EQ(leave.lines(), std::vector<std::string>{"ambience: none here"});
  // The bed outlives s.ambience: its voice id moves to ambience_fades, where later updates lower
  // it.
  EXPECT_FALSE(s.ambience);
  ASSERT_EQ(s.ambience_fades.size(), 1u);
  EXPECT_EQ(s.ambience_fades[0].voice, bed);
  EXPECT_FLOAT_EQ(s.ambience_fades[0].target, 0.0f);
  // The step is half the current level a second, so the fade slows as it goes: about 13 s
  // down to 0.001, then 2 s more at the least step.
  for (int i = 0; i < 14 * 60; ++i) update_ambience(s, {0, 0, 0}, false, 0, 1.0f / 60);
  EXPECT_TRUE(voice(bed));
  for (int i = 0; i < 3 * 60; ++i) update_ambience(s, {0, 0, 0}, false, 0, 1.0f / 60);
  EXPECT_FALSE(voice(bed));
  EXPECT_TRUE(s.ambience_fades.empty());
}

TEST_F(MusicTest, CueLinesForNoBedAndNoCue) {
  s.ambience_table = std::make_shared<const scene::AmbienceSet>(ambience_set());
  kq::ScopedLogCapture log;
  update_ambience(s, {0, 0, 0}, true, kBeachCue, (1.0f / 60));
  EXPECT_FALSE(s.ambience->pending);
  update_ambience(s, {0, 0, 0}, true, 0xDEAD, (1.0f / 60));
  EXPECT_FALSE(s.ambience);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"ambience: cue 0000a002: bed none, 1 layers of 1 sounds",
                                      "ambience: cue 0000dead not in the table"}));
}

TEST_F(MusicTest, ABedAtLevelZeroStopsAtTheFirstUpdate) {
  s.ambience_table = std::make_shared<const scene::AmbienceSet>(ambience_set(0.0f));
  update_ambience(s, {0, 0, 0}, true, kJungleCue, (1.0f / 60));
  start_arrived_stream(s, arrival());
  // Only the bed can be counted here, since the layer waits about 2.5 s at least. The next update
  // finds the bed's level and target both at 0 and removes the voice.
  EXPECT_EQ(mixer_voices(s).size(), 1u);
  update_ambience(s, {0, 0, 0}, true, kJungleCue, (1.0f / 60));
  EXPECT_TRUE(mixer_voices(s).empty());
}

TEST_F(MusicTest, TheTableArrivesOnceAndAnEmptyMessageMeansNone) {
  struct Case {
    bool table;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SoundState st = silent_state(clock);
    auto [tx, rx] = kq::unbounded_channel<std::optional<scene::AmbienceSet>>();
    st.ambience_receiver = std::move(rx);
    // Nothing has been sent yet, so this update returns false and keeps the receiver. The next one
    // takes the message and drops the receiver whether or not it held a table; its result says
    // whether there is one.
    EXPECT_FALSE(update_ambience(st, {0, 0, 0}, false, 0, (1.0f / 60)));
    ASSERT_TRUE(tx.send(c.table ? std::optional(ambience_set()) : std::nullopt));
    EXPECT_EQ(update_ambience(st, {0, 0, 0}, false, 0, (1.0f / 60)), c.table);
    EXPECT_FALSE(st.ambience_receiver);
  }
}

TEST_F(MusicTest, FallbackOneShotsDrawFromTheTownOrTheJungle) {
  s.standard_sounds.city_ambience = {tone(100, 1), tone(100, 2)};
  s.standard_sounds.jungle_ambience = {tone(100, 3)};
  struct Case {
    bool near_buildings;
    std::vector<std::uint32_t> keys;
  } cases[] = {{true, {1, 2}}, {false, {3}}};
  for (const Case& c : cases) {
    kq::Xorshift64 copy = s.rng;
    play_random_variant(s, c.near_buildings, {0, 0, 0});
    // The copy's first draw must match, so the timer is drawn before anything else is taken from
    // s.rng. The wait starts at 3 s and grows with the draw: 0.5 gives 6 s.
    EXPECT_FLOAT_EQ(s.one_shot_timer, copy.draw() * 6 + 3);
    const engine::Voice v = mixer_voices(s).back();
    EXPECT_NE(std::find(c.keys.begin(), c.keys.end(), v.sound.key), c.keys.end());
    EXPECT_FLOAT_EQ(v.gain, 0.5f);
  }
  s.standard_sounds = {};
  const std::size_t before = mixer_voices(s).size();
  play_random_variant(s, true, {0, 0, 0});
  EXPECT_EQ(mixer_voices(s).size(), before);
  EXPECT_GE(s.one_shot_timer, 3.0f);
}

}  // namespace
}  // namespace kq::alpha::sound
