/*
 * Fills the draw list with one frame of the streamed world, working in passes whose order matters.
 * Cells go first because their origins decide which far tiles are left out. The walk over placed
 * objects either draws an object or sets a distant tree aside by species, and the later tree pass
 * turns those lists into instanced records. Loose objects are skipped in that walk and drawn from
 * their physics bodies instead. Scatter, sea and inland water close the frame, and the counts go
 * into the world's stats.
 */
#include "kq-engine/stream/world_draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kq-core/fatal.hpp"
#include "kq-engine/model/collider_parts.hpp"
#include "kq-engine/stream/world_open.hpp"

namespace kq::engine {

namespace {

// Planted trees carry entity ids above this; bits 16 to 27 are their species.
constexpr std::uint32_t kLastNonTreeEntity = 0xEFFFFFFF;

// The sort position is passed apart from the matrix because instanced batches draw with an
// identity matrix, which says nothing about where they stand.
render::DrawRecord world_record(const DrawRange& r, render::VertexBufferHandle vb, render::IndexBufferHandle ib,
                                const render::Mat4& world, const std::array<float, 3>& sort) {
  render::DrawRecord d;
  d.indexed = 1;
  d.first = r.first;
  d.count = r.count;
  d.vertex_buffer = vb;
  d.index_buffer = ib;
  d.world = world;
  d.material = r.material;
  d.topology = render::Topology::Triangles;
  d.sort_position = sort;
  d.back_to_front = r.translucent;
  d.pass = kModelPass;
  return d;
}


const PlacedObject& placed_or_stop(const StreamWorld& world, std::uint32_t i) {
  if (i >= world.world->placed.size()) kq::fatal_stop("placed-object index within the placed list");
  return world.world->placed[i];
}

// An upper bound on draw_reach that needs no model bounds, so it can be tested before the model is
// known to be loaded.
float own_limit(const PlacedObject& o, const StreamSettings& s) {
  if (o.draw_distance) return *o.draw_distance;
  return global_distance_flag(o) ? s.object_distance_cap : s.object_distance;
}

void draw_placed_object(StreamWorld& world, render::DrawList& list, std::uint32_t i, const RenderModel& model,
                        const PlacedObject& o, const std::array<float, 3>& camera) {
  const render::Mat4 matrix = object_matrix(o);
  if (!model.ids.empty()) {
    // A batch model is drawn whole except for members that stand in the world as objects of their
    // own and draw themselves.
    draw_model_parts_filtered(list, model, matrix, member_drawn_separately(world, model, i, camera));
    return;
  }
  const std::vector<std::uint8_t>* hide = nullptr;
  bool hidden_rule = false;
  // Wrecked takes precedence over a replacement mask, and the hidden list applies only together
  // with the replacement.
  if (world.wrecked.contains(i)) {
    hide = &model.state_masks[1];
  } else if (model.replacement) {
    hide = &*model.replacement;
    hidden_rule = true;
  } else {
    hide = &model.state_masks[0];
  }
  for (const MeshPart& part : model.parts) {
    const std::uint16_t g = part.node;
    // A nonzero byte hides the node; a node past the end of the mask stays visible.
    if (g < hide->size() && (*hide)[g] != 0) continue;
    if (hidden_rule && g < model.hidden.size() && model.hidden[g] == 1) continue;
    push_part_draws(list, model, part, render::mul(matrix, part.node_transform), std::nullopt);
  }
}

}  // namespace

// A failed instance upload returns at once, so a failure among the far trees also leaves out the
// scatter, the sea and the inland water.
render::RenderResult<void> submit_world_draws(StreamWorld& world, render::Gpu& gpu, render::DrawList& list,
                                              const std::array<float, 3>& camera, const Frustum& frustum) {
  const StreamSettings& s = world.settings;

  // Cells, then the far tiles that no drawn cell covers.
  const auto cell_origins = push_visible_instances(world.cells, list);
  for (const auto& [key, entry] : world.tiles) {
    const TerrainEntry* tile = loaded_value(entry);
    if (!tile) continue;
    const bool under = std::any_of(cell_origins.begin(), cell_origins.end(), [&](const auto& c) {
      return std::fabs(c[0] - tile->origin[0]) < 1.0f && std::fabs(c[2] - tile->origin[2]) < 1.0f;
    });
    if (under && !world.switches.tiles_under) continue;
    const render::Mat4 at = render::translation_matrix(tile->origin[0], tile->origin[1], tile->origin[2]);
    for (const DrawRange& r : tile->ranges) {
      render::push_draw(list, world_record(r, tile->vertex_buffer, tile->index_buffer, at, tile->origin));
    }
  }

  // Placed objects around the camera; far trees collected per species.
  std::uint32_t objects_drawn = 0;
  std::vector<std::vector<std::uint32_t>> species_trees(world.tree_species.size());
  for_each_object_in_tiles(world, camera[0], camera[2], s.object_distance, [&](std::uint32_t i) {
    const PlacedObject& o = placed_or_stop(world, i);
    const float dist = distance3(o.position, camera);
    const auto entry = world.models.find(o.model_key);
    const RenderModel* model = entry == world.models.end() ? nullptr : loaded_value(entry->second);
    if (o.entity > kLastNonTreeEntity && dist <= s.object_distance_cap) {
      // A tree is drawn as a model only when it is near enough and the model is loaded; until then
      // it goes to the far-tree pass. A tree with a hidden model falls through and is dropped by
      // the tests below.
      const bool as_model = dist <= own_limit(o, s) && model;
      if (!as_model && !world.hidden_models.contains(o.model_key)) {
        // An entity of 0xF0051234 gives species 5.
        const std::uint32_t species = (o.entity >> 16) & 0xFFF;
        if (species < species_trees.size()) species_trees[species].push_back(i);
        return;
      }
    }
    if (dist > own_limit(o, s)) return;
    if (world.loose.contains(i) || world.hidden_models.contains(o.model_key) || world.removed.contains(i) || !model) {
      return;
    }
    // The exact reach needs the model's bounds, so it comes after the null check. The negated form
    // drops the object when the distance is NaN.
    if (!(dist <= draw_reach(o, model->bounds, s))) return;
    const auto& b = model->bounds;
    const std::array<float, 3> centre = placed_bounds_centre(o, b);
    // Half the diagonal of the bounds reaches every corner from the centre, and turning the object
    // does not change it.
    const float radius = distance3({b[0], b[1], b[2]}, {b[3], b[4], b[5]}) / 2;
    if (!sphere_in_front_of_plane(frustum, centre, radius)) return;
    // Applies to single models only; a batch is still drawn when its index is in the wrecked set.
    if (model->ids.empty() && world.wrecked.contains(i) && same_masks(*model)) return;
    draw_placed_object(world, list, i, *model, o, camera);
    objects_drawn += 1;
  });

  // Loose pieces, posed by their bodies. Walked in ascending index so that the draws repeat.
  std::vector<std::uint32_t> loose_indices;
  for (const auto& [i, bodies] : world.loose) loose_indices.push_back(i);
  std::sort(loose_indices.begin(), loose_indices.end());
  for (std::uint32_t i : loose_indices) {
    const auto& bodies = world.loose.at(i);
    const PlacedObject& o = placed_or_stop(world, i);
    const auto entry = world.models.find(o.model_key);
    const RenderModel* model = entry == world.models.end() ? nullptr : loaded_value(entry->second);
    const auto shared = world.model_shared.find(o.model_key);
    // Posing needs the collider part set as well as the model, so the object waits until both are
    // there.
    if (!model || shared == world.model_shared.end()) continue;
    bool wreck = false;
    if (world.wrecked.contains(i)) {
      if (same_masks(*model)) continue;
      wreck = true;
    }
    std::vector<render::Mat4> matrices;
    bool near = false;
    for (std::uint32_t body : bodies) {
      const auto m = prop_body_matrix(world.physics, body);
      if (!m) continue;
      render::Mat4 r;
      std::memcpy(r.data(), &(*m)[0][0], sizeof(float) * 16);
      // One piece within the cap is enough to draw the whole object.
      if (distance3({r[12], r[13], r[14]}, camera) <= s.object_distance_cap) near = true;
      matrices.push_back(r);
    }
    // A body without a matrix leaves the list short, and the object is then skipped for this frame
    // rather than posed from an incomplete set.
    if (matrices.size() != bodies.size() || !near) continue;
    const ColliderPartSet& set = *shared->second;
    const render::Mat4 matrix = object_matrix(o);
    const auto nodes = posed_node_matrices(set, matrix, matrices, matrices.size());
    // Either condition gives state 1, and both together still give 1.
    const std::uint8_t state = static_cast<std::uint8_t>((wreck ? 1 : 0) | (set.has_switched_groups ? 1 : 0));
    draw_model_parts_posed(list, *model, matrix, nodes, nodes.size(), state, set.node_mask);
    objects_drawn += 1;
  }
  world.stats.objects_drawn = objects_drawn;

  // Far trees: one instanced record per species part.
  std::uint32_t trees_drawn = 0;
  for (std::size_t sp = 0; sp < world.tree_species.size() && sp < species_trees.size(); ++sp) {
    const auto& mesh = world.tree_species[sp];
    if (!mesh || species_trees[sp].empty()) continue;
    std::vector<render::Mat4> cards, own;
    for (std::uint32_t i : species_trees[sp]) {
      const PlacedObject& o = placed_or_stop(world, i);
      const auto& p = o.position;
      // The tree's position is its base, so the sphere is raised by centre_height to surround the
      // tree.
      if (!sphere_in_front_of_plane(frustum, {p[0], p[1] + mesh->centre_height, p[2]}, mesh->radius)) continue;
      // Yaw that turns the card's +z face towards the camera: with the camera due +x, a is 90
      // degrees and local z maps to world x. The card stays upright because only y is turned
      // about.
      const float a = std::atan2(camera[0] - p[0], camera[2] - p[2]);
      const float c = std::cos(a), sn = std::sin(a);
      cards.push_back({c, 0, -sn, 0, 0, 1, 0, 0, sn, 0, c, 0, p[0], p[1], p[2], 1});
      own.push_back(object_matrix(o));
    }
    // The record below takes its sort position from the first matrix, so an empty list must not
    // get that far.
    if (cards.empty()) continue;
    trees_drawn += static_cast<std::uint32_t>(cards.size());
    for (std::size_t k = 0; k < mesh->parts.size(); ++k) {
      // build_species_mesh puts the cards in part 0. They turn to the camera, while the mesh part
      // after them keeps the tree's own rotation.
      const auto& matrices = k == 0 ? cards : own;
      auto skin = gpu.set_skin(matrices);
      if (!skin) {
        world.stats.far_trees_drawn = trees_drawn;
        return std::unexpected(skin.error());
      }
      // The instance matrices carry the full placement, so the record's own matrix is the
      // identity.
      render::DrawRecord d = world_record(mesh->parts[k], mesh->vertex_buffer, mesh->index_buffer,
                                          render::identity_matrix(), {matrices[0][12], matrices[0][13], matrices[0][14]});
      d.instances = *skin;
      render::push_draw(list, d);
    }
  }
  world.stats.far_trees_drawn = trees_drawn;

  // Scatter around the camera.
  std::uint32_t scatter_drawn = 0;
  // The predicate compares squared distances, so the radius is squared here: 60 becomes 3600.
  const auto visible = object_visible_pred(s.scatter_radius * s.scatter_radius, camera, frustum);
  for (const auto& [cell, entry] : world.scatter) {
    const auto* draws = loaded_value(entry);
    if (!draws) continue;
    for (const ScatterDraw& batch : *draws) {
      std::vector<render::Mat4> shown;
      collect_visible_objects(batch.instances, visible, shown);
      // Skips an upload for nothing and keeps shown[0] below valid.
      if (shown.empty()) continue;
      auto skin = gpu.set_skin(shown);
      if (!skin) {
        world.stats.scatter_drawn = scatter_drawn;
        return std::unexpected(skin.error());
      }
      scatter_drawn += static_cast<std::uint32_t>(shown.size());
      render::DrawRecord d = world_record(DrawRange{0, batch.index_count, batch.material, batch.translucent},
                                          batch.vertex_buffer, batch.index_buffer, render::identity_matrix(),
                                          {shown[0][12], shown[0][13], shown[0][14]});
      d.instances = *skin;
      render::push_draw(list, d);
    }
  }
  world.stats.scatter_drawn = scatter_drawn;

  // The sea follows the camera; the inland water stays put.
  render::push_draw(list, world_record(DrawRange{0, 6, world.sea.material, true}, world.sea.vertex_buffer,
                                       world.sea.index_buffer, render::translation_matrix(camera[0], 0, camera[2]),
                                       {camera[0], s.sea_level, camera[2]}));
  // The inland water's vertices are already in world coordinates, hence the identity matrix. It
  // shares the sea's material and uses the camera itself as sort position, which puts it at
  // distance zero.
  if (world.water) {
    render::push_draw(list, world_record(DrawRange{0, world.water->index_count, world.sea.material, true},
                                         world.water->vertex_buffer, world.water->index_buffer, render::identity_matrix(),
                                         camera));
  }
  return {};
}

}  // namespace kq::engine
