// The install catalogue scanned from a real archive file through the asset store.
#include <gtest/gtest.h>

#include <fstream>

#include "kq-alpha/settings/cache.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::catalogue {
namespace {

namespace kt = assets::testing;

std::vector<uint8_t> texture(std::string_view name) {
  std::string with_nul(name);
  with_nul.push_back('\0');
  return kt::build_ucfx({kt::ucfx_leaf_text("NAME", with_nul)});
}

// The only link to a name is texture 0x400, so the kind and label expected below have to come from
// the other block.
std::vector<uint8_t> truck_model() {
  kt::ModelFixture m;
  m.nodes = {kt::fixture_node(0x1111, std::nullopt)};
  m.materials = {kt::fixture_material({0x400})};
  m.segments = {{0, 0, 0x01}};
  m.geometries = {{0, assets::GeometryKind::Mesh,
                   {kt::GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})}}};
  return m.build();
}

void write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the bytes are written
  // out before the archive is opened.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(CatalogueStore, ScansTheOpenedArchiveThroughTheCache) {
  testing::TempDir dir;
  // Kept for the whole test: the broken block is added later to these same two, which makes it
  // block 2.
  kt::WadBuilder wad;
  kt::WadBlockSpec models;
  models.path = "models\\trucks";
  models.entries = {kt::BlockEntry{61, 0x5b724250, 0, truck_model()}};
  wad.add_block(std::move(models));
  kt::WadBlockSpec textures;
  textures.path = "textures\\trucks";
  textures.entries = {kt::BlockEntry{0x400, 0xf011157a, 0, texture("xx_veh_truck_01")}};
  wad.add_block(std::move(textures));
  write(dir.path() / "data" / "vz.wad", wad.build());

  auto store = engine::open_game_archive(engine::resolve_data_dir(dir.path()).value());
  ASSERT_TRUE(store);
  auto c = scan_install_catalogue(*store);
  ASSERT_TRUE(c) << c.error().report();
  EXPECT_EQ(c->vehicles, (std::vector<Vehicle>{{"truck", "xx_veh_truck_01", 61}}));
  // Both blocks went through the store and stay cached for the readers after the scan.
  EXPECT_EQ(store->clock(), 2u);
  EXPECT_TRUE(store->is_cached(0));
  EXPECT_TRUE(store->is_cached(1));

  // A block that does not decode ends the scan with the store's error.
  kt::WadBlockSpec broken;
  broken.path = "broken";
  broken.container = std::vector<uint8_t>(64, 0xEE);
  wad.add_block(std::move(broken));
  write(dir.path() / "data" / "vz.wad", wad.build());
  auto again = engine::open_game_archive(engine::resolve_data_dir(dir.path()).value());
  // Opening still succeeds with the broken block in the archive; the failure shows only when the
  // scan asks for that block.
  ASSERT_TRUE(again);
  auto failed = scan_install_catalogue(*again);
  ASSERT_FALSE(failed);
  // The scan's message is compared with what the store itself says about block 2, so the test does
  // not depend on the wording. The store is moved out of its result to be asked directly.
  engine::AssetStore probe = std::move(*again);
  EXPECT_EQ(failed.error().message(), kq::display(probe.cache_lookup(2).error()));
}

}  // namespace
}  // namespace kq::alpha::catalogue
