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

// Without a seat the seat's rows are passed over; with the driver's seat its own row wins;
// letter case of the stance and action does not count; no tables, no row.
TEST(HijackAnimLookup, RowsOfTheLoadersTables) {
  const std::uint32_t up = hash_name("Upright"), pull = hash_name("PullOut"),
                      handle = hash_name("Hijack"), car = hash_name("Car"),
                      jeep = hash_name("Jeep"), driver = hash_name("seat_driver");
  scene::VehicleAnimGroups data;
  data.tables.emplace(stance_table({{up, pull, W, W, W, W, W, W, handle}}),
                      seat_table({{handle, car, W, W, W, W, hash_name("pull_any")},
                                  {handle, car, jeep, driver, W, W, hash_name("pull_jeep_driver")}}));
  const engine::VehicleAnimationRecord group{car, jeep};

  EXPECT_EQ(hijack_clip_for_vehicle(data, "Upright", "PullOut", group), hash_name("pull_any"));
  EXPECT_EQ(find_hijack_animation(data, "upright", "pullout", group, driver),
            hash_name("pull_jeep_driver"));
  EXPECT_FALSE(hijack_clip_for_vehicle(data, "Prone", "PullOut", group));
  EXPECT_FALSE(find_hijack_animation(data, "Upright", "PullOut", {hash_name("Boat"), jeep}, driver));
  EXPECT_FALSE(hijack_clip_for_vehicle(scene::VehicleAnimGroups{}, "Upright", "PullOut", group));
  EXPECT_FALSE(find_hijack_animation(scene::VehicleAnimGroups{}, "Upright", "PullOut", group, driver));
}

}  // namespace
}  // namespace kq::alpha::hijack
