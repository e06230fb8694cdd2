/*
 * Checks the `Airstrike` natives: flybys, single and targeted ordnance, bomb lines, designators
 * and random cones. The first test runs one long table in a single host and then inspects the
 * stored callbacks and designators. Spawned objects take consecutive guids from 1073741825, so
 * adding, removing or moving a row that spawns something shifts the literals of the rows after it.
 * The second test compares cones by their geometry and by resetting the random state, rather than
 * by fixed vectors.
 */
#include <cmath>

#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

TEST(AirstrikeNatives, FlybysOrdnanceAndDesignators) {
  auto host = testing::make_host();
  auto& c = *host->context;
  c.objects[4] = new_object_record("Jet", {});
  testing::run_lua(host->L(), "cb = function() end owner = Tq.GetGuidByName('Owner')");
  // Rows that return nil use up no guid: after Flyby(99) fails, the next spawn still gets
  // 1073741827. A targeted launch points from the start to the target at unit length, so (3, 0, 4)
  // gives (0.6, 0, 0.8); when both points coincide it points straight down. The fuse word may
  // stand in the target guid's place, as in the 'Distance', 12 row. The bomb line returns x, z and
  // height of the point after its last bomb: 3 bombs spaced 5 apart lie at z = 0, 5 and 10, and it
  // returns z = 15. A count of 0 returns the start.
  const std::vector<ApiCall> calls = {
      {"Airstrike.Flyby('Jet', 0, 0, 100, 0, 50, 30)",
       {"Flyby { guid: 1073741825, what: \"Jet\", from: [0.0, 50.0, 0.0], to: [100.0, 50.0, 0.0], speed: 30.0 }"},
       "1:guid:1073741825"},
      {"Airstrike.Flyby(4, 1, 2, nil, nil, 'x', nil, cb, {})",
       {"Flyby { guid: 1073741826, what: \"Jet\", from: [1.0, 0.0, 2.0], to: [0.0, 0.0, 0.0], speed: 0.0 }"},
       "1:guid:1073741826"},
      {"Airstrike.Flyby(99, 1, 2)", {}, "1:nil"},
      {"Airstrike.SpawnOrdnance('Shell', 1, 2, 3, 0, 0, -20)",
       {"Ordnance { guid: 1073741827, what: \"Shell\", at: [1.0, 2.0, 3.0], launch: Velocity([0.0, 0.0, -20.0]), "
        "fuse: Impact, target: None, owner: None }"},
       "1:guid:1073741827"},
      {"Airstrike.SpawnOrdnance('Shell', 1, 2, 3, 0, 0)", {}, "1:nil"},
      {"Airstrike.SpawnTargettedOrdnance('Shell', 0, 10, 0, 0, 0, 0, 4, 'IMPACT', owner, cb, {1})",
       {"Ordnance { guid: 1073741828, what: \"Shell\", at: [0.0, 10.0, 0.0], launch: Along([0.0, -1.0, 0.0]), "
        "fuse: Impact, target: Some((Some(4), [0.0, 0.0, 0.0])), owner: Some(805306368) }"},
       "1:guid:1073741828"},
      {"Airstrike.SpawnTargettedOrdnance('Shell', 0, 0, 0, 3, 0, 4, nil, 'distance')",
       {"Ordnance { guid: 1073741829, what: \"Shell\", at: [0.0, 0.0, 0.0], launch: Along([0.6, 0.0, 0.8]), "
        "fuse: Other(\"distance\", None), target: Some((None, [3.0, 0.0, 4.0])), owner: None }"},
       "1:guid:1073741829"},
      {"Airstrike.SpawnTargettedOrdnance('Shell', 0, 0, 0, 0, 0, 0, 'Distance', 12)",
       {"Ordnance { guid: 1073741830, what: \"Shell\", at: [0.0, 0.0, 0.0], launch: Along([0.0, -1.0, 0.0]), "
        "fuse: Distance(12.0), target: Some((None, [0.0, 0.0, 0.0])), owner: None }"},
       "1:guid:1073741830"},
      {"Airstrike.SpawnTargettedOrdnance('S', 0, 0, 0, 0, 0, 0, 'obstructed')",
       {"Ordnance { guid: 1073741831, what: \"S\", at: [0.0, 0.0, 0.0], launch: Along([0.0, -1.0, 0.0]), "
        "fuse: Obstructed(0.0), target: Some((None, [0.0, 0.0, 0.0])), owner: None }"},
       "1:guid:1073741831"},
      {"Airstrike.SpawnTargettedOrdnance('S', 0, 0, 0, 0, 0, 0, nil, 2)",
       {"Ordnance { guid: 1073741832, what: \"S\", at: [0.0, 0.0, 0.0], launch: Along([0.0, -1.0, 0.0]), "
        "fuse: Other(\"\", None), target: Some((None, [0.0, 0.0, 0.0])), owner: None }"},
       "1:guid:1073741832"},
      {"Airstrike.SpawnCarpetBombLine(0, 10, 0, 0, owner, 'x', 3, 5)",
       {"Ordnance { guid: 1073741833, what: \"Carpet Bomb Projectile\", at: [0.0, 10.0, 0.0], "
        "launch: Along([0.0, -1.0, 0.0]), fuse: Impact, target: None, owner: Some(805306368) }",
        "Ordnance { guid: 1073741834, what: \"Carpet Bomb Projectile\", at: [0.0, 10.0, 5.0], "
        "launch: Along([0.0, -1.0, 0.0]), fuse: Impact, target: None, owner: Some(805306368) }",
        "Ordnance { guid: 1073741835, what: \"Carpet Bomb Projectile\", at: [0.0, 10.0, 10.0], "
        "launch: Along([0.0, -1.0, 0.0]), fuse: Impact, target: None, owner: Some(805306368) }"},
       "3:0,15,10"},
      {"Airstrike.SpawnCarpetBombLine(0, 10)", {}, "0:"},
      {"Airstrike.SpawnCarpetBombLine(0, 10, 2, 0, nil, nil, 0)", {}, "3:0,2,10"},
      {"Airstrike.SpawnDirectedObject('Flare', 1, 2, 3, 0, 1, 0)",
       {"DirectedEffect { guid: 1073741836, what: \"Flare\", at: [1.0, 2.0, 3.0], direction: [0.0, 1.0, 0.0] }"},
       "1:guid:1073741836"},
      {"Airstrike.SpawnDirectedObject('Flare', 1, 2, 3)", {}, "1:nil"},
      {"Airstrike.EquipDesignator(1, 'Smoke')",
       {"EquipDesignator { who: 1, weapon: 1073741837, kind: \"Smoke\" }"}, "1:guid:1073741837"},
      {"Airstrike.EquipDesignator(1)", {}, "1:nil"},
      {"Human.Inventory.GetAllWeapons(1)", {}, "1:{1=guid:1073741837}"},
      {"Weapon.GetReserveAmmo(1073741837), Object.GetPosition(1073741837)", {}, "4:1,1,2,3"},
      {"Airstrike.RefillDesignator(1073741837)", {"Reserve { who: 1, weapon: \"Smoke\", rounds: 1 }"}},
      {"Airstrike.RefillDesignator(1)"},
      {"Airstrike.FindDesignatorOwner(1073741837)", {}, "1:nil"},
      {"Airstrike.RemoveDesignator(1)", {"RemoveDesignator { who: 1 }"}},
      {"Airstrike.RemoveDesignator(8)", {"RemoveDesignator { who: 8 }"}},
      {"Airstrike.RemoveDesignator('x')"},
  };
  testing::expect_calls(*host, calls);
  // One flyby row and one ordnance row passed `cb`, and the ordnance callback is filed under the
  // guid that row returned.
  EXPECT_EQ(c.flyby_callbacks.size(), 1u);
  ASSERT_EQ(c.ordnance_callbacks.size(), 1u);
  EXPECT_EQ(c.ordnance_callbacks[0].guid, 1073741828u);
  EXPECT_TRUE(c.designators.empty());
  // Equipping a designator did not make its owner findable in the table above. The lookup reads
  // this map, so the test fills it by hand.
  c.designator_owners[1073741837] = 1;
  testing::expect_calls(*host, {{"Airstrike.FindDesignatorOwner(1073741837)", {}, "1:guid:1"}});
}

// The arguments after the name are the position, the direction, the half-angle in degrees, the
// count and the speed.
TEST(AirstrikeNatives, ConeSpawnWithTheFixedSeed) {
  auto host = testing::make_host();
  auto& c = *host->context;
  const std::uint32_t seed = c.random_state;
  // These calls are refused for a zero direction, an unknown guid and a non-numeric coordinate.
  // They must not advance the random state, or a bad call would change every later cone.
  testing::expect_calls(*host, {{"Airstrike.ConeSpawn('Bomb', 0, 0, 0, 0, 0, 0, 10, 5, 1)"},
                                {"Airstrike.ConeSpawn(99, 0, 0, 0, 0, 0, 1)"},
                                {"Airstrike.ConeSpawn('Bomb', 0, 0, 'x', 0, 0, 1)"}});
  EXPECT_EQ(c.random_state, seed);
  // Without a half-angle every ordnance flies along the direction.
  testing::run_lua(host->L(), "Airstrike.ConeSpawn('Bomb', 0, 0, 0, 0, 0, 2, nil, 3, 10)");
  for (const auto& r : take_requests(c)) {
    // The direction (0, 0, 2) is brought to unit length before the speed of 10 is applied, which
    // gives (0, 0, 10) and not (0, 0, 20).
    EXPECT_EQ(std::get<request::Ordnance>(r).launch.vector, (Position{0, 0, 10}));
  }
  // Sets the random state, fires 200 ordnances downwards at speed 1 and returns their launch
  // vectors in queue order. Because the state is set on every run, two runs with the same start
  // can be compared directly.
  auto directions = [&](std::uint32_t start) {
    c.random_state = start;
    testing::run_lua(host->L(), "Airstrike.ConeSpawn('Bomb', 1, 2, 3, 0, -5, 0, 30, 200, 1)");
    std::vector<Position> out;
    for (const auto& r : take_requests(c)) out.push_back(std::get<request::Ordnance>(r).launch.vector);
    return out;
  };
  auto first = directions(seed);
  ASSERT_EQ(first.size(), 200u);
  // The factor turns degrees into radians, so the limit is cos 30°, about 0.866.
  const float limit = std::cos(30.0f * 0.017453292f);
  for (const auto& w : first) {
    float length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    EXPECT_NEAR(length, 1.0f, 1e-5f);
    // The straight-down direction is (0, -1, 0), so -y divided by the length is the cosine of the
    // angle to it. A larger cosine means a smaller angle, hence the lower bound, with a little
    // slack for rounding.
    EXPECT_GE(-w[1] / length, limit - 1e-6f);  // within the half-angle of straight down
  }
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(directions(seed), first);  // the same state repeats the queue
  // One call asks for at most 4096 ordnances, with one note.
  testing::run_lua(host->L(), "Airstrike.ConeSpawn('Bomb', 0, 0, 0, 1, 0, 0, 5, 1e12)");
  // The count 1e12 does not fit 32 bits and saturates at 4294967295, the number the note reports,
  // before the cap of 4096 applies.
  EXPECT_EQ(take_requests(c).size(), 4096u);
  EXPECT_EQ(c.prints.back(), "Airstrike.ConeSpawn: 4294967295 ordnances asked, 4096 made");
}

}  // namespace
}  // namespace kq::game
