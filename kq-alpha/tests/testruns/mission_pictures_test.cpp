// The mission run's pictures over a flat game and the recording renderer: the look-at eye and
// the camera put back, deliveries numbered in the list's order with their down pictures, the
// start's boat and her ashore, what a crate leaves (or what was taken first), the satellite's
// view at each timing wheel and her view after the first support blast.
#include "kq-alpha/testruns/mission_pictures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
namespace fs = std::filesystem;

// The inputs are optional because they can be built only in SetUp, once she has been placed. The
// picture names come from the output path: "shot.ppm" gives "shot-boat.ppm" and so on.
struct PicturesRun : ::testing::Test, testing::FlatScenario {
  alpha::testing::TempDir dir;
  kq::ScopedLogCapture log;
  MissionPictures pictures;
  std::optional<ScenarioInputs> in;

  void SetUp() override {
    flat.her_at(Vec3(0, 0, 0));
    in.emplace(inputs());
    in->out = dir / "shot.ppm";
  }
  // Runs the half-open range [from, to), so a test goes on by passing the old end as the new
  // start. Self-play's pictures step before the strike's on each tick. A failed ASSERT here leaves
  // only this helper, not the test that called it.
  void ticks(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t t = from; t < to; ++t) {
      ASSERT_FALSE(self_play_pictures(pictures, t, *in, nullptr));
      ASSERT_FALSE(strike_pictures(pictures, t, *in, nullptr));
    }
  }
  bool written(const char* name) const { return fs::exists(dir / kq::format("shot-{}.ppm", name)); }
  std::vector<std::string> lines(std::string_view head) const { return testing::lines_starting(log, head); }
};

TEST_F(PicturesRun, TheLookAtEyeStands30mBackAnd6mUpAtLeast2mOverTheGroundAndTheCameraIsPutBack) {
  struct Case {
    Vec3 subject;
    Vec3 eye;
  };
  // In the first case the eye is at 10 - 30 = -20 on z and 6 m up. In the second, -10 + 6 = -4
  // would be under the ground, so the height is raised to 2. In the third the subject is where she
  // stands, and the eye goes to +30 on z instead.
  for (const Case& c : {Case{Vec3(0, 0, 10), Vec3(0, 6, -20)}, Case{Vec3(0, -10, 10), Vec3(0, 2, -20)},
                        Case{Vec3(0, 0, 0), Vec3(0, 6, 30)}}) {
    const auto eye = look_at_picture(*in, c.subject, Vec3(0, 0, 10), std::nullopt, dir / "look.ppm");
    ASSERT_TRUE(eye);
    EXPECT_NEAR(glm::distance(*eye, c.eye), 0, 1e-3) << c.eye.y;
    // Checked after each picture, since a camera left detached would change what later ticks and
    // pictures show.
    EXPECT_TRUE(flat.game.camera_follows_hero);
  }
  EXPECT_EQ(log.lines().front(), kq::format("delivery picture: wrote {} from [0.0, 6.0, -20.0] looking at [0.0, 0.0, 10.0]",
                                            (dir / "look.ppm").string()));
}

TEST_F(PicturesRun, DeliveriesHoveringTogetherAreNumberedInTheListsOrderWithTheirDownPictures) {
  auto& jeep = flat.vehicle("jeep", "car", Vec3(50, 1, 50));
  jeep.guid = 0x77;
  traffic::Flight first;
  first.id = 4;
  first.phase = 1;
  first.position = Vec3(0, 40, 100);
  first.drop_point = Vec3(0, 0, 100);
  // The three loads cover the three kinds of line: 0x10 carries a second value and is reported as
  // a crate, 0x99 has none and matches no vehicle in play, and 0x77 is the jeep.
  first.loads = {{0x10, 0x1234, {}}, {0x99, std::nullopt, {}}};
  // A copy of the first flight, so both hover from the same tick. Their ids are 4 and 2: the one
  // listed first becomes delivery1 although its id is higher.
  traffic::Flight second = first;
  second.id = 2;
  second.loads = {{0x77, std::nullopt, {}}};
  traffic::Flight inbound = first;
  inbound.id = 9;
  // Phase 0 is not hovering yet, so this flight gets no number, which is why no delivery3 may
  // exist.
  inbound.phase = 0;
  flat.game.scene.flights.flights = {first, second, inbound};
  ticks(0, 361);
  EXPECT_TRUE(written("delivery1") && written("delivery2"));
  EXPECT_FALSE(written("delivery3"));
  EXPECT_TRUE(written("delivery1-down") && written("delivery2-down"));
  const auto seen = lines("delivery picture: ");
  // Four written pictures and three loads make the seven lines. The jeep's place starts with 50.0,
  // which is where it stands in play, not the flight's own x of 0.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[1], "delivery picture: crate 0x10 hangs at [0.0, 40.0, 100.0]");
  EXPECT_EQ(seen[2], "delivery picture: vehicle 0x99 hangs at [0.0, 40.0, 100.0] but has not loaded: not drawn");
  EXPECT_TRUE(seen[4].starts_with("delivery picture: jeep (0x77) hangs at [50.0, ")) << seen[4];
  EXPECT_TRUE(seen[4].ends_with(", also in play")) << seen[4];
  // The down picture is taken from the delivery's own eye.
  EXPECT_TRUE(seen[5].ends_with("from [0.0, 6.0, 70.0] looking at [0.0, 1.0, 100.0]")) << seen[5];
}

TEST_F(PicturesRun, ASlowBoatIsPicturedAfter20sAndHerAshore3sAfterSheLeavesIt) {
  flat.vehicle("dinghy", "boat", Vec3(0, 1, 0));
  flat.seat_her(0);
  // She is seated from tick 0, so the picture falls on tick 1200 (20 s). The ticks up to 1300 show
  // that the mark stays there while she sits on.
  ticks(0, 1300);
  EXPECT_TRUE(written("boat"));
  EXPECT_EQ(pictures.marked_tick, 1200u);
  // Clearing the seat is what counts as leaving the boat. From tick 1300, 3 s are 180 ticks, so
  // she is pictured at 1480.
  flat.game.scene.hero->seat.reset();
  ticks(1300, 1500);
  EXPECT_TRUE(written("ashore"));
  const auto seen = lines("autoplay: pictured ");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].starts_with("autoplay: pictured boat at [")) << seen[0];
  EXPECT_TRUE(seen[0].ends_with(" m/s, 20.0 s after she was seated")) << seen[0];
  EXPECT_EQ(pictures.ashore_tick, 1480u);
  EXPECT_TRUE(seen[1].starts_with("autoplay: pictured ashore at [")) << seen[1];
}

TEST_F(PicturesRun, ACratesPickupIsPictured2sOnUnlessItWasTakenFirst) {
  auto& d = flat.game.scene.flights;
  d.crates.push_back({});
  d.crates.back().id = 0x40;
  d.crates.back().broken = false;
  traffic::LoosePickup shut;
  // This pickup's crate 0x40 is listed as unbroken, so it must give neither a picture nor a line.
  // The other two name crates that are not in the list and count as left lying.
  shut.source = 0x40;
  shut.leaves.template_key = 0x500;
  shut.position = Vec3(5, 0, 0);
  traffic::LoosePickup lying = shut;
  lying.source = 0x41;
  lying.leaves.model = 0xabc;
  traffic::LoosePickup taken = shut;
  taken.source = 0x42;
  taken.leaves.template_key = 0x501;
  d.pickups = {shut, lying, taken};
  // The first ten ticks let the check see the third pickup lying before it is taken, well inside
  // the 2 s wait. It then gets a line but no picture number, while the second is pictured with its
  // unloaded model left out.
  ticks(0, 10);
  d.pickups[2].taken = true;
  ticks(10, 200);
  EXPECT_TRUE(written("pickup1"));
  EXPECT_FALSE(written("pickup2"));
  EXPECT_EQ(lines("pickup picture: "),
            (std::vector<std::string>{"pickup picture: 0x500 lies at [5.0, 0.0, 0.0], its model 00000abc not loaded: not drawn",
                                      "pickup picture: the 0x501 the crate 0x42 left was taken first"}));
}

TEST_F(PicturesRun, EachTimingWheelAndEachPdaOpeningArePictured) {
  using player::designator::Idle;
  using player::designator::Timing;
  // Each state lasts several ticks but is pictured once, when it begins. The Idle stretch between
  // the two Timing states is what makes the second one a new wheel. pda_open stays true to the end
  // and still gives only one picture.
  flat.game.designator.state = Timing{{10, 20}, {}, 0, 0, {false, false}, std::nullopt, 0};
  ticks(0, 5);
  flat.game.designator.state = Idle{};
  flat.game.designator.pda_open = true;
  ticks(5, 10);
  flat.game.designator.state = Timing{};
  ticks(10, 12);
  EXPECT_TRUE(written("satellite1") && written("satellite2") && written("pda1"));
  const auto seen = lines("autoplay: pictured ");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], kq::format("autoplay: pictured the satellite's view over [10.0, 20.0] from her at [0.0, 0.0, 0.0]: {}",
                                (dir / "shot-satellite1.ppm").string()));
  EXPECT_EQ(seen[1], kq::format("autoplay: pictured her PDA open, the tutorial line None: {}",
                                (dir / "shot-pda1.ppm").string()));
}

TEST_F(PicturesRun, HerViewIsPictured2sAnd6sAfterTheFirstSupportBlast) {
  // Ten ticks pass without a blast, so the first impact is noticed at tick 10, logged as 0.2 s.
  // The pictures are then due at about ticks 130 and 370, inside the 400 run here.
  ticks(0, 10);
  flat.game.flying.impact_count = 1;
  flat.game.flying.first_impact_seen = true;
  flat.game.flying.first_impact_point = Vec3(1, 2, 3);
  ticks(10, 400);
  EXPECT_TRUE(written("strike") && written("strike-late"));
  const auto seen = lines("support: ");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "support: first ordnance went off at [1.0, 2.0, 3.0], 0.2 s in");
  EXPECT_EQ(seen[2], kq::format("support: pictured her view 6 s after the first blast (1 gone off), health 100: {}",
                                (dir / "shot-strike-late.ppm").string()));
}

TEST_F(PicturesRun, ABombIsPictured2sAnd8sAfterItLands) {
  // Two entries expire on the same tick, but only the first is followed, at x 3 and z 4. The list
  // is cleared after one tick, so the point must be remembered for the pictures 2 s and 8 s later
  // (about ticks 120 and 480).
  flat.game.designator.expired = {{0, {3, 4}}, {0, {9, 9}}};
  ticks(0, 1);
  flat.game.designator.expired.clear();
  ticks(1, 500);
  EXPECT_TRUE(written("bomb1") && written("bomb1-late"));
  const auto seen = lines("autoplay: pictured her view ");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].starts_with("autoplay: pictured her view 2 s after bomb 1, from [0.0, 0.0, 0.0], health 100: "));
  EXPECT_EQ(lines("  the island's models drawn over "),
            (std::vector<std::string>(2, "  the island's models drawn over [3.0, 0.0, 4.0]: none")));
}

}  // namespace
}  // namespace kq::alpha::testruns
