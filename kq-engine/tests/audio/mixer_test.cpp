/*
 * Checks the software mixer, which adds mono and stereo voices into blocks of interleaved stereo
 * floats. A test starts voices, changes volumes, pitches, positions or reverb, renders blocks and
 * reads both the samples and the mixer's own state. State carries over from block to block: play
 * positions, the last gains from which the next block ramps, bus ramps and the reverb's buffers.
 * Many tests therefore render one block first, or set last_gains by hand, to get past the fade-in.
 * The closing tests hold the fast render to slower step-by-step ones, down to the bits.
 */
#include "kq-engine/audio/mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "kq-engine/tests/audio/audio_fixtures.hpp"

namespace {

using namespace kq::engine;
using kq::engine::testing::constant_sound;
using kq::engine::testing::sound_of;

// Without a position the voice has no distance or pan, so both sides get the same gain.
VoiceParams flat(PcmSound s, float gain = 1.0f, bool looping = false,
                 SoundBus bus = SoundBus::World) {
  VoiceParams p;
  p.sound = std::move(s);
  p.gain = gain;
  p.looping = looping;
  p.bus = bus;
  return p;
}

// The distances are fixed here because expected gains are worked out from them: full level up to 4
// m, 4 / d beyond that, and a fade to nothing over the last fifth, from 80 to 100 m.
VoiceParams at(SoundPoint where, PcmSound s, SoundBus bus = SoundBus::World) {
  VoiceParams p = flat(std::move(s), 1.0f, false, bus);
  p.position = where;
  p.min_distance = 4;
  p.max_distance = 100;
  return p;
}

// A frame is two floats, left then right, so the buffer is twice the number of frames.
std::vector<float> render(Mixer& m, std::size_t frames) {
  std::vector<float> out(2 * frames, 0.0f);
  mix_block(m, out);
  return out;
}

// Less than one stereo frame renders nothing, so neither the bus ramp nor the voice may move. The
// pending ramp to 0 is there to make a wrong step visible.
TEST(MixerSlice, EmptyAndOneSampleSlicesTouchNothing) {
  Mixer m = new_mixer(48000);
  set_mixer_param(m, SoundBus::World, 0.0f, 1.0f);
  const auto id = start_voice(m, flat(constant_sound(1000, 100)));
  std::vector<float> none;
  mix_block(m, none);
  std::vector<float> one{0.7f};
  mix_block(m, one);
  // The lone sample is still overwritten with silence, so no old content stays in the buffer.
  EXPECT_EQ(one[0], 0.0f);
  EXPECT_EQ(m.bus_volume[0].current, 1.0f);
  ASSERT_TRUE(voice_list_has_id(m, id));
  EXPECT_EQ(m.voices[0].position_frames, 0.0);
  EXPECT_EQ(m.voices[0].last_gains, (std::pair{0.0f, 0.0f}));
}

// A block of 480 frames at 48000 Hz is 0.01 s, a hundredth of the one-second ramp from 1 to 0.
TEST(MixerRamp, OneSecondRampMovesOneHundredthPerBlock) {
  Mixer m = new_mixer(48000);
  set_mixer_param(m, SoundBus::World, 0.0f, 1.0f);
  for (int block = 1; block <= 100; ++block) {
    render(m, 480);
    ASSERT_NEAR(m.bus_volume[0].current, 1.0f - 0.01f * block, 1e-5f) << block;
    ASSERT_GE(m.bus_volume[0].current, 0.0f);
  }
  // A hundred rounded steps may stop a hair above 0; one more block has to land exactly on the
  // target and not pass it.
  render(m, 480);
  EXPECT_EQ(m.bus_volume[0].current, 0.0f);
}

// Volumes are limited to at most 1 and bus pitches to between 0.05 and 4. The rate is taken from
// the limited target: from 1 to 4 in 2 s is 1.5 a second, not the 4 that the requested 9 would
// give.
TEST(MixerRamp, TargetsAreClampedAndShortTimesJump) {
  Mixer m = new_mixer(48000);
  set_mixer_param(m, SoundBus::Music, 3.0f, 0.001f);
  set_bus_pitch(m, SoundBus::Vo, 0.0f, 0.0f);
  set_bus_pitch(m, SoundBus::Ui, 9.0f, 2.0f);
  EXPECT_EQ(m.bus_volume[2].target, 1.0f);
  EXPECT_EQ(m.bus_pitch[3].target, 0.05f);
  EXPECT_EQ(m.bus_pitch[4].target, 4.0f);
  EXPECT_EQ(m.bus_pitch[4].rate, 1.5f);
  // Half a millisecond is 24 frames at 48000 Hz, yet the 16 frames rendered next are enough to
  // reach the target, because so short a time is a jump and not a ramp. The new call also replaces
  // the ramp set above.
  set_mixer_param(m, SoundBus::Music, 0.25f, 0.0005f);
  render(m, 16);
  EXPECT_EQ(m.bus_volume[2].current, 0.25f);
  EXPECT_FLOAT_EQ(m.bus_pitch[3].current, 0.05f);
  // A ramp moves only while blocks render.
  EXPECT_NEAR(m.bus_pitch[4].current, 1.0f + 1.5f * 16 / 48000, 1e-6f);
}

// A new voice starts from gain 0 and climbs by 1/64 of its target per frame. Frame 0 already has
// one step, 0.5 x 0.8 / 64 = 0.00625, and frame 63 reaches the full 0.4. The 0.5 is 16384 / 32768
// and the 0.8 is the master gain.
TEST(MixerRender, NewVoiceFadesInOverSixtyFourFrames) {
  Mixer m = new_mixer(48000);
  start_voice(m, flat(constant_sound(16384, 1000)));
  const auto out = render(m, 128);
  for (std::size_t i = 0; i < 128; ++i) {
    const float gain = i < 64 ? 0.8f * static_cast<float>(i + 1) / 64.0f : 0.8f;
    ASSERT_NEAR(out[2 * i], 0.5f * gain, 1e-6f) << i;
    ASSERT_EQ(out[2 * i], out[2 * i + 1]);
  }
}

// The mixer runs at the sound's own rate and pitch 1, so each output frame falls exactly on a
// sample and no interpolation blurs the comparison. The second block begins at sample 100, past
// the fade.
TEST(MixerRender, FlatMonoVoiceReproducesItsSamples) {
  Mixer m = new_mixer(22050);
  std::vector<std::int16_t> s;
  for (int i = 0; i < 400; ++i) s.push_back(static_cast<std::int16_t>((i * 337) % 20000 - 10000));
  start_voice(m, flat(sound_of(s, 22050)));
  render(m, 100);  // the fade-in block
  const auto out = render(m, 100);
  for (std::size_t i = 0; i < 100; ++i) {
    ASSERT_FLOAT_EQ(out[2 * i], s[100 + i] / 32768.0f * 0.8f) << i;
    ASSERT_FLOAT_EQ(out[2 * i + 1], out[2 * i]);
  }
}

// Frame 99 is the last of the sound and must still be heard; the rest of the block is silence. The
// voice is removed in the same block, not at the start of the next.
TEST(MixerRender, VoiceEndingMidBlockIsGoneAfterIt) {
  Mixer m = new_mixer(48000);
  const auto id = start_voice(m, flat(constant_sound(8000, 100)));
  const auto out = render(m, 480);
  EXPECT_NE(out[2 * 99], 0.0f);
  for (std::size_t i = 100; i < 480; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
  EXPECT_FALSE(voice_list_has_id(m, id));
}

// At pitch 0.5 every second output frame lies halfway between two samples, so position 0.5 gives
// (0 + 8192) / 2 = 4096.
TEST(MixerRender, LoopingVoiceInterpolatesTowardItsFirstFrame) {
  Mixer m = new_mixer(48000);
  VoiceParams p = flat(sound_of({0, 8192, 16384, 24576}), 1.0f, true);
  p.pitch = 0.5f;
  start_voice(m, p);
  render(m, 64);  // fade-in, ends at position 32 = 0 after wrapping
  const auto out = render(m, 8);
  // Positions 0, 0.5, ..., 3.5: the last half-step runs from 24576 back toward 0.
  const float expect[] = {0, 4096, 8192, 12288, 16384, 20480, 24576, 12288};
  for (std::size_t i = 0; i < 8; ++i) ASSERT_FLOAT_EQ(out[2 * i], expect[i] / 32768.0f * 0.8f) << i;
  EXPECT_EQ(m.voices.size(), 1u);
}

// Three samples in two channels make one frame and a leftover. The 32767 left over would be loud
// if it were read as a frame.
TEST(MixerRender, OddStereoSampleIsNeverHeard) {
  Mixer m = new_mixer(48000);
  m.voices.clear();
  const auto id = start_voice(m, flat(sound_of({16384, -16384, 32767}, 48000, 2)));
  // Setting the last gains to the target, the master gain 0.8, skips the fade-in, so that the
  // first frame has its full value.
  m.voices[0].last_gains = {0.8f, 0.8f};
  const auto out = render(m, 4);
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[1], -0.4f);
  for (std::size_t k = 2; k < out.size(); ++k) EXPECT_EQ(out[k], 0.0f) << k;
  EXPECT_FALSE(voice_list_has_id(m, id));
}

// The looping sound has one sample for two channels, which is no whole frame either. Only the
// looping flag decides that it stays.
TEST(MixerRender, SoundWithoutFramesEndsAtOnce) {
  Mixer m = new_mixer(48000);
  const auto id = start_voice(m, flat(PcmSound{}, 1.0f, false));
  const auto looped = start_voice(m, flat(sound_of({5}, 48000, 2), 1.0f, true));
  render(m, 16);
  EXPECT_FALSE(voice_list_has_id(m, id));
  EXPECT_TRUE(voice_list_has_id(m, looped));  // looping voices always stay
}

TEST(MixerRender, SumsAreClampedAfterTheReverb) {
  Mixer m = new_mixer(48000);
  set_mixer_reverb(m, reverb_preset_from_values(
                          "loud", std::vector<float>{0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 5000}));
  // Each pair has opposite signs. With the listener at the origin the placed voices are straight
  // ahead and within the minimum distance, so the dry parts cancel and the reverb, fed only by the
  // placed voices, is what remains to be limited.
  for (int i = 0; i < 3; ++i) {
    start_voice(m, flat(constant_sound(32767, 4800), 1.0f));
    start_voice(m, at({0, 0, 1}, constant_sound(-32767, 4800)));
  }
  for (int block = 0; block < 4; ++block) {
    for (float v : render(m, 480)) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
  }
}

// One broken number from a cue or a script must not silence the mix for good through the
// reverb: each stays out, and the later blocks are finite and still sound.
TEST(MixerRender, NonFiniteValuesNeverReachTheSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<const char*, std::function<void(Mixer&, std::uint64_t)>>> cases = {
      {"voice gain", [&](Mixer& m, std::uint64_t id) { set_voice_gain(m, id, nan); }},
      {"voice pitch", [&](Mixer& m, std::uint64_t id) { set_voice_pitch(m, id, nan); }},
      {"voice position", [&](Mixer& m, std::uint64_t id) { set_voice_position(m, id, {nan, 0, 0}); }},
      {"bus volume", [&](Mixer& m, std::uint64_t) { set_mixer_param(m, SoundBus::World, nan, 1); }},
      {"bus pitch", [&](Mixer& m, std::uint64_t) { set_bus_pitch(m, SoundBus::World, nan, 0); }},
      {"category volume", [&](Mixer& m, std::uint64_t) { set_category_volume(m, SoundBus::World, nan); }},
      {"new voice gain",
       [&](Mixer& m, std::uint64_t) {
         VoiceParams p = at({1, 0, 0}, constant_sound(9000, 48000));
         p.gain = inf;
         start_voice(m, p);
       }},
      {"new voice pitch",
       [&](Mixer& m, std::uint64_t) {
         VoiceParams p = at({1, 0, 0}, constant_sound(9000, 48000));
         p.pitch = nan;
         start_voice(m, p);
       }},
      {"huge loop pitch times the bus pitch",
       [&](Mixer& m, std::uint64_t) {
         VoiceParams p = at({1, 0, 0}, constant_sound(9000, 48000));
         p.looping = true;
         // This is still finite as a float, but times the bus pitch of 4 it passes the largest
         // float, about 3.4e38, and becomes infinite. A check of the voice's pitch alone would not
         // catch it.
         p.pitch = 3e38f;
         start_voice(m, p);
         set_bus_pitch(m, SoundBus::World, 4.0f, 0.0f);
       }},
  };
  for (const auto& [what, poke] : cases) {
    Mixer m = new_mixer(48000);
    set_mixer_reverb(m, reverb_preset_from_values(
                            "hall", std::vector<float>{0, 0, 0, 1.5f, 1, 0, 0, 0, 0, 1, 1, 5000}));
    const std::uint64_t id = start_voice(m, at({2, 0, 0}, constant_sound(9000, 48000)));
    // This loop is never touched by the case, so it must stay audible even when the voice with the
    // broken value falls silent.
    VoiceParams steady = at({-2, 0, 0}, constant_sound(9000, 48000));
    steady.looping = true;
    start_voice(m, steady);
    // One good block first puts sound into the reverb, so the bad value arrives while its buffers
    // are in use.
    render(m, 480);
    poke(m, id);
    bool heard = false;
    for (int block = 0; block < 8; ++block)
      for (float v : render(m, 480)) {
        ASSERT_TRUE(std::isfinite(v)) << what;
        heard = heard || v != 0.0f;
      }
    EXPECT_TRUE(heard) << what;
  }
}

// Each case renders the same voice with and without a reverb, so any difference between the two
// blocks is the voice's send. It takes both a position and the right bus: a flat world voice stays
// dry, and so does placed music.
TEST(MixerReverb, OnlyPositionalWorldAndChatterVoicesSend) {
  struct Case {
    const char* what;
    bool positional;
    SoundBus bus;
    bool sends;
  } cases[] = {
      {"flat world", false, SoundBus::World, false},
      {"positional world", true, SoundBus::World, true},
      {"positional chatter", true, SoundBus::Chatter, true},
      {"positional music", true, SoundBus::Music, false},
      {"positional ui", true, SoundBus::Ui, false},
  };
  const auto preset = reverb_preset_from_values(
      "hall", std::vector<float>{0, 0, 0, 1.5f, 1, 0, 0.0f, 0, 0.0f, 1, 1, 5000});
  for (const auto& c : cases) {
    Mixer dry = new_mixer(48000), wet = new_mixer(48000);
    set_mixer_reverb(wet, preset);
    for (Mixer* m : {&dry, &wet}) {
      VoiceParams p = c.positional ? at({2, 0, 0}, constant_sound(9000, 4800), c.bus)
                                   : flat(constant_sound(9000, 4800), 1.0f, false, c.bus);
      start_voice(*m, p);
    }
    const auto a = render(dry, 480);
    const auto b = render(wet, 480);
    EXPECT_EQ(a != b, c.sends) << c.what;
  }
  Mixer m = new_mixer(48000);
  set_mixer_reverb(m, preset);
  EXPECT_TRUE(m.reverb.has_value());
  // Passing no preset removes the reverb altogether.
  set_mixer_reverb(m, std::nullopt);
  EXPECT_FALSE(m.reverb.has_value());
}

// The gain is the master 0.8 times the distance factor times the pan. At 90 m the factor is (100 -
// 90) / 20 x 4 / 90, about 0.022. That source is straight above the listener, so it has no side
// and stays centred.
TEST(MixerGains, DistanceAndPan) {
  Mixer m = new_mixer(48000);
  m.listener_position = {10, 0, 0};
  // The pan uses cosine and sine of one angle. At the centre both are 0.707, and the factor of
  // root 2 brings them back to 1, so a centred voice loses nothing.
  const float root2 = std::numbers::sqrt2_v<float>;
  // The pan stops at 81 degrees instead of 90, which is why the far channel is never quite silent.
  const float far_angle = 0.45f * std::numbers::pi_v<float>;
  struct Case {
    const char* what;
    SoundPoint where;
    float left, right;
  } cases[] = {
      {"at the listener: centre, full gain", {10, 0, 0}, 0.8f, 0.8f},
      {"within a millimetre: centre", {10.0005f, 0, 0}, 0.8f, 0.8f},
      {"inside min distance, right",
       {12, 0, 0},
       std::cos(far_angle) * 0.8f * root2,
       std::sin(far_angle) * 0.8f * root2},
      {"at 20 m ahead: 4/20", {10, 0, 20}, 0.8f * 0.2f, 0.8f * 0.2f},
      {"in the last fifth: (100 - 90) / 20 x 4/90",
       {10, 90, 0},
       0.8f * 0.5f * 4 / 90,
       0.8f * 0.5f * 4 / 90},
      {"at max distance: silent", {110, 0, 0}, 0, 0},
      {"beyond: silent", {10, 0, -500}, 0, 0},
  };
  for (const auto& c : cases) {
    Voice v;
    // Only the base part is assigned, so the fields that Voice adds, such as the play position,
    // keep their defaults.
    static_cast<VoiceParams&>(v) = at(c.where, constant_sound(1, 1));
    const auto [l, r] = voice_gain_pan(m, v);
    EXPECT_NEAR(l, c.left, 1e-6f) << c.what;
    EXPECT_NEAR(r, c.right, 1e-6f) << c.what;
  }
  // Fully to the right the far channel keeps about 0.22 and the near one about 1.40.
  Voice right;
  static_cast<VoiceParams&>(right) = at({13, 0, 0}, constant_sound(1, 1));
  // A gain of 1.25 cancels the master gain, 1.25 x 0.8 = 1, so the numbers below are the pan
  // alone: root 2 times cos 81° = 0.2212 and sin 81° = 1.3968.
  right.gain = 1.25f;
  const auto [l, r] = voice_gain_pan(m, right);
  EXPECT_NEAR(l, 0.2212f, 1e-3f);
  EXPECT_NEAR(r, 1.3968f, 1e-3f);
}

// The three percentages go to five buses: the first to World, Chatter and Ui, the second to Music,
// the third to Vo.
TEST(MixerGains, BusAndCategoryVolumesScaleTheBase) {
  auto shared = make_shared_mixer(48000);
  apply_volumes(*shared, 50, 25, 10);
  Mixer& m = shared->mixer;
  EXPECT_EQ(m.category_volume, (std::array<float, kBusCount>{0.5f, 0.5f, 0.25f, 0.1f, 0.5f}));
  set_category_volume(m, SoundBus::Vo, 7.0f);
  EXPECT_EQ(m.category_volume[3], 1.0f);
  Voice v;
  static_cast<VoiceParams&>(v) = flat(constant_sound(1, 1), 2.0f, false, SoundBus::Music);
  m.bus_volume[2].current = 0.5f;
  // 2.0 x 0.8 master x 0.25 category x 0.5 bus = 0.2, the same on both sides.
  EXPECT_EQ(voice_gain_pan(m, v), (std::pair{0.2f, 0.2f}));
}

// A voice whose gain is not finite (set on the record itself, past every setter) counts as
// silent, flat or placed, and leaves the other voices of the block audible.
TEST(MixerGains, NonFiniteGainCountsAsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float gain;
    std::optional<SoundPoint> where;
  } cases[] = {
      {"flat NaN", nan, std::nullopt},
      {"flat infinite", inf, std::nullopt},
      {"placed NaN", nan, SoundPoint{12, 0, 0}},
      {"placed infinite", -inf, SoundPoint{12, 0, 0}},
  };
  for (const auto& c : cases) {
    Mixer m = new_mixer(48000);
    m.listener_position = {10, 0, 0};
    Voice v;
    static_cast<VoiceParams&>(v) = flat(constant_sound(9000, 48000), 1.0f, true, SoundBus::World);
    v.position = c.where;
    v.gain = c.gain;
    EXPECT_EQ(voice_gain_pan(m, v), (std::pair{0.0f, 0.0f})) << c.what;
    start_voice(m, flat(constant_sound(9000, 48000), 1.0f, true, SoundBus::World));
    m.voices.push_back(v);
    // The record goes in without start_voice, so it needs an id by hand that differs from the one
    // given to the voice above.
    m.voices.back().id = 99;
    bool heard = false;
    for (int block = 0; block < 2; ++block)
      for (float s : render(m, 480)) {
        ASSERT_TRUE(std::isfinite(s)) << c.what;
        heard = heard || s != 0.0f;
      }
    EXPECT_TRUE(heard) << c.what;
  }
}

// At 500 m, beyond the maximum of 100, the voice adds nothing but its position still moves one
// frame per output frame. Its 600 frames therefore end in the second block; a voice that stood
// still while silent would hold its place in the list.
TEST(MixerSilentVoice, BeyondRangeStillAdvancesAndEnds) {
  Mixer m = new_mixer(48000);
  const auto id = start_voice(m, at({500, 0, 0}, constant_sound(30000, 600)));
  const auto out = render(m, 480);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(m.voices[0].position_frames, 480.0);
  render(m, 480);
  EXPECT_FALSE(voice_list_has_id(m, id));
}

// The list is full at 64 voices. Numbers 10 and 20 tie as the quietest, and the earlier one gives
// way to the new voice.
TEST(MixerStealing, QuietestEarliestGoesAndLoopsAreKept) {
  Mixer m = new_mixer(48000);
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 64; ++i) {
    const float gain = i == 10 || i == 20 ? 0.05f : (i == 30 ? 0.5f : 1.0f);
    ids.push_back(start_voice(m, flat(constant_sound(1, 1000), gain, i == 5)));
  }
  const auto added = start_voice(m, flat(constant_sound(1, 1000)));
  ASSERT_EQ(m.voices.size(), 64u);
  EXPECT_FALSE(voice_list_has_id(m, ids[10]));
  EXPECT_TRUE(voice_list_has_id(m, ids[20]));
  // The last voice took the freed place, and the new one is appended.
  EXPECT_EQ(m.voices[10].id, ids[63]);
  EXPECT_EQ(m.voices.back().id, added);

  // When only loops are playing none may be removed, however quiet, so the new voice takes the
  // list past its limit to 65.
  Mixer loops = new_mixer(48000);
  for (int i = 0; i < 64; ++i) start_voice(loops, flat(constant_sound(1, 10), 0.1f, true));
  start_voice(loops, flat(constant_sound(1, 10)));
  EXPECT_EQ(loops.voices.size(), 65u);
}

TEST(MixerVoices, IdsAreUniqueAndOperationsFindThem) {
  Mixer m = new_mixer(0);
  // A rate of 0 is raised to 1, since the mixer divides by it.
  EXPECT_EQ(m.sample_rate, 1u);
  const auto a = start_voice(m, flat(constant_sound(1, 10)));
  const auto b = start_voice(m, flat(constant_sound(1, 10)));
  EXPECT_EQ(b, a + 1);
  set_voice_gain(m, b, 0.3f);
  set_voice_pitch(m, b, 2.0f);
  set_voice_position(m, b, {1, 2, 3});
  set_voice_gain(m, 999, 5.0f);  // unknown ids are ignored
  EXPECT_EQ(m.voices[1].gain, 0.3f);
  EXPECT_EQ(m.voices[1].pitch, 2.0f);
  EXPECT_EQ(m.voices[1].position, (SoundPoint{1, 2, 3}));
  stop_voice(m, a);
  stop_voice(m, 999);
  ASSERT_EQ(m.voices.size(), 1u);
  EXPECT_EQ(m.voices[0].id, b);
  auto shared = make_shared_mixer(48000);
  const auto c = start_voice(shared->mixer, flat(constant_sound(1, 10)));
  EXPECT_TRUE(mixer_has_voice(*shared, c));
  EXPECT_FALSE(mixer_has_voice(*shared, c + 1));
}

// A voice lives while its position is below its frame count: 44099.5 of 44100 stays, exactly 44100
// goes. A NaN position compares false and goes too. Looping keeps voice 3 although it is past the
// end, and the survivors keep their order.
TEST(MixerVoices, RetainLiveVoicesKeepsTheUnfinished) {
  std::vector<Voice> voices(4);
  for (auto& v : voices) v.sound = constant_sound(1, 44100, 44100);
  voices[0].position_frames = 44100.0;
  voices[1].position_frames = 44099.5;
  voices[2].position_frames = std::nan("");
  voices[3].position_frames = 50000.0;
  voices[3].looping = true;
  voices[1].id = 1;
  voices[3].id = 3;
  retain_live_voices(voices);
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].id, 1u);
  EXPECT_EQ(voices[1].id, 3u);
}

// Names match in any case but otherwise exactly: a trailing space is refused. The World bus is
// called "non_ui" here, and "world" itself is not a name.
TEST(SoundBusName, ParsesTheFiveNames) {
  struct Case {
    const char* name;
    std::optional<SoundBus> bus;
  } cases[] = {
      {"non_ui", SoundBus::World}, {"NON_UI", SoundBus::World}, {"Chatter", SoundBus::Chatter},
      {"music", SoundBus::Music},  {"VO", SoundBus::Vo},        {"ui", SoundBus::Ui},
      {"world", std::nullopt},     {"", std::nullopt},          {"ui ", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_bus_name(c.name), c.bus) << c.name;
  EXPECT_EQ(kq::format("{} {:?}", SoundBus::Chatter, SoundBus::Ui), "Chatter Ui");
}

}  // namespace

namespace {

// The render of one looping stereo voice, step by step as the mixer's rules state them, with
// its gains already at the target: the mixer's fast runs must give the same samples.
TEST(MixerRender, ResampledLoopMatchesTheStepByStepRule) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < 2 * 1000; ++i)
    s.push_back(static_cast<std::int16_t>((i * 7919) % 30000 - 15000));
  Mixer m = new_mixer(48000);
  VoiceParams p = flat(sound_of(s, 22050, 2), 1.0f, true);
  p.pitch = 0.7f;
  start_voice(m, p);
  // The gains start at their target, so the rule below needs no ramp.
  m.voices[0].last_gains = {0.8f, 0.8f};
  // The pitch product is made in float and only then widened to double. Another order could round
  // differently, and the samples are compared for equality.
  const double step = static_cast<double>(0.7f * 1.0f) * (22050.0 / 48000.0);
  double pos = 0;
  // The step is 0.7 x 22050 / 48000, about 0.3216 frames, so 12 blocks of 480 cover about 1852
  // source frames and cross the loop's end once.
  for (int block = 0; block < 12; ++block) {
    const auto out = render(m, 480);
    for (std::size_t i = 0; i < 480; ++i) {
      if (!(pos < 1000.0)) pos = std::fmod(pos, 1000.0);
      const auto idx = static_cast<std::size_t>(pos);
      // After the last frame, 999, the neighbour is frame 0, so the loop's seam is interpolated
      // like any other place.
      const std::size_t next = idx + 1 < 1000 ? idx + 1 : 0;
      const float frac = static_cast<float>(pos - static_cast<double>(idx));
      for (std::size_t ch = 0; ch < 2; ++ch) {
        const float cur = s[2 * idx + ch] / 32768.0f;
        const float nxt = s[2 * next + ch] / 32768.0f;
        ASSERT_EQ(out[2 * i + ch], (cur + (nxt - cur) * frac) * 0.8f) << block << " " << i;
      }
      pos += step;
    }
  }
}

}  // namespace

namespace {

// Sounds whose every frame differs, so that a wrong frame, fraction or gain shows in the sums.
PcmSound ramp_sound(std::size_t frames, std::uint32_t rate, std::uint16_t channels,
                    std::size_t extra_samples = 0) {
  // Extra samples leave an incomplete frame at the end when there is more than one channel.
  std::vector<std::int16_t> s(frames * channels + extra_samples);
  // The remainder is below 60001, so the values run from -30000 to 30000 and fit 16 bits. The cast
  // to int has to come before the subtraction, which would wrap around in an unsigned type.
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919 + 13) % 60001) - 30000);
  return sound_of(std::move(s), rate, channels);
}

// Unlike at(), this leaves the minimum and maximum distance at their defaults.
VoiceParams voice(PcmSound s, float pitch, bool looping, std::optional<SoundPoint> where,
                  SoundBus bus = SoundBus::World) {
  VoiceParams p = flat(std::move(s), 1.0f, looping, bus);
  p.pitch = pitch;
  p.position = where;
  return p;
}

std::optional<ReverbPreset> hall() {
  return reverb_preset_from_values("hall", std::vector<float>{-1000, -300, 0, 2.5f, 0.8f, -800,
                                                              0.02f, -200, 0.03f, 100, 100, 5000});
}

// The block render takes runs of frames four at a time and the reverb in stretches without a
// wrap; one frame and one sample at a time must give the same bits, block after block, in the
// voices' states as in the samples.
TEST(MixerRender, RunsGiveTheStepwiseRendersBits) {
  // setup runs once, before the mixer is copied; between runs on both mixers before each block.
  // Neither may depend on anything outside the mixer and block number, or the two would drift
  // apart.
  struct Case {
    const char* what;
    std::function<void(Mixer&)> setup;
    std::function<void(Mixer&, int)> between = [](Mixer&, int) {};
  };
  const std::vector<Case> cases = {
      {"the benchmark's 64 voices with the hall",
       [](Mixer& m) {
         set_mixer_reverb(m, hall());
         const PcmSound mono = ramp_sound(3000, 22050, 1), stereo = ramp_sound(5000, 44100, 2);
         // The mix covers mono and stereo by turns, every fourth voice on the Music bus, which
         // sends nothing to the reverb, and every third without a position.
         for (int i = 0; i < 64; ++i) {
           VoiceParams p = voice(i % 2 ? stereo : mono, 0.9f + 0.003f * static_cast<float>(i), true,
                                 std::nullopt, i % 4 == 0 ? SoundBus::Music : SoundBus::World);
           if (i % 3 != 0)
             p.position = SoundPoint{static_cast<float>(i % 8) * 5.0f - 20.0f, 0.0f,
                                     static_cast<float>(i / 8) * 6.0f};
           start_voice(m, p);
         }
       }},
      {"short loops wrapping inside blocks, pitched far up and down",
       [](Mixer& m) {
         set_mixer_reverb(m, hall());
         // At pitch 4 the two-frame loop moves 4 frames per output frame, even before the bus
         // pitch. One step then passes the whole loop more than once, so taking off a single
         // length would not bring it back inside.
         const float pitches[] = {0.01f, 0.37f, 1.0f, 2.9f, 4.0f};
         for (float pitch : pitches) {
           start_voice(m, voice(ramp_sound(37, 44100, 2), pitch, true, SoundPoint{3, 0, 1}));
           start_voice(m, voice(ramp_sound(300, 8000, 1), pitch, true, SoundPoint{-5, 0, 2}));
           start_voice(m, voice(ramp_sound(2, 48000, 1), pitch, true, std::nullopt));
         }
         set_bus_pitch(m, SoundBus::World, 4.0f, 0.0f);
       }},
      {"one-shots ending inside runs and ramps",
       [](Mixer& m) {
         // The lengths lie around the run of four frames and the fade-in of 64, where a voice ends
         // inside a run, exactly at the end of the ramp or one frame past it.
         for (std::size_t frames : {1u, 3u, 5u, 40u, 63u, 64u, 65u, 500u, 1001u})
           for (std::uint16_t channels : {1, 2})
             start_voice(
                 m, voice(ramp_sound(frames, 48000, channels), 1.0f, false, SoundPoint{2, 0, 0}));
       }},
      {"a moving listener and moving voices ramp the gains every block",
       [](Mixer& m) {
         set_mixer_reverb(m, hall());
         for (int i = 0; i < 12; ++i)
           start_voice(m, voice(ramp_sound(4000 + 17 * i, 22050, i % 2 ? 2 : 1), 1.1f, true,
                                SoundPoint{static_cast<float>(i) - 6.0f, 0, 3},
                                i % 3 ? SoundBus::World : SoundBus::Chatter));
       },
       [](Mixer& m, int block) {
         // The listener moves and turns before each block, so the placed voices begin each block
         // with gains that differ from their targets. The voices loop, so indices 0 to 2 stay
         // valid throughout.
         m.listener_position = {static_cast<float>(block) * 0.7f, 0, -static_cast<float>(block)};
         m.listener_right = {block % 2 ? 1.0f : 0.0f, 0, block % 2 ? 0.0f : 1.0f};
         set_voice_position(m, m.voices[0].id, {static_cast<float>(block), 0, 0});
         set_voice_gain(m, m.voices[1].id, 1.0f - 0.1f * static_cast<float>(block));
         set_voice_pitch(m, m.voices[2].id, 0.5f + 0.2f * static_cast<float>(block));
         // A ramp of 0.01 s is 480 frames, so the short blocks leave it unfinished when the target
         // turns round again.
         set_mixer_param(m, SoundBus::World, block % 2 ? 0.2f : 1.0f, 0.01f);
         set_bus_pitch(m, SoundBus::Chatter, block % 2 ? 0.5f : 2.0f, 0.02f);
       }},
      {"gains of both signs and of negative zero",
       [](Mixer& m) {
         // Negative zero equals zero but has other bits, so a shortcut that skips silent voices or
         // reorders a sum can show up in the byte comparison.
         for (float gain : {-0.0f, 0.0f, -0.7f, 0.4f}) {
           VoiceParams p = voice(ramp_sound(900, 48000, 2), 0.8f, true, std::nullopt);
           p.gain = gain;
           start_voice(m, p);
           p.sound = ramp_sound(900, 48000, 1);
           start_voice(m, p);
         }
         m.voices[0].last_gains = {-0.0f, -0.0f};
         m.voices[1].last_gains = {0.0f, -0.0f};
         m.voices[2].last_gains = {-0.5f, 0.5f};
       }},
      {"play positions out of the ordinary and sounds of other shapes",
       [](Mixer& m) {
         set_mixer_reverb(m, hall());
         // Positions before the start, far past the end, not a number, and just short of a frame:
         // each must be handled alike by both renders, for loops and for one-shots.
         const double starts[] = {
             -3.5, -0.25, std::numeric_limits<double>::quiet_NaN(), 1e12, 1e300, 998.75, 0.999};
         for (double start : starts)
           for (bool looping : {false, true}) {
             start_voice(m, voice(ramp_sound(1000, 32000, 2), 1.3f, looping, SoundPoint{1, 0, 1}));
             m.voices.back().position_frames = start;
           }
         // Three channels take the general loop; a stereo sound's odd last sample is no frame.
         start_voice(m, voice(ramp_sound(700, 48000, 3), 0.9f, true, SoundPoint{0, 0, 2}));
         start_voice(m, voice(ramp_sound(700, 48000, 2, 1), 0.9f, true, SoundPoint{0, 0, 2}));
         start_voice(m, voice(ramp_sound(0, 48000, 2, 1), 0.9f, true, std::nullopt));
         start_voice(m, voice(ramp_sound(700, 0, 1), 1.0f, true, std::nullopt));
       }},
  };
  // The sizes leave remainders of 1, 2 and 3 after runs of four, and fall just below, on and above
  // the 64 frames of the gain ramp.
  const std::size_t blocks[] = {480, 1, 2, 3, 63, 64, 65, 127, 1024, 7, 2000, 480, 512, 5};
  for (const Case& c : cases) {
    Mixer fast = new_mixer(48000);
    c.setup(fast);
    // The copy is taken after setup, so both mixers start from the same ids, positions and gains.
    Mixer stepwise = fast;
    int block = 0;
    for (std::size_t frames : blocks) {
      c.between(fast, block);
      c.between(stepwise, block);
      ++block;
      std::vector<float> a(2 * frames), b(2 * frames);
      mix_block(fast, a);
      mix_block_stepwise(stepwise, b);
      // Bytes are compared because == would accept 0 for -0 and reject two equal NaNs.
      ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
          << c.what << ", block " << block;
      // Must hold before the loop, which uses one index for both lists.
      ASSERT_EQ(fast.voices.size(), stepwise.voices.size()) << c.what << ", block " << block;
      for (std::size_t i = 0; i < fast.voices.size(); ++i) {
        const Voice &x = fast.voices[i], &y = stepwise.voices[i];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(std::memcmp(&x.position_frames, &y.position_frames, sizeof(double)), 0)
            << c.what << ", block " << block << ", voice " << i;
        EXPECT_EQ(std::memcmp(&x.last_gains, &y.last_gains, sizeof x.last_gains), 0);
      }
    }
    ASSERT_EQ(fast.reverb.has_value(), stepwise.reverb.has_value());
    // A difference may sit in the reverb's buffers without having been heard yet, so its state is
    // compared as well as the output.
    if (fast.reverb) {
      // Bit for bit: a NaN play position set by hand sounds as NaN in both.
      auto same_bits = [](const auto& x, const auto& y) {
        return std::memcmp(std::data(x), std::data(y), std::size(x) * sizeof(*std::data(x))) == 0;
      };
      const Reverb &x = *fast.reverb, &y = *stepwise.reverb;
      EXPECT_EQ(x.early.position, y.early.position) << c.what;
      EXPECT_TRUE(same_bits(x.early.buffer, y.early.buffer)) << c.what;
      EXPECT_TRUE(same_bits(x.damping_state, y.damping_state)) << c.what;
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(x.late[k].position, y.late[k].position) << c.what;
        EXPECT_TRUE(same_bits(x.late[k].buffer, y.late[k].buffer)) << c.what;
      }
    }
  }
}

}  // namespace
