/*
 * Covers a set of separate helpers: chase camera rules, the polling of the start-up layer probe,
 * name matching, the designator's point and the choice of a rider animation. The tests share no
 * state. Most give a function hand-made values and compare the whole result; the probe test
 * instead drives a channel through its possible ends and compares the log.
 */
#include "kq-alpha/hijack/hijack_utilities.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/player/designator.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/fake_clip_library.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::hijack {
namespace {

// A box 2 m wide and 3 m high, with its length along z and its bottom at 0. The camera values
// expected below follow from this height and length.
traffic::VehicleInPlay truck(float length) {
  traffic::VehicleInPlay v;
  v.model_box.min = {-1, 0, -length / 2};
  v.model_box.max = {1, 3, length / 2};
  return v;
}

TEST(ChaseCamera, RulesByWhatTheVehicleCarries) {
  const auto plain = truck(6);
  // With no camera data the distance comes from the length: 6 * 0.9 + 3 = 8.4 m.
  EXPECT_EQ(vehicle_chase_camera(plain, {.follow = true}),
            (ChaseCamera{std::nullopt, {0, 2, 0}, 6 * 0.9f + 3, {-1.2f, 0.9f}, 0, true}));

  // A helicopter without a camera entry of its own is measured by its length.
  auto heli = truck(10);
  heli.kind = "helicopter";
  // The same length rule gives 10 * 0.9 + 3 = 12 m.
  EXPECT_FLOAT_EQ(vehicle_chase_camera(heli, {}).distance, 12.0f);
  // With an entry, the distance is the given 15 instead of 12, the angle changes sign from 0.4 to
  // -0.4, and the height is 0.6 of the box's 3 m.
  EXPECT_EQ(vehicle_chase_camera(heli, {.helicopter = std::pair{15.0f, 0.4f}}),
            (ChaseCamera{-0.4f, {0, 0.6f * 3, 0}, 15, {-1.2f, 0.9f}, 0, false}));

  const VehicleCameraData tank{.own = OwnCamera{9, 2.5f, 0.2f, {-0.5f, 0.3f}},
                               .offset = std::pair{0.5f, -1.0f}};
  // The vehicle's own camera wins over its length: distance 9 where the length rule would give
  // 9.3. The offset is added to the height, 2.5 + 0.5 = 3.0, and its second value becomes z. The
  // angle keeps its sign, unlike the helicopter's.
  EXPECT_EQ(vehicle_chase_camera(truck(7), tank),
            (ChaseCamera{0.2f, {0, 3.0f, -1.0f}, 9, {-0.5f, 0.3f}, 0.138f, true}));
}

TEST(StartUpLayers, EachOutcomeIsLoggedOnceAndPollingStops) {
  using scene::StartUpLayersMessage;
  // One capture spans all three probes, so the list at the end checks the order of the lines and
  // that none is logged twice.
  ScopedLogCapture logs;
  {
    auto [tx, rx] = kq::unbounded_channel<StartUpLayersMessage>();
    scene::StartUpProbe probe{std::move(rx)};
    // An open channel with no message is not an end: the receiver must be kept for the next poll.
    start_up_layers(probe);  // nothing yet
    EXPECT_TRUE(probe.rx);
    scene::StartUpLayersAnswer a;
    a.layers = {1, 2};
    a.entities.resize(3);
    (void)tx.send(a);
    start_up_layers(probe);
    EXPECT_FALSE(probe.rx);
    ASSERT_TRUE(probe.answer);
    // The receiver is gone after the answer, so this further poll must do nothing and add no line.
    start_up_layers(probe);
  }
  {
    auto [tx, rx] = kq::unbounded_channel<StartUpLayersMessage>();
    scene::StartUpProbe probe{std::move(rx)};
    (void)tx.send(std::unexpected(std::string("no mission data")));
    start_up_layers(probe);
    EXPECT_TRUE(probe.ended);
  }
  {
    // The sender is part of the temporary pair and dies with it at the end of this statement, so
    // the probe starts with a closed channel and no message.
    scene::StartUpProbe probe{kq::unbounded_channel<StartUpLayersMessage>().second};
    start_up_layers(probe);
    EXPECT_TRUE(probe.ended);
    EXPECT_FALSE(probe.answer);
  }
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "start-up layers: 2 (3 entities in state layers)",
                              "start-up layers: no mission data; using every static layer",
                              "start-up layers: the scripts stopped; using every static layer"}));
}

TEST(HijackUtilities, NamesAndDesignator) {
  EXPECT_TRUE(names_satellite_bomb("layer_SatBomb_01"));
  // The space matters: the text is looked for as one word, in any case.
  EXPECT_FALSE(names_satellite_bomb("sat bomb"));
  const std::vector<std::string> list{"Alpha", "beta"};
  EXPECT_TRUE(name_in_list(list, "ALPHA"));
  // List names are compared whole, so the beginning of "Alpha" is not enough.
  EXPECT_FALSE(name_in_list(list, "alph"));

  // 150 m out along +x is pulled back to 100 m on the same bearing.
  const auto far = player::designator_point_step(150, 0, {0, 0}, 1, {0, 0});
  EXPECT_FLOAT_EQ(far[0], 100);
  EXPECT_FLOAT_EQ(far[1], 0);
  const auto near = player::designator_point_step(10, 20, {1, 2}, 0.5f, {0, 0});
  // An input of 1 over 0.5 s takes 2.5 off the first coordinate, while 2 adds 5 to the second, so
  // the axes run in opposite directions at 5 per unit and second. The result is within 100 m and
  // isn't pulled back.
  EXPECT_FLOAT_EQ(near[0], 7.5f);
  EXPECT_FLOAT_EQ(near[1], 25.0f);
}

// A character animation table whose rows (after the header row) hold a handle, a primary
// equipment and an equipment in use, each with one clip.
assets::TypedTable rider_table(const std::vector<std::array<std::uint32_t, 3>>& rows,
                               std::uint32_t clip) {
  constexpr std::uint32_t W = assets::kWildcardHash;
  assets::testing::TableBuilder b;
  b.columns = assets::testing::character_animation_columns();
  // The header takes row 0, so the rows passed in are numbered from 1. The row numbers in the
  // filters below count this way.
  b.rows.push_back(std::vector<std::uint32_t>(8, 0));
  for (const auto& [handle, primary, in_use] : rows) {
    const std::uint32_t list = b.add_list({clip});
    b.rows.push_back({handle, W, W, primary, W, in_use, W, list});
  }
  return *assets::read_typed_table(b.build());
}

TEST(HijackUtilities, SelectRiderAnimation) {
  using assets::hash_name;
  const std::uint32_t sit = hash_name("Sit"), rifle = hash_name("rifle"), ak = hash_name("ak47"),
                      pistol = hash_name("pistol"), clip = hash_name("sit_clip");
  // Row 1: the AK with the rifle set in use; row 2: the pistol with a pistol in use.
  const auto table = rider_table({{sit, ak, rifle}, {sit, pistol, pistol}}, clip);
  const assets::testing::FakeClipLibrary library({clip});
  const RiderAnimKeys keys{sit, assets::kWildcardHash, hash_name("Hero"), assets::kWildcardHash,
                           library};
  // Each filter entry is a flag and a row number. The AK is flagged for row 1, where it is the
  // primary; the rifle is flagged too, but no row has it as primary.
  const std::map<std::uint32_t, RiderAnimFilter> filter{{ak, {1, 1}}, {rifle, {1, 2}}};
  // Each of these breaks one half of the AK's entry: the first clears the flag, the second points
  // to row 2, which is the pistol's.
  const std::map<std::uint32_t, RiderAnimFilter> unflagged{{ak, {0, 1}}}, other_row{{ak, {1, 2}}};
  const struct {
    std::uint32_t weapon;
    const std::map<std::uint32_t, RiderAnimFilter>* filter;
    bool found;
  } cases[] = {
      {ak, nullptr, true},     {pistol, nullptr, false},  // its row has no rifle set in use
      {ak, &filter, true},     {ak, &unflagged, false},
      {ak, &other_row, false}, {rifle, &filter, false},  // no row at all
  };
  // A null filter leaves the decision to the table alone, which is how the AK passes and the
  // pistol fails in the first two cases.
  for (const auto& c : cases) {
    EXPECT_EQ(select_rider_animation(table, keys, c.filter, c.weapon), c.found) << c.weapon;
  }
}

}  // namespace
}  // namespace kq::alpha::hijack
