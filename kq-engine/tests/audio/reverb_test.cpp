/*
 * Checks the reverb from preset values to rendered samples. A preset is parsed from a flat list of
 * floats, the build turns it into delay lines, taps, filter coefficients and gains for one sample
 * rate, and processing then pushes a mono input through that state to get a stereo pair. Because
 * the state changes with every sample, tests that compare two renderings start from equal copies
 * and feed them the same input. Expected lengths and taps are in samples, so they hold only for
 * the rate given to the build.
 */
#include "kq-engine/audio/reverb.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using namespace kq::engine;

// room, room_hf, rolloff, decay, hf ratio, reflections, reflections delay, reverb, reverb delay,
// diffusion, density, hf reference
ReverbPreset preset(float room_hf = 0, float decay = 1.0f, float hf_ratio = 1.0f,
                    float reflections_delay = 0.02f, float reverb_delay = 0.04f, float room = 0,
                    float reverb = 0) {
  // Values are matched by position, so this order must follow the list above. The result is
  // dereferenced unchecked, which is valid because twelve values are enough for a preset.
  const std::vector<float> v{room,   room_hf,      0,   decay, hf_ratio, 0, reflections_delay,
                             reverb, reverb_delay, 100, 100,   5000};
  return *reverb_preset_from_values("test", v);
}

TEST(ReverbPreset, FromValues) {
  std::vector<float> v(14);
  // Each value equals its index, so a field shows which position it was read from.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i);
  EXPECT_FALSE(reverb_preset_from_values("a", std::span(v).first(11)).has_value());
  const auto twelve = reverb_preset_from_values("a", std::span(v).first(12));
  ASSERT_TRUE(twelve.has_value());
  EXPECT_TRUE(twelve->unk_extra.empty());
  EXPECT_EQ(twelve->room_hf, 1.0f);
  EXPECT_EQ(twelve->reverb_delay, 8.0f);
  EXPECT_EQ(twelve->hf_reference, 11.0f);
  const auto fourteen = reverb_preset_from_values("a", v);
  EXPECT_EQ(fourteen->unk_extra, (std::vector<float>{12, 13}));
  EXPECT_EQ(fourteen->name, "a");
}

// A length is seconds times rate, rounded: 0.0137 s at 48000 is 657.6, hence 658. The first four
// taps are the reflections delay plus fixed offsets, so 960 + 149 = 1109; the last is both delays
// together, 0.07 s = 3360. The early line is two samples longer than its furthest tap.
TEST(ReverbBuild, LineLengthsAndTapsAt48k) {
  const Reverb r = build_reverb(preset(0, 1, 1, 0, 0), 48000);
  std::vector<std::size_t> lengths;
  for (const auto& l : r.late) lengths.push_back(l.buffer.size());
  EXPECT_EQ(lengths, (std::vector<std::size_t>{542, 658, 773, 917}));
  EXPECT_EQ(r.taps, (std::array<std::uint32_t, 5>{0, 149, 341, 571, 0}));
  EXPECT_EQ(r.early.buffer.size(), 573u);

  const Reverb d = build_reverb(preset(0, 1, 1, 0.02f, 0.05f), 48000);
  EXPECT_EQ(d.taps, (std::array<std::uint32_t, 5>{960, 1109, 1301, 1531, 3360}));
  EXPECT_EQ(d.early.buffer.size(), 3362u);
}

// A line has at least one sample, whatever the time: zero, negative, NaN, or 0.00001 s, which at
// 48000 is 0.48 and rounds to nothing.
TEST(ReverbBuild, LineSetupRounding) {
  struct Case {
    std::array<float, 4> seconds;
    std::uint32_t rate;
    std::array<std::size_t, 4> lengths;
  } cases[] = {
      {{0.0113f, 0.0137f, 0.0161f, 0.0191f}, 44100, {498, 604, 710, 842}},
      {{0.0f, 0.1f, -1.0f, std::nanf("")}, 44100, {1, 4410, 1, 1}},
      {{0.25f, 0.5f, 0.00001f, -0.0f}, 48000, {12000, 24000, 1, 1}},
  };
  for (const auto& c : cases) {
    const auto lines = reverb_line_setup(c.seconds, c.rate);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(lines[k].buffer.size(), c.lengths[k]) << k;
      EXPECT_EQ(lines[k].position, 0u);
    }
  }
}

TEST(ReverbBuild, NeutralHighFrequenciesGiveNoDamping) {
  const Reverb r = build_reverb(preset(0, 2.0f, 1.0f), 48000);
  EXPECT_EQ(r.input_coefficient, 0.0f);
  for (float c : r.damping_coefficient) EXPECT_EQ(c, 0.0f);
  const Reverb damped = build_reverb(preset(-1000, 2.0f, 0.5f), 48000);
  EXPECT_GT(damped.input_coefficient, 0.0f);
  for (float c : damped.damping_coefficient) {
    EXPECT_GT(c, 0.0f);
    EXPECT_LE(c, 0.999f);
  }
}

// Exact equality is expected because the time is limited before anything is computed from it: a
// decay of 0 counts as 0.01 s and a negative delay as 0.
TEST(ReverbBuild, OutOfRangeTimesBehaveAsTheirLimits) {
  const Reverb zero = build_reverb(preset(0, 0.0f), 48000);
  const Reverb hundredth = build_reverb(preset(0, 0.01f), 48000);
  EXPECT_EQ(zero.late_gain, hundredth.late_gain);
  EXPECT_EQ(zero.wet_gain, hundredth.wet_gain);
  const Reverb negative = build_reverb(preset(0, 1, 1, -0.5f, 0.01f), 48000);
  const Reverb none = build_reverb(preset(0, 1, 1, 0.0f, 0.01f), 48000);
  EXPECT_EQ(negative.taps, none.taps);
}

TEST(ReverbProcess, ImpulseFirstArrivesThroughTapZeroOnTheLeft) {
  for (float room_hf : {0.0f, -600.0f}) {
    Reverb r = build_reverb(preset(room_hf, 1, 1, 0.02f, 0.05f), 48000);
    const float c = r.input_coefficient;
    const std::uint32_t delay = r.taps[0];
    // Runs exactly 960 steps, so the call after the loop is the one where the impulse arrives. The
    // right side is still silent then, as the next tap lies 149 samples further on.
    for (std::uint32_t i = 0; i < delay; ++i) {
      const auto [l, rr] = reverb_process(r, i == 0 ? 1.0f : 0.0f);
      ASSERT_EQ(l, 0.0f) << i;
      ASSERT_EQ(rr, 0.0f) << i;
    }
    // Tap 0 reads what the input filter wrote R samples before: the impulse times (1 - c).
    const auto [l, rr] = reverb_process(r, 0.0f);
    EXPECT_FLOAT_EQ(l, (1.0f - c) * r.early_gain * std::numbers::sqrt2_v<float>) << room_hf;
    EXPECT_EQ(rr, 0.0f);
    // Makes sure the filtered case really filters; with c at 0 the factor (1 - c) above would
    // prove nothing.
    if (room_hf != 0.0f) {
      EXPECT_GT(c, 0.0f);
    }
  }
  // With no reflections delay the impulse is heard at once.
  Reverb now = build_reverb(preset(0, 1, 1, 0.0f, 0.05f), 48000);
  const auto [l, rr] = reverb_process(now, 1.0f);
  EXPECT_FLOAT_EQ(l, now.early_gain * std::numbers::sqrt2_v<float>);
  EXPECT_EQ(rr, 0.0f);
}

// Drives the late network directly with an impulse and sums the mean energy of both sides. The run
// lasts four decay times plus 0.1 s, by which point what remains is far below the 0.1% tolerance.
TEST(ReverbProcess, LateTailHasTheRoomAndReverbEnergy) {
  struct Case {
    float room, reverb, decay, hf_ratio;
  } cases[] = {{0, 0, 1.0f, 1.0f}, {-1000, -500, 1.5f, 0.4f}, {-300, 200, 0.3f, 1.7f}};
  for (const auto& c : cases) {
    Reverb r =
        build_reverb(preset(-200, c.decay, c.hf_ratio, 0.01f, 0.02f, c.room, c.reverb), 44100);
    const auto steps = static_cast<std::uint32_t>((c.decay * 4.0f + 0.1f) * 44100.0f);
    double energy = 0.0;
    for (std::uint32_t i = 0; i < steps; ++i) {
      const auto [l, rr] = late_reverb_step(r, i == 0 ? 1.0f : 0.0f);
      energy += (double{l} * l + double{rr} * rr) * 0.5;
    }
    // Levels are in hundredths of a decibel. For -1000 and -500 the amplitude is 0.316 x 0.562 =
    // 0.178, so the expected energy is about 0.0316.
    const double level = std::pow(10.0, c.room / 2000.0) * std::pow(10.0, c.reverb / 2000.0);
    EXPECT_NEAR(energy, level * level, level * level * 1e-3) << c.room << " " << c.reverb;
  }
}

// The mixer renders its reverb a block at a time: each block gives the per-sample path's
// samples bit for bit, whatever the block sizes, and leaves the same state behind.
TEST(ReverbProcess, BlocksMatchTheSampleBySamplePath) {
  Reverb far_tap = build_reverb(preset(-600, 0.4f, 0.3f, 0.0f, 0.0f), 22050);
  far_tap.taps[1] = 0xFFFFFFFFu;  // past the line: the oldest sample, as read_delay gives
  const Reverb cases[] = {build_reverb(preset(-200, 1.5f, 0.4f, 0.02f, 0.05f, -300, 200), 48000),
                          build_reverb(preset(0, 0.01f, 2.0f, 0.0f, 0.0f), 44100), far_tap};
  // The blocks add up to 4027 samples, enough to wrap the first case's early line of 3362. The
  // blocks of 1024 and 2000 are longer than any late line, so those wrap within a single block.
  const std::size_t blocks[] = {1, 7, 480, 1024, 3, 2000, 512};
  for (const Reverb& start : cases) {
    Reverb per_sample = start;
    Reverb by_block = start;
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    for (std::size_t frames : blocks) {
      std::vector<float> in(frames);
      for (float& v : in) {
        // A xorshift generator with a fixed seed, so failures repeat. The seed must not be zero,
        // or the sequence would stay at zero.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // The top 24 bits, centred and divided by 2^23, give values from -1 up to just below 1
        // that a float holds exactly.
        v = static_cast<float>(static_cast<std::int64_t>(x >> 40) - (1 << 23)) / 8388608.0f;
      }
      // Both buffers start at 0.25 to show that the block version adds to what is already there
      // instead of overwriting it.
      std::vector<float> expected(2 * frames, 0.25f), got(2 * frames, 0.25f);
      for (std::size_t i = 0; i < frames; ++i) {
        const auto [l, r] = reverb_process(per_sample, in[i]);
        expected[2 * i] += l;
        expected[2 * i + 1] += r;
      }
      reverb_process_block(by_block, in, got);
      // Compares bytes, since a float comparison would let 0.0 and -0.0 pass as equal.
      ASSERT_EQ(std::memcmp(expected.data(), got.data(), expected.size() * sizeof(float)), 0)
          << frames;
    }
    EXPECT_EQ(per_sample.early.position, by_block.early.position);
    EXPECT_EQ(per_sample.early.buffer, by_block.early.buffer);
    EXPECT_EQ(per_sample.input_state, by_block.input_state);
    EXPECT_EQ(per_sample.damping_state, by_block.damping_state);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(per_sample.late[k].position, by_block.late[k].position);
      EXPECT_EQ(per_sample.late[k].buffer, by_block.late[k].buffer);
    }
  }
}

// The bound is 20 s of samples plus the same two spare ones, 960002 at this rate, even though both
// delays ask for 1e9 s.
TEST(ReverbBuild, WildDelaysDoNotAskForHugeLines) {
  const Reverb r = build_reverb(preset(0, 1, 1, 1e9f, 1e9f), 48000);
  EXPECT_LE(r.early.buffer.size(), 48000u * 20 + 2);
}

// The build runs about four decays of the network: a wild decay is held at the model's 20 s.
TEST(ReverbBuild, WildDecaysAreHeldToTheModelsRange) {
  // The low rate keeps the test quick: four decays of 20 s are 640000 samples here.
  const Reverb held = build_reverb(preset(0, 20.0f), 8000);
  for (float wild : {1e6f, std::numeric_limits<float>::infinity()}) {
    const Reverb r = build_reverb(preset(0, wild), 8000);
    EXPECT_EQ(r.late_gain, held.late_gain) << wild;
    EXPECT_EQ(r.wet_gain, held.wet_gain) << wild;
  }
  // A decay just under the limit must still differ, which shows that the equalities above come
  // from the limit and not from a gain that ignores decay.
  EXPECT_NE(build_reverb(preset(0, 19.0f), 8000).late_gain, held.late_gain);
}

TEST(ReverbDelay, ReadsBackByDelay) {
  DelayLine line{std::vector<float>(4, 0.0f), 0};
  for (float v : {1.0f, 2.0f, 3.0f}) write_delay(line, v);
  EXPECT_EQ(read_delay(line, 0), 3.0f);
  EXPECT_EQ(read_delay(line, 2), 1.0f);
  EXPECT_EQ(read_delay(line, 3), 0.0f);   // the oldest
  EXPECT_EQ(read_delay(line, 99), 0.0f);  // past the length: still the oldest
  // Writing 7 into the third line replaces its oldest sample, the initial 0, and leaves 1 as the
  // oldest. The taps read the oldest sample of each line, so only that entry changes.
  std::array<DelayLine, 4> lines{line, line, line, line};
  write_delay(lines[2], 7.0f);
  EXPECT_EQ(read_delay_taps(lines), (std::array<float, 4>{0, 0, 1, 0}));
}

}  // namespace
