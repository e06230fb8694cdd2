// Terrain files: patch files and single-group geometry files, with every query of their
// groups, and the material UV transforms.
#include "kq-assets/model/terrain.hpp"

#include "kq-assets/testing/asset_use.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  const auto patches = read_terrain(bytes);
  if (const auto* t = kq::testing::value_or_texts(patches)) {
    (void)first_nested_item(t->materials);
    for (const auto& p : t->patches) {
      for (const auto& g : p.groups) testing::use_terrain_group(g);
    }
  }
  const auto geometry = read_terrain_geometry(bytes);
  if (const auto* t = kq::testing::value_or_texts(geometry)) testing::use_terrain_group(t->group);
  if (size > 0)
    (void)kq::testing::value_or_texts(read_material_uv_transforms(bytes.subspan(1), data[0] % 8));
  return 0;
}
