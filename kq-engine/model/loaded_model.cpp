/*
 * Flattens a parsed model into batches of vertices, indices and draw ranges for one level of
 * detail, together with bounds, node visibility, pieces and collision. build_loaded_model walks
 * the segments, and the node bounds it gathers on the way feed the pieces built afterwards.
 * load_model_with_collision wraps it: it parses the asset, then adds collision parts and replaces
 * the piece meshes with those of the PHY2 section. The last functions list the textures of a
 * loaded model and decode single vertex attributes.
 */
#include "kq-engine/model/loaded_model.hpp"

#include <algorithm>
#include <cstring>
#include <map>

#include "kq-assets/archive/half_float.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-assets/model/model_switches.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/model/model_geometry_walk.hpp"

namespace kq::engine {

namespace {

void grow(std::optional<LoadedBounds>& box, const LoadedBounds& by) {
  if (!box) {
    box = by;
    return;
  }
  box->min = glm::min(box->min, by.min);
  box->max = glm::max(box->max, by.max);
}

std::uint16_t instance_number(float w) {
  // Halves away from zero, negatives and NaN to 0, the top clamped.
  return sat_cast<std::uint16_t>(round_half_away(w));
}

// Drops ranges that run past the index list and ranges whose material is flagged as undrawn. A
// range with an unknown material index is kept.
std::vector<LoadedDrawRange> kept_ranges(const assets::Model& model, const assets::PrimitiveGroup& g) {
  std::vector<LoadedDrawRange> out;
  for (const assets::PrimitiveRange& r : g.ranges) {
    // A strip of n triangles takes n + 2 indices, so 4 triangles need 6. The 64-bit count also
    // keeps the sum below from wrapping.
    const std::uint64_t count = std::uint64_t{r.triangle_count} + 2;
    if (r.first_index + count > g.indices.size()) continue;
    if (r.material < model.materials.size() &&
        (model.materials[r.material].flags & kUndrawnMaterialFlag)) {
      continue;
    }
    out.push_back(LoadedDrawRange{r.first_index, static_cast<std::uint32_t>(count), r.material});
  }
  return out;
}

// Rewrites each strip range as triangle lists, one per instance, with the instance number taken
// from the fourth component of the vertex position. Without positions all triangles fall to
// instance 0.
void instanced_indices(const assets::PrimitiveGroup& g, const std::vector<LoadedDrawRange>& ranges,
                       const std::optional<std::vector<assets::VertexValue>>& positions,
                       LoadedBatch& batch) {
  std::vector<std::uint16_t> instance(g.vertex_count, 0);
  if (positions) {
    for (std::size_t v = 0; v < positions->size() && v < instance.size(); ++v) {
      instance[v] = instance_number((*positions)[v][3]);
    }
  }
  for (const LoadedDrawRange& r : ranges) {
    // The map orders the output by instance number: triangles of instances 2, 0, 2 become a range
    // of 3 indices for 0, then one of 6 for 2.
    std::map<std::uint16_t, std::vector<assets::Triangle16>> by_instance;
    for (const auto& t : assets::index_range(g.indices, r.first_index, r.index_count)) {
      // A triangle goes to the instance of its first vertex.
      by_instance[t[0] < instance.size() ? instance[t[0]] : 0].push_back(t);
    }
    for (const auto& [n, tris] : by_instance) {
      const auto first = static_cast<std::uint32_t>(batch.indices.size());
      for (const auto& t : tris) batch.indices.insert(batch.indices.end(), t.begin(), t.end());
      batch.draw_ranges.push_back(
          LoadedDrawRange{first, static_cast<std::uint32_t>(tris.size() * 3), r.material});
      // Stays in step with draw_ranges: entry i is the instance that range i draws.
      batch.instance_numbers.push_back(n);
    }
  }
}

void apply_blend_mask(LoadedModel& out, const assets::Model& model) {
  if (!model.mixer) return;
  const bool used = std::any_of(model.mixer->bones.begin(), model.mixer->bones.end(),
                                [](const assets::MixerBone& b) { return b.present; });
  if (!used) return;
  out.blend = std::make_shared<const assets::MixerData>(*model.mixer);
  const std::vector<std::uint32_t> roots = blend_mask_roots(*out.blend);
  const std::vector<std::uint8_t> mask = assets::blend_mask_from_roots(
      *out.blend, static_cast<std::uint32_t>(model.nodes.size()), roots, model.nodes);
  for (std::vector<std::uint8_t>* hidden : {&out.hidden_state0, &out.hidden_state1}) {
    // The lists are empty for a model without switches, so they are filled up with 0 (shown)
    // first. The OR can only hide more nodes, not show one that the switches hide.
    if (hidden->size() < mask.size()) hidden->resize(mask.size(), 0);
    for (std::size_t i = 0; i < mask.size(); ++i) (*hidden)[i] |= mask[i];
  }
}

}  // namespace

// Picks bones greedily: a bone joins if its matrix entries agree with all those chosen before it.
// The first one tried has nothing to agree with and is taken, so the order of trying affects the
// result.
std::vector<std::uint32_t> blend_mask_roots(const assets::MixerData& blend) {
  const auto n = static_cast<std::uint32_t>(blend.bones.size());
  std::vector<std::uint32_t> chosen;
  const auto relation = [&](std::uint64_t at) -> std::optional<std::uint8_t> {
    // An entry past the matrix is treated as a mismatch, so a short matrix leads to fewer roots.
    if (at >= blend.matrix.size()) return std::nullopt;
    return blend.matrix[at];
  };
  for (std::uint32_t step = 1; step <= n; ++step) {
    const std::uint32_t e = step % n;  // 1, 2, ..., n - 1, then 0
    const bool fits = std::all_of(chosen.begin(), chosen.end(), [&](std::uint32_t k) {
      const auto ke = relation(k + std::uint64_t{e} * n);
      const auto ek = relation(e + std::uint64_t{k} * n);
      return ke && ek && *ke == 1 && *ek != 0;
    });
    if (fits) chosen.push_back(e);
  }
  // Bone 0 is tried last, so the picks can be out of order until sorted.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

LoadedModel build_loaded_model(std::shared_ptr<AssetStore> store, const assets::Model& model,
                               std::uint32_t first_lod) {
  LoadedModel out;
  out.store = std::move(store);
  out.materials = model.materials;
  if (model.switches) {
    out.hidden_state0 = assets::node_visibility(*model.switches, model.nodes, 0);
    out.hidden_state1 = assets::node_visibility(*model.switches, model.nodes, 1);
  }
  // Holds the switches' result alone; the blend mask is added to out.hidden_state0 only after the
  // loop, so it has no effect on the shown bounds.
  const std::vector<std::uint8_t> state0 = out.hidden_state0;
  const std::uint32_t level = choose_collision_lod(model, first_lod);
  const std::vector<Mat4> transforms = model_node_transforms(model);
  std::vector<std::optional<LoadedBounds>> node_bounds(model.nodes.size());
  std::optional<LoadedBounds> shown_bounds;

  for (const assets::ModelSegment& seg : model.segments) {
    // Has to come first: the slot is then indexed and dereferenced without a further check.
    if (!segment_in_lod(model, seg, level)) continue;
    const assets::GeometrySlot& slot = *model.slots[seg.slot];
    const bool model_space = slot.kind == assets::GeometryKind::Skin;
    const bool instanced = slot.kind == assets::GeometryKind::Tiny;
    // A node past the list counts as shown, which covers models without switches, where the list
    // is empty.
    const bool shown = seg.node >= state0.size() || state0[seg.node] == 0;
    for (const assets::PrimitiveGroup& g : slot.groups) {
      const std::uint64_t need = std::uint64_t{g.stride} * g.vertex_count;
      // A group with fewer vertex bytes than stride x count is left out whole, since the copy
      // below takes exactly that many.
      if (g.vertex_data.size() < need) continue;
      LoadedBatch b;
      b.elements = g.declaration;
      b.stride = g.stride;
      b.vertex_count = g.vertex_count;
      b.vertex_bytes.assign(g.vertex_data.begin(), g.vertex_data.begin() + static_cast<std::ptrdiff_t>(need));
      b.not_model_space = model_space ? 0 : 1;
      b.node = seg.node;
      // Skin vertices are used as model-space positions and get identity; others are moved by
      // their node's transform, which the bounds below apply as well.
      b.node_transform = model_space || seg.node >= transforms.size() ? Mat4(1.0f) : transforms[seg.node];
      b.code = instanced ? kInstancedBatchCode : kPlainBatchCode;
      const auto positions = primitive_group_positions(g);
      const std::vector<LoadedDrawRange> ranges = kept_ranges(model, g);
      if (instanced) {
        // Builds a new index list with ranges that point into it, while the other branch keeps the
        // group's own indices and the ranges that match them.
        instanced_indices(g, ranges, positions, b);
      } else {
        b.indices = assets::mesh_shape_indices(g);
        b.draw_ranges = ranges;
        if (model_space) b.triangles = assets::mesh_shape_triangles(g);
      }
      if (positions && !positions->empty()) {
        // Starts inside out, at the float limits, so the first vertex sets both corners.
        LoadedBounds box{Vec3(3.4028235e38f), Vec3(-3.4028235e38f)};
        for (const auto& p : *positions) {
          const Vec3 v(b.node_transform * glm::vec4(p[0], p[1], p[2], 1.0f));
          box.min = glm::min(box.min, v);
          box.max = glm::max(box.max, v);
        }
        b.bounds = box;
        b.centre = (box.min + box.max) * 0.5f;
        // Hidden nodes grow their own box too, as the pieces need it; only shown ones count
        // towards the model's bounds.
        if (seg.node < node_bounds.size()) grow(node_bounds[seg.node], box);
        if (shown) grow(shown_bounds, box);
      }
      out.batches.push_back(std::move(b));
    }
  }
  if (shown_bounds) out.bounds = *shown_bounds;

  if (auto pieces = build_model_pieces(model, node_bounds)) {
    out.pieces = std::make_shared<const ModelPieces>(std::move(*pieces));
  }
  apply_blend_mask(out, model);
  if (model.info.flags & 0x04) out.ids = assets::model_id_list(model);
  if (model.switches && !model.switches->collapse_nodes.empty()) {
    out.listed_nodes = assets::listed_node_mask(*model.switches, model.nodes);
  }
  return out;
}

std::expected<LoadedModel, AssetError> load_model_with_collision(const ModelBytes& asset,
                                                                 std::shared_ptr<AssetStore> store,
                                                                 std::uint32_t first_lod) {
  auto model = load_model_asset(asset);
  if (!model) return std::unexpected(std::move(model.error()));
  LoadedModel out = build_loaded_model(std::move(store), *model, first_lod);
  std::optional<assets::Bytes> phy2;
  // An asset that fails to parse here, or has no such section, leaves phy2 empty and loading goes
  // on.
  if (auto tree = assets::parse_ucfx(asset.bytes)) phy2 = assets::find_section(*tree, "PHY2");
  out.collision = build_collision_parts(*model, phy2, first_lod, std::nullopt);
  if (out.pieces) {
    ModelPieces pieces = *out.pieces;  // copied: the shared record stays as it was
    pieces.piece_meshes.clear();
    for (NodePieceMesh& m : phy2_piece_meshes(*model, phy2)) {
      // The group is looked up in the copy, whose other fields are still intact; only its meshes
      // were cleared.
      pieces.piece_meshes.push_back(
          PieceMesh{removing_group_of(pieces, m.node), std::move(m.vertices), std::move(m.triangles)});
    }
    out.pieces = std::make_shared<const ModelPieces>(std::move(pieces));
  }
  return out;
}

std::vector<LoadedTextureRef> model_texture_ref_list(const LoadedModel& model) {
  std::vector<LoadedTextureRef> refs;
  for (const assets::MaterialRecord& m : model.materials) {
    // Bit 0 of the material's flags travels with each of its texture keys.
    for (std::uint32_t key : m.textures) refs.emplace_back(key, static_cast<std::uint8_t>(m.flags & 1u));
  }
  return refs;
}

std::vector<LoadedTextureRef> model_texture_refs(const LoadedModel& model) {
  std::vector<LoadedTextureRef> refs = model_texture_ref_list(model);
  // Sorted first because unique only drops neighbours. A key used with both flag values stays as
  // two entries.
  std::sort(refs.begin(), refs.end());
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  return refs;
}

std::optional<Vec3> read_vertex_attribute(std::span<const std::uint8_t> bytes,
                                          std::uint32_t vertex, std::uint32_t stride,
                                          std::uint32_t offset, std::uint32_t format,
                                          std::uint32_t components) {
  const bool wide = format >= 1 && format <= 3;
  const bool half = format == 7 || format == 8;
  if (!wide && !half) return std::nullopt;
  // Two components leave z at 0; any other count reads three.
  const std::uint32_t read = components == 2 ? 2 : 3;
  const std::uint64_t size = wide ? 4 : 2;
  // Vertex 2 with stride 32 and offset 12 starts at byte 76, and three floats then need 88 bytes.
  // The 64-bit sum cannot wrap before the range check.
  const std::uint64_t at = std::uint64_t{offset} + std::uint64_t{vertex} * stride;
  if (at + size * read > bytes.size()) return std::nullopt;
  Vec3 v(0.0f);
  for (std::uint32_t c = 0; c < read; ++c) {
    const std::uint8_t* p = bytes.data() + at + size * c;
    if (wide) {
      // Copied bytewise because the offset need not be aligned for a float.
      std::memcpy(&v[static_cast<int>(c)], p, 4);
    } else {
      v[static_cast<int>(c)] = assets::half_to_f32(static_cast<std::uint16_t>(p[0] | p[1] << 8));
    }
  }
  return v;
}

}  // namespace kq::engine
