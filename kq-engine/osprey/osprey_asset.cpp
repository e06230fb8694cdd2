/*
 * Packs the aircraft's node meshes and materials into the draw record that model preparation
 * takes, and has it prepared for rendering. osprey_materials numbers the batches made from the
 * meshes, and osprey_draw_source turns them into byte buffers with index ranges and a placement.
 * Both build functions hand that source to prepare_render_model and share one finishing step,
 * which adds the node matrices and the proprotor spin groups or passes the error on.
 */
#include "kq-engine/osprey/osprey_asset.hpp"

#include "kq-assets/archive/hash.hpp"

namespace kq::engine {
namespace {

// Both are column-major with the translation in the fourth column.
render::Mat4 to_render(const Mat4& m) {
  render::Mat4 r{};
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 4; ++k) r[4 * c + k] = m[c][k];
  }
  return r;
}

GameMaterial textured(std::string_view name, std::vector<std::uint32_t> textures, float specular,
                      float opacity, float power, std::string_view technique,
                      std::string_view surface, std::uint16_t flags) {
  GameMaterial m;
  m.textures = std::move(textures);
  m.first_value = assets::hash_name(name);
  for (int i = 0; i < 3; ++i) {
    m.constants[i] = 1.0f;
    m.constants[3 + i] = specular;
    m.constants[6 + i] = 1.0f;
  }
  m.constants[12] = opacity;
  m.constants[13] = power;
  m.constants[22] = m.constants[23] = 1.0f;  // as in every generated material record
  m.technique = assets::hash_name(technique);
  m.last_value = assets::hash_name(surface);
  m.flags = flags;
  return m;
}

}  // namespace

// Entry i serves material group i: group 5 draws with the glass entry and group 8 with the last
// one. Reordering this list without osprey_material_group would put materials on the wrong parts.
std::array<GameMaterial, kOspreyMaterialGroups> osprey_render_materials() {
  return {
      osprey_technique_for("v22_paint", {0.30f, 0.31f, 0.20f}, 0.14f, 36),
      osprey_technique_for("v22_paint_light", {0.38f, 0.39f, 0.27f}, 0.14f, 36),
      osprey_technique_for("v22_trim", {0.09f, 0.10f, 0.09f}, 0.12f, 30),
      osprey_technique_for("v22_blades", {0.12f, 0.13f, 0.12f}, 0.10f, 20),
      osprey_technique_for("v22_tyres", {0.04f, 0.04f, 0.04f}, 0.02f, 8),
      textured("v22_glass", {0xB2A5CEF7, 0xDF410436, 0xA3CD72A7}, 0.6f, 0.55f, 55, "TqDiffSpecFP",
               "GLASS", 129),
      osprey_technique_for("v22_light_red", {0.72f, 0.08f, 0.06f}, 0.30f, 40),
      osprey_technique_for("v22_light_green", {0.12f, 0.58f, 0.20f}, 0.30f, 40),
      textured("v22_up_logo", {0x5D46E3F1, 0, 0}, 0.05f, 1.0f, 16, "TqDiffFP", "METAL", 128),
  };
}

std::vector<std::pair<std::uint32_t, OspreyBatch>> osprey_materials(
    std::span<const OspreyNodeMesh> meshes, std::uint32_t first) {
  std::vector<std::pair<std::uint32_t, OspreyBatch>> out;
  std::uint32_t number = first;
  for (const OspreyNodeMesh& mesh : meshes) {
    if (auto batch = osprey_vertex_layout(number, mesh))
      out.emplace_back(number, std::move(*batch));
    // The number also advances past skipped meshes, so with first at 0 it stays equal to the node
    // index. If mesh 1 were empty, meshes 0 and 2 would still get 0 and 2.
    ++number;
  }
  return out;
}

DrawModelSource osprey_draw_source() {
  const OspreyData& d = build_osprey_data();
  const auto meshes = build_osprey_model();
  DrawModelSource src;
  // The batches live in a temporary that lasts for the whole loop, so their buffers can be moved
  // out. Indices, ranges, matrix and centre are not moved and can still be read afterwards.
  for (auto& [node, batch] : osprey_materials(meshes, 0)) {
    DrawGeometry g;
    g.layout = std::move(batch.layout);
    g.vertices = std::move(batch.vertices);
    g.indices.reserve(batch.indices.size() * 2);
    for (std::uint16_t i : batch.indices) {
      // Each index is written low byte first, so 0x0123 becomes 0x23, 0x01. This is why the
      // reserve doubles the count, and it has to agree with the U16 format set below.
      g.indices.push_back(static_cast<std::uint8_t>(i & 0xFF));
      g.indices.push_back(static_cast<std::uint8_t>(i >> 8));
    }
    g.index_format = render::IndexFormat::U16;
    for (const OspreyIndexRange& r : batch.ranges) g.groups.push_back({r.first, r.count, r.group});
    g.node_transform = to_render(batch.rest_matrix);
    g.centre = {batch.centre.x, batch.centre.y, batch.centre.z};
    g.node = static_cast<std::uint16_t>(node);
    src.geometries.push_back(std::move(g));
  }
  const auto materials = osprey_render_materials();
  src.materials.assign(materials.begin(), materials.end());
  src.key = kOspreyModelKey;
  src.bounds = {d.bounds.min.x, d.bounds.min.y, d.bounds.min.z,
                d.bounds.max.x, d.bounds.max.y, d.bounds.max.z};
  return src;
}

namespace {

render::RenderResult<OspreyAsset> finish(render::RenderResult<RenderModel> model) {
  // A failed preparation is returned with its error unchanged, before any asset is built.
  if (!model) return std::unexpected(model.error());
  const OspreyData& d = build_osprey_data();
  OspreyAsset asset;
  asset.model = std::move(*model);
  asset.node_matrices = d.node_matrices;
  // The rig's proprotor groups: one rule for what spins, whichever product asks.
  asset.spin_groups = build_osprey_nodes("helicopter", "", kOspreyModelKey).spin_groups;
  return asset;
}

}  // namespace

render::RenderResult<OspreyAsset> build_osprey_asset(render::Gpu& gpu, RenderCache& cache) {
  return finish(prepare_render_model(gpu, cache, osprey_draw_source()));
}

render::RenderResult<OspreyAsset> build_osprey_asset(render::Gpu& gpu, RenderCache& cache,
                                                     const MaterialSwitches& switches) {
  return finish(prepare_render_model(gpu, cache, osprey_draw_source(), switches, false));
}

}  // namespace kq::engine
