/*
 * Runs queries over models, textures and terrain groups and discards the results, comparing none
 * of them with expected values. The model and terrain functions take data that is already parsed,
 * while use_texture parses its bytes first and returns quietly at the first stage that fails.
 */
#include "kq-assets/testing/asset_use.hpp"

#include "kq-assets/model/model_queries.hpp"
#include "kq-assets/model/texture.hpp"
#include "kq-core/text.hpp"

namespace kq::assets::testing {

void use_model(const Model& m) {
  // The range is fixed at levels 0 to 8 whatever the model contains.
  for (std::uint32_t level = 0; level < 9; ++level) (void)lod_complete(m, level);
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    (void)node_model_transform(m.nodes, static_cast<std::uint16_t>(i));
  }
  for (const auto& slot : m.slots) {
    // A slot can be empty, and must be skipped before its groups are reached.
    if (!slot) continue;
    for (const auto& g : slot->groups) {
      for (const auto* list : {&g.ranges, &g.second_ranges}) {
        for (const auto& r : *list) (void)primitive_indices(g, r);
      }
      for (const auto& e : g.declaration) (void)read_vertex_element(g.stream(), e);
      (void)mesh_shape_triangles(g);
      (void)mesh_shape_vertices(g);
    }
  }
  (void)model_id_list(m);
  (void)lod_world_positions(m);
  (void)measure_node_parts(m, 0.5f, 0.5f);
  (void)model_part_points(m);
  (void)vehicle_node_transforms(m);
  if (m.switches) {
    (void)node_visibility(*m.switches, m.nodes, 0);
    (void)node_visibility(*m.switches, m.nodes, 1);
    (void)node_visibility_pair(*m.switches, m.nodes);
    (void)listed_node_mask(*m.switches, m.nodes);
    // A fixed list, not derived from how many nodes or groups the model has.
    const std::vector<std::uint16_t> listed = {0, 1, 2};
    (void)shown_node_hashes(*m.switches, listed);
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
      (void)find_switch_group(*m.switches, static_cast<std::uint16_t>(i));
    }
  }
  if (m.mixer) {
    (void)blend_mask(*m.mixer, 1, 0x77);
    const std::vector<std::uint32_t> listed = {0};
    (void)blend_mask_from_roots(*m.mixer, static_cast<std::uint32_t>(m.nodes.size()), listed,
                                m.nodes);
  }
}

void use_texture(Bytes b, Bytes q0) {
  auto t = read_texture(b);
  // A rejected file still has its error formatted, so the message code runs as well.
  if (!t) {
    (void)kq::display(t.error());
    return;
  }
  for (const auto& mip : resident_mips(*t)) (void)mip_to_rgba8(mip, t->info.format);
  std::array<std::optional<Bytes>, 3> chunks;
  // Only slot 0 is ever filled, and only when the file's first tier entry is nonzero. Slots 1 and
  // 2 stay empty, and a chain that cannot be assembled ends the run below.
  if (t->info.tiers[0] != 0) chunks[0] = q0;
  auto chain = assemble_texture_tiers(*t, chunks);
  if (!chain) return;
  auto mips = chain_mips(*t, *chain);
  if (!mips) return;
  for (const auto& mip : *mips) (void)mip_to_rgba8(mip, t->info.format);
}

void use_terrain_group(const TerrainGroup& g) {
  (void)terrain_positions(g);
  // Covers runs 0 to 3; the further ranges are kept apart from the runs and need their own loop.
  for (std::uint32_t run = 0; run < 4; ++run) {
    for (const auto& r : terrain_range_run(g, run)) (void)terrain_group_indices(g, r);
  }
  for (const auto& r : g.further_ranges) (void)terrain_group_indices(g, r);
}

}  // namespace kq::assets::testing
