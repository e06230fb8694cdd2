/*
 * Builds the StreamWorld that streaming and drawing work on. open_world reads the archive into a
 * shared, constant World, uploads the island-wide textures, turns the water grid into a mesh,
 * starts the asset loader and indexes the placed objects by entity, tile and model. It then makes
 * the sea, sets up physics and settings, and queues the far tiles for loading. Archive, loader and
 * GPU errors end the open, while an unreadable island texture or water grid is logged and done
 * without. The species mesh builder makes the card-and-mesh buffers that the far-tree pass of the
 * world draw expects.
 */
#include "kq-engine/stream/world_open.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/model/render_switches.hpp"
#include "kq-engine/world/build_world.hpp"
#include "kq-engine/world/foliage.hpp"
#include "kq-engine/world/small_readers.hpp"
#include "kq-engine/world/stream_update_steps.hpp"
#include "kq-engine/world/terrain_cell.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::engine {

namespace {

constexpr std::uint32_t kWorldTextureLimit = 512;
// The quad reaches this far to each side of its centre, so it is 20000 units across.
constexpr float kSeaHalfSize = 10000.0f;
// Slots as sea_material reads them: 0 and 1 reflection, 2 and 3 specular, 4 both direct and
// ambient light, 5 sky, 6 waves, 7 fade. KQ_SEA gives its numbers in the same order.
constexpr std::array<float, 8> kSeaDefaults = {1.0f, 0.02f, 150.0f, 2.5f, 0.7f, 0.7f, 1.0f, 8.0f};

// The span only borrows the vector's storage, so the vector must stay alive and unchanged while
// the bytes are in use.
template <class T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& v) {
  return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

struct Buffers {
  render::VertexBufferHandle vertices;
  render::IndexBufferHandle indices;
};

render::RenderResult<Buffers> upload_mesh(render::Gpu& gpu, const render::VertexLayout& layout,
                                          const std::vector<float>& vertices, const std::vector<std::uint32_t>& indices) {
  // The vertex count comes from the byte size: 32 floats are 128 bytes, which at a stride of 32
  // makes 4 vertices.
  const auto count = static_cast<std::uint32_t>(vertices.size() * sizeof(float) / layout.stride);
  auto vb = gpu.create_vertex_buffer({layout, count, 0}, bytes_of(vertices));
  if (!vb) return std::unexpected(vb.error());
  auto ib = gpu.create_index_buffer(static_cast<std::uint32_t>(indices.size()), render::IndexFormat::U32, bytes_of(indices));
  if (!ib) return std::unexpected(ib.error());
  return Buffers{*vb, *ib};
}

std::optional<render::TextureHandle> cached_handle(const RenderCache& cache, std::uint32_t hash) {
  auto it = cache.textures.find(hash);
  // An entry marked as missing counts as no texture, so its handle is not passed on.
  if (it == cache.textures.end() || it->second.alpha_varies == kTextureMissing) return std::nullopt;
  return it->second.handle;
}

// A texture the whole island uses: a load failure is logged and the open goes on.
render::RenderResult<void> island_texture(AssetStore& store, RenderCache& cache, render::Gpu& gpu,
                                          std::string_view name, std::string_view what) {
  const std::uint32_t hash = assets::hash_name(name);
  auto texture = load_texture(store, hash, kWorldTextureLimit);
  if (!texture) {
    log_line(kq::format("{} texture {:08x}: {}", what, hash, texture.error()));
    return {};
  }
  return upload_texture_once(cache, gpu, hash, *texture);
}

// Takes the first asset of the water grid type. If that one cannot be read or parsed the search
// ends there, and the island opens without a grid. The grid is shared so that the physics world
// can hold it too.
std::optional<std::shared_ptr<const assets::WaterGrid>> read_island_water(AssetStore& store) {
  const auto& tables = store.archive;
  for (const auto& a : tables.assets) {
    // The type index comes from the archive, so it is checked against the type table before use.
    if (a.type_index >= tables.types.size() || tables.types[a.type_index] != kWaterGridType) continue;
    auto bytes = read_asset_bytes(store, a.name, kWaterGridType);
    if (!bytes) {
      log_line(kq::format("water heights {:08x}: {}", a.name, bytes.error()));
      return std::nullopt;
    }
    auto grid = assets::read_water_grid(*bytes);
    if (!grid) {
      log_line(kq::format("water heights {:08x}: {}", a.name, grid.error()));
      return std::nullopt;
    }
    return std::make_shared<const assets::WaterGrid>(std::move(*grid));
  }
  return std::nullopt;
}

render::VertexLayout sea_layout() {
  auto layout = render::vertex_layout_from_elements({{render::Semantic::position(), render::VertexFormat::Float3},
                                                     {render::Semantic::normal(), render::VertexFormat::Float3},
                                                     {render::Semantic::tex_coord(0), render::VertexFormat::Float2}});
  // The elements are fixed in the code, so a refusal here cannot come from game data, and the
  // program stops.
  if (!layout) kq::fatal_stop("valid layout");
  return std::move(*layout);
}

}  // namespace

void display_fmt(std::string& out, const WorldOpenError& e) {
  std::visit([&](const auto& err) { out += kq::display(err); }, e.v);
}

// Tiles are 200 units wide. Rounding down instead of towards zero keeps tile 0 from being double
// width: 50 gives 0 and -50 gives -1.
std::int32_t tile_coordinate(float v) { return sat_cast<std::int32_t>(std::floor(v / 200.0f)); }

// Files the object twice, in the tile's plain list and in its run for the model. Both must hold
// the same objects, so anything that moves an object between tiles has to change both.
void place_in_tile(StreamWorld& world, const PlacedObject& p, std::uint32_t index) {
  const TileKey tile{tile_coordinate(p.position[0]), tile_coordinate(p.position[2])};
  world.tile_objects[tile].push_back(index);
  // A tile holds a handful of models, so a walk finds the run.
  auto& runs = world.tile_models[tile];
  auto run = std::find_if(runs.begin(), runs.end(), [&](const TileModelRun& r) { return r.model_key == p.model_key; });
  // Inserting may move the runs in memory, so the iterator is taken from the insert and not kept
  // from before it.
  if (run == runs.end()) run = runs.insert(runs.end(), TileModelRun{p.model_key, {}});
  run->objects.push_back(index);
}

// Corners must go round the edge in order, because the two triangles share the diagonal from
// corner 0 to corner 2. A vertex is 8 floats, so the second quad starts at 4 and adds 4, 5, 6, 4,
// 6, 7.
void WaterQuads::add_quad(const std::array<std::array<float, 3>, 4>& corners) {
  const auto b = static_cast<std::uint32_t>(vertices.size() / 8);
  for (const auto& c : corners) vertices.insert(vertices.end(), {c[0], c[1], c[2], 0, 0, 0, 0, 0});
  indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

WaterQuads water_quads(const assets::WaterGrid& grid, float sea_level) {
  WaterQuads out;
  for (std::uint32_t row = 0; row < grid.rows; ++row) {
    for (std::uint32_t col = 0; col < grid.columns; ++col) {
      const auto h = assets::water_cell_corners(grid, col, row);
      if (!h) continue;
      // A cell gets a quad only if some corner rises more than half a unit above the sea; lower
      // ones are left to the sea sheet. With the sea at 0, corners of 0.2, 0.3, 0.4 and 0.6 are
      // kept, and four of 0.5 are not.
      if (!std::any_of(h->begin(), h->end(), [&](float v) { return v > sea_level + 0.5f; })) continue;
      const float x0 = grid.origin_x + static_cast<float>(col) * grid.cell_size, x1 = x0 + grid.cell_size;
      const float z0 = grid.origin_z + static_cast<float>(row) * grid.cell_size, z1 = z0 + grid.cell_size;
      // Heights 0 to 3 belong to (x0, z0), (x1, z0), (x1, z1) and (x0, z1), the round that
      // add_quad needs.
      out.add_quad({{{x0, (*h)[0], z0}, {x1, (*h)[1], z0}, {x1, (*h)[2], z1}, {x0, (*h)[3], z1}}});
    }
  }
  return out;
}

std::optional<std::array<float, 5>> parse_moat(const std::optional<std::string>& value) {
  // An unset, empty or "off" value is a normal way to have no moat and is not logged; a wrong
  // count of numbers is.
  if (!value || value->empty() || *value == "off") return std::nullopt;
  const auto numbers = parse_number_list(*value);
  if (numbers.size() != 5) {
    log_line("KQ_MOAT: expected x0,z0,x1,z1,h");
    return std::nullopt;
  }
  return std::array<float, 5>{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
}

std::array<float, 8> parse_sea(const std::optional<std::string>& value) {
  std::array<float, 8> s = kSeaDefaults;
  if (!value) return s;
  const auto numbers = parse_number_list(*value);
  // Fewer than four numbers are ignored altogether. Four replace the first four defaults and leave
  // 0.7, 0.7, 1 and 8 for the rest, and numbers past the eighth are dropped.
  if (numbers.size() < 4) return s;
  for (std::size_t i = 0; i < std::min<std::size_t>(numbers.size(), 8); ++i) s[i] = numbers[i];
  return s;
}

render::MaterialDesc sea_material(std::optional<render::TextureHandle> foam, const std::array<float, 8>& s) {
  render::MaterialDesc m;
  // Empty when the foam failed to load; the sea then has a material without a texture.
  m.texture = foam;
  m.color = {0.05f, 0.2f, 0.3f, 1.0f};
  m.blend = render::BlendMode::translucent();
  m.double_sided = true;
  m.lit = true;
  m.fog = true;
  m.water = true;
  m.specular = render::Specular{std::nullopt, {s[3], s[3], s[3]}, s[2]};
  m.reflection = render::Reflection{s[0], s[1]};
  m.direct = {s[4], s[4], s[4]};
  m.ambient = {s[4], s[4], s[4]};
  m.water_sky = s[5];
  m.water_waves = s[6];
  m.water_fade = s[7];
  return m;
}

// Puts cards and optional mesh into one vertex and index buffer, as one draw range apiece. The
// card range must stay first, since the far-tree pass picks its matrices by part number. An empty
// result means that the species has no usable card, even if it has a mesh.
render::RenderResult<std::optional<SpeciesMesh>> build_species_mesh(render::Gpu& gpu, RenderCache& cache,
                                                                     const SpeciesCards& species) {
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
  float h = 0.0f;
  // The limits start inverted so that the first card sets both.
  float ylo = std::numeric_limits<float>::max(), yhi = -std::numeric_limits<float>::max();
  for (const auto& c : species.cards) {
    const auto [x0, y0, x1, y1, u0, v0, u1, v1] = c;
    // Drops cards with no area or with swapped edges, and through the negation those with NaN
    // edges.
    if (!(x1 > x0 && y1 > y0)) continue;
    const auto b = static_cast<std::uint32_t>(vertices.size() / 8);
    // The card lies in the plane z = 0 with its normal along +z, which is the side that the
    // far-tree pass turns to the camera.
    vertices.insert(vertices.end(), {x0, y0, 0, 0, 0, 1, u0, v0, x1, y0, 0, 0, 0, 1, u1, v0,  //
                                     x1, y1, 0, 0, 0, 1, u1, v1, x0, y1, 0, 0, 0, 1, u0, v1});
    // Both windings, so the cards show from either side.
    indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 1, b, b + 2, b + 3, b, b + 3, b + 2});
    // The card turns about the vertical axis, so its farthest x in either direction is the
    // horizontal reach at any angle.
    h = std::max({h, std::fabs(x0), std::fabs(x1)});
    ylo = std::min(ylo, y0);
    yhi = std::max(yhi, y1);
  }
  // Leaves before any material is made or buffer uploaded. It also keeps the inverted limits out
  // of the sphere computed below.
  if (indices.empty()) return std::nullopt;
  SpeciesMesh out;
  auto card_material = material_for_game_material(cache, gpu, species.card_material, false);
  if (!card_material) return std::unexpected(card_material.error());
  out.parts.push_back(DrawRange{0, static_cast<std::uint32_t>(indices.size()), *card_material,
                                material_is_translucent(cache, *card_material)});
  if (!species.mesh_indices.empty() && species.mesh_material) {
    // The mesh follows the cards in the same buffers. Two cards take 8 vertices and 24 indices, so
    // base is 8 and first is 24.
    const auto base = static_cast<std::uint32_t>(vertices.size() / 8);
    const auto first = static_cast<std::uint32_t>(indices.size());
    for (const auto& [u, v, x, y, z] : species.mesh_vertices) {
      // The source order is u, v, x, y, z, while the buffer wants position, normal, then texture
      // coordinates. The normal is left at zero.
      vertices.insert(vertices.end(), {x, y, z, 0, 0, 0, u, v});
      h = std::max(h, std::sqrt(x * x + z * z));
      ylo = std::min(ylo, y);
      yhi = std::max(yhi, y);
    }
    const auto count = static_cast<std::uint32_t>(species.mesh_vertices.size());
    // Stops before an incomplete last triangle: 7 indices make 2 triangles.
    for (std::size_t t = 0; t + 2 < species.mesh_indices.size(); t += 3) {
      const std::array<std::uint32_t, 3> at = {static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t + 1),
                                               static_cast<std::uint32_t>(t + 2)};
      // Indices are checked against the mesh's own vertex count, before the base is added. With 10
      // vertices an index of 10 drops the triangle, which would otherwise read past the buffer.
      if (species.mesh_indices[t] >= count || species.mesh_indices[t + 1] >= count ||
          species.mesh_indices[t + 2] >= count) {
        continue;
      }
      const auto tri = triangle_with_base(at, species.mesh_indices, base);
      indices.insert(indices.end(), {tri[0], tri[1], tri[2], tri[0], tri[2], tri[1]});
    }
    auto mesh_material = material_for_game_material(cache, gpu, *species.mesh_material, false);
    if (!mesh_material) return std::unexpected(mesh_material.error());
    out.parts.push_back(DrawRange{first, static_cast<std::uint32_t>(indices.size()) - first, *mesh_material,
                                  material_is_translucent(cache, *mesh_material)});
  }
  auto buffers = upload_mesh(gpu, terrain_vertex_layout(), vertices, indices);
  if (!buffers) return std::unexpected(buffers.error());
  out.vertex_buffer = buffers->vertices;
  out.index_buffer = buffers->indices;
  // The sphere is centred on the tree's axis at mid-height and encloses the vertices at any turn.
  // With heights from 0 to 12 and a reach of 2.5, the centre is at 6 and the radius is 6.5.
  out.centre_height = (ylo + yhi) / 2.0f;
  const float half = (yhi - ylo) / 2.0f;
  out.radius = std::sqrt(h * h + half * half);
  return out;
}

std::expected<StreamWorld, WorldOpenError> open_world(const GameInstall& install, render::Gpu& gpu,
                                                      RenderCache& cache, const StreamSettings& settings,
                                                      const WorldOpenOptions& options) {
  // Callers can supply their own switches, loader thread starter and clock; these defaults apply
  // where an option is empty.
  const SwitchGetter get = options.switches ? options.switches : SwitchGetter(read_switch_now);
  auto fail_asset = [](AssetError e) { return std::unexpected(WorldOpenError{std::move(e)}); };
  auto fail_render = [](render::RenderError e) { return std::unexpected(WorldOpenError{std::move(e)}); };

  auto store = open_game_archive(install);
  if (!store) return fail_asset(std::move(store.error()));
  auto built = build_world(*store);
  if (!built) return fail_asset(std::move(built.error()));
  auto world = std::make_shared<const World>(std::move(*built));

  // Both textures have to be in the cache before cached_handle asks for them, the cloud noise just
  // below and the foam when the sea material is made. Only an upload error ends the open here.
  if (auto r = island_texture(*store, cache, gpu, "global_seafoam01", "sea foam"); !r) return fail_render(r.error());
  if (auto r = island_texture(*store, cache, gpu, "cloud_noise", "cloud noise"); !r) return fail_render(r.error());

  StreamWorld out;
  out.cloud_noise = cached_handle(cache, assets::hash_name("cloud_noise"));

  // The tree reader keeps no card rectangles, so a species has no far mesh of its own.
  for (std::size_t i = 0; i < world->tree_species.size(); ++i) out.tree_species.push_back(std::nullopt);

  auto grid = read_island_water(*store);
  WaterQuads water;
  if (grid) water = water_quads(**grid, settings.sea_level);
  // The moat is one flat quad at height h, added to the same mesh as the grid's water, so it also
  // works on an island without a grid.
  if (auto moat = parse_moat(get("KQ_MOAT"))) {
    const auto [x0, z0, x1, z1, h] = *moat;
    water.add_quad({{{x0, h, z0}, {x1, h, z0}, {x1, h, z1}, {x0, h, z1}}});
  }
  // With no quads out.water stays empty, and the world draw then leaves inland water out.
  if (!water.indices.empty()) {
    auto buffers = upload_mesh(gpu, terrain_vertex_layout(), water.vertices, water.indices);
    if (!buffers) return fail_render(buffers.error());
    out.water = WaterMesh{buffers->vertices, buffers->indices, static_cast<std::uint32_t>(water.indices.size())};
  }

  TextureLimits limits;
  // The loader is given the shared World, which is const from here on, so both sides can read it
  // without copying.
  auto loader = spawn_asset_loader(install, world, limits,
                                   options.start_loader ? options.start_loader : ThreadStarter(start_detached_thread));
  if (!loader) return fail_asset(std::move(loader.error()));
  out.loader = std::move(*loader);

  for (std::uint32_t i = 0; i < world->placed.size(); ++i) {
    const PlacedObject& p = world->placed[i];
    // If two objects carry the same entity id, the later index replaces the earlier one. The
    // batch-member filter looks objects up here.
    out.separately_placed[p.entity] = i;
    place_in_tile(out, p, i);
    // Collects, for each model key, the indices of the objects that use it, in ascending order.
    out.model_waiters[p.model_key].push_back(i);
  }

  const auto s = parse_sea(get("KQ_SEA"));
  std::vector<float> sea_vertices;
  for (const auto& [x, z] : std::array<std::pair<float, float>, 4>{
           {{-kSeaHalfSize, kSeaHalfSize}, {kSeaHalfSize, kSeaHalfSize}, {kSeaHalfSize, -kSeaHalfSize},
            {-kSeaHalfSize, -kSeaHalfSize}}}) {
    // The sea level is baked into the vertices with the normal pointing up, so the world draw
    // moves the quad only in x and z to follow the camera.
    sea_vertices.insert(sea_vertices.end(), {x, settings.sea_level, z, 0, 1, 0, 0, 0});
  }
  const std::vector<std::uint16_t> sea_indices = {0, 1, 2, 0, 2, 3};
  // The sea has its own layout and 16-bit indices, so it does not go through upload_mesh, which
  // writes 32-bit ones.
  auto sea_vb = gpu.create_vertex_buffer({sea_layout(), 4, 0}, bytes_of(sea_vertices));
  if (!sea_vb) return fail_render(sea_vb.error());
  auto sea_ib = gpu.create_index_buffer(6, render::IndexFormat::U16, bytes_of(sea_indices));
  if (!sea_ib) return fail_render(sea_ib.error());
  auto sea_id = register_material(cache, gpu, sea_material(cached_handle(cache, assets::hash_name("global_seafoam01")), s));
  if (!sea_id) return fail_render(sea_id.error());
  out.sea = SeaMesh{*sea_vb, *sea_ib, *sea_id};

  out.physics = new_physics_world();
  out.clock = options.clock ? options.clock : StreamClock([] { return std::chrono::steady_clock::now(); });
  // Read from the clock chosen just above, so that later readings from the same clock can be
  // compared with it.
  out.foliage_log_time = out.clock();
  if (auto hide = get("KQ_HIDE")) out.hidden_models = name_hash_set_from_list(*hide);
  // Physics shares the grid itself, not the quads built from it, so a moat from KQ_MOAT is not
  // part of it.
  if (grid) out.physics.water = *grid;
  // The island's open sea is the one drawn: boats float on it, she and the people swim in it and
  // shells burst under it. A sea level that is not a number leaves the world without a sea.
  if (std::isfinite(settings.sea_level)) out.physics.sea_level = settings.sea_level;
  out.switches = stream_switches_from(get);
  out.world = world;
  out.settings = settings;

  std::vector<std::uint32_t> far_tiles;
  for (const auto& [key, origin] : world->low_res_terrain_objects) far_tiles.push_back(key);
  // Sorting makes the jobs go out in ascending key order, whatever order the container is walked
  // in.
  std::sort(far_tiles.begin(), far_tiles.end());
  for (std::uint32_t key : far_tiles) {
    // The entry is marked pending before its job is sent. The world draw passes over a pending
    // tile, so the world can be drawn while tiles are still loading.
    out.tiles[key] = PendingEntry{};
    if (out.loader.jobs) (void)out.loader.jobs->send(LoadJob{LoadKind::Tile, key});
  }
  return out;
}

}  // namespace kq::engine
