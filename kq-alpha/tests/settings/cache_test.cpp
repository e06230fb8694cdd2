/*
 * Checks the install catalogue from both sides: its TOML cache file and the archive scan that
 * fills it. Cache text is parsed into a document and then read into a Cached value, with error
 * messages compared word for word. The file tests tie a written catalogue to a stamp of the
 * archive's size and modification time, and a stamp that differs gives no catalogue. The scan
 * tests begin with hand-made ScanModel lists and a map from hash to texture name, go on to
 * directory blocks served from memory, and end with bytes that pass through the model reader.
 */
#include <gtest/gtest.h>

#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/cache_read.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/sges_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::alpha::catalogue {
namespace {

using testing::TempDir;

// A parse failure is passed on in the same result as a read failure, so a test can compare
// messages without knowing which of the two steps refused the text.
TomlResult<Cached> parse_cached(std::string_view text) {
  auto doc = parse_toml_document(text);
  if (!doc) return std::unexpected(doc.error());
  return read_cached(*doc);
}

// Leaves out people and vehicles, so each case adds both or shows what happens without one. Cases
// that add a table such as [[people]] put their plain keys first, because in TOML a key after a
// table header belongs to that table.
constexpr std::string_view kRoot =
    "version = 4\narchive = [4096, 1000]\nweapons = []\n";

TEST(CatalogueRead, BrokenFilesGiveTheirExactMessage) {
  // One problem is reported even when there are several: the empty text names only version, and
  // the second case lacks weapons too but names people. A person or weapon written as an array is
  // read by position, so its errors speak of length rather than of a field. 4294967296 is 2^32,
  // one more than a u32 holds.
  const std::pair<std::string, std::string> cases[] = {
      {"", "missing field `version`"},
      {"version = 4\narchive = [1, 2]\nvehicles = []\n", "missing field `people`"},
      {std::string(kRoot) + "people = []\n", "missing field `vehicles`"},
      {std::string(kRoot) + "vehicles = []\n[[people]]\nmodel = 1\nsoldier = true\n",
       "missing field `role`"},
      {"version = 4\narchive = [4096]\nweapons = []\nvehicles = []\npeople = []",
       "invalid length 1, expected a tuple of size 2"},
      {"version = 4\narchive = [-1, 0]\nweapons = []\nvehicles = []\npeople = []",
       "invalid value: integer `-1`, expected u64"},
      {"version = 4\narchive = 5\nweapons = []\nvehicles = []\npeople = []",
       "invalid type: integer `5`, expected a tuple of size 2"},
      {"version = 4\narchive = [1.5, 2]\nweapons = []\nvehicles = []\npeople = []",
       "invalid type: floating point `1.5`, expected u64"},
      {std::string(kRoot) + "vehicles = []\n[[people]]\nmodel = 1\nrole = \"g\"\nsoldier = 1\n",
       "invalid type: integer `1`, expected a boolean"},
      {std::string(kRoot) + "vehicles = []\npeople = [[1234, \"guard\"]]",
       "invalid length 2, expected struct Person with 3 elements"},
      {std::string(kRoot) + "people = []\n[[vehicles]]\nmodel = 12.0\nkind = \"a\"\nlabel = \"b\"",
       "invalid type: floating point `12.0`, expected u32"},
      {std::string(kRoot) + "people = []\nvehicles = [\"truck\"]",
       "invalid type: string \"truck\", expected struct Vehicle"},
      {"version = 4\narchive = [1, 2]\nvehicles = []\npeople = []\nweapons = [[\"ak47\"]]",
       "invalid length 1, expected a tuple of size 2"},
      {"version = 4\narchive = [1, 2]\nvehicles = []\npeople = []\nweapons = [[\"ak47\", -2]]",
       "invalid value: integer `-2`, expected u32"},
      {"version = 4\narchive = [1, 2]\nvehicles = []\npeople = []\nweapons = \"ak47\"",
       "invalid type: string \"ak47\", expected a sequence"},
      {"version = 4294967296\narchive = [1, 2]\nvehicles = []\npeople = []\nweapons = []",
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& [text, message] : cases) {
    auto r = parse_cached(text);
    // This has to stop the test, because error() may only be called on a result that holds no
    // value.
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message, message) << text;
  }
}

TEST(CatalogueRead, AcceptedFormsAndSkippedKeys) {
  // Surplus data is dropped, not refused: the third archive number, the 7 after the ak47 and the
  // keys note and colour all vanish. The person's array is in file order, model, role, soldier,
  // while the Person struct starts with the role. Version 3 reads without complaint here; it is
  // read_catalogue that turns it away.
  auto r = parse_cached(
      "version = 3\narchive = [1, 2, 3]\nnote = \"x\"\nweapons = [[\"ak47\", 2, 7]]\n"
      "people = [[1234, \"guard\", true]]\n"
      "[[vehicles]]\nmodel = 9\nkind = \"truck\"\nlabel = \"xx_veh_truck\"\ncolour = \"red\"\n");
  ASSERT_TRUE(r) << r.error().report();
  EXPECT_EQ(r->version, 3u);
  EXPECT_EQ(r->archive, (ArchiveStamp{1, 2}));
  EXPECT_EQ(r->weapons, (std::vector<std::pair<std::string, uint32_t>>{{"ak47", 2}}));
  EXPECT_EQ(r->people, (std::vector<Person>{{"guard", 1234, true}}));
  EXPECT_EQ(r->vehicles, (std::vector<Vehicle>{{"truck", "xx_veh_truck", 9}}));
  // The root keys stand in another order than above, with weapons last, and the empty lists still
  // read as present.
  auto e = parse_cached("version = 4\narchive = [4096, 1000]\nvehicles = []\npeople = []\n"
                        "weapons = []");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (Cached{4, {4096, 1000}, {}, {}, {}}));
  // Integers past 64 bits: skipped under an unknown key, a u64 stamp reads to its top.
  auto big = parse_cached("version = 4\nnote = 99999999999999999999\narchive = [18446744073709551615, 1]\n"
                          "vehicles = []\npeople = []\nweapons = []");
  ASSERT_TRUE(big) << big.error().report();
  EXPECT_EQ(big->archive, (ArchiveStamp{UINT64_MAX, 1}));
  // 2^64, one past the largest u64. The message repeats all its digits, so the number must not be
  // wrapped or rounded on the way to the error.
  auto past = parse_cached("version = 4\narchive = [18446744073709551616, 1]\nvehicles = []\npeople = []\nweapons = []");
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, "invalid value: integer `18446744073709551616`, expected u64");
}

// 4294967295 is the largest u32, so a model hash that was written through a signed 32-bit integer
// would come out as -1 and fail the round trip.
Catalogue sample() {
  Catalogue c;
  c.vehicles = {{"truck", "xx_veh_truck_01", 4294967295u}, {"tank", "vz_veh_tank", 7}};
  c.people = {{"civ_hum_farmer", 11, false}, {"vz_hum_soldier", 12, true}};
  c.weapons = {{HandWeapon::Ak47, 21}, {HandWeapon::Grenade40mm, 22}, {HandWeapon::Bullpup, 23}};
  return c;
}

TEST(CatalogueFile, RoundTripUnderItsStamp) {
  TempDir dir;
  const auto archive = dir.write("vz.wad", std::string(4096, 'x'));
  // Only a nanosecond short of the next second: rounding would give 1'650'000'001, so the expected
  // stamp holds only if the fraction is cut off.
  ASSERT_TRUE(testing::set_mtime(archive, 1'650'000'000, 999'999'999));
  const auto stamp = archive_stamp(archive);
  ASSERT_EQ(stamp, (ArchiveStamp{4096, 1'650'000'000}));  // whole seconds only
  const auto path = dir / "kq-alpha-catalogue.toml";
  // The second pass writes over the file of the first, so writing must replace what is there. The
  // empty catalogue must read back as an empty catalogue, which is not the same as reading
  // nothing.
  for (const Catalogue& c : {sample(), Catalogue{}}) {
    ASSERT_TRUE(write_catalogue(path, *stamp, c));
    EXPECT_EQ(read_catalogue(path, *stamp), c);
  }
  // The archive and the catalogue. A write that left a temporary file beside them would make it
  // three.
  EXPECT_EQ(testing::entry_count(dir.path()), 2u);
  auto text = catalogue_toml_text({4096, 1000}, Catalogue{});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "version = 4\narchive = [4096, 1000]\nvehicles = []\npeople = []\nweapons = []\n");
  auto full = catalogue_toml_text({1, 2}, sample());
  ASSERT_TRUE(full);
  // With entries present, vehicles are written as [[vehicles]] tables, so weapons has to come
  // before them. After the first table header it would be read as a key of a vehicle instead of
  // the root.
  EXPECT_NE(full->find("weapons = [[\"ak47\", 21], [\"40mm\", 22], [\"bullpup\", 23]]\n"
                       "\n[[vehicles]]\nmodel = 4294967295\nkind = \"truck\"\n"
                       "label = \"xx_veh_truck_01\"\n"),
            std::string::npos)
      << *full;
}

TEST(CatalogueFile, StaleOrBrokenFilesAreIgnored) {
  TempDir dir;
  const ArchiveStamp stamp{4096, 1000};
  // Matches the stamp but has neither version nor weapons, so each case that uses it supplies both
  // and can spoil one thing at a time.
  const auto good = "archive = [4096, 1000]\nvehicles = []\npeople = []\n";
  // The size is off by one byte and the time by one second, and both must match exactly. One
  // unknown weapon name refuses the whole file, not just its entry. A repeated key and an unclosed
  // array are TOML errors, and the lone byte E9 is not valid UTF-8, which counts even under a key
  // the reader would skip.
  const std::pair<const char*, std::string> cases[] = {
      {"v3", std::string("version = 3\n") + good + "weapons = []"},
      {"size", "version = 4\narchive = [4097, 1000]\nvehicles = []\npeople = []\nweapons = []"},
      {"time", "version = 4\narchive = [4096, 999]\nvehicles = []\npeople = []\nweapons = []"},
      {"shotgun", std::string("version = 4\n") + good + "weapons = [[\"shotgun\", 5]]"},
      {"twice", std::string("version = 4\nversion = 4\n") + good + "weapons = []"},
      {"empty", ""},
      {"cut", std::string("version = 4\n") + good + "weapons = [["},
      {"latin", std::string("version = 4\n") + good + "weapons = []\nnote = \"caf\xe9\""},
  };
  for (const auto& [name, text] : cases)
    EXPECT_FALSE(read_catalogue(dir.write(name, text), stamp)) << name;
  EXPECT_FALSE(read_catalogue(dir / "missing.toml", stamp));
  // The accepted counterpart of the cases above: same stamp, same fields and a weapon name that is
  // known.
  EXPECT_TRUE(read_catalogue(dir.write("ok", std::string("version = 4\n") + good +
                                                  "weapons = [[\"mgl\", 5]]"),
                             stamp));
  // A catalogue past the size limit is not read, however good its content.
  EXPECT_FALSE(read_catalogue(dir.write("big", std::string("version = 4\n") + good + "weapons = []" +
                                                   std::string(kTextFileLimit, '\n')),
                              stamp));
  EXPECT_FALSE(archive_stamp(dir / "missing.wad"));
  const auto old = dir.write("old.wad", "");
  ASSERT_TRUE(testing::set_mtime(old, -10));
  EXPECT_FALSE(archive_stamp(old));  // before 1970
  // A stamp past the range of a TOML integer cannot be written; the old file stays.
  const auto path = dir.write("cat.toml", "keep");
  EXPECT_FALSE(write_catalogue(path, {UINT64_MAX, 1}, sample()));
  EXPECT_EQ(testing::read_all(path), "keep");
}

// --- the scan ---

struct Names {
  std::map<assets::NameHash, std::string> map;
  // The key is the hash of the name with "#tex" added, while the map keeps the plain name, from
  // which the scan reads roles, kinds and weapons.
  assets::NameHash add(std::string name) {
    // The hash is taken first because the next line moves the name away.
    const assets::NameHash h = assets::hash_name(name + "#tex");
    map[h] = std::move(name);
    return h;
  }
};

// Takes the hash first so that the lists below read as model number, then textures; ScanModel
// itself holds them the other way round.
ScanModel model(assets::NameHash hash, std::vector<assets::NameHash> textures,
                bool person_rig = false, bool small_item = false, uint32_t nodes = 0) {
  return ScanModel{std::move(textures), hash, person_rig, small_item, nodes};
}

TEST(CatalogueScan, PeopleByTheirFirstHumanTexture) {
  Names n;
  const auto farmer = n.add("civ_hum_farmer_01");
  const auto guard = n.add("pmc_hum_guard_01");
  const auto chicken = n.add("xx_hum_chicken_01");
  const auto soldier = n.add("vz_hum_soldier_02");
  // Ends in "_hum" with no underscore after it, so it does not contain "_hum_" and gives no role.
  const auto two = n.add("a_hum");
  const auto plain = n.add("skin_body");
  const std::vector<ScanModel> models = {
      model(1, {plain, farmer}, true),
      model(2, {guard, soldier}, true),  // the first "_hum_" texture decides
      model(3, {chicken}, true),
      model(4, {soldier}, true),
      model(5, {farmer}, true),  // the role is listed already
      model(6, {two}, true),
      model(7, {0xdead, soldier}, true),
  };
  // Model 1 passes over skin_body and takes civ_hum_farmer_01, whose role stops after the word
  // behind "_hum_": civ_hum_farmer. Model 2 stops at its guard texture and adds nobody, although a
  // soldier follows. The soldier role therefore goes to model 4, and model 7 comes too late for
  // it.
  const Catalogue c = catalogue_from_scan(n.map, models);
  EXPECT_EQ(c.people, (std::vector<Person>{{"civ_hum_farmer", 1, false},
                                           {"vz_hum_soldier", 4, true}}));
  EXPECT_TRUE(c.vehicles.empty());
}

TEST(CatalogueScan, VehiclesByKindAndLabel) {
  Names n;
  // The endings _dm and _lod are cut from a label but a number stays: this one becomes
  // xx_veh_truck_01 and the next xx_veh_truck.
  const auto t01 = n.add("xx_veh_truck_01_dm");
  const auto tdm = n.add("xx_veh_truck_dm");
  const auto wreck = n.add("xx_veh_truck_wreck");
  const auto tank = n.add("vz_veh_tank_lod");
  const auto global = n.add("global_veh_boat_a");
  const auto jeep = n.add("zz_veh_jeep");
  const auto empty_kind = n.add("xx_veh__x");
  // Spaces around a part of the name are dropped, giving the kind heli and the label
  // xx_veh_heli_b.
  const auto spaced = n.add("xx_veh_ heli _b");
  const std::vector<ScanModel> models = {
      model(30, {t01}),
      model(20, {tdm}),
      model(10, {wreck, tdm}),        // the wreck name is passed over
      model(40, {global, tank}),      // names not beginning "global_" come first
      model(5, {global}),
      model(8, {jeep}), model(3, {jeep}),  // equal kind and label: by model hash
      model(9, {empty_kind, jeep}),   // a name without a kind is passed over
      model(11, {spaced}),
  };
  const Catalogue c = catalogue_from_scan(n.map, models);
  // Sorted by kind, then label, then model hash, whatever the order of the scan. Unlike people,
  // vehicles that share a kind and label are all kept, so three jeeps are listed as 3, 8 and 9.
  // Model 5 has nothing but its global_ name and is still listed under it.
  EXPECT_EQ(c.vehicles, (std::vector<Vehicle>{
                            {"boat", "global_veh_boat_a", 5},
                            {"heli", "xx_veh_heli_b", 11},
                            {"jeep", "zz_veh_jeep", 3},
                            {"jeep", "zz_veh_jeep", 8},
                            {"jeep", "zz_veh_jeep", 9},
                            {"tank", "vz_veh_tank", 40},
                            {"truck", "xx_veh_truck", 10},
                            {"truck", "xx_veh_truck", 20},
                            {"truck", "xx_veh_truck_01", 30},
                        }));
}

TEST(CatalogueScan, HandWeaponsByTextureThenByModelName) {
  Names n;
  const auto ak = n.add("global_weapon_ak47_body");
  const auto ak_glued = n.add("global_weapon_ak47body");
  const auto ak_exact = n.add("global_weapon_ak47");
  const auto rpg = n.add("global_weapon_rpg_tube");
  const auto gren = n.add("global_weapon_fraggrenade");
  // For the ak47 the candidates are models 2, 3 and 4 with 12, 40 and 40 nodes. The highest count
  // wins, and 4 takes the tie from 3. Models 1 and 5 have more nodes, 90 and 99, but are ruled out
  // before the counts are compared. The last two models have no textures and are found by their
  // own hash, without being small items.
  const std::vector<ScanModel> models = {
      model(1, {ak}, false, false, 90),  // not a small item
      model(2, {ak}, false, true, 12),
      model(3, {ak_exact}, false, true, 40),
      model(4, {rpg, ak}, false, true, 40),  // ties with 3: the later one
      model(5, {ak_glued}, false, true, 99),  // the model name glued to a word is no match
      model(6, {gren}, false, true),
      model(7, {rpg}, false, true, 1),
      model(assets::hash_name("global_weapon_m4"), {}),
      model(assets::hash_name("global_weapon_40mmgrenade"), {}),
  };
  const Catalogue c = catalogue_from_scan(n.map, models);
  using W = HandWeapon;
  // Model 4, chosen for the ak47, is not chosen again for the rpg.
  EXPECT_EQ(c.weapons, (std::vector<std::pair<W, uint32_t>>{
                           {W::Ak47, 4},
                           {W::Rpg, 7},
                           {W::Grenade, 6},
                           {W::Grenade40mm, assets::hash_name("global_weapon_40mmgrenade")},
                           {W::M4, assets::hash_name("global_weapon_m4")},
                       }));
}

TEST(CatalogueScan, ModelFlags) {
  // The box is the minimum corner followed by the maximum corner. Its longest side here is 2, too
  // long for a small item.
  ModelFacts rig{0x800, 0xcbc1eb51, {0, 0, 0, 1, 2, 0.5f}, {7}};
  EXPECT_TRUE(scan_model_of(1, rig).person_rig);
  EXPECT_FALSE(scan_model_of(1, rig).small_item);
  rig.first_node = 0x1;
  EXPECT_FALSE(scan_model_of(1, rig).person_rig);
  rig.first_node.reset();
  EXPECT_FALSE(scan_model_of(1, rig).person_rig);
  // The longest side must be at least 0.05 and below 1.6. The cube with sides of 0.04 has a
  // diagonal of about 0.069 and is refused, so the diagonal is not what is measured. The box with
  // its corners swapped has sides of -1, and the sign is kept, so it is refused too.
  const std::pair<std::array<float, 6>, bool> boxes[] = {
      {{0, 0, 0, 0.05f, 0, 0}, true},  {{0, 0, 0, 0.04f, 0.04f, 0.04f}, false},
      {{0, 0, 0, 1.59f, 0, 0}, true},  {{0, 0, 0, 1.6f, 0, 0}, false},
      {{1, 1, 1, 0, 0, 0}, false},     {{-0.5f, 0, 0, 0.5f, 0, 0}, true},
  };
  for (const auto& [box, small] : boxes)
    EXPECT_EQ(scan_model_of(1, ModelFacts{0, std::nullopt, box, {}}).small_item, small);
}

// Serves blocks from memory and can be told to fail at one index, which lets a test see how the
// scan deals with a source error.
class BlockSource : public CatalogueSource {
 public:
  std::vector<std::vector<uint8_t>> blocks;
  size_t block_count() const override { return blocks.size(); }
  std::expected<std::shared_ptr<const std::vector<uint8_t>>, Error> block(size_t i) override {
    if (i == fail_at) return std::unexpected(Error::msg("block 1 is missing"));
    // Each call hands out its own copy, so a block the scan still holds is not affected when a
    // test adds to the list.
    return std::make_shared<const std::vector<uint8_t>>(blocks[i]);
  }
  // No block index reaches this value, so nothing fails until a test sets it.
  size_t fail_at = SIZE_MAX;
};

// Builds a texture that carries nothing but its name, which is all the scan needs from it.
std::vector<uint8_t> texture(std::string_view name) {
  using namespace assets::testing;
  std::string with_nul(name);
  // Pushed as a character of its own so that the terminator counts in the string's size.
  with_nul.push_back('\0');
  return build_ucfx({ucfx_leaf_text("NAME", with_nul)});
}

TEST(CatalogueScan, ReadsEveryBlockBeforeLookingUpTextures) {
  using assets::testing::BlockEntry;
  // The second field of a BlockEntry, by which the scan tells textures from models.
  const uint32_t kTex = 0xf011157a, kModel = 0x5b724250;
  // The model's facts are carried in its bytes here: the first byte says which texture.
  auto facts = [](assets::Bytes b) -> std::optional<ModelFacts> {
    // Has to come before b[0] is read below; the entry with no bytes ends here.
    if (b.empty()) return std::nullopt;
    return ModelFacts{0x800, 0xcbc1eb51, {}, {b[0] == 1 ? 0x100u : 0x200u}};
  };
  BlockSource src;
  // The models come in the first block and the names of their textures only in the second, so a
  // lookup made block by block would not find them.
  src.blocks.push_back(assets::testing::build_block_directory({
      BlockEntry{50, kModel, 0, {1}},
      BlockEntry{51, kModel, 1, {2}},  // a variant, not the model itself
      BlockEntry{52, kModel, 0, {}},   // fails to read: skipped
      BlockEntry{0x300, kTex, 0, {1, 2, 3}},  // no UCFX: skipped
  }));
  src.blocks.push_back(assets::testing::build_block_directory({
      BlockEntry{0x100, kTex, 0, texture("old_hum_x_1")},
      BlockEntry{0x100, kTex, 0, texture("VZ_HUM_Soldier_01")},  // replaces, lower-cased
      BlockEntry{53, kModel, 0, {2}},
  }));
  auto c = scan_install_catalogue(src, facts);
  ASSERT_TRUE(c) << c.error().report();
  // Model 50 asks for texture 0x100, whose later entry wins and gives vz_hum_soldier; the earlier
  // one would have given old_hum_x. Model 53 asks for 0x200, which no entry names, so it adds
  // nobody.
  EXPECT_EQ(c->people, (std::vector<Person>{{"vz_hum_soldier", 50, true}}));

  // A block that cannot be fetched ends the scan with the source's own message, and no partial
  // catalogue is returned.
  src.fail_at = 1;
  auto failed = scan_install_catalogue(src, facts);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "block 1 is missing");
  src.fail_at = SIZE_MAX;
  // Three bytes are no block directory, and that fails the whole scan, whereas an unreadable entry
  // inside a good directory is only skipped.
  src.blocks.push_back({1, 2, 3});
  EXPECT_FALSE(scan_install_catalogue(src, facts));
  BlockSource none;
  // An install without blocks is no error: the scan succeeds with an empty catalogue.
  EXPECT_EQ(scan_install_catalogue(none, facts), Catalogue{});
}

// A model file the model reader takes: one mesh slot, the given first node, flags and
// materials.
std::vector<uint8_t> model_file(uint32_t first_node, uint32_t flags,
                                std::vector<std::vector<uint32_t>> materials) {
  using namespace assets::testing;
  ModelFixture m;
  m.nodes = {fixture_node(first_node, std::nullopt), fixture_node(0x200, 0)};
  m.flags = flags;
  // Without this, any materials the fixture starts with would come before the given ones and
  // change the texture list.
  m.materials.clear();
  for (auto& textures : materials) m.materials.push_back(fixture_material(std::move(textures)));
  m.segments = {{1, 0, 0x01}};
  // One triangle, reaching from 0 to 1 in x and y. Bounds worked out from its points would differ
  // from the box the test below expects.
  m.geometries = {{0, assets::GeometryKind::Mesh,
                   {GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})}}};
  return m.build();
}

TEST(CatalogueScan, ModelsReadThroughTheModelReader) {
  using assets::testing::BlockEntry;
  const uint32_t kTex = 0xf011157a, kModel = 0x5b724250;
  const auto rig = model_file(0xcbc1eb51, 0x800, {{0x200}, {0x100, 0x300}});
  auto facts = read_model_facts(rig);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->flags, 0x800u);
  EXPECT_EQ(facts->first_node, 0xcbc1eb51u);
  EXPECT_EQ(facts->bounds, (std::array<float, 6>{-1, -2, -3, 1, 2, 3}));  // INFO's box
  // Every material's textures, materials in order.
  EXPECT_EQ(facts->textures, (std::vector<assets::NameHash>{0x200, 0x100, 0x300}));
  EXPECT_FALSE(read_model_facts(std::vector<uint8_t>{1, 2, 3}));

  BlockSource src;
  src.blocks.push_back(assets::testing::build_block_directory({
      BlockEntry{60, kModel, 0, rig},
      BlockEntry{61, kModel, 0, model_file(0x1111, 0, {{0x400}})},
      BlockEntry{62, kModel, 0, {1, 2, 3}},  // not a model: skipped
      BlockEntry{0x100, kTex, 0, texture("vz_hum_soldier_01")},
      BlockEntry{0x200, kTex, 0, texture("skin_face")},
      BlockEntry{0x400, kTex, 0, texture("xx_veh_truck_01")},
  }));
  // Called without a facts function, so the model reader checked above does the reading.
  auto c = scan_install_catalogue(src);
  ASSERT_TRUE(c) << c.error().report();
  // The rig's textures are tried in the order 0x200, 0x100, 0x300. skin_face holds no "_hum_", so
  // the role comes from vz_hum_soldier_01. Model 61 has another first node, is no person, and its
  // truck texture makes it a vehicle.
  EXPECT_EQ(c->people, (std::vector<Person>{{"vz_hum_soldier", 60, true}}));
  EXPECT_EQ(c->vehicles, (std::vector<Vehicle>{{"truck", "xx_veh_truck_01", 61}}));
}

}  // namespace
}  // namespace kq::alpha::catalogue
