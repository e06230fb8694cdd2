// The view planes, the reach and visibility tests, the small queries of the streamed world and
// the batch members still to draw.
#include <gtest/gtest.h>

#include "kq-engine/stream/batch_members.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

TEST(FrustumSidePlanes, IdentityGivesTheUnitSquare) {
  const Frustum f = frustum_side_planes(render::identity_matrix());
  using P = std::array<float, 4>;
  EXPECT_EQ(f.planes[0], (P{1, 0, 0, 1}));
  EXPECT_EQ(f.planes[1], (P{-1, 0, 0, 1}));
  EXPECT_EQ(f.planes[2], (P{0, 1, 0, 1}));
  EXPECT_EQ(f.planes[3], (P{0, -1, 0, 1}));
}

TEST(ObjectVisiblePred, FourUnitsOfSlackOutsideASidePlane) {
  const Frustum f = frustum_side_planes(render::identity_matrix());  // left plane x = -1
  const auto visible = object_visible_pred(1e6f, {0, 0, 0}, f);
  auto at = [](float x) {
    render::Mat4 m = render::identity_matrix();
    m[12] = x;
    return m;
  };
  EXPECT_TRUE(visible(at(-4.0f)));   // 3 units outside the left plane
  EXPECT_FALSE(visible(at(-6.0f)));  // 5 units outside
  EXPECT_FALSE(object_visible_pred(4.0f, {0, 0, 0}, f)(at(0.5f + 2.0f)));  // beyond the radius
  EXPECT_FALSE(visible(at(std::nanf(""))));
}

TEST(SphereInFrontOfPlane, RadiusReachesBackOverThePlane) {
  const Frustum f = frustum_side_planes(render::identity_matrix());
  EXPECT_TRUE(sphere_in_front_of_plane(f, {-2.5f, 0, 0}, 1.6f));
  EXPECT_FALSE(sphere_in_front_of_plane(f, {-2.5f, 0, 0}, 1.4f));
}

TEST(DrawReach, OwnDistanceGlobalFlagAndDefault) {
  const StreamSettings s;
  const std::array<float, 6> diag5 = {0, 0, 0, 3, 4, 0};
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::optional<float> own;
    bool global;
    std::array<float, 6> bounds;
    float cap;
    float want;
  };
  const Case cases[] = {
      {"own distance", 50.0f, true, diag5, 800, 50},
      {"global: 80 x the diagonal", std::nullopt, true, diag5, 800, 400},
      {"global: capped", std::nullopt, true, {0, 0, 0, 30, 40, 0}, 800, 800},
      {"global: a cap that is not a number gives the product", std::nullopt, true, diag5, nan, 400},
      {"global: a product that is not a number gives the cap", std::nullopt, true, {0, 0, 0, nan, 0, 0}, 800, 800},
      {"neither", std::nullopt, false, diag5, 800, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamSettings t = s;
    t.object_distance_cap = c.cap;
    EXPECT_EQ(draw_reach(c.own, c.global, c.bounds, t), c.want);
  }
}

struct BatchFixture {
  // Object 0 draws a batch model listing entity 0x20 as member 0; object 1 is entity 0x20.
  std::shared_ptr<World> w = placed_world({placed_at(0x10, 0xB, {0, 0, 0}), placed_at(0x20, 0xC, {0, 0, 100})});
  StreamWorld world = hand_world(w);
  RenderModel batch = box_model({0, 0, 0, 1, 1, 1});
  BatchFixture() { batch.ids = {0x20, 0x99}; }
};

TEST(MemberDrawnSeparately, MemberIsLeftToItsOwnLoadedModelWithinReach) {
  BatchFixture f;
  const auto skip = member_drawn_separately(f.world, f.batch, 0, {0, 0, 0});
  EXPECT_FALSE(skip(1));  // 0x99 is not placed on its own
  EXPECT_FALSE(skip(5));  // past the id list
  f.world.models[0xC] = PendingEntry{};
  EXPECT_FALSE(skip(0));  // its own model is not in yet: the batch draws it
  f.world.models[0xC] = box_model({0, 0, 0, 1, 1, 1});
  EXPECT_TRUE(skip(0));
  // Out of its reach it goes back to the batch.
  EXPECT_FALSE(member_drawn_separately(f.world, f.batch, 0, {0, 0, 3000})(0));
  // A member whose own model is a batch of its own stays in the outer batch.
  std::get<RenderModel>(f.world.models[0xC]).ids = {1};
  EXPECT_FALSE(skip(0));
}

TEST(ScanObjectsNear, FootprintWithToleranceAnyHeight) {
  auto w = placed_world({placed_at(1, 0xA, {10, 0, 10})});
  StreamWorld world = hand_world(w);
  world.models[0xA] = box_model({-1, 0, -1, 1, 2, 1});
  struct Case {
    std::array<float, 3> point;
    bool listed;
  };
  const Case cases[] = {{{12.5f, 0, 10}, true}, {{13.5f, 0, 10}, false}, {{12.5f, 500, 10}, true}};
  for (const Case& c : cases) {
    const auto found = scan_objects_near(world, c.point, {10, 0, 0}, 2.0f);
    EXPECT_EQ(found.size(), c.listed ? 1u : 0u) << c.point[0] << "," << c.point[1];
  }
  const auto found = scan_objects_near(world, {10, 0, 10}, {10, 0, 0}, 2.0f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (ObjectAtPoint{0xA, {10, 0, 10}, {2, 2, 2}}));
  world.removed.insert(0);
  EXPECT_TRUE(scan_objects_near(world, {10, 0, 10}, {10, 0, 0}, 2.0f).empty());
}

TEST(LayerObjectStepQuery, MemberHitBecomesItsObject) {
  StreamWorld world = hand_world(placed_world({}));
  world.layer_pairs[{3, 1}] = 9;
  EXPECT_EQ(layer_object_step_query(world, HitTarget{HitTarget::Member{3, 1}}), (HitTarget{HitTarget::Object{9}}));
  for (const HitTarget& kept : {HitTarget{HitTarget::Member{3, 2}}, HitTarget{HitTarget::Cell{3}},
                                HitTarget{HitTarget::Object{3}}, HitTarget{HitTarget::Entity{3}}}) {
    EXPECT_EQ(layer_object_step_query(world, kept), kept);
  }
}

TEST(PushInstanceDraws, LoadedEntryPushesItsRangesAtItsOrigin) {
  render::DrawList list;
  EXPECT_FALSE(push_instance_draws(list, StreamEntry<TerrainEntry>{PendingEntry{}}));
  EXPECT_FALSE(push_instance_draws(list, StreamEntry<TerrainEntry>{FailedEntry{}}));
  TerrainEntry e;
  e.origin = {400, 5, -400};
  e.ranges = {DrawRange{0, 6, render::MaterialId{2}, false}, DrawRange{6, 3, render::MaterialId{3}, true}};
  EXPECT_EQ(push_instance_draws(list, StreamEntry<TerrainEntry>{e}), e.origin);
  ASSERT_EQ(list.entries.size(), 2u);
  const auto& d = list.entries[1].record;
  EXPECT_EQ(d.first, 6u);
  EXPECT_EQ(d.world[12], 400.0f);
  EXPECT_EQ(d.world[14], -400.0f);
  EXPECT_TRUE(d.back_to_front);
  EXPECT_EQ(d.pass, kModelPass);
}

}  // namespace
}  // namespace kq::engine

namespace kq::engine {
namespace {

TEST(UnloadedBatchMembers, DrawnGeometriesKeepOrderWithTheirKeys) {
  const MemberGeometry geometries[] = {
      {0, 1, 0},               // drawn
      {0, 1, 0x800},           // undrawn material: left out
      {0xFFFFFFFF, 1, 0x800},  // names its own textures: taken whatever its flags
  };
  const std::uint32_t keys[] = {0xA, 0xB, 0xC};
  const BatchMember members[] = {{7, 2}, {8, 1}, {9, 0}, {10, 2}};
  EXPECT_EQ(unloaded_batch_members(members, geometries, keys, {0xC}),
            (std::vector<UnloadedMember>{{7, 0xC, true}, {9, 0xA, false}, {10, 0xC, true}}));
}

}  // namespace
}  // namespace kq::engine
