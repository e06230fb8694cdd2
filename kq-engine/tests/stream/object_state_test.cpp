// The object state operations and the world draw over hand-built streamed worlds.
#include <gtest/gtest.h>

#include "kq-engine/physics/collision.hpp"
#include "kq-engine/stream/object_state.hpp"
#include "kq-engine/stream/world_draw.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

std::shared_ptr<const ColliderPartSet> one_box_parts(float share) {
  ColliderPartSet set;
  ColliderPart part;
  part.shape = box_shape(Vec3(0.5f)).shape;
  part.share = share;
  set.parts.push_back(part);
  set.total_share = share;
  return std::make_shared<const ColliderPartSet>(std::move(set));
}

struct ObjectsFixture {
  StreamWorld world = hand_world(placed_world({placed_at(1, 0xA, {0, 0, 0}), placed_at(2, 0xA, {5, 0, 0}),
                                               placed_at(3, 0xB, {500, 0, 0})}));
  ObjectsFixture() {
    world.physics = new_physics_world();
    world.models[0xA] = box_model({-1, -1, -1, 1, 1, 1});
    world.models[0xB] = PendingEntry{};
    world.model_shared[0xA] = one_box_parts(40.0f);
  }
};

TEST(ObjectsInRadius, DistanceToTheBoundingSphereAndLoadedModelsOnly) {
  ObjectsFixture f;
  const float half = std::sqrt(3.0f);
  auto found = objects_in_radius(f.world, {0, 0, 0}, 0.0f);
  ASSERT_EQ(found.size(), 1u);  // the sphere holds the point
  EXPECT_EQ(found[0], (std::pair<std::uint32_t, float>{0, 0.0f}));
  found = objects_in_radius(f.world, {0, 0, 0}, 1000.0f);
  ASSERT_EQ(found.size(), 2u);  // object 2's model is not loaded
  EXPECT_FLOAT_EQ(found[1].second, 5.0f - half);
  f.world.removed.insert(1);
  EXPECT_EQ(objects_in_radius(f.world, {0, 0, 0}, 1000.0f).size(), 1u);
  f.world.wrecked.insert(0);
  EXPECT_EQ(objects_in_radius(f.world, {0, 0, 0}, 1000.0f).size(), 1u);  // wrecked still counts
  EXPECT_TRUE(live_objects_in_radius(f.world, {0, 0, 0}, 1000.0f).empty());
}

TEST(ObjectState, RemoveAndMarkRemovedDropBodies) {
  ObjectsFixture f;
  auto collision = std::make_shared<const ModelCollision>(box_shape(Vec3(1.0f)));
  auto add = [&] { add_object_body(f.world.physics, collider_owner_of(HitTarget{HitTarget::Object{0}}), collision, Vec3(0), Quat(1, 0, 0, 0)); };
  const ColliderOwner owner = collider_owner_of(HitTarget{HitTarget::Object{0}});
  add();
  remove_object(f.world, 0);
  remove_object(f.world, 0);
  EXPECT_EQ(f.world.bodiless.size(), 1u);
  EXPECT_FALSE(find_object_body(f.world.physics, owner));
  add();
  mark_removed(f.world, 0);
  EXPECT_FALSE(find_object_body(f.world.physics, owner));
  add();
  mark_removed(f.world, 0);  // already removed: the body stays
  EXPECT_TRUE(find_object_body(f.world.physics, owner));
  remove_object_body(f.world.physics, owner);
  add();
  restore_object(f.world, 0);
  EXPECT_TRUE(f.world.wrecked.contains(0));
  EXPECT_FALSE(find_object_body(f.world.physics, owner));
  add();
  restore_object(f.world, 0);  // already wrecked: the body stays
  EXPECT_TRUE(find_object_body(f.world.physics, owner));
}

TEST(ObjectState, KnockLooseSpawnsOneBodyPerPart) {
  ObjectsFixture f;
  EXPECT_EQ(object_collision_state(f.world, 0), 2);
  EXPECT_EQ(placed_object_attachment(f.world, 0), 40.0f);
  ASSERT_TRUE(knock_object_loose(f.world, 0, {0, 1, 0}, {0, 0, 0}));
  ASSERT_EQ(f.world.loose.at(0).size(), 1u);
  EXPECT_TRUE(prop_body_matrix(f.world.physics, f.world.loose.at(0)[0]));
  EXPECT_EQ(object_collision_state(f.world, 0), 0);
  EXPECT_FALSE(placed_object_attachment(f.world, 0));  // loose now
  EXPECT_FALSE(knock_object_loose(f.world, 0, {0, 1, 0}, {0, 0, 0}));
  f.world.removed.insert(1);
  EXPECT_FALSE(knock_object_loose(f.world, 1, {0, 1, 0}, {0, 0, 0}));
  EXPECT_FALSE(f.world.loose.contains(1));
  EXPECT_FALSE(knock_object_loose(f.world, 2, {0, 1, 0}, {0, 0, 0}));  // no shared parts
}

TEST(SubmitWorldDraws, LoosePiecesAreDrawnWhereTheirBodiesAre) {
  ObjectsFixture f;
  ASSERT_TRUE(knock_object_loose(f.world, 0, {0, 0, 0}, {0, 0, 0}));
  render::RecordingGpu gpu;
  render::DrawList list;
  Frustum all;
  all.planes = {{{1, 0, 0, 1e6f}, {-1, 0, 0, 1e6f}, {0, 0, 1, 1e6f}, {0, 0, -1, 1e6f}}};
  ASSERT_TRUE(submit_world_draws(f.world, gpu, list, {0, 0, 0}, all));
  // Object 0 as loose pieces, object 1 as placed; object 2's model is not in.
  EXPECT_EQ(f.world.stats.objects_drawn, 2u);
  // Beyond the cap of every body, the pieces are left out.
  ASSERT_TRUE(submit_world_draws(f.world, gpu, list, {0, 0, 900}, all));
  EXPECT_EQ(f.world.stats.objects_drawn, 1u);
}

TEST(ObjectState, BodyHandleAndStreamRecord) {
  ObjectsFixture f;
  EXPECT_FALSE(object_body_handle(f.world, 0));
  f.world.extra_bodies[0] = {2, 4};
  EXPECT_EQ(object_body_handle(f.world, 0), (HitTarget{HitTarget::Member{2, 4}}));
  EXPECT_NE(placed_object_stream_record(f.world, 0), nullptr);
  EXPECT_EQ(placed_object_stream_record(f.world, 2), nullptr);
  EXPECT_EQ(placed_object_stream_record(f.world, 9), nullptr);
  EXPECT_EQ(object_collision_state(f.world, 9), 2);
}

// A view that holds everything near the origin.
Frustum wide_view() {
  Frustum f;
  f.planes = {{{1, 0, 0, 1e6f}, {-1, 0, 0, 1e6f}, {0, 0, 1, 1e6f}, {0, 0, -1, 1e6f}}};
  return f;
}

TEST(SubmitWorldDraws, DistancesWreckedMasksAndTheSea) {
  auto own = placed_at(1, 0xA, {60, 0, 0});
  own.draw_distance = 50.0f;
  auto near = placed_at(2, 0xA, {0, 0, 40});
  near.draw_distance = 50.0f;
  StreamWorld world = hand_world(placed_world({own, near, placed_at(3, 0xC, {0, 0, -10})}));
  world.models[0xA] = box_model({0, 0, 0, 1, 1, 1});
  RenderModel masked = box_model({0, 0, 0, 1, 1, 1});
  masked.state_masks = {std::vector<std::uint8_t>{0}, std::vector<std::uint8_t>{1}, {}};
  world.models[0xC] = masked;
  render::RecordingGpu gpu;
  render::DrawList list;
  ASSERT_TRUE(submit_world_draws(world, gpu, list, {0, 0, 0}, wide_view()));
  // Object 1 is 60 away with a 50 draw distance; 2 at 40 and 3 are drawn; then the sea.
  EXPECT_EQ(world.stats.objects_drawn, 2u);
  EXPECT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(world.stats.scatter_drawn, 0u);
  // Wrecked with different masks: drawn in state 1, which hides its one part.
  world.wrecked.insert(2);
  list.entries.clear();
  ASSERT_TRUE(submit_world_draws(world, gpu, list, {0, 0, 0}, wide_view()));
  EXPECT_EQ(world.stats.objects_drawn, 2u);
  EXPECT_EQ(list.entries.size(), 2u);
  // Wrecked with equal masks: not drawn at all.
  std::get<RenderModel>(world.models[0xC]).state_masks[1] = {0};
  list.entries.clear();
  ASSERT_TRUE(submit_world_draws(world, gpu, list, {0, 0, 0}, wide_view()));
  EXPECT_EQ(world.stats.objects_drawn, 1u);
  const auto& sea = list.entries.back().record;
  EXPECT_TRUE(sea.back_to_front);
  EXPECT_EQ(sea.count, 6u);
}

TEST(SubmitWorldDraws, ObjectPlacedByNameIsDrawnWithinEightyTimesItsDiagonal) {
  // The record's byte for a model taken from the object's name is its global-distance flag;
  // a diagonal of 5 gives it 400 m, an object with a "ModelName" model keeps the 2000 m.
  struct Case {
    const char* name;
    bool by_name;
    float distance;
    std::uint32_t drawn;
  };
  const Case cases[] = {
      {"by name at 400", true, 400.0f, 1},
      {"by name at 401", true, 401.0f, 0},
      {"by model name at 401", false, 401.0f, 1},
      {"by model name at 2001", false, 2001.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = placed_at(1, 0xA, {0, 0, c.distance});
    o.model_from_name = c.by_name;
    StreamWorld world = hand_world(placed_world({o}));
    world.models[0xA] = box_model({0, 0, 0, 3, 4, 0});
    render::RecordingGpu gpu;
    render::DrawList list;
    ASSERT_TRUE(submit_world_draws(world, gpu, list, {0, 0, 0}, wide_view()));
    EXPECT_EQ(world.stats.objects_drawn, c.drawn);
  }
}

TEST(SubmitWorldDraws, FarTileUnderADrawnCellIsLeftOutUnlessAsked) {
  StreamWorld world = hand_world(placed_world({}));
  TerrainEntry cell;
  cell.origin = {400, 0, 400};
  cell.ranges = {DrawRange{0, 3, render::MaterialId{1}, false}};
  TerrainEntry tile = cell;
  tile.origin = {400.5f, 90, 400};
  world.cells[1] = cell;
  world.tiles[2] = tile;
  render::RecordingGpu gpu;
  for (const bool under : {false, true}) {
    world.switches.tiles_under = under;
    render::DrawList list;
    ASSERT_TRUE(submit_world_draws(world, gpu, list, {0, 0, 0}, wide_view()));
    EXPECT_EQ(list.entries.size(), under ? 3u : 2u);  // cell, tile when asked, sea
  }
}

TEST(SubmitWorldDraws, FarTreesAsCardsUntilTheirModelIsIn) {
  // A tree of species 0 at 100 m and one behind the view.
  auto tree = placed_at(0xF0000001, 0xD, {0, 0, 100});
  auto behind = placed_at(0xF0000002, 0xD, {-500, 0, 100});
  StreamWorld world = hand_world(placed_world({tree, behind}));
  world.models[0xD] = PendingEntry{};
  SpeciesMesh mesh;
  mesh.parts = {DrawRange{0, 12, render::MaterialId{5}, true}};
  mesh.centre_height = 5;
  mesh.radius = 6;
  world.tree_species = {mesh};
  Frustum view = wide_view();
  view.planes[0] = {1, 0, 0, 100};  // x >= -100
  render::RecordingGpu gpu;
  ASSERT_TRUE(gpu.begin_frame({}));
  render::DrawList list;
  ASSERT_TRUE(submit_world_draws(world, gpu, list, {0, 0, 0}, view));
  EXPECT_EQ(world.stats.far_trees_drawn, 1u);
  ASSERT_EQ(list.entries.size(), 2u);  // the card record and the sea
  EXPECT_TRUE(list.entries[0].record.instances);
  EXPECT_EQ(list.entries[0].record.instances->count, 1u);
  // Once the model is in, the near tree is drawn as the model.
  world.models[0xD] = box_model({0, 0, 0, 1, 1, 1});
  list.entries.clear();
  ASSERT_TRUE(submit_world_draws(world, gpu, list, {0, 0, 0}, view));
  EXPECT_EQ(world.stats.far_trees_drawn, 0u);
  EXPECT_EQ(world.stats.objects_drawn, 1u);
}

}  // namespace
}  // namespace kq::engine
