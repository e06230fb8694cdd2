#include "kq-engine/audio/mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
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

VoiceParams flat(PcmSound s, float gain = 1.0f, bool looping = false,
                 SoundBus bus = SoundBus::World) {
  VoiceParams p;
  p.sound = std::move(s);
  p.gain = gain;
  p.looping = looping;
  p.bus = bus;
  return p;
}

VoiceParams at(SoundPoint where, PcmSound s, SoundBus bus = SoundBus::World) {
  VoiceParams p = flat(std::move(s), 1.0f, false, bus);
  p.position = where;
  p.min_distance = 4;
  p.max_distance = 100;
  return p;
}

std::vector<float> render(Mixer& m, std::size_t frames) {
  std::vector<float> out(2 * frames, 0.0f);
  mix_block(m, out);
  return out;
}

TEST(MixerSlice, EmptyAndOneSampleSlicesTouchNothing) {
  Mixer m = new_mixer(48000);
  set_mixer_param(m, SoundBus::World, 0.0f, 1.0f);
  const auto id = start_voice(m, flat(constant_sound(1000, 100)));
  std::vector<float> none;
  mix_block(m, none);
  std::vector<float> one{0.7f};
  mix_block(m, one);
  EXPECT_EQ(one[0], 0.0f);
  EXPECT_EQ(m.bus_volume[0].current, 1.0f);
  ASSERT_TRUE(voice_list_has_id(m, id));
  EXPECT_EQ(m.voices[0].position_frames, 0.0);
  EXPECT_EQ(m.voices[0].last_gains, (std::pair{0.0f, 0.0f}));
}

TEST(MixerRamp, OneSecondRampMovesOneHundredthPerBlock) {
  Mixer m = new_mixer(48000);
  set_mixer_param(m, SoundBus::World, 0.0f, 1.0f);
  for (int block = 1; block <= 100; ++block) {
    render(m, 480);
    ASSERT_NEAR(m.bus_volume[0].current, 1.0f - 0.01f * block, 1e-5f) << block;
    ASSERT_GE(m.bus_volume[0].current, 0.0f);
  }
  render(m, 480);
  EXPECT_EQ(m.bus_volume[0].current, 0.0f);
}

TEST(MixerRamp, TargetsAreClampedAndShortTimesJump) {
  Mixer m = new_mixer(48000);
  set_mixer_param(m, SoundBus::Music, 3.0f, 0.001f);
  set_bus_pitch(m, SoundBus::Vo, 0.0f, 0.0f);
  set_bus_pitch(m, SoundBus::Ui, 9.0f, 2.0f);
  EXPECT_EQ(m.bus_volume[2].target, 1.0f);
  EXPECT_EQ(m.bus_pitch[3].target, 0.05f);
  EXPECT_EQ(m.bus_pitch[4].target, 4.0f);
  EXPECT_EQ(m.bus_pitch[4].rate, 1.5f);
  set_mixer_param(m, SoundBus::Music, 0.25f, 0.0005f);
  render(m, 16);
  EXPECT_EQ(m.bus_volume[2].current, 0.25f);
  EXPECT_FLOAT_EQ(m.bus_pitch[3].current, 0.05f);
  // A ramp moves only while blocks render.
  EXPECT_NEAR(m.bus_pitch[4].current, 1.0f + 1.5f * 16 / 48000, 1e-6f);
}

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

TEST(MixerRender, VoiceEndingMidBlockIsGoneAfterIt) {
  Mixer m = new_mixer(48000);
  const auto id = start_voice(m, flat(constant_sound(8000, 100)));
  const auto out = render(m, 480);
  EXPECT_NE(out[2 * 99], 0.0f);
  for (std::size_t i = 100; i < 480; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
  EXPECT_FALSE(voice_list_has_id(m, id));
}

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

TEST(MixerRender, OddStereoSampleIsNeverHeard) {
  Mixer m = new_mixer(48000);
  m.voices.clear();
  const auto id = start_voice(m, flat(sound_of({16384, -16384, 32767}, 48000, 2)));
  m.voices[0].last_gains = {0.8f, 0.8f};
  const auto out = render(m, 4);
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[1], -0.4f);
  for (std::size_t k = 2; k < out.size(); ++k) EXPECT_EQ(out[k], 0.0f) << k;
  EXPECT_FALSE(voice_list_has_id(m, id));
}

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
  };
  for (const auto& [what, poke] : cases) {
    Mixer m = new_mixer(48000);
    set_mixer_reverb(m, reverb_preset_from_values(
                            "hall", std::vector<float>{0, 0, 0, 1.5f, 1, 0, 0, 0, 0, 1, 1, 5000}));
    const std::uint64_t id = start_voice(m, at({2, 0, 0}, constant_sound(9000, 48000)));
    VoiceParams steady = at({-2, 0, 0}, constant_sound(9000, 48000));
    steady.looping = true;
    start_voice(m, steady);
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
  set_mixer_reverb(m, std::nullopt);
  EXPECT_FALSE(m.reverb.has_value());
}

TEST(MixerGains, DistanceAndPan) {
  Mixer m = new_mixer(48000);
  m.listener_position = {10, 0, 0};
  const float root2 = std::numbers::sqrt2_v<float>;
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
    static_cast<VoiceParams&>(v) = at(c.where, constant_sound(1, 1));
    const auto [l, r] = voice_gain_pan(m, v);
    EXPECT_NEAR(l, c.left, 1e-6f) << c.what;
    EXPECT_NEAR(r, c.right, 1e-6f) << c.what;
  }
  // Fully to the right the far channel keeps about 0.22 and the near one about 1.40.
  Voice right;
  static_cast<VoiceParams&>(right) = at({13, 0, 0}, constant_sound(1, 1));
  right.gain = 1.25f;
  const auto [l, r] = voice_gain_pan(m, right);
  EXPECT_NEAR(l, 0.2212f, 1e-3f);
  EXPECT_NEAR(r, 1.3968f, 1e-3f);
}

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

TEST(MixerSilentVoice, BeyondRangeStillAdvancesAndEnds) {
  Mixer m = new_mixer(48000);
  const auto id = start_voice(m, at({500, 0, 0}, constant_sound(30000, 600)));
  const auto out = render(m, 480);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(m.voices[0].position_frames, 480.0);
  render(m, 480);
  EXPECT_FALSE(voice_list_has_id(m, id));
}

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

  Mixer loops = new_mixer(48000);
  for (int i = 0; i < 64; ++i) start_voice(loops, flat(constant_sound(1, 10), 0.1f, true));
  start_voice(loops, flat(constant_sound(1, 10)));
  EXPECT_EQ(loops.voices.size(), 65u);
}

TEST(MixerVoices, IdsAreUniqueAndOperationsFindThem) {
  Mixer m = new_mixer(0);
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
  m.voices[0].last_gains = {0.8f, 0.8f};
  const double step = static_cast<double>(0.7f * 1.0f) * (22050.0 / 48000.0);
  double pos = 0;
  for (int block = 0; block < 12; ++block) {
    const auto out = render(m, 480);
    for (std::size_t i = 0; i < 480; ++i) {
      if (!(pos < 1000.0)) pos = std::fmod(pos, 1000.0);
      const auto idx = static_cast<std::size_t>(pos);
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
