/*
 * Puts two plain box models and their one-colour textures into the archive. box_model builds a
 * closed box from two corners, writes the same corners over the INFO bounds and refers to its
 * texture by hash; add_launcher_models calls it once for each launcher, after adding the texture
 * it names.
 */
#include "kq-assets/testing/island_launchers.hpp"

#include <string>
#include <utility>
#include <vector>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

namespace {

using namespace small_island;

std::vector<std::uint8_t> plain_texture(std::string name, const std::array<std::uint8_t, 3>& c) {
  TextureSpec t;
  t.width = 4;
  t.height = 4;
  t.name = std::move(name);
  return build_texture_file(t, argb_pixels(16, c[0], c[1], c[2], 255));
}

// A closed box from `low` to `high` on the model's one node, in one texture.
std::vector<std::uint8_t> box_model(NameHash texture, Vec3 low, Vec3 high) {
  ModelFixture f;
  f.nodes = {fixture_node(hash_name("launcher_root"), std::nullopt)};
  f.materials = {drawn_material({texture})};
  f.slot_count = 1;
  f.segments.push_back({0, 0, 0x01});
  f.geometries.push_back(
      {0, GeometryKind::Mesh, {closed_box_group(low, {high[0] - low[0], high[1] - low[1], high[2] - low[2]})}});
  std::vector<UcfxNode> nodes = f.top_level();
  for (auto& n : nodes) {
    // The bounds overwrite bytes 4 to 27 in place, so the payload must already hold 28 bytes.
    if (n.tag != tag_of("INFO")) continue;
    ByteWriter w;
    for (float v : {low[0], low[1], low[2], high[0], high[1], high[2]}) w.f32(v);
    const std::vector<std::uint8_t> bounds = w.take();
    std::copy(bounds.begin(), bounds.end(), n.payload.begin() + 4);
  }
  return build_ucfx(nodes);
}

}  // namespace

// The rocket launcher's texture and model share one hash and are told apart by asset type. That is
// why the texture's first argument has a suffix while the texture itself is built with the bare
// name.
void add_launcher_models(WadBuilder& wad) {
  wad.add_asset("global_weapon_rpg_texture", kRpgTexture, "texture", plain_texture("global_weapon_rpg", kRpgColour));
  wad.add_asset("global_weapon_rpg", kRpgModel, "model", box_model(kRpgTexture, {-0.07f, 0, -0.4f}, {0.07f, 0.14f, 0.8f}));
  wad.add_asset("fixture_mgl_texture", kMglTexture, "texture", plain_texture("fixture_mgl_texture", kMglColour));
  wad.add_asset("global_weapon_mgl", kMglModel, "model", box_model(kMglTexture, {-0.08f, 0, -0.2f}, {0.08f, 0.16f, 0.5f}));
}

}  // namespace kq::assets::testing
