// The intake of the loaders' results on the small island's archive: models made drawable with
// their textures uploaded once, vehicles in play with their crews and wrecked flags, people
// kinds left out, chunk and supply models replacing their loading marks, the catalogue lists.
#include "kq-alpha/scene/scene_objects.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/model/loaded_model.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

namespace si = assets::testing::small_island;

struct Intake {
  testing::IslandInstall island;
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  Intake() { EXPECT_TRUE(open_install_archive(scene, island.install)); }

  // The boat as a loader thread hands it over: read, built and its textures decoded.
  TexturedModel boat() {
    auto bytes = engine::read_model_bytes(*scene.asset_store, si::kBoatModel);
    EXPECT_TRUE(bytes);
    auto loaded = engine::load_model_with_collision(*bytes, scene.asset_store, 0);
    EXPECT_TRUE(loaded);
    TexturedModel m{std::move(*loaded), {}};
    attach_model_textures(m, *scene.asset_store, kLoaderTextureWidth);
    return m;
  }
  engine::DrivableRig rig(std::string name, std::string kind = "boat") {
    engine::DrivableRig r;
    r.template_name = std::move(name);
    r.drivable_kind = std::move(kind);
    r.model_key = si::kBoatModel;
    return r;
  }
  std::expected<void, Error> take(SceneLoad m) { return handle_scene_load(scene, gpu, std::move(m)); }
};

TEST(HandleSceneLoad, WithoutAnArchiveEverythingIsDropped) {
  render::RecordingGpu gpu;
  SceneState scene = testing::fresh_scene(gpu);
  ASSERT_TRUE(handle_scene_load(scene, gpu, SceneLoad(CatalogueLists{})));
  ASSERT_TRUE(handle_scene_load(scene, gpu, SceneLoad(PersonFailed{"x", 1})));
  EXPECT_FALSE(scene.catalogue_tables);
  EXPECT_TRUE(scene.left_out_people.empty());
}

TEST(HandleSceneLoad, ListsAndFailedPeopleReplaceWhatWasThere) {
  Intake t;
  CatalogueLists first, second;
  first.weapons = {{"ak47", 1}, {"rpg", 2}};
  second.weapons = {{"m4", 3}};
  ASSERT_TRUE(t.take(first));
  ASSERT_TRUE(t.take(second));
  ASSERT_TRUE(t.scene.catalogue_tables);
  EXPECT_EQ(t.scene.catalogue_tables->weapons, second.weapons);
  ASSERT_TRUE(t.take(PersonFailed{"old", 5}));
  ASSERT_TRUE(t.take(PersonFailed{"new", 5}));
  EXPECT_EQ(t.scene.left_out_people, (std::map<std::uint32_t, std::string>{{5, "new"}}));
}

// The people's asks for story characters become person loads once; one whose model fails is
// known missing to them, so that they fall back to the soldier rules.
TEST(HandleSceneLoad, StoryRequestsBecomeLoadsAndAFailedOneIsKnownMissing) {
  Intake t;
  t.scene.people.story_requests = {{7, "Vz Soldier 1"}, {8, "Ann"}};
  queue_story_requests(t.scene);
  EXPECT_EQ(t.scene.pending_person_loads,
            (std::vector<std::pair<std::uint32_t, std::string>>{{7, "Vz Soldier 1"}, {8, "Ann"}}));
  EXPECT_TRUE(t.scene.people.story_requests.empty());
  queue_story_requests(t.scene);
  EXPECT_EQ(t.scene.pending_person_loads.size(), 2u);
  ASSERT_TRUE(t.take(PersonFailed{"Ann", 8}));
  EXPECT_EQ(t.scene.people.story_missing, (std::set<npc::StoryKey>{{8, "Ann"}}));
  EXPECT_EQ(t.scene.left_out_people, (std::map<std::uint32_t, std::string>{{8, "Ann"}}));
}

TEST(HandleSceneLoad, VehiclesJoinWithTheirCrewsKeysAndWreckedFlags) {
  Intake t;
  t.scene.crews_by_guid[0x2a] = {{"driver", "Rico"}};
  t.scene.crews_by_guid[0x2b] = {};  // an empty entry: the layers' seat links instead
  t.scene.wrecked_vehicles = {0x2b, 0x77};
  kq::ScopedLogCapture log;
  ASSERT_TRUE(t.take(MissionVehicleLoaded{t.rig("jeep"), t.boat(), 0x2a}));
  ASSERT_TRUE(t.take(MissionVehicleLoaded{t.rig("truck"), t.boat(), 0x2b}));
  ASSERT_TRUE(t.take(ParkedVehicleLoaded{t.rig("boat"), {{"gunner", "Ann"}}, t.boat(), 0x77, {1, 2, 3}, 0.5f}));
  ASSERT_TRUE(t.take(VehicleLoaded{t.rig("car", "car"), t.boat()}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "mission vehicle 0x2a: jeep",
                             R"(mission vehicle 0x2a: its own crew [("driver", "Rico")])",
                             "mission vehicle 0x2b: truck",
                         }));
  ASSERT_EQ(t.scene.vehicles.size(), 4u);
  const auto& [jeep, truck, boat, car] = std::tie(t.scene.vehicles[0], t.scene.vehicles[1], t.scene.vehicles[2],
                                                   t.scene.vehicles[3]);
  EXPECT_EQ(jeep.guid, 0x2au);
  EXPECT_EQ(jeep.crew, (std::vector<CrewEntry>{{"driver", "Rico"}}));
  EXPECT_FALSE(jeep.wrecked);
  EXPECT_TRUE(truck.crew.empty());  // no streamed world: no seat links either
  EXPECT_TRUE(truck.wrecked && truck.debris_thrown);
  EXPECT_EQ(boat.spawn, (traffic::SpawnPlace{0x77, {1, 2, 3}, 0.5f}));
  EXPECT_TRUE(boat.wrecked && boat.debris_thrown);
  EXPECT_EQ(boat.crew, (std::vector<CrewEntry>{{"gunner", "Ann"}}));
  EXPECT_FALSE(car.guid || car.spawn || car.wrecked);
  for (const auto& v : t.scene.vehicles) {
    ASSERT_TRUE(v.model && v.rig);
    EXPECT_FALSE(v.body || v.damage_model);
    EXPECT_EQ(v.driver_seat, traffic::kDriverSeat);  // whoever boards takes it
  }
  // A mission vehicle that failed to load is noted for the mission side, and joins nothing.
  ASSERT_TRUE(t.take(MissionVehicleFailed{0x2c}));
  EXPECT_EQ(t.scene.failed_mission_vehicles, std::vector<std::uint32_t>{0x2c});
  EXPECT_EQ(t.scene.vehicles.size(), 4u);
  // The name and kind word are the spawn record's, whichever load brought the vehicle.
  EXPECT_EQ(jeep.name, "jeep");
  EXPECT_EQ(boat.kind, "boat");
  EXPECT_EQ(car.name, "car");
  EXPECT_EQ(car.kind, "car");
  // The boat's texture came with the first message and was uploaded once.
  EXPECT_TRUE(engine::render_cache_contains(t.scene.render_cache, si::kBoatTexture));
}

// What combat, traffic and the sound read of a vehicle comes with it from its spawn record: the
// body's mass and its template's values; a template without them leaves them unset.
TEST(HandleSceneLoad, VehiclesCarryTheirTemplateValues) {
  Intake t;
  engine::DrivableRig tank = t.rig("tank", "tank");
  tank.mass = 42000;
  engine::VehiclePhysicsTemplate values;
  values.max_speed = 12.5f;
  values.health = 2000;
  values.modifier_key = 0x51;
  values.bullet_factors = engine::BulletFactors{0.1f, 0.5f};
  values.explosion_force_fudge = 0.25f;
  values.tick_damage_threshold = 300;
  tank.template_block = values;
  engine::DrivableRig car = t.rig("car", "car");
  car.mass = 1200;
  car.template_block = engine::VehiclePhysicsTemplate{};
  ASSERT_TRUE(t.take(VehicleLoaded{tank, t.boat()}));
  ASSERT_TRUE(t.take(VehicleLoaded{car, t.boat()}));
  ASSERT_EQ(t.scene.vehicles.size(), 2u);
  const traffic::VehicleInPlay& a = t.scene.vehicles[0];
  EXPECT_EQ(a.mass, 42000);
  EXPECT_EQ(a.top_speed, 12.5f);
  EXPECT_EQ(a.health, 2000.0f);
  EXPECT_EQ(a.modifier_key, 0x51u);
  EXPECT_EQ(a.damage_factors, (std::pair(0.1f, 0.5f)));
  EXPECT_EQ(a.explosion_factor, 0.25f);
  EXPECT_EQ(a.burn_threshold, 300.0f);
  const traffic::VehicleInPlay& b = t.scene.vehicles[1];
  EXPECT_EQ(b.mass, 1200);
  EXPECT_FALSE(b.top_speed || b.health || b.modifier_key || b.damage_factors || b.explosion_factor ||
               b.burn_threshold);
}

TEST(HandleSceneLoad, PeopleWithoutARigAreLeftOutWhenAskedFor) {
  Intake t;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(t.take(PersonLoaded{"Guard", 0x51, t.boat(), {}, true}));
  ASSERT_TRUE(t.take(PersonLoaded{"Cook", 0x52, t.boat(), {}, false}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"person Guard: the clips don't fit its skeleton; left out",
                                                   "person Cook: the clips don't fit its skeleton; left out"}));
  EXPECT_EQ(t.scene.left_out_people, (std::map<std::uint32_t, std::string>{{0x51, "Guard"}}));
  EXPECT_TRUE(t.scene.people.templates.empty());
}

TEST(HandleSceneLoad, ChunkAndSupplyModelsReplaceTheirLoadingMarks) {
  Intake t;
  t.scene.chunk_models[0x99] = std::nullopt;
  t.scene.chunks = {WreckChunk{.model = 0x99, .velocity = {0, 0, 0}}, WreckChunk{.model = 0x98, .velocity = {1, 0, 0}}};
  t.scene.flights.supply.models[0x33] = std::nullopt;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(t.take(ChunkModelLoaded{t.boat(), 0x99}));
  ASSERT_TRUE(t.take(ChunkModelLoaded{t.boat(), 0x97}));  // none of its chunks is left
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"chunk model 00000099 up: 1 of 2 chunks its, 1 lying",
                                                   "chunk model 00000097 up: 0 of 2 chunks its, 1 lying"}));
  EXPECT_TRUE(t.scene.chunk_models.at(0x99));
  EXPECT_TRUE(t.scene.chunk_models.at(0x97));
  SupplyModelLoaded supply{t.boat(), {}, {}, 0x33};
  supply.special_nodes.push_back({{2, 3}, {0, 1, 0}, {0, 0, 1}});
  ASSERT_TRUE(t.take(std::move(supply)));
  const auto& entry = t.scene.flights.supply.models.at(0x33);
  ASSERT_TRUE(entry && entry->model);
  ASSERT_EQ(entry->spinners.size(), 1u);
  EXPECT_EQ(entry->spinners[0].nodes, (std::vector<std::uint16_t>{2, 3}));
}

}  // namespace
}  // namespace kq::alpha::scene
