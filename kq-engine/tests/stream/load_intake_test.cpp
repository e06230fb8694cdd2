// The intake of single answers made in code: ground materials, scatter batches, a cell that
// left its reach before its answer, and the bodies of a model's objects and members.
#include <gtest/gtest.h>

#include "kq-core/log.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/load_intake.hpp"
#include "kq-engine/stream/world_open.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;
namespace kt = kq::assets::testing;
namespace si = kq::assets::testing::small_island;

// Only the first texture varies. The other three hashes are fixed, so a test chooses what the
// material finds by which of them it uploads to the cache beforehand.
CellMaterial::Layered ground_part(std::uint32_t colour) {
  CellMaterial::Layered g;
  g.base_texture = colour;
  g.second_texture = 0xDE7A;
  g.layers = {TerrainLayer{0x1A, {1, 2, 3, 4, 5, 6, 7, 8}}, TerrainLayer{0x1B, {}}};
  return g;
}

// The answer for a cell of one triangle, drawn as one range with the first material. The 52-byte
// vertices are zeroed, so the whole triangle lies at the origin, which is why the terrain report
// further down reads y 0.0..0.0.
LoadResult ground_cell(std::uint32_t key, std::uint32_t colour) {
  TerrainPayload p;
  p.vertices.assign(3 * 52, 0);
  p.indices = {0, 1, 2};
  p.materials.push_back(CellMaterial{ground_part(colour)});
  p.ranges.push_back(MeshRange{0, 3, 0});
  return LoadResult{LoadResult::Terrain{LoadKind::Cell, key, std::move(p)}};
}

// Uploads a single pixel, enough for the cache to count the hash as held. A failed ASSERT here
// leaves this helper but not the calling test.
void hold_texture(render::RecordingGpu& gpu, RenderCache& cache, std::uint32_t hash) {
  TextureImage t;
  t.width = t.height = 1;
  t.mips = {{1, 2, 3, 255}};
  ASSERT_TRUE(upload_texture_once(cache, gpu, hash, t));
}

TEST(GroundMaterial, MissingColourMapAndTheThinningSwitch) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  hold_texture(gpu, cache, 0xC0);
  hold_texture(gpu, cache, 0xDE7A);
  hold_texture(gpu, cache, 0x1A);
  ASSERT_TRUE(upload_texture_once(cache, gpu, 0xBAD, std::nullopt));  // recorded as missing
  struct Case {
    const char* name;
    std::uint32_t colour;
    std::optional<std::string> ground;
    bool texture, detail;
    std::size_t layers;
  };
  // Of the two layers one can be filled at most, so 1 is the full count here. "map" leaves the
  // colour map alone, "nodetail" and "nolayers" take away one thing, and "MAP" changes nothing
  // because the words are matched by case.
  const Case cases[] = {
      {"all there", 0xC0, std::nullopt, true, true, 1},  // the second layer's texture is not held
      {"colour map failed", 0xBAD, std::nullopt, false, true, 1},
      {"map", 0xC0, "map", true, false, 0},
      {"nodetail", 0xC0, "nodetail", true, false, 1},
      {"nolayers", 0xC0, "nolayers", true, true, 0},
      {"another word", 0xC0, "MAP", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamSwitches s;
    s.ground = c.ground;
    const auto m = ground_material_desc(cache, ground_part(c.colour), s);
    EXPECT_EQ(m.texture.has_value(), c.texture);
    // With a colour map the material's own colour is white; without one it falls back to a flat
    // green, so the ground still gets a material.
    const render::Rgba want = c.texture ? render::Rgba{1, 1, 1, 1} : render::Rgba{0.32f, 0.42f, 0.22f, 1};
    EXPECT_EQ(m.color, want);
    EXPECT_EQ(m.detail.has_value(), c.detail);
    if (c.detail) {
      EXPECT_EQ(m.detail->tile, 6.0f);
    }
    const auto layers = std::count_if(m.layers.begin(), m.layers.end(), [](const auto& l) { return l.has_value(); });
    EXPECT_EQ(static_cast<std::size_t>(layers), c.layers);
    EXPECT_TRUE(m.ground && m.clamp && m.lit);
  }
}

// Both cells name the same textures, so the material made for the first is found again for the
// second: one entry in ground_materials and one id in both ranges. The colour map 0xBAD is not
// held, hence the fallback colour.
TEST(ApplyLoadResults, GroundPartsWithOneKeyListShareOneMaterial) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  StreamWorld w = hand_world(placed_world({}));
  for (std::uint32_t k : {1u, 2u}) {
    // The pending entry marks the cell as still wanted. Without it the answer is dropped, as the
    // next test shows.
    w.cells[k] = PendingEntry{};
    w.pending_results.push_back(ground_cell(k, 0xBAD));
  }
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  const auto* a = loaded_value(w.cells.at(1));
  const auto* b = loaded_value(w.cells.at(2));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->ranges[0].material, b->ranges[0].material);
  EXPECT_EQ(w.ground_materials.size(), 1u);
  EXPECT_EQ(gpu.material(a->ranges[0].material)->color, (render::Rgba{0.32f, 0.42f, 0.22f, 1}));
}

TEST(ApplyLoadResults, CellThatLeftItsReachIsCreatedAndReleasedAtOnce) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  StreamWorld w = hand_world(placed_world({}));
  // No entry is put in w.cells, which stands for a cell that went out of reach while its job was
  // running. The answer must not bring the cell back, must clear the request and must leave no GPU
  // resource behind.
  w.pending_results.push_back(ground_cell(1, 0xBAD));
  w.requested.insert(LoadJob{LoadKind::Cell, 1});
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  EXPECT_FALSE(w.cells.contains(1));
  EXPECT_TRUE(w.requested.empty());
  EXPECT_EQ(gpu.resource_counts(), render::ResourceCounts{});
}

TEST(ApplyLoadResults, UndrawnScatterBatchIsNeverUploaded) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  StreamWorld w = hand_world(placed_world({}));
  w.scatter[5] = PendingEntry{};
  std::vector<ScatterBatch> batches(2);
  for (auto& b : batches) {
    b.vertices.assign(3 * kScatterVertexSize, 0);
    b.indices = {0, 1, 2};
    b.instances = {render::identity_matrix(), render::identity_matrix()};
  }
  // This flag is the one difference between the two batches, so it alone keeps the first out: one
  // draw and one vertex buffer remain.
  batches[0].material.flags = 0x800;
  w.pending_results.push_back(LoadResult{LoadResult::Scatter{5, std::move(batches)}});
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  const auto* draws = loaded_value(w.scatter.at(5));
  ASSERT_TRUE(draws);
  EXPECT_EQ(draws->size(), 1u);
  EXPECT_EQ(w.stats.scatter_loaded, 2u);
  EXPECT_EQ(gpu.resource_counts().vertex_buffers, 1u);
}

// Three answers fail and each leaves a log line, in the order they were queued. The failed count
// is 2 because the scatter answer is left out of it, though its entry is still marked as failed.
// The intake as a whole succeeds.
TEST(ApplyLoadResults, FailedAnswersAreLoggedAndCountedButScatterIsNot) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  StreamWorld w = hand_world(placed_world({}));
  w.cells[1] = PendingEntry{};
  w.scatter[1] = PendingEntry{};
  const AssetError missing{AssetError::Missing{"asset", 1}};
  w.pending_results.push_back(LoadResult{LoadResult::Terrain{LoadKind::Cell, 1, std::unexpected(missing)}});
  w.pending_results.push_back(LoadResult{LoadResult::Scatter{1, std::unexpected(missing)}});
  w.pending_results.push_back(LoadResult{LoadResult::Model{0xAB, std::unexpected(missing)}});
  kq::ScopedLogCapture logs;
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{"terrain: " + kq::display(missing),
                                                    "scatter 00000001: " + kq::display(missing),
                                                    "model 000000ab: " + kq::display(missing)}));
  EXPECT_TRUE(is_failed(w.scatter.at(1)));
  EXPECT_EQ(w.stats.failed, 2u);
}

// A model of one drawable triangle with a box collision and one member.
StreamedModel member_model(std::uint32_t member_entity) {
  StreamedModel m;
  LoadedBatch b;
  b.elements = {{0, 0, 0, assets::DeclType::Float3, assets::DeclUsage::Position}};
  b.stride = 12;
  b.vertex_count = 3;
  // Three vertices of 12 bytes, one Float3 position each, make 36 bytes.
  b.vertex_bytes.assign(36, 0);
  b.indices = {0, 1, 2};
  b.draw_ranges = {{0, 3, 0}};
  m.model.batches = {b};
  m.model.materials = {assets::MaterialRecord{}};
  m.model.collision = box_shape(Vec3(1.0f));
  // The kind is a set of bits checked against an object's flags; the test of own bodies below
  // changes it.
  m.collision_kind = 1;
  // The member brings its own, smaller collision. Its id is what links it to an object placed
  // separately under the same id, so a caller can pick one that matches or one that doesn't.
  InstanceCollision member;
  member.id = member_entity;
  member.collision = std::make_shared<const ModelCollision>(box_shape(Vec3(0.5f)));
  member.source = InstanceCollision::Own{};
  m.instances = {member};
  return m;
}

// Turns the target into its collider owner and looks that up in the physics world, the same key
// under which the intake's bodies are found.
bool has_body(const StreamWorld& w, const HitTarget& t) {
  return find_object_body(w.physics, collider_owner_of(t)).has_value();
}

TEST(ApplyLoadResults, ObjectNamedForTheAiGetsNoBodyButItsMembersDo) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  // The class's name counts, not the object's own.
  auto wall = placed_at(1, 0xAB, {1, 2, 3});
  wall.template_id = 0x51;
  auto other = placed_at(2, 0xAB, {9, 0, 0});
  other.template_id = 0x52;
  // Objects are addressed below by their place in this list, not by id: the wall with id 1 is
  // object 0, and the other with id 2 is object 1.
  auto world = placed_world({wall, other});
  world->tables.name_by_id[0x51] = "Wall AiCollision 3";
  world->tables.name_by_id[2] = "AICollision 4";
  StreamWorld w = hand_world(world);
  w.physics = new_physics_world();
  w.models[0xAB] = PendingEntry{};
  // One answer serves both objects, since both name model 0xAB. It counts as one model in the
  // stats but gives a member body for each object.
  w.pending_results.push_back(LoadResult{LoadResult::Model{0xAB, member_model(0x77)}});
  kq::ScopedLogCapture logs;
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  EXPECT_EQ(logs.lines(),
            (std::vector<std::string>{"collision: object 0 at Vec3(1, 2, 3): the AI's alone, not in her way"}));
  EXPECT_FALSE(has_body(w, HitTarget{HitTarget::Object{0}}));
  EXPECT_TRUE(has_body(w, HitTarget{HitTarget::Object{1}}));
  // A member is named by its object's index and then its own index in the model. The wall loses
  // its own body, yet its member keeps one.
  EXPECT_TRUE(has_body(w, HitTarget{HitTarget::Member{0, 0}}));
  EXPECT_TRUE(has_body(w, HitTarget{HitTarget::Member{1, 0}}));
  EXPECT_TRUE(loaded_value(w.models.at(0xAB)));
  EXPECT_EQ(w.stats.models, 1u);
}

// A layer object of the small island: its class (the barrel template) gives the total its
// model's template parts are scaled to, by the class's mass or its heavy flag.
TEST(ApplyLoadResults, TemplatePartsTakeTheTotalOfTheObjectsClass) {
  OpenedIsland island;
  island.open([](const auto& p) { kt::write_small_island(p); });
  const World& built = *island.world->world;
  // The town layer's barrel, as the world build read it, placed as its layer places it.
  ASSERT_TRUE(built.placed_by_id.contains(si::kTownBarrel));
  const PlacedObject& read = built.placed_by_id.at(si::kTownBarrel);
  ASSERT_EQ(read.template_id, si::kBarrel);
  // Taken before the copy is added, so it is the index the barrel gets when push_back puts it at
  // the end of the list.
  const auto barrel = static_cast<std::uint32_t>(built.placed.size());
  // The mass decides when there is one: 120 wins even with the flag set. Without a mass the flag
  // gives 2000 when set and 50 when clear, and a class with no entry gives no total.
  const struct {
    std::optional<PropPhysicsTemplate> entry;
    std::optional<float> total;
  } cases[] = {
      {PropPhysicsTemplate{120.0f, 1}, 120.0f},
      {PropPhysicsTemplate{std::nullopt, 1}, 2000.0f},
      {PropPhysicsTemplate{std::nullopt, 0}, 50.0f},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case changes its own copy, so neither the opened island nor the next case sees the
    // edited table.
    auto world = std::make_shared<World>(built);
    world->placed.push_back(read);
    // Removes what the island may have brought, so the last case really runs without an entry.
    world->tables.prop_physics_templates.erase(si::kBarrel);
    if (c.entry) world->tables.prop_physics_templates[si::kBarrel] = *c.entry;
    StreamWorld w = hand_world(world);
    w.physics = new_physics_world();
    // Names the barrel as waiting for model 0xAB, so the answer made below is applied to it.
    w.model_waiters[0xAB] = {barrel};
    render::RecordingGpu gpu;
    RenderCache cache = new_render_cache();
    StreamedModel m = member_model(0x77);
    auto parts = std::make_shared<ColliderPartSet>();
    parts->parts = {ColliderPart{std::nullopt, nullptr, 1.0f}};
    // The parts come in with a total of 1, so a stored total of 120, 2000 or 50 can only come from
    // scaling to the class.
    parts->total_share = 1.0f;
    m.template_parts = parts;
    w.pending_results.push_back(LoadResult{LoadResult::Model{0xAB, m}});
    ASSERT_TRUE(apply_load_results(w, gpu, cache));
    const auto shared = w.model_shared.find(0xAB);
    // Scaled parts are stored under the model's hash. With no class entry nothing is stored, and
    // the lookup must find nothing.
    ASSERT_EQ(shared != w.model_shared.end(), c.total.has_value());
    if (c.total) {
      EXPECT_EQ(shared->second->total_share, *c.total);
    }
  }
}

TEST(ApplyLoadResults, OwnBodyUnlessTheGlobalFlagSharesABitWithTheCollisionKind) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    bool by_name;  // the global-distance flag
    bool own_body;
  };
  // An object placed by name has the flag, which shares a bit with kind 1, so its own body is left
  // out. Kind 0 has no bits to share, and without the flag there is nothing to match. The member
  // gets its body in all three cases.
  const Case cases[] = {
      {"kind 1, placed by name", 1, true, false},
      {"kind 1, by model name", 1, false, true},
      {"kind 0, placed by name", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::RecordingGpu gpu;
    RenderCache cache = new_render_cache();
    auto o = placed_at(1, 0xAB, {0, 0, 0});
    o.model_from_name = c.by_name;
    StreamWorld w = hand_world(placed_world({o}));
    w.physics = new_physics_world();
    StreamedModel m = member_model(0x77);
    m.collision_kind = c.kind;
    w.pending_results.push_back(LoadResult{LoadResult::Model{0xAB, m}});
    ASSERT_TRUE(apply_load_results(w, gpu, cache));
    EXPECT_EQ(has_body(w, HitTarget{HitTarget::Object{0}}), c.own_body);
    EXPECT_TRUE(has_body(w, HitTarget{HitTarget::Member{0, 0}}));
  }
}

TEST(ApplyLoadResults, MemberStandingForARemovedObjectGetsNoBodyButIsRecorded) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  // Object 0 draws the batch; its member is entity 0x77, placed on its own as object 1.
  StreamWorld w = hand_world(placed_world({placed_at(1, 0xAB, {0, 0, 0}), placed_at(0x77, 0xCD, {4, 0, 0})}));
  w.physics = new_physics_world();
  // This is the index of the object with id 0x77, not the id 1 that object 0 carries.
  w.removed.insert(1);
  w.pending_results.push_back(LoadResult{LoadResult::Model{0xAB, member_model(0x77)}});
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  EXPECT_FALSE(has_body(w, HitTarget{HitTarget::Member{0, 0}}));
  // The link is kept in both directions even without a body: object 1 leads to member 0 of object
  // 0, and that member leads back to object 1.
  EXPECT_EQ(w.extra_bodies.at(1), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
  EXPECT_EQ(w.layer_pairs.at({0, 0}), 1u);
}

}  // namespace
}  // namespace kq::engine

namespace kq::engine {
namespace {

using namespace testing;

TEST(ApplyLoadResults, TerrainAndBatchReportsUnderTheirSwitches) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  StreamWorld w = hand_world(placed_world({placed_at(1, 0xAB, {0, 0, 0}), placed_at(0x77, 0xCD, {4, 0, 0})}));
  w.physics = new_physics_world();
  // The terrain report is asked for by cell key, so cell 1 is listed; the batch report is a plain
  // on or off.
  w.switches.log_terrain = {1};
  w.switches.log_batches = true;
  w.cells[1] = PendingEntry{};
  w.pending_results.push_back(ground_cell(1, 0xBAD));
  StreamedModel batch = member_model(0x77);
  // Of these two ids only 0x77 is also placed as an object, so the report says 2 members, 1 placed
  // by their own models.
  batch.model.ids = {0x77, 0x78};
  w.pending_results.push_back(LoadResult{LoadResult::Model{0xAB, std::move(batch)}});
  kq::ScopedLogCapture logs;
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  // The material's id is given out while the answer is applied, so the expected line takes it from
  // the loaded cell.
  const auto* cell = loaded_value(w.cells.at(1));
  ASSERT_TRUE(cell);
  EXPECT_EQ(logs.lines(),
            (std::vector<std::string>{
                "terrain 00000001 at Vec3(0.0, 0.0, 0.0): 1 ranges drawn of 1, 0 triangles turned round",
                kq::format("  1 triangles, y 0.0..0.0: ground (colour map Some(00000bad), 2 layers, colour map not loaded): "
                           "material MaterialId({})",
                           cell->ranges[0].material.value),
                "batch 000000ab: 2 members, 1 placed by their own models"}));
}

TEST(BuildSpeciesMesh, CardsInBothWindingsAndTheLowDetailMesh) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  SpeciesCards s;
  // The second card runs from x = 1 to x = 1 and has no width.
  s.cards = {{-2, 0, 2, 8, 0, 0, 1, 1}, {1, 1, 1, 2, 0, 0, 1, 1}};  // the second gives no quad
  s.mesh_vertices = {{0, 0, 3, 0, 4}, {0, 0, 0, 10, 0}, {0, 0, 0, 0, 0}};
  // Seven indices make the triangles 0, 1, 2 and 0, 1, 9, with one left over that completes no
  // triangle. There are three vertices, so 9 is out of range and only the first triangle is kept.
  s.mesh_indices = {0, 1, 2, 0, 1, 9, 2};  // the second triangle names a vertex past the list
  s.mesh_material = assets::MaterialRecord{};
  auto mesh = build_species_mesh(gpu, cache, s);
  // The outer result says whether the build succeeded, the inner one whether there is a mesh at
  // all.
  ASSERT_TRUE(mesh);
  ASSERT_TRUE(*mesh);
  ASSERT_EQ((*mesh)->parts.size(), 2u);
  // One quad is 6 indices, and both windings make 12. The low-detail mesh follows in the same
  // index list from 12, its one triangle giving 3 indices twice.
  EXPECT_EQ((*mesh)->parts[0].count, 12u);
  EXPECT_EQ((*mesh)->parts[1].first, 12u);
  EXPECT_EQ((*mesh)->parts[1].count, 6u);
  // The mesh reaches from y = 0 to y = 10, higher than the card's 8, so the centre is at 5. The
  // vertex at (3, 0, 4) is 5 away sideways and 5 in height, hence the radius.
  EXPECT_EQ((*mesh)->centre_height, 5.0f);
  EXPECT_FLOAT_EQ((*mesh)->radius, std::sqrt(25.0f + 25.0f));
  // With no card that gives a quad the build still succeeds but returns no mesh, although the
  // low-detail mesh is still set.
  s.cards = {{1, 1, 1, 2, 0, 0, 1, 1}};
  auto none = build_species_mesh(gpu, cache, s);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace kq::engine
