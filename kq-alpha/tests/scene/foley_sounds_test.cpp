/*
 * Loads the shared foley bank and gathers the numbered variants of a sound name from it. Variants
 * are found by the hash of each candidate name, in a fixed order, and kept per name in the set
 * itself. A missing install gives an empty set that can still be asked.
 */
#include "kq-alpha/scene/foley_sounds.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::scene {
namespace {

// The samples don't matter here: the key, the hash of the name, is what the variants are found by.
engine::PcmSound take(std::string_view name) {
  return engine::make_sound({1, 2}, assets::hash_name(name), 22050, 1);
}

TEST(FoleySounds, TheSharedBankByTakeId) {
  testing::IslandInstall island;
  const FoleySounds foley = load_foley_sounds(island.install);
  ASSERT_EQ(foley.sounds.size(), 1u);
  EXPECT_EQ(foley.sounds.at(7).channels, 2);
  alpha::testing::TempDir empty;
  FoleySounds none = load_foley_sounds(testing::missing_install(empty));
  EXPECT_TRUE(none.sounds.empty());
  EXPECT_TRUE(load_numbered_sound_variants(none, "step").empty());
}

TEST(FoleySounds, NumberedVariantsInCandidateOrderCachedOnce) {
  FoleySounds foley;
  // The takes go in out of order, so the expected order can only come from the candidates; "stepx"
  // and "step3" must not turn up.
  for (const char* n :
       {"step_02", "step", "step_01", "step3", "step10", "step_10", "step_12", "stepx"}) {
    const engine::PcmSound t = take(n);
    foley.sounds.insert_or_assign(t.key, t);
  }
  auto keys = [](std::span<const engine::PcmSound> takes) {
    std::vector<std::uint32_t> out;
    for (const auto& t : takes) out.push_back(t.key);
    return out;
  };
  using assets::hash_name;
  // step_10 is named by two candidates and listed once; "step3" is no form of 3.
  const std::vector<std::uint32_t> want{hash_name("step"),    hash_name("step_01"),
                                        hash_name("step_02"), hash_name("step_10"),
                                        hash_name("step10"),  hash_name("step_12")};
  EXPECT_EQ(keys(load_numbered_sound_variants(foley, "step")), want);
  // The second call answers from the cache, even after the set changes.
  foley.sounds.clear();
  EXPECT_EQ(keys(load_numbered_sound_variants(foley, "step")), want);
  EXPECT_TRUE(load_numbered_sound_variants(foley, "splash").empty());
  // An empty answer is kept as well, so takes added after the first request for a name are not
  // picked up.
  EXPECT_TRUE(foley.variants.contains(hash_name("splash")));
}

}  // namespace
}  // namespace kq::alpha::scene
