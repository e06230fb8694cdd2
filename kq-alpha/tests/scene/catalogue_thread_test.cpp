// The catalogue loader thread's job on the small island with a drivable car and a hand weapon
// added, its messages taken from the channel in the order they came.
#include "kq-alpha/scene/catalogue_thread.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/island_models.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::catalogue {
namespace {

namespace kt = assets::testing;
namespace si = kt::small_island;
using assets::hash_name;
using scene::SceneLoad;

// Cars and semis pass whatever their label. A quad needs the prefix "global_", for which the bare
// prefix is enough but "global" without the underscore is not. Jet skis, helicopters and boats
// fail even with a global label.
TEST(CatalogueKindFilter, DrivableKindsAndGlobalLabels) {
  const struct {
    const char* kind;
    const char* label;
    bool passes;
  } cases[] = {
      {"car", "x", true},
      {"semi", "", true},
      {"quad", "global_quad", true},
      {"quad", "quad_01", false},
      {"quad", "global_", true},
      {"quad", "global", false},
      {"jetski", "global_jet", false},
      {"helicopter", "global_heli", false},
      {"boat", "global_boat", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(catalogue_kind_filter(Vehicle{c.kind, c.label, 1}), c.passes)
        << c.kind << " " << c.label;
}

TEST(ParkingOrder, FirstOfEachKindByRankThenAll) {
  const std::vector<Vehicle> v{
      {"truck", "t", 1}, {"car", "c1", 2}, {"car", "c2", 3}, {"semi", "s", 4}};
  // By rank the kinds go car 0, truck 1, semi 6. The first of each gives 1, 0, 3; then the whole
  // list by rank gives 1, 2, 0, 3, with cars in their listed order. Indices repeat, so whoever
  // walks this order must pass over what is already parked.
  EXPECT_EQ(parking_order(v), (std::vector<std::size_t>{1, 0, 3, 1, 2, 0, 3}));
  EXPECT_EQ(parking_order({}), std::vector<std::size_t>{});
}

// The model file with INFO's bounds replaced (minimum x, y, z, then maximum).
std::vector<std::uint8_t> with_bounds(const kt::ModelFixture& f, const std::array<float, 6>& box) {
  // The box is written in place: six floats, 24 bytes, from offset 4. The INFO payload must
  // therefore hold at least 28 bytes, and its size does not change.
  std::vector<kt::UcfxNode> nodes = f.top_level();
  for (auto& n : nodes) {
    if (n.tag != kt::tag_of("INFO")) continue;
    kt::ByteWriter w;
    for (float v : box) w.f32(v);
    const std::vector<std::uint8_t> bytes = w.take();
    std::copy(bytes.begin(), bytes.end(), n.payload.begin() + 4);  // after the version
  }
  return kt::build_ucfx(nodes);
}

// The indices are fixed at 0, 1, 2, so p needs at least three points, and the strip is one
// triangle.
kt::GroupFixture strip(const std::vector<assets::Vec3>& p) {
  return kt::GroupFixture::triangle_strip(p, {0, 1, 2});
}

// A small model with the first of the two weapon nodes only.
std::vector<std::uint8_t> gun_model() {
  kt::ModelFixture f;
  f.nodes = {kt::fixture_node(0x1111, std::nullopt),
             kt::fixture_node(scene::kWeaponNodeKeys[0], 0, {0.1f, 0.2f, 0.3f})};
  f.segments = {{0, 0, 0x01}};
  f.geometries = {
      {0, assets::GeometryKind::Mesh, {strip({{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}})}}};
  // The box spans 0.10 x 0.20 x 1.00 m, the size the weapon's log line must show; the drawn
  // triangle is far smaller, so the size can't have come from the geometry.
  return with_bounds(f, {-0.05f, -0.1f, -0.4f, 0.05f, 0.1f, 0.6f});
}

// Writes an island archive with two drivable cars and a gun into a temporary folder and prepares a
// catalogue that fits it. A test fills in the catalogue, writes it to the file or leaves it out,
// then calls run and looks at the messages and the log. The log member already captures while the
// constructor body runs, so a line logged during this set-up would upset the tests that count
// lines.
struct CatalogueThread : ::testing::Test {
  CatalogueThread() {
    kt::write_install_archive(
        dir.path(),
        kt::build_small_island_wad_with_models(
            {{"car_a", kt::drivable_car_model()}, {"car_b", kt::drivable_car_model()}, {"gun_model", gun_model()}}));
    install = engine::resolve_data_dir(dir.path()).value();
    // The stamp is taken once the archive is written, since a catalogue file counts as current
    // only with the stamp of the archive beside it.
    stamp = archive_stamp(engine::archive_path(install)).value();
    file = dir.path() / "kq-alpha-catalogue.toml";
    // The soldier is listed second but is the one with the flag set, and he is the person the
    // first test sees loaded. Taking simply the first entry would give the villager.
    catalogue.people = {{"vz_hum_civilian", si::kVillagerModel, false},
                        {"vz_hum_soldier", si::kSoldierModel, true}};
    catalogue.weapons = {{HandWeapon::Ak47, hash_name("gun_model")}};
  }
  // Runs the job to its end on the test's own thread and then drains the channel. That works
  // because the channel is unbounded: a bounded one could block the job with nobody reading.
  std::vector<SceneLoad> run(std::vector<std::uint32_t> record_ids = {}, bool parking = true) {
    auto [tx, rx] = unbounded_channel<SceneLoad>();
    build_catalogue_at(std::move(tx), scene::CatalogueJob{install, std::move(record_ids), parking},
                       file);
    std::vector<SceneLoad> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }
  // The pointers lead into the given messages, so these must outlive them. Where a test passes a
  // temporary it reads just the count, within the same expression.
  template <class T>
  static std::vector<const T*> all(const std::vector<SceneLoad>& messages) {
    std::vector<const T*> out;
    for (const auto& m : messages)
      if (const auto* t = std::get_if<T>(&m)) out.push_back(t);
    return out;
  }

  testing::TempDir dir;
  engine::GameInstall install;
  ArchiveStamp stamp;
  std::filesystem::path file;
  Catalogue catalogue;
  ScopedLogCapture log;
};

TEST_F(CatalogueThread, KeptCatalogueThenModelsInOrder) {
  catalogue.vehicles = {
      {"truck", "xx_truck", si::kTruckModel},       // one triangle: no rig
      {"car", "global_car_a", si::kJeepModel},      // no rig: its label stays free
      {"car", "global_car_a", hash_name("car_a")},  // parked in its place
      {"car", "global_car_b", hash_name("car_b")}, {"semi", "semi_x", hash_name("car_b")},
      {"boat", "global_boat", si::kBoatModel},  // never parked
  };
  ASSERT_TRUE(write_catalogue(file, stamp, catalogue));
  const auto messages = run({hash_name("gun_model"), si::kRockModel, 0xDEAD});

  ASSERT_FALSE(messages.empty());
  const auto* lists = std::get_if<scene::CatalogueLists>(&messages[0]);
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->vehicles, catalogue.vehicles);
  EXPECT_EQ(lists->weapons,
            (std::vector<std::pair<std::string, std::uint32_t>>{{"ak47", hash_name("gun_model")}}));

  std::vector<std::size_t> kinds;
  for (const auto& m : messages) kinds.push_back(m.index());
  // These are positions in the SceneLoad variant, so reordering its alternatives changes them: 3
  // is the lists and each 0 a vehicle. The lists must come first, the vehicles last.
  EXPECT_EQ(kinds, (std::vector<std::size_t>{3, 4, 6, 7, 0, 0, 0}));

  const auto people = all<scene::PersonLoaded>(messages);
  EXPECT_EQ(people[0]->name, "vz_hum_soldier");
  EXPECT_EQ(people[0]->key, si::kSoldierModel);
  EXPECT_FALSE(people[0]->on_demand);
  EXPECT_GT(people[0]->rig.skeleton.bone_count(), 0u);

  const auto* hand = all<scene::HandWeaponLoaded>(messages).at(0);
  EXPECT_EQ(hand->name, "ak47");
  EXPECT_EQ(hand->key, hash_name("gun_model"));  // its drawn model carries its name's key
  EXPECT_EQ(hand->node_translations[0], (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
  EXPECT_FALSE(hand->node_translations[1]);
  EXPECT_EQ(hand->position, (std::array<float, 3>{0, 0, 0}));
  // The template weapon that is the catalogue's is not sent twice; a missing one is passed over.
  const auto templates = all<scene::WeaponModelLoaded>(messages);
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]->key, si::kRockModel);

  std::vector<std::string> parked;
  for (const auto* v : all<scene::VehicleLoaded>(messages))
    parked.push_back(v->spawn.template_name);
  // The order tried is car 1, truck 0, semi 4, then cars 1, 2, 3, truck 0, semi 4. Entries 1 and 0
  // have no rig, so semi_x is parked first. In the second pass entry 1 fails again, and 2 and 3
  // are parked. global_car_b shares its model with semi_x, so a repeated model is no bar.
  EXPECT_EQ(parked, (std::vector<std::string>{"semi_x", "global_car_a", "global_car_b"}));

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 7u) << log.text();
  EXPECT_EQ(lines[0], "people: 2 roles; loading vz_hum_soldier");
  EXPECT_EQ(lines[1],
            kq::format("weapons: ak47 {:08x} (0.10 x 0.20 x 1.00 m)", hash_name("gun_model")));
  EXPECT_EQ(lines[2], "hand weapons from the templates: 1 more models");
  // Five of the six pass the kind filter; the boat does not. The count includes the truck and the
  // jeep model, which turn out to have no rig only when loaded.
  EXPECT_TRUE(lines[3].starts_with("vehicles: 6 models by texture name, 5 drivable kinds ("))
      << lines[3];
  EXPECT_EQ(lines[4], kq::format("vehicle {:08x}: semi_x (semi, 4 wheels)", hash_name("car_b")));
  EXPECT_EQ(lines[5],
            kq::format("vehicle {:08x}: global_car_a (car, 4 wheels)", hash_name("car_a")));
  EXPECT_EQ(lines[6],
            kq::format("vehicle {:08x}: global_car_b (car, 4 wheels)", hash_name("car_b")));
}

TEST_F(CatalogueThread, AMissionParksNothingAndEightAtMost) {
  // The labels differ although the model is one, because a label already parked would not be
  // parked again and the limit would not be reached.
  for (int i = 0; i < 9; ++i)
    catalogue.vehicles.push_back({"car", kq::format("global_car_{}", i), hash_name("car_a")});
  ASSERT_TRUE(write_catalogue(file, stamp, catalogue));
  EXPECT_TRUE(all<scene::VehicleLoaded>(run({}, false)).empty());
  EXPECT_EQ(log.lines().back(),
            "vehicles: none of the catalogue's parked (a mission: only those the layers and "
            "scripts place)");
  EXPECT_EQ(all<scene::VehicleLoaded>(run()).size(), kMostParkedVehicles);
}

// The island with its parked car, scanned afresh: the car is found by its texture's stored
// name and parked, the only vehicle of the island the scan names.
TEST(CatalogueScan, TheParkedCarIslandParksItsCar) {
  // This test needs its own folder, as the fixture's island holds other models. No catalogue file
  // is written, so the job has to scan the archive.
  testing::TempDir dir;
  kt::SmallIslandOptions island;
  island.parked_car = true;
  kt::write_small_island(dir.path(), island);
  const auto install = engine::resolve_data_dir(dir.path()).value();
  auto [tx, rx] = unbounded_channel<SceneLoad>();
  build_catalogue_at(std::move(tx), scene::CatalogueJob{install, {}, true},
                     dir.path() / "kq-alpha-catalogue.toml");
  std::vector<Vehicle> listed;
  std::vector<std::pair<std::string, std::size_t>> parked;
  // Each message is replaced by the next one, so the lists and names are copied out before the
  // loop goes on.
  while (auto m = rx.try_recv()) {
    if (const auto* lists = std::get_if<scene::CatalogueLists>(&*m)) listed = lists->vehicles;
    if (const auto* v = std::get_if<scene::VehicleLoaded>(&*m))
      parked.emplace_back(v->spawn.template_name, v->spawn.wheels.size());
  }
  EXPECT_EQ(listed, (std::vector<Vehicle>{{"car", "civ_veh_car", si::kCarModel}}));
  EXPECT_EQ(parked, (std::vector<std::pair<std::string, std::size_t>>{{"civ_veh_car", 4}}));
}

TEST_F(CatalogueThread, AFileThatDoesNotFitIsRebuiltAndOneThatCannotBeWrittenIsLogged) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // job reads it.
  std::ofstream(file) << "version = 4\narchive = [1, 2]\n";  // another archive's stamp
  const auto messages = run();
  ASSERT_FALSE(messages.empty());
  const auto* lists = std::get_if<scene::CatalogueLists>(&messages[0]);
  ASSERT_NE(lists, nullptr);
  // Reading with the true stamp succeeds only if the job has replaced the file written above.
  const auto kept = read_catalogue(file, stamp);
  ASSERT_TRUE(kept);  // the scan's result, kept for the next start
  EXPECT_EQ(lists->vehicles, kept->vehicles);
  EXPECT_EQ(lists->people, kept->people);

  std::filesystem::remove(file);
  // A folder at this path can be neither read as a catalogue nor written over. The scan's lists
  // must still be sent, and the failure only logged.
  std::filesystem::create_directories(file);  // a folder where the file should go
  const auto again = run();
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(std::holds_alternative<scene::CatalogueLists>(again[0]));
  const std::string prefix = "could not keep the catalogue in " + file.string() + ": ";
  // The log holds the lines of both runs, so the message is searched for and not expected at a
  // fixed place.
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with(prefix);
  })) << log.text();
}

TEST_F(CatalogueThread, NoArchiveEndsTheJobWithItsError) {
  // Without an archive there is nothing to stamp or scan: no message is sent, not even empty
  // lists, and one line tells why.
  install.data = dir.path() / "elsewhere";
  EXPECT_TRUE(run().empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("vehicles and people: ")) << log.lines()[0];
}

TEST_F(CatalogueThread, AGoneReceiverEndsTheJobQuietly) {
  ASSERT_TRUE(write_catalogue(file, stamp, catalogue));
  // The receiver is moved into a local that ends at once, so it is gone before the job starts. A
  // job that went on would log its people and vehicles, which the empty log rules out.
  auto [tx, rx] = unbounded_channel<SceneLoad>();
  { auto dropped = std::move(rx); }
  build_catalogue_at(std::move(tx), scene::CatalogueJob{install, {}, true}, file);
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

}  // namespace
}  // namespace kq::alpha::catalogue

namespace kq::alpha::catalogue {
namespace {

TEST_F(CatalogueThread, TextureSlotsKeepTheirReferencesFlagAndPlace) {
  auto store = engine::open_game_archive(install);
  ASSERT_TRUE(store);
  std::vector<scene::TextureSlot> slots;
  // The slots must line up with the references. Were the missing texture left out, the boat's slot
  // would move from index 1 to 0.
  const std::vector<engine::LoadedTextureRef> refs{{0x400, 1}, {si::kBoatTexture, 0}};
  scene::load_model_texture_slots(refs, *store, scene::kLoaderTextureWidth, slots);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].key, 0x400u);  // no such texture: the slot stays, empty
  EXPECT_FALSE(slots[0].texture);
  EXPECT_EQ(slots[0].flag, 1);
  EXPECT_EQ(slots[1].key, si::kBoatTexture);
  EXPECT_TRUE(slots[1].texture);
  EXPECT_EQ(slots[1].flag, 0);

  // A model without texture references ends with no slots, its old ones dropped.
  scene::TexturedModel model;
  // The model starts with two old slots and no references, so an empty result shows that attaching
  // replaces the slots and does not append to them.
  model.textures = std::move(slots);
  scene::attach_model_textures(model, *store, scene::kLoaderTextureWidth);
  EXPECT_TRUE(model.textures.empty());
}

}  // namespace
}  // namespace kq::alpha::catalogue
