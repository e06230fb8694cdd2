// What the tick gathers from the game for the sound: the people's barks with their latches and
// voices, the ambience region at the camera, the delivery aircraft as rotors, and her Vehicle
// reaction.
#include "kq-alpha/sound/tick_inputs.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-render/recording_gpu.hpp"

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
    p.object_id = 0x100 + static_cast<std::uint32_t>(s.people.size());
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
  SoundsMemory memory;
  const auto barks = choose_barks(people, memory);
  EXPECT_EQ(tables(barks), (std::vector<std::uint32_t>{0x3a6ec728, 0xc46bcecf, 0x6b0c3b0b,
                                                       0x910eb574, 0x50787bff, 0x467aaad8}));
  // Raised to the speaker's head.
  EXPECT_EQ(barks[3].position, (Vec3{30, 3.7f, 5}));
}

TEST(Barks, AStretchOfFightingBarksOnceAndTheNextStretchAgain) {
  npc::PeopleState people = people_of({{"Villager", 0}, {"Villager", 0}});
  npc::PersonState& p = people.people[0];
  SoundsMemory memory;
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
    EXPECT_EQ(choose_barks(people, memory).size(), ticks[i].barks) << "tick " << i;
  }
  // A person who joins the list later gets a latch of his own.
  people.people.push_back(people.people[1]);
  people.people.back().object_id = 0x200;
  people.people.back().fighting = 1;
  EXPECT_EQ(choose_barks(people, memory).size(), 1u);
}

// The latch is the person's, wherever the list puts him: when someone before him leaves, he
// neither barks again in the stretch that has had its bark nor misses the one he starts.
TEST(Barks, TheLatchFollowsThePersonWhenSomeoneBeforeHimLeaves) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> fighting;  // before the first person leaves
    std::uint8_t second_after;           // the second person fights after it
    std::size_t barks_after;
  };
  const Case cases[] = {
      {"his stretch goes on", {0, 1}, 1, 0},
      {"his stretch starts as the one before him leaves", {1, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    npc::PeopleState people = people_of({{"Villager", 0}, {"Villager", 0}});
    for (std::size_t i = 0; i < 2; ++i) people.people[i].fighting = c.fighting[i];
    SoundsMemory memory;
    EXPECT_EQ(choose_barks(people, memory).size(), 1u) << c.what;
    people.people.erase(people.people.begin());
    people.people[0].fighting = c.second_after;
    EXPECT_EQ(choose_barks(people, memory).size(), c.barks_after) << c.what;
  }
}

TEST(Barks, PeopleWithoutAnIdAreToldApartByTheirSeed) {
  npc::PeopleState people = people_of({{"Villager", 0}, {"Villager", 0}});
  for (npc::PersonState& p : people.people) {
    p.object_id.reset();
    p.fighting = 1;
  }
  people.people[0].seed = 11;
  people.people[1].seed = 12;
  SoundsMemory memory;
  EXPECT_EQ(choose_barks(people, memory).size(), 2u);
  EXPECT_EQ(choose_barks(people, memory).size(), 0u);
  // An id of the same value as a seed is another person.
  people.people[0].object_id = 12;
  EXPECT_NE(bark_key(people.people[0]), bark_key(people.people[1]));
}

// On the first tick she sits in a vehicle with a body her Vehicle reaction follows the ones the
// game gathered; sitting on, or in a vehicle whose body is gone, adds nothing; nor does a seat
// the scripts gave her that tick.
TEST(HerReactions, TheVehicleReactionComesOnceAsSheSitsInABodiedVehicle) {
  render::RecordingGpu gpu;
  game::Game game = game::game_from_scene(game::testing::scene_without_world(gpu));
  engine::StreamWorld stream;
  stream.physics = engine::new_physics_world();
  game.scene.stream_world = std::move(stream);
  game.scene.hero.emplace();
  game.scene.hero->placed = true;
  traffic::VehicleInPlay car;
  car.name = "jeep";
  car.kind = "car";
  car.rig = std::make_shared<engine::DrivableRig>();
  car.body = engine::spawn_vehicle_body(game.scene.stream_world->physics,
                                        traffic::testing::car_view(), {0, 0, 0}, 0);
  game.scene.vehicles = {car};
  const std::uint8_t kill = 0, vehicle = 4;
  struct Tick {
    const char* what;
    bool seated, body, scripts_placed;
    std::vector<std::uint8_t> gathered, heard;
  };
  const Tick ticks[] = {
      {"on foot", false, true, false, {kill}, {kill}},
      {"she gets in", true, true, false, {kill}, {kill, vehicle}},
      {"she sits on", true, true, false, {}, {}},
      {"its body is gone", true, false, false, {}, {}},
      {"a body again", true, true, false, {}, {vehicle}},
      {"she gets out", false, true, false, {}, {}},
      {"the scripts seat her", true, true, true, {kill}, {kill}},
      {"she sits on after them", true, true, false, {}, {}},
      {"she gets out again", false, true, false, {}, {}},
      {"the scripts place a car as she gets in", true, true, true, {}, {}},
      {"out once more", false, true, false, {}, {}},
      {"in on her own", true, true, false, {}, {vehicle}},
  };
  SoundsMemory memory;
  const auto body = game.scene.vehicles[0].body;
  for (const Tick& t : ticks) {
    game.scene.hero->seat =
        t.seated ? std::optional(player::SeatRef{0, 0}) : std::optional<player::SeatRef>();
    game.scene.vehicles[0].body = t.body ? body : std::nullopt;
    game.hero_reactions = t.gathered;
    TickSoundsAfterStep in;
    gather_game_sounds(game, memory, in, t.scripts_placed);
    EXPECT_EQ(in.reactions, t.heard) << t.what;
    EXPECT_TRUE(game.hero_reactions.empty()) << t.what;
  }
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
