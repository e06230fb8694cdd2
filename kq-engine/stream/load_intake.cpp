/*
 * Takes finished loader results, a budgeted share per call, and turns them into things the stream
 * world can draw and collide with. Received results queue in pending_results; a run from its front
 * is moved into a batch, and a visitor sends each result to the terrain, scatter, model or texture
 * path. Those paths create materials and buffers, add physics bodies and settle the entries in the
 * world's maps. Terrain and scatter are stored only while their entry is still pending; otherwise
 * their fresh buffers go back to the renderer. A load error just marks an entry failed, while a
 * renderer error ends the batch.
 */
#include "kq-engine/stream/load_intake.hpp"

#include <cstring>

#include "kq-core/ascii.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/loaded_model_source.hpp"
#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/stream_stats.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-engine/world/name_rules.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::engine {

namespace {

// A material with this bit is not drawn: a terrain range keeps its indices in the buffer but gets
// no DrawRange, and a scatter batch is skipped before upload.
constexpr std::uint16_t kUndrawn = 0x800;

// An invalid element list is a programming error and stops the run, so the two layout functions
// below can keep the result in a static without an error path.
render::VertexLayout make_layout(std::vector<render::LayoutEntry> entries) {
  auto layout = render::vertex_layout_from_elements(entries);
  if (!layout) kq::fatal_stop("valid layout");
  return std::move(*layout);
}

// Built on the first call and shared afterwards. The elements add up to 12 + 12 + 8 + 4 + 16 = 52
// bytes a vertex, which has to agree with how the payload's vertex bytes are packed.
const render::VertexLayout& terrain_layout() {
  static const render::VertexLayout layout = make_layout({{render::Semantic::position(), render::VertexFormat::Float3},
                                                          {render::Semantic::normal(), render::VertexFormat::Float3},
                                                          {render::Semantic::tex_coord(0), render::VertexFormat::Float2},
                                                          {render::Semantic::color(), render::VertexFormat::UByte4N},
                                                          {render::Semantic::tangent(), render::VertexFormat::Float4}});
  return layout;
}

// 12 + 12 + 8 = 32 bytes a vertex, the same eight floats in the same order as build_scatter_batch
// writes them. Change both together.
const render::VertexLayout& scatter_layout() {
  static const render::VertexLayout layout = make_layout({{render::Semantic::position(), render::VertexFormat::Float3},
                                                          {render::Semantic::normal(), render::VertexFormat::Float3},
                                                          {render::Semantic::tex_coord(0), render::VertexFormat::Float2}});
  return layout;
}

// The span points into the vector's own storage, so the vector must outlive it and must not be
// resized meanwhile.
template <class T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& v) {
  return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// An entry marked kTextureMissing gives the same empty answer as no entry at all, so callers need
// one fallback for both.
std::optional<render::TextureHandle> held(const RenderCache& cache, std::uint32_t hash) {
  auto it = cache.textures.find(hash);
  if (it == cache.textures.end() || it->second.alpha_varies == kTextureMissing) return std::nullopt;
  return it->second.handle;
}

Vec3 glm_of(const std::array<float, 3>& v) { return Vec3(v[0], v[1], v[2]); }
// The stored order is x, y, z, w, but the constructor takes w first: the identity {0, 0, 0, 1}
// becomes Quat(1, 0, 0, 0).
Quat glm_of(const QuatXyzw& q) { return Quat(q[3], q[0], q[1], q[2]); }

// Writes only over a pending entry. A missing entry is not created and a settled one is left
// alone, so a late answer can't bring back something the world has let go.
template <class Map>
void store_or_keep(Map& map, std::uint32_t key, typename Map::mapped_type state) {
  auto it = map.find(key);
  if (it != map.end() && is_pending(it->second)) it->second = std::move(state);
}

// Parts with equal key lists share one registered material. A hit returns the stored id without
// building a description at all.
render::RenderResult<render::MaterialId> ground_material(StreamWorld& world, render::Gpu& gpu, RenderCache& cache,
                                                         const CellMaterial::Layered& part) {
  auto keys = ground_key_list(part);
  if (auto it = world.ground_materials.find(keys); it != world.ground_materials.end()) return it->second;
  auto id = register_material(cache, gpu, ground_material_desc(cache, part, world.switches));
  // A failed registration is not remembered, so the next part with the same list tries again.
  if (!id) return id;
  world.ground_materials.emplace(std::move(keys), *id);
  return id;
}

// Serves cells and tiles alike; the kind only picks the map. A load error or an empty index list
// marks the entry failed yet returns success, because an error returned from here would end the
// whole intake.
render::RenderResult<void> apply_terrain(StreamWorld& world, render::Gpu& gpu, RenderCache& cache,
                                         LoadResult::Terrain& r) {
  world.requested.erase(LoadJob{r.kind, r.key});
  auto& map = r.kind == LoadKind::Cell ? world.cells : world.tiles;
  if (!r.payload) {
    log_line(kq::format("terrain: {}", r.payload.error()));
    store_or_keep(map, r.key, FailedEntry{});
    return {};
  }
  TerrainPayload& p = *r.payload;
  if (p.indices.empty()) {
    store_or_keep(map, r.key, FailedEntry{});
    return {};
  }
  // Stays parallel to p.materials, so one range index looks up both lists. Materials are made
  // before the buffers, so an error in this loop leaves no buffer to release.
  std::vector<render::MaterialId> materials;
  for (const CellMaterial& m : p.materials) {
    auto id = m.layered() ? ground_material(world, gpu, cache, std::get<CellMaterial::Layered>(m.v))
                          : material_for_game_material(cache, gpu, std::get<CellMaterial::AsRead>(m.v).material, true);
    if (!id) return std::unexpected(id.error());
    materials.push_back(*id);
  }
  auto vb = gpu.create_vertex_buffer({terrain_layout(), static_cast<std::uint32_t>(p.vertex_count()), 0}, p.vertices);
  if (!vb) return std::unexpected(vb.error());
  auto ib = gpu.create_index_buffer(static_cast<std::uint32_t>(p.indices.size()), render::IndexFormat::U32,
                                    bytes_of(p.indices));
  if (!ib) {
    // The error is the one reported; the buffer made before it must not outlive it.
    (void)gpu.release_vertex_buffer(*vb);
    return std::unexpected(ib.error());
  }
  TerrainEntry entry;
  entry.vertex_buffer = *vb;
  entry.index_buffer = *ib;
  entry.origin = p.origin;
  // Has one slot for each payload range, with nullopt for those not drawn, so the report can match
  // them by position. entry.ranges holds the drawn ones alone and loses that match.
  std::vector<std::optional<DrawRange>> drawn;
  for (const MeshRange& range : p.ranges) {
    if (range.material >= p.materials.size()) {
      drawn.push_back(std::nullopt);
      continue;
    }
    const CellMaterial& m = p.materials[range.material];
    // layered() has to be tested first, since std::get throws when the variant holds the other
    // alternative. A layered part is not tested for the flag.
    if (!m.layered() && (std::get<CellMaterial::AsRead>(m.v).material.flags & kUndrawn)) {
      drawn.push_back(std::nullopt);
      continue;
    }
    const render::MaterialId id = materials[range.material];
    DrawRange d{range.first_index, range.index_count, id, material_is_translucent(cache, id)};
    entry.ranges.push_back(d);
    drawn.push_back(d);
  }
  if (world.switches.log_terrain.contains(r.key)) log_terrain_report(cache, r.key, p, drawn);
  auto it = map.find(r.key);
  // The entry may have been dropped or settled while the load ran. Nothing would refer to the new
  // buffers then, so they are released here, before any body is added.
  if (it == map.end() || !is_pending(it->second)) return release_terrain(gpu, entry);
  // The collision is moved out of the payload, so it can't be read from p afterwards. Terrain is
  // placed by its origin alone, hence the identity rotation.
  if (p.collision) {
    add_object_body(world.physics, collider_owner_of(HitTarget{HitTarget::Cell{r.key}}),
                    std::make_shared<const ModelCollision>(std::move(*p.collision)), glm_of(p.origin), Quat(1, 0, 0, 0));
  }
  it->second = std::move(entry);
  return {};
}

// Builds the buffers of all drawn batches first and stores the list in one go, so the cell never
// holds half its scatter. An answer without batches still settles a pending entry, with an empty
// list.
render::RenderResult<void> apply_scatter(StreamWorld& world, render::Gpu& gpu, RenderCache& cache,
                                         LoadResult::Scatter& r) {
  world.requested.erase(LoadJob{LoadKind::Scatter, r.cell});
  if (!r.batches) {
    log_line(kq::format("scatter {:08x}: {}", r.cell, r.batches.error()));
    store_or_keep(world.scatter, r.cell, FailedEntry{});
    return {};
  }
  std::vector<ScatterDraw> draws;
  // On a renderer error the buffers made for the earlier batches go with it; the error is the
  // one reported.
  auto fail = [&](render::RenderError e, std::optional<render::VertexBufferHandle> vertices = std::nullopt) {
    // The batch in hand is not in draws yet, so the loop below would miss its vertex buffer; it
    // has to be passed in.
    if (vertices) (void)gpu.release_vertex_buffer(*vertices);
    for (const ScatterDraw& d : draws) {
      (void)gpu.release_vertex_buffer(d.vertex_buffer);
      (void)gpu.release_index_buffer(d.index_buffer);
    }
    return render::RenderResult<void>(std::unexpected(std::move(e)));
  };
  for (ScatterBatch& b : *r.batches) {
    if (world.switches.log_foliage) log_scatter_batch(r.cell, b);
    // Comes after the logging, so a batch that isn't drawn is still handed to log_scatter_batch.
    if (b.material.flags & kUndrawn) continue;
    auto id = material_for_game_material(cache, gpu, b.material, false);
    if (!id) return fail(id.error());
    auto vb = gpu.create_vertex_buffer({scatter_layout(), b.vertex_count(), 0}, b.vertices);
    if (!vb) return fail(vb.error());
    auto ib = gpu.create_index_buffer(static_cast<std::uint32_t>(b.indices.size()), render::IndexFormat::U32,
                                      bytes_of(b.indices));
    if (!ib) return fail(ib.error(), *vb);
    // The instances are moved into the draw rather than uploaded here; update_load_stats counts
    // them there later.
    draws.push_back(ScatterDraw{std::move(b.instances), *vb, *ib, static_cast<std::uint32_t>(b.indices.size()), *id,
                                material_is_translucent(cache, *id)});
  }
  auto it = world.scatter.find(r.cell);
  if (it != world.scatter.end() && is_pending(it->second)) {
    it->second = std::move(draws);
    return {};
  }
  // The cell's entry is gone or already settled, so these buffers have no owner and are given
  // back.
  for (const ScatterDraw& d : draws) {
    if (auto rel = gpu.release_vertex_buffer(d.vertex_buffer); !rel) return rel;
    if (auto rel = gpu.release_index_buffer(d.index_buffer); !rel) return rel;
  }
  return {};
}

// The total a template part set is scaled to, from the first waiting object whose class has a
// prop physics template: its mass, else 2000 for a template flagged heavy, else 50.
std::optional<float> template_total(const StreamWorld& world, std::uint32_t key) {
  const auto waiters = world.model_waiters.find(key);
  if (waiters == world.model_waiters.end()) return std::nullopt;
  const auto& props = world.world->tables.prop_physics_templates;
  for (std::uint32_t i : waiters->second) {
    if (i >= world.world->placed.size()) continue;
    // A template with mass 120 gives 120. Without a mass, flag 3 gives 2000 since 3 & 1 is 1, and
    // flag 2 gives 50.
    if (auto it = props.find(world.world->placed[i].template_id); it != props.end())
      return it->second.mass.value_or((it->second.flag & 1) ? 2000.0f : 50.0f);
  }
  return std::nullopt;
}

// By the object's class name.
bool is_ai_collision(const World& world, const PlacedObject& o) {
  // An object whose template has no name is treated as ordinary collision.
  const auto name = world.tables.name_by_id.find(o.template_id);
  return name != world.tables.name_by_id.end() && is_ai_collision_name(name->second);
}

// Adds bodies for the objects waiting on this model: at most one for the model's own collision and
// one for each instance member. They are filed under different owners, Object{i} and Member{i, n},
// so that drop_object_physics can take out either one without the other.
void place_model_bodies(StreamWorld& world, std::uint32_t key, const StreamedModel& m) {
  const auto waiters = world.model_waiters.find(key);
  if (waiters == world.model_waiters.end()) return;
  const bool has_collision = m.collision_kind != kNoCollisionKind && m.model.collision;
  for (std::uint32_t i : waiters->second) {
    const PlacedObject& o = world.world->placed[i];
    const bool ai = is_ai_collision(*world.world, o);
    if (ai && has_collision) {
      log_line(kq::format("collision: object {} at {:.0?}: the AI's alone, not in her way", i, Vec3Form{o.position}));
    }
    const std::uint8_t global = global_distance_flag(o) ? 1 : 0;
    // global is 0 or 1, so only the lowest bit of the kind matters. With the distance flag set, a
    // kind of 2 would give 1 & 2 = 0 and pass, while 3 would give 1 and block the body. The
    // removed test keeps an object that was taken out from turning solid when its model arrives.
    if (has_collision && (global & m.collision_kind) == 0 && !world.removed.contains(i) && !ai) {
      add_object_body(world.physics, collider_owner_of(HitTarget{HitTarget::Object{i}}),
                      std::make_shared<const ModelCollision>(*m.model.collision), glm_of(o.position),
                      glm_of(o.rotation));
    }
    for (std::uint32_t n = 0; n < m.instances.size(); ++n) {
      const InstanceCollision& member = m.instances[n];
      Vec3f position = o.position;
      QuatXyzw rotation = o.rotation;
      // A linked member stands at a place of its own; any other uses the placed object's position
      // and rotation.
      if (const auto* own = std::get_if<InstanceCollision::Linked>(&member.source)) {
        position = own->position;
        rotation = own->rotation;
      }
      // The member may also be in the placed list as an object k of its own. Its body is still
      // filed under Member{i, n}, so the pair is recorded in both directions for lookups starting
      // from k. That happens before the state test: if k is already wrecked, removed, loose or
      // bodiless, the link is kept but no body is added.
      if (const auto sep = world.separately_placed.find(member.id);
          sep != world.separately_placed.end() && sep->second != i) {
        const std::uint32_t k = sep->second;
        world.extra_bodies[k] = {i, n};
        world.layer_pairs[{i, n}] = k;
        if (world.wrecked.contains(k) || world.removed.contains(k) || world.loose.contains(k) ||
            world.bodiless.contains(k)) {
          continue;
        }
      }
      if (!member.collision) continue;
      add_object_body(world.physics, collider_owner_of(HitTarget{HitTarget::Member{i, n}}), member.collision,
                      glm_of(position), glm_of(rotation));
    }
  }
}

// A load error or a model without batches is stored as failed before any collision work. Otherwise
// the collider parts and bodies come first, and the loaded entry is written last, once the render
// model has been prepared.
render::RenderResult<void> apply_model(StreamWorld& world, render::Gpu& gpu, RenderCache& cache, LoadResult::Model& r) {
  world.requested.erase(LoadJob{LoadKind::Model, r.hash});
  if (!r.model) {
    log_line(kq::format("model {:08x}: {}", r.hash, r.model.error()));
    world.models[r.hash] = FailedEntry{};
    return {};
  }
  StreamedModel& m = *r.model;
  if (m.model.batches.empty()) {
    world.models[r.hash] = FailedEntry{};
    return {};
  }
  // placed_object_attachment and knock_object_loose read model_shared, and an object whose model
  // has no entry there can't be knocked loose. Static parts are shared as they are. Template parts
  // must first be scaled to a total, so without a waiting object that has a prop template nothing
  // is stored here.
  if (m.collision_kind != kNoCollisionKind) {
    if (m.static_parts) {
      world.model_shared[r.hash] = m.static_parts;
    } else if (m.template_parts) {
      if (auto total = template_total(world, r.hash)) {
        world.model_shared[r.hash] = std::make_shared<const ColliderPartSet>(instance_node_data(*m.template_parts, *total));
      }
    }
  }
  place_model_bodies(world, r.hash, m);
  if (!m.model.ids.empty() && world.switches.log_batches) log_batch_report(world, r.hash, m.model.ids);
  auto prepared = prepare_render_model(gpu, cache, draw_model_source(m.model, r.hash));
  if (!prepared) return std::unexpected(prepared.error());
  world.models[r.hash] = std::move(*prepared);
  return {};
}

// std::visit needs an overload for each alternative, so a new result kind has to be added here, in
// result_cost and in the counter list of apply_load_results.
render::RenderResult<void> apply_one(StreamWorld& world, render::Gpu& gpu, RenderCache& cache, LoadResult& r) {
  struct Visit {
    StreamWorld& world;
    render::Gpu& gpu;
    RenderCache& cache;
    render::RenderResult<void> operator()(LoadResult::Terrain& t) { return apply_terrain(world, gpu, cache, t); }
    render::RenderResult<void> operator()(LoadResult::Scatter& s) { return apply_scatter(world, gpu, cache, s); }
    render::RenderResult<void> operator()(LoadResult::Model& m) { return apply_model(world, gpu, cache, m); }
    // A texture settles no entry in the world's maps; it goes straight to the cache, with the
    // lowest flag bit passed on.
    render::RenderResult<void> operator()(LoadResult::Texture& t) {
      return upload_texture_once(cache, gpu, t.hash, t.texture, (t.flag & 1) != 0);
    }
  };
  return std::visit(Visit{world, gpu, cache}, r.v);
}

// A result that will not be applied: its key leaves `requested` and its pending entry goes, so
// the streaming update asks for it again.
void free_key(StreamWorld& world, const LoadResult& r) {
  // Only a pending entry is erased. One that has been settled under the same key keeps its buffers
  // and stays.
  auto forget = [&](auto& map, LoadKind kind, std::uint32_t key) {
    world.requested.erase(LoadJob{kind, key});
    if (auto it = map.find(key); it != map.end() && is_pending(it->second)) map.erase(it);
  };
  // A texture matches none of these branches; the caller puts it back in the queue or leaves it
  // out.
  if (const auto* t = std::get_if<LoadResult::Terrain>(&r.v)) {
    forget(t->kind == LoadKind::Cell ? world.cells : world.tiles, t->kind, t->key);
  } else if (const auto* s = std::get_if<LoadResult::Scatter>(&r.v)) {
    forget(world.scatter, LoadKind::Scatter, s->cell);
  } else if (const auto* m = std::get_if<LoadResult::Model>(&r.v)) {
    forget(world.models, LoadKind::Model, m->hash);
  }
}

}  // namespace

render::RenderResult<void> release_terrain(render::Gpu& gpu, const TerrainEntry& e) {
  if (auto r = gpu.release_vertex_buffer(e.vertex_buffer); !r) return r;
  return gpu.release_index_buffer(e.index_buffer);
}


// The first two slots are filled even without a texture, so layers can't slide into them: base 7,
// no second texture and layers 3 and 5 give {7, 0, 3, 5}. Layer order counts, so 5 and 3 make a
// different key.
std::vector<std::uint32_t> ground_key_list(const CellMaterial::Layered& part) {
  std::vector<std::uint32_t> keys = {part.base_texture.value_or(0), part.second_texture.value_or(0)};
  for (const auto& l : part.layers) keys.push_back(l.texture);
  return keys;
}

render::MaterialDesc ground_material_desc(const RenderCache& cache, const CellMaterial::Layered& part,
                                          const StreamSwitches& switches) {
  // The switch takes parts of the ground away: "map" drops both detail and layers, "nodetail" and
  // "nolayers" drop one each, and other values keep both.
  const std::string ground = switches.ground.value_or("");
  const bool no_detail = ground == "map" || ground == "nodetail";
  const bool no_layers = ground == "map" || ground == "nolayers";
  render::MaterialDesc m;
  const auto colour = part.base_texture ? held(cache, *part.base_texture) : std::nullopt;
  m.texture = colour;
  m.clamp = true;
  // White goes with a held base texture; without one the part falls back to a flat green.
  m.color = colour ? render::Rgba{1, 1, 1, 1} : render::Rgba{0.32f, 0.42f, 0.22f, 1};
  if (!no_detail && part.second_texture) {
    if (auto detail = held(cache, *part.second_texture)) m.detail = render::DetailMap{*detail, switches.detail_tile};
  }
  if (!no_layers) {
    for (std::size_t i = 0; i < part.layers.size() && i < 4; ++i) {
      const auto texture = held(cache, part.layers[i].texture);
      // Ends at the first layer whose texture isn't held, so the filled slots have no gap. If the
      // second of three is absent, only the first is used, even though the third is there.
      if (!texture) break;
      const auto& uv = part.layers[i].uv;
      render::TerrainLayer layer;
      layer.uv = {render::Vec4{uv[0], uv[1], uv[2], uv[3]}, render::Vec4{uv[4], uv[5], uv[6], uv[7]}};
      layer.texture = *texture;
      m.layers[i] = layer;
    }
  }
  m.ground = true;
  m.lit = true;
  m.fog = true;
  m.blend = render::BlendMode::opaque();
  return m;
}

// The index weights follow the element widths: 4 bytes for terrain and scatter, whose buffers are
// created as U32, and 2 for models.
std::uint64_t result_cost(const LoadResult& result) {
  struct Visit {
    std::uint64_t operator()(const LoadResult::Terrain& t) const {
      return t.payload ? t.payload->vertices.size() + 4ull * t.payload->indices.size() : 0;
    }
    std::uint64_t operator()(const LoadResult::Model& m) const {
      if (!m.model) return 0;
      std::uint64_t sum = 0;
      for (const auto& b : m.model->model.batches) sum += b.vertex_bytes.size() + 2ull * b.indices.size();
      return sum;
    }
    std::uint64_t operator()(const LoadResult::Scatter& s) const {
      if (!s.batches) return 0;
      std::uint64_t sum = 0;
      // 64 bytes is one matrix of sixteen floats. A batch of 100 vertices at 32 bytes, 300 indices
      // and 10 instances costs 3200 + 1200 + 640 = 5040.
      for (const auto& b : *s.batches) sum += b.vertices.size() + 4ull * b.indices.size() + 64ull * b.instances.size();
      return sum;
    }
    std::uint64_t operator()(const LoadResult::Texture& t) const {
      if (!t.texture) return 0;
      std::uint64_t sum = 0;
      for (const auto& mip : t.texture->mips) sum += mip.size();
      return sum;
    }
  };
  return std::visit(Visit{}, result.v);
}

// Counts the maps from scratch, so entries dropped elsewhere need no bookkeeping of their own.
// Pending entries are in no counter, and the failed total leaves scatter out.
void update_load_stats(StreamWorld& world) {
  auto count = [](const auto& map, auto pred) {
    std::uint32_t n = 0;
    for (const auto& [key, e] : map) n += pred(e) ? 1 : 0;
    return n;
  };
  auto loaded = [](const auto& e) { return loaded_value(e) != nullptr; };
  auto failed = [](const auto& e) { return is_failed(e); };
  WorldStats& s = world.stats;
  s.tiles = count(world.tiles, loaded);
  s.cells = count(world.cells, loaded);
  s.models = count(world.models, loaded);
  s.failed = count(world.tiles, failed) + count(world.cells, failed) + count(world.models, failed);
  // Counts instances, not cells: a cell with two draws of 30 and 12 instances adds 42.
  s.scatter_loaded = 0;
  for (const auto& [key, e] : world.scatter) {
    if (const auto* draws = loaded_value(e)) {
      for (const auto& d : *draws) s.scatter_loaded += static_cast<std::uint32_t>(d.instances.size());
    }
  }
}

render::RenderResult<void> apply_load_results(StreamWorld& world, render::Gpu& gpu, RenderCache& cache) {
  // The channel is emptied even when the budget will take only a few, so the surplus waits in
  // pending_results in arrival order.
  if (world.loader.results) {
    while (auto r = world.loader.results->try_recv()) world.pending_results.push_back(std::move(*r));
  }
  std::size_t taken = 0;
  std::uint64_t spent = 0;
  for (; taken < world.pending_results.size(); ++taken) {
    const std::uint64_t cost = result_cost(world.pending_results[taken]);
    // Stops at the first result that doesn't fit instead of looking for a smaller one, which keeps
    // the order. With a budget of 100, costs of 60, 30 and 20 take the first two. A first cost of
    // 250 is taken alone; after it even a cost of 0 waits, since 250 is over 100.
    if (taken > 0 && spent + cost > world.settings.upload_budget) break;
    spent += cost;
  }
  // Moved out and erased before anything is applied, so the error path can put textures back at
  // the front without meeting results already handled.
  std::vector<LoadResult> batch(std::make_move_iterator(world.pending_results.begin()),
                                std::make_move_iterator(world.pending_results.begin() + static_cast<std::ptrdiff_t>(taken)));
  world.pending_results.erase(world.pending_results.begin(), world.pending_results.begin() + static_cast<std::ptrdiff_t>(taken));
  StreamFrameWork& work = world.last_frame;
  // Counted before applying, so results given up after a renderer error are included, and a
  // texture that goes back is counted again next time.
  work.results_taken += static_cast<std::uint32_t>(batch.size());
  work.bytes_taken += spent;
  for (const LoadResult& r : batch) {
    // Indexed by the variant's alternative, so this order has to match the order of the
    // alternatives in LoadResult.
    std::uint32_t* kinds[] = {&work.terrain_taken, &work.models_taken, &work.scatter_taken, &work.textures_taken};
    ++*kinds[r.v.index()];
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    auto applied = apply_one(world, gpu, cache, batch[i]);
    if (applied) continue;
    // The failing result and those after it are not applied. Their keys are freed so that
    // they are asked for again; textures go back to wait, since the loader sends each once.
    // The failing texture itself gets one more try: a texture that fails twice is left out.
    std::vector<LoadResult> textures;
    for (std::size_t j = i; j < batch.size(); ++j) {
      if (const auto* t = std::get_if<LoadResult::Texture>(&batch[j].v)) {
        // Textures behind the failing one were never tried, so they go back without using up their
        // retry. For the failing one, insert succeeds only if its hash is new, which keeps a bad
        // texture from holding the front of the queue for good.
        if (j > i || world.retried_textures.insert(t->hash).second) textures.push_back(std::move(batch[j]));
      } else {
        free_key(world, batch[j]);
      }
    }
    // They return to the front in their old order, ahead of results that have been waiting behind
    // this batch.
    world.pending_results.insert(world.pending_results.begin(), std::make_move_iterator(textures.begin()),
                                 std::make_move_iterator(textures.end()));
    update_load_stats(world);
    return applied;
  }
  update_load_stats(world);
  return {};
}

}  // namespace kq::engine
