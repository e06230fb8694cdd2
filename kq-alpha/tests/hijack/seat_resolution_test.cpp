#include "kq-alpha/hijack/seat_resolution.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/hijack/anim_tables.hpp"
#include "kq-alpha/tests/hijack/hijack_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::hijack {
namespace {

using assets::hash_name;
using testing::kCarModel;
constexpr std::uint32_t W = assets::kWildcardHash;
const std::uint32_t kCarClassKey = hash_name("CarClass");
const std::uint32_t kHandle = hash_name("SitIdle");
const std::uint32_t kDriver = hash_name("seat_driver");
const std::uint32_t kGunner = hash_name("seat_gunner");
const std::uint32_t kGunnerPoint = hash_name("hp_gunner");

using testing::seat_table;
using testing::stance_table;

// The car model used by two world objects, "aaa truck" (sorting first) and "civ_car" (named
// like the model); seat rows for any seat and for the gunner.
struct SeatScene : testing::HijackScene {
  HijackAnimData data;
  HardpointCache cache;
  SeatScene() {
    auto& t = world->tables;
    testing::name_class(t, 0x20, "AAA Truck", kCarModel);
    testing::name_class(t, 0x80, "civ_car", kCarModel);
    data.tables.emplace(
        stance_table({{hash_name("InVehicle"), hash_name("Idle"), W, W, W, W, W, W, kHandle}}),
        seat_table({{kHandle, kCarClassKey, W, W, W, W, hash_name("sit_any")},
                    {kHandle, kCarClassKey, W, kGunner, W, W, hash_name("sit_gunner")}}));
    data.animation_sets["aaa truck"] = {hash_name("TruckClass"), 0};
    data.animation_sets["civ_car"] = {kCarClassKey, 0};
    car(0, 0, {}).seat_point = Vec3(0.4f, 0.8f, 0.2f);
  }
  std::optional<SeatPose> resolve(SeatFor who) { return resolve_seat(scene, 0, who, cache, data); }
};

TEST(SeatResolution, TheTemplateNamedLikeTheModelAndTheMarker) {
  SeatScene s;
  ScopedLogCapture log;
  // No seat links: the character still sits at the marker with the seatless row's clip.
  EXPECT_EQ(s.resolve({}), (SeatPose{hash_name("sit_any"), Vec3(0.4f, 0.8f, 0.2f), true}));
  EXPECT_EQ(log.lines().front(),
            "seat: civ_car link none hardpoint none marker [0.40, 0.80, 0.20]");
  EXPECT_EQ(log.lines().back(),
            "seat: civ_car: entrances none: no DriverHatch: she is drawn there");
  // A rider needs a seat link.
  EXPECT_EQ(s.resolve({kGunner}), std::nullopt);
  EXPECT_EQ(resolve_seat(s.scene, 5, {}, s.cache, s.data), std::nullopt);
}

// Each seat-link group of the template is told after the link, numbered from 0; a linked id
// without a name shows bare.
TEST(SeatResolution, TheTemplatesSeatLinkGroupsAreTold) {
  SeatScene s;
  s.data.seats["civ_car"] = {{{kDriver, 0x192}, {kGunner, 0x999}}, {{kGunner, 0x193}}};
  s.data.seat_entity_names = {{0x192, "civ_driver"}, {0x193, "civ_rider"}};
  s.data.seats["aaa truck"] = {{{kDriver, 0x192}}};  // not the template used
  ScopedLogCapture log;
  s.resolve({});
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "seat: civ_car link none hardpoint none marker [0.40, 0.80, 0.20]");
  EXPECT_EQ(lines[1],
            kq::format("seat: civ_car: SeatLink 0: {:08x}=00000192 (civ_driver), {:08x}=00000999",
                       kDriver, kGunner));
  EXPECT_EQ(lines[2],
            kq::format("seat: civ_car: SeatLink 1: {:08x}=00000193 (civ_rider)", kGunner));
  EXPECT_EQ(lines[3].rfind("seat: civ_car: clip ", 0), 0u) << lines[3];
}

TEST(SeatResolution, DriverHatchHidesOnlyTheDriver) {
  SeatScene s;
  s.data.seat_links["civ_car"] = {{kDriver, std::nullopt}, {kGunner, kGunnerPoint}};
  s.cache[{kCarModel, kGunnerPoint}] = Vec3(0, 1.5f, -1);
  auto& t = s.world->tables;
  t.entrance_templates[0x80] = {hash_name("DriverHatch")};
  ScopedLogCapture log;
  EXPECT_EQ(s.resolve({kDriver}), (SeatPose{hash_name("sit_any"), Vec3(0.4f, 0.8f, 0.2f), false}));
  EXPECT_EQ(s.resolve({kGunner}), (SeatPose{hash_name("sit_gunner"), Vec3(0, 1.5f, -1), true}));
  EXPECT_EQ(
      log.lines().back(),
      kq::format(
          "seat: civ_car: entrances [{:08x}] (of civ_car): no DriverHatch: she is drawn there",
          hash_name("DriverHatch")));

  // A hardpoint the model lacks, cached as absent: no point for the gunner.
  s.cache[{kCarModel, kGunnerPoint}] = std::nullopt;
  EXPECT_EQ(s.resolve({kGunner}), std::nullopt);
  EXPECT_EQ(log.lines().back(),
            "seat: civ_car: no hardpoint or seat marker for the seat: not drawn");
}

}  // namespace
}  // namespace kq::alpha::hijack
