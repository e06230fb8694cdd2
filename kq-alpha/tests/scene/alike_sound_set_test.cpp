/*
 * Builds sets of interchangeable sounds from short generated ones and checks which are kept, their
 * gains and the description, and that no set comes back when none is usable.
 */
#include "kq-alpha/scene/alike_sound_set.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::sound {
namespace {

// At a rate of 1000, n frames last n / 1000 s: 1250 give the 1.25 s of the description, and 500
// stereo frames give 0.50 s from 1000 samples.
engine::PcmSound frames(std::size_t n, std::uint32_t key, std::uint16_t channels = 1) {
  return engine::make_sound(std::vector<std::int16_t>(n * channels, 1), key, 1000, channels);
}

TEST(AlikeSoundSet, MembersAndDescription) {
  const std::vector<engine::PcmSound> sounds = {
      frames(1250, 0xabc), frames(0, 0xdead), frames(500, 0x1234567, 2),
      engine::make_sound({7}, 0xf, 1000, 2)};  // half a frame
  const auto set = build_alike_sound_set(sounds, "weapon_fire");
  ASSERT_TRUE(set);
  const auto& alike = std::get<AlikeSoundSet>(*set);
  // The sound without samples and the one with a single sample for two channels hold no whole
  // frame and are dropped.
  ASSERT_EQ(alike.members.size(), 2u);
  EXPECT_EQ(alike.members[1].sound.key, 0x1234567u);
  EXPECT_EQ(alike.members[0].gain, 1.0f);
  EXPECT_EQ(alike.gain, 1.0f);
  EXPECT_EQ(alike.description,
            "weapon_fire: 2 sounds (00000abc 1.25 s, 01234567 0.50 s), each alike");
  const auto one = build_alike_sound_set(std::span(sounds).first(1), "t");
  EXPECT_EQ(std::get<AlikeSoundSet>(*one).description, "t: 1 sounds (00000abc 1.25 s), each alike");
}

TEST(AlikeSoundSet, NoUsableSoundGivesNone) {
  const std::vector<engine::PcmSound> sounds = {frames(0, 1), engine::PcmSound{}};
  EXPECT_FALSE(build_alike_sound_set(sounds, "t"));
  EXPECT_FALSE(build_alike_sound_set({}, "t"));
}

}  // namespace
}  // namespace kq::alpha::sound
