// What the tick gathers from the game for the sound: the people's barks with their latches and
// voices, the ambience region at the camera, and the delivery aircraft as rotors.
#include "kq-alpha/sound/tick_inputs.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::sound {
namespace {

npc::PeopleState people_of(std::initializer_list<std::pair<const char*, std::uint8_t>> people) {
  npc::PeopleState s;
  for (const auto& [kind, soldier] : people) {
    npc::PersonTemplate t;
    t.name = kind;
    npc::PersonState p;
    p.template_index = static_cast<std::uint32_t>(s.templates.size());
    p.soldier = soldier;
    p.position = {10.0f * static_cast<float>(s.people.size()), 2, 5};
    s.templates.push_back(std::move(t));
    s.people.push_back(std::move(p));
  }
  return s;
}

std::vector<std::uint32_t> tables(const std::vector<Bark>& barks) {
  std::vector<std::uint32_t> out;
  for (const Bark& b : barks) out.push_back(b.table);
  return out;
}

TEST(Barks, EachVoiceBarksFromItsTableByEvenAndOddPlace) {
  npc::PeopleState people = people_of({{"Villager Female", 0},
                                       {"villager_female", 0},
                                       {"Villager", 0},
                                       {"Villager", 0},
                                       {"Vz Soldier", 1},
                                       {"Vz Female Soldier", 1}});
  for (npc::PersonState& p : people.people) p.fighting = 1;
  BarkLatches latches;
  const auto barks = choose_barks(people, latches);
  EXPECT_EQ(tables(barks), (std::vector<std::uint32_t>{0x3a6ec728, 0xc46bcecf, 0x6b0c3b0b,
                                                       0x910eb574, 0x50787bff, 0x467aaad8}));
  // Raised to the speaker's head.
  EXPECT_EQ(barks[3].position, (Vec3{30, 3.7f, 5}));
}

TEST(Barks, AStretchOfFightingBarksOnceAndTheNextStretchAgain) {
  npc::PeopleState people = people_of({{"Villager", 0}, {"Villager", 0}});
  npc::PersonState& p = people.people[0];
  BarkLatches latches;
  struct Tick {
    std::uint8_t alive, fighting;
    std::uint32_t burst_left;
    std::size_t barks;
  };
  const Tick ticks[] = {
      {1, 0, 0, 0},  // at peace
      {1, 1, 0, 1},  // the fight starts: one bark
      {1, 1, 0, 0},  // still fighting: nothing more
      {1, 0, 3, 0},  // a burst left holds the stretch
      {1, 0, 0, 0},  // the stretch ends: the latch clears
      {1, 0, 2, 1},  // a burst alone starts a new one
      {0, 0, 0, 0},  // dead
      {0, 1, 5, 0},  // the dead do not bark, whatever else holds
  };
  for (std::size_t i = 0; i < std::size(ticks); ++i) {
    p.alive = ticks[i].alive;
    p.fighting = ticks[i].fighting;
    p.burst_left = ticks[i].burst_left;
    EXPECT_EQ(choose_barks(people, latches).size(), ticks[i].barks) << "tick " << i;
  }
  // A person who joins the list later gets a latch of his own.
  people.people.push_back(people.people[1]);
  people.people.back().fighting = 1;
  EXPECT_EQ(choose_barks(people, latches).size(), 1u);
}

engine::MusicRegionRecord region(std::uint32_t entity, std::optional<std::uint32_t> music,
                                 std::optional<std::uint32_t> ambience, float half) {
  engine::MusicRegionRecord r;
  r.entity = entity;
  r.music = music;
  r.ambience = ambience;
  r.outline = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  r.area = 4 * half * half;
  return r;
}

TEST(AmbienceRegion, TheSmallestRegionWithAnAmbienceGivesItsCue) {
  const std::vector<engine::MusicRegionRecord> regions{region(1, std::nullopt, 0xA1, 100),
                                                       region(2, 0x77, std::nullopt, 10),
                                                       region(3, std::nullopt, 0xA3, 20)};
  struct Case {
    float x, z;
    std::optional<std::uint32_t> cue;
  };
  for (const Case& c : {Case{0, 0, 0xA3},    // inside all three: the music one has no cue
                        Case{50, 50, 0xA1},  // only the large one
                        Case{150, 0, std::nullopt}}) {  // outside every region
    EXPECT_EQ(ambience_region_key(regions, c.x, c.z), c.cue) << c.x << ", " << c.z;
  }
  EXPECT_EQ(ambience_region_key({}, 0, 0), std::nullopt);
}

TEST(Rotors, EveryFlightIsReportedInOrderWithItsBank) {
  traffic::DeliveryState d;
  traffic::Flight a;
  a.id = 7;
  a.position = {1, 50, 2};
  a.engine_sound = 0xBEEF;
  traffic::Flight b;
  b.id = 3;
  b.position = {-4, 80, 9};
  d.flights = {a, b};
  const auto rotors = helicopter_inputs(d);
  ASSERT_EQ(rotors.size(), 2u);
  EXPECT_EQ(rotors[0].id, 7u);
  EXPECT_EQ(rotors[0].position, (Vec3{1, 50, 2}));
  EXPECT_EQ(rotors[0].bank, 0xBEEFu);
  EXPECT_EQ(rotors[1].id, 3u);
  EXPECT_EQ(rotors[1].bank, std::nullopt);
  EXPECT_TRUE(helicopter_inputs({}).empty());
}

}  // namespace
}  // namespace kq::alpha::sound
