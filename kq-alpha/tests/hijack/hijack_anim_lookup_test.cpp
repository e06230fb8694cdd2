#include "kq-alpha/hijack/hijack_anim_lookup.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/hijack/anim_tables.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/table/typed_table.hpp"

namespace kq::alpha::hijack {
namespace {

using assets::hash_name;
constexpr std::uint32_t W = assets::kWildcardHash;

using testing::seat_table;
using testing::stance_table;

TEST(HijackAnimLookup, RowsAndLoadedClips) {
  const std::uint32_t up = hash_name("Upright"), pull = hash_name("PullOut"),
                      handle = hash_name("Hijack"), car = hash_name("Car"),
                      jeep = hash_name("Jeep"), driver = hash_name("seat_driver");
  HijackAnimTables tables{
      stance_table({{up, pull, W, W, W, W, W, W, handle}}),
      seat_table({{handle, car, W, W, W, W, hash_name("pull_any")},
                  {handle, car, jeep, driver, W, W, hash_name("pull_jeep_driver")}}),
      {}};
  tables.clips[hash_name("pull_jeep_driver")].length = 2.5f;

  auto any = hijack_clip_for_vehicle(&tables, "Upright", "PullOut", car, jeep);
  ASSERT_TRUE(any);
  EXPECT_EQ(any->animation, hash_name("pull_any"));
  EXPECT_FALSE(any->loaded);
  EXPECT_EQ(any->clip, nullptr);

  auto seated = find_hijack_animation(&tables, "upright", "pullout", car, jeep, driver);
  ASSERT_TRUE(seated);
  EXPECT_EQ(seated->animation, hash_name("pull_jeep_driver"));
  ASSERT_TRUE(seated->loaded);
  EXPECT_EQ(seated->clip->length, 2.5f);

  EXPECT_FALSE(hijack_clip_for_vehicle(&tables, "Prone", "PullOut", car, jeep));
  EXPECT_FALSE(
      find_hijack_animation(&tables, "Upright", "PullOut", hash_name("Boat"), jeep, driver));
  EXPECT_FALSE(hijack_clip_for_vehicle(nullptr, "Upright", "PullOut", car, jeep));
  EXPECT_FALSE(find_hijack_animation(nullptr, "Upright", "PullOut", car, jeep, driver));
}

}  // namespace
}  // namespace kq::alpha::hijack
