// What the type database's tables give the mission's scripts, seen in the mission run on the
// fixture kit's small island. Her weapons: the scripts hand her the SMG and the rifle, read her
// primary and secondary weapon, their classes and their reserve maxima, and ask reserves by
// class: the rifle-class one its maximum, the other four clips more than its own. A
// spawned car: the scripts spawn the crewed car with its driver and crew, and the game seats
// them in it; the plain car comes with its driver alone, and the game seats only him, not the
// crew its template lists. Two runs at once log the same lines and draw the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/text.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::run_twice_at_once;
namespace island = kq::assets::testing::small_island;

// The SMG, listed first, is her primary weapon and the gun in her hands; the rifle is her
// secondary. The rifle-class one gets all its reserve, the other more than its maximum.
constexpr const char* kWeaponsContract = R"(
Tq.LoadLayer('beach')
Event.Create('TimerRelative', {1}, function()
  Human.Inventory.SetAllWeapons(1, {'Fixture SMG', 'Fixture Rifle'})
  local primary = Human.Inventory.GetPrimaryWeapon(1)
  local secondary = Human.Inventory.GetSecondaryWeapon(1)
  for _, w in ipairs({primary, secondary}) do
    local most = Weapon.GetMaxReserveAmmo(w)
    if Object.HasLabel(w, 'Rifle') then
      Weapon.SetReserveAmmo(w, most)
    else
      Weapon.SetReserveAmmo(w, most + 4)
    end
  end
end)
)";

std::string crew_contract(const char* car) {
  return std::string("Tq.LoadLayer('beach')\nEvent.Create('TimerRelative', {1}, function() Tq.Spawn('") + car +
         "', 326, 7, 124, 0) end)\n";
}

std::vector<std::string> lines_of(const std::string& err, const std::vector<std::string>& heads) {
  std::vector<std::string> out;
  for (const auto& head : heads)
    for (const auto& l : lines_starting(err, head)) out.push_back(l);
  return out;
}

struct LaunchCase {
  std::string what;
  kq::assets::testing::SmallIslandOptions island;
  std::vector<std::string> options;  // her start and the run's own
  std::string seconds;
  std::vector<std::string> heads;
  std::vector<std::string> expected;  // the lines with those heads, head by head
};

void run_case(const LaunchCase& c) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island", c.island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    std::vector<std::string> args{"--install", (dir / "island").string(), "--screenshot", picture, "--size",
                                  "96x64", "--old-hud", "--mission", "--mission-seconds", c.seconds};
    args.insert(args.end(), c.options.begin(), c.options.end());
    return args;
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
    EXPECT_EQ(lines_of(run.err, c.heads), c.expected) << c.what << "\n" << run.err;
    seen.push_back(kq::alpha::testing::masked_lines(run.err, {"mission: ", "riders: "},
                                                    kq::alpha::testing::mission_wall_clock_masks()));
  }
  EXPECT_EQ(seen[0], seen[1]) << c.what;
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << c.what << ": the two runs' pictures differ";
}

TEST(WeaponTablesRun, HerWeaponsClassesAndReservesReachTheScriptsTwiceAlike) {
  LaunchCase c;
  c.what = "her weapons";
  c.island.fighting_soldier = true;
  c.island.soldier_own_weapon = true;
  c.island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kWeaponsContract);
  c.options = {"--spawn", "200,200"};
  c.seconds = "3";
  c.heads = {"mission: her gun is ", "mission: scripts give her "};
  // What the scripts ask shows what their tables answered: the SMG, listed first, came back as
  // her primary weapon and the rifle as her secondary, only the rifle carries the Rifle class,
  // and each reserve is its weapon's maximum.
  c.expected = {
      "mission: her gun is the Fixture SMG (1 a clip)",
      kq::format("mission: scripts give her Fixture SMG {} in reserve", island::kFixtureSmgReserve + 4),
      kq::format("mission: scripts give her Fixture Rifle {} in reserve", island::kFixtureRifleReserve),
  };
  run_case(c);
}

TEST(SpawnedCrewRun, TheGameSeatsTheCrewTheScriptsSpawnedTwiceAlike) {
  kq::assets::testing::SmallIslandOptions crewed;
  crewed.parked_car = true;
  crewed.car_traffic = true;
  crewed.crewed_car = true;
  const std::vector<std::string> heads = {"mission vehicle 0x40000001: ", "riders: "};
  LaunchCase full;
  full.what = "the crewed car";
  full.island = crewed;
  full.island.extra_blocks = kq::alpha::testing::flag_contract_blocks(crew_contract(island::kCrewedCarName));
  // Far from the car traffic's spawner, so that only the scripts' car comes by; the hijack
  // driver's step seats the riders.
  full.options = {"--spawn", "320,120", "--hijack"};
  full.seconds = "6";
  full.heads = heads;
  full.expected = {"mission vehicle 0x40000001: civ_veh_car (Full)",
                   "mission vehicle 0x40000001: its own crew [(\"seat_driver\", \"civ_driver\"), "
                   "(\"seat_front_right\", \"civ_rider\")]",
                   // The rider's kind comes in a tick after the driver's.
                   "riders: RiderTally { seats: 2, drawn: 1, no_seat: 0, no_kind: 1, no_clip: 0, hidden: 0 }",
                   "riders: RiderTally { seats: 2, drawn: 2, no_seat: 0, no_kind: 0, no_clip: 0, hidden: 0 }"};
  run_case(full);
  LaunchCase plain = full;
  plain.what = "the plain car";
  plain.island.extra_blocks = kq::alpha::testing::flag_contract_blocks(crew_contract("civ_veh_car"));
  plain.expected = {"mission vehicle 0x40000001: civ_veh_car",
                    "mission vehicle 0x40000001: its own crew [(\"seat_driver\", \"civ_driver\")]",
                    "riders: RiderTally { seats: 1, drawn: 1, no_seat: 0, no_kind: 0, no_clip: 0, hidden: 0 }"};
  run_case(plain);
}

}  // namespace
