// The island's gun post manned in the mission run, its layer loaded by the contract: the
// placed check walks her to the post, she mans it and fires for two seconds. The gun's first round leaves its muzzle 0.9 m out
// from the pivot along her aim, and the gun's weapon model (a barrel tip and a second barrel
// point) vents its breech effect behind the muzzle, as far back as the tip lies from the grip.
// Made twice at once: the two runs log the same lines and take the same pictures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_emplaced.hpp"
#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;

constexpr const char* kGunContract = R"(
Tq.LoadLayer('beach')
Tq.LoadLayer('gun_post')
Marker.AddBlip(32, 'objective')
)";

struct GunPoint {
  float x = 0, y = 0, z = 0;
};

// The first "[x, y, z]" after `after` in the line.
std::optional<GunPoint> gun_point_after(const std::string& line, const std::string& after) {
  const auto at = line.find(after);
  if (at == std::string::npos) return std::nullopt;
  GunPoint p;
  if (std::sscanf(line.c_str() + at + after.size(), "[%f, %f, %f]", &p.x, &p.y, &p.z) != 3) return std::nullopt;
  return p;
}

float gun_apart(const GunPoint& a, const GunPoint& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

TEST(EmplacedGunRun, HerFirstRoundLeavesTheMuzzleAndTheBreechVentsBehindItTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.emplaced_gun = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kGunContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = kq::alpha::testing::run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return std::vector<std::string>{"--install", (dir / "island").string(), "--screenshot", picture, "--size",
                                    "96x64", "--spawn", "200,200", "--old-hud", "--mission", "--placed-check",
                                    "--mission-seconds", "20"};
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto mans = lines_starting(run.err, "placed: she mans ");
    ASSERT_EQ(mans.size(), 1u) << run.err;
    EXPECT_NE(mans[0].find(" (0x10e0) at [200.0, 8.1, 204.0]: "), std::string::npos) << mans[0];
    EXPECT_NE(mans[0].find(": Fixture Mounted Gun (8 rounds, 120 a minute)"), std::string::npos) << mans[0];
    const auto pivot = gun_point_after(mans[0], " at ");
    ASSERT_TRUE(pivot) << mans[0];

    const auto shots = lines_starting(run.err, "combat: the manned Fixture Mounted Gun fired from muzzle ");
    ASSERT_EQ(shots.size(), 1u) << run.err;
    EXPECT_NE(shots[0].find(", breech effect 000001e4 at "), std::string::npos) << shots[0];
    const auto muzzle = gun_point_after(shots[0], "muzzle ");
    const auto breech = gun_point_after(shots[0], " at ");
    ASSERT_TRUE(muzzle && breech) << shots[0];
    // The post faces +z and she looks ahead: the muzzle stands 0.9 m out along the gun.
    EXPECT_NEAR(gun_apart(*pivot, *muzzle), 0.9f, 0.02f) << shots[0];
    // The breech lies on the gun's line between pivot and muzzle, the tip's distance from the
    // model's grip behind the muzzle.
    const auto tip = kq::assets::testing::small_island::kBarrelTipAt;
    const float w = std::hypot(tip[0], tip[1], tip[2]);
    EXPECT_NEAR(gun_apart(*muzzle, *breech), w, 0.02f) << shots[0];
    EXPECT_NEAR(gun_apart(*pivot, *breech) + gun_apart(*breech, *muzzle), gun_apart(*pivot, *muzzle), 0.02f) << shots[0];

    const auto checked = lines_starting(run.err, "placed-check: emplaced Fixture Gun Post (0x10e0) ");
    ASSERT_EQ(checked.size(), 1u) << run.err;
    EXPECT_NE(checked[0].find("manned true, rounds Some(8) -> Some(4)"), std::string::npos) << checked[0];
    seen.push_back(mans);
    seen.back().insert(seen.back().end(), shots.begin(), shots.end());
    seen.back().insert(seen.back().end(), checked.begin(), checked.end());
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
