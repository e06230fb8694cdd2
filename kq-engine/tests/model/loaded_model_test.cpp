/*
 * Checks how a parsed model becomes a loaded one: batches with draw ranges, bounds, hidden-node
 * flags, texture references and optional collision. Most tests assemble a model in memory with the
 * SwitchModel fixture, change one detail and pass it to build_loaded_model. Nodes are numbered in
 * the order they are added, which the expected per-node lists rely on. The last test goes the long
 * way, from model file bytes through collision and skeleton to a posed animation.
 */
#include "kq-engine/model/loaded_model.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/physics_builder.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/tests/model/model_fixtures.hpp"

namespace kq::engine {
namespace {

using testing::SwitchModel;

TEST(LoadedModelTest, PlainBatchesKeepDrawableRangesAndBounds) {
  SwitchModel m;
  // Without switch data no node has states, so the hidden list comes out empty.
  m.model.switches.reset();
  const auto root = m.node(std::nullopt, {0, 0, 0});
  const auto top = m.node(root, {0, 3, 0});
  const auto slot = m.box(top, {0, 0, 0}, {2, 2, 2});
  auto& g = m.model.slots[slot]->groups[0];
  assets::MaterialRecord hidden_material;
  hidden_material.flags = kUndrawnMaterialFlag;
  m.model.materials.push_back(hidden_material);
  // A range starts with material, first index and triangle count. The triangles form a strip, so n
  // of them need n + 2 indices: two from index 0 become 4 indices. The third range would need
  // indices 6 to 8, and the box has only 0 to 7.
  g.ranges = {{0, 0, 2, 0, 0, 0}, {1, 2, 1, 0, 0, 0}, {0, 6, 1, 0, 0, 0}, {9, 0, 1, 0, 0, 0}};
  const LoadedModel l = build_loaded_model(nullptr, m.model, 0);
  ASSERT_EQ(l.batches.size(), 1u);
  const LoadedBatch& b = l.batches[0];
  // The undrawn material and the range past the 8 indices are left out; a range naming no
  // material stays.
  EXPECT_EQ(b.draw_ranges, (std::vector<LoadedDrawRange>{{0, 4, 0}, {0, 3, 9}}));
  // Eight corners of 16 bytes each.
  EXPECT_EQ(b.vertex_bytes.size(), 8u * 16u);
  EXPECT_EQ(b.indices.size(), 8u);
  EXPECT_EQ(b.code, kPlainBatchCode);
  EXPECT_EQ(b.not_model_space, 1);
  EXPECT_EQ(Vec3(b.node_transform[3]), Vec3(0, 3, 0));
  // The box's own centre (1, 1, 1) lifted by the node's 3 units; the bounds below move the same
  // way.
  EXPECT_EQ(b.centre, Vec3(1, 4, 1));
  EXPECT_EQ(l.bounds.min, Vec3(0, 3, 0));
  EXPECT_EQ(l.bounds.max, Vec3(2, 5, 2));
  EXPECT_TRUE(l.hidden_state0.empty());
  EXPECT_FALSE(l.pieces);
  EXPECT_FALSE(l.collision);
}

TEST(LoadedModelTest, ShortStreamsGetNoBatchAndModelSpaceSlotsNoTransform) {
  SwitchModel m;
  m.model.switches.reset();
  const auto root = m.node(std::nullopt, {0, 1, 0});
  m.box(root, {0, 0, 0}, {1, 1, 1});
  // Skin vertices are already in model space, so the root's height of 1 must not be added to them.
  m.geometry(root, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, assets::GeometryKind::Skin);
  // The box has 8 vertices, so a count of 9 makes its stream too short and the slot is skipped
  // without failing the model.
  m.model.slots[0]->groups[0].vertex_count = 9;  // more than the stream holds
  const LoadedModel l = build_loaded_model(nullptr, m.model, 0);
  ASSERT_EQ(l.batches.size(), 1u);
  EXPECT_EQ(l.batches[0].not_model_space, 0);
  EXPECT_EQ(l.batches[0].node_transform, Mat4(1.0f));
  // The top stays at y = 1. Applying the root's transform would give 2, and counting the dropped
  // box would give a depth in z.
  EXPECT_EQ(l.bounds.max, Vec3(1, 1, 0));
}

TEST(LoadedModelTest, HiddenNodesGiveZeroBounds) {
  SwitchModel m;
  const auto root = m.node(std::nullopt);
  const auto part = m.node(root, {4, 4, 4});
  m.group({part});
  auto& state0 = m.model.switches->groups[0].states[0].entries;
  // Each entry pairs a node with a shown flag, so the part is off and the root is on.
  state0 = {{part, 0}, {root, 1}};  // the part hidden in state 0 too
  m.box(part, {0, 0, 0}, {1, 1, 1});
  const LoadedModel l = build_loaded_model(nullptr, m.model, 0);
  ASSERT_EQ(l.batches.size(), 1u);
  EXPECT_EQ(l.hidden_state0, (std::vector<std::uint8_t>{0, 1}));
  // The batch is still built, since another state may show it, but hidden geometry adds nothing to
  // the bounds. With nothing visible they are zero, not an inverted empty box.
  EXPECT_EQ(l.bounds.min, Vec3(0));
  EXPECT_EQ(l.bounds.max, Vec3(0));
}

TEST(LoadedModelTest, InstancedTrianglesGoToTheirFirstVertexInstance) {
  SwitchModel m;
  m.model.switches.reset();
  const auto root = m.node(std::nullopt);
  // The fourth component of each vertex carries its instance number as a float.
  m.geometry(root, {{0, 0, 0, 0.4f}, {1, 0, 0, 0.6f}, {0, 1, 0, 70000}, {1, 1, 0, 2.5f}, {2, 0, 0, -3}},
             assets::GeometryKind::Tiny);
  auto& g = m.model.slots[0]->groups[0];
  // Five separate triangles whose first vertices are 0, 1, 2, 4 and 3. The other corners carry
  // different numbers, so the result shows that only the first one counts.
  g.indices = {0, 1, 2, 1, 0, 2, 2, 0, 1, 4, 0, 1, 3, 0, 1};
  g.ranges = {{0, 0, 1, 0, 0, 0}, {0, 3, 1, 0, 0, 0}, {0, 6, 1, 0, 0, 0}, {0, 9, 1, 0, 0, 0},
              {0, 12, 1, 0, 0, 0}};
  const LoadedModel l = build_loaded_model(nullptr, m.model, 0);
  ASSERT_EQ(l.batches.size(), 1u);
  const LoadedBatch& b = l.batches[0];
  EXPECT_EQ(b.code, kInstancedBatchCode);
  // Numbers are rounded and then held to 16 bits: 0.4 gives 0, 0.6 gives 1, 70000 gives 65535, -3
  // gives 0, and 2.5 rounds up to 3. The order is that of the triangles, not of the vertices.
  EXPECT_EQ(b.instance_numbers, (std::vector<std::uint16_t>{0, 1, 65535, 0, 3}));
  EXPECT_EQ(b.draw_ranges.size(), 5u);
  // Triangles are listed here, not stripped, so one triangle takes exactly 3 indices.
  EXPECT_EQ(b.draw_ranges[1], (LoadedDrawRange{3, 3, 0}));
  EXPECT_EQ(b.indices.size(), 15u);
}

TEST(LoadedModelTest, TextureRefsSortedWithoutRepeats) {
  LoadedModel l;
  assets::MaterialRecord a, b, c;
  a.textures = {7};
  b.textures = {3};
  b.flags = 1;
  c.textures = {7};
  l.materials = {a, b, c};
  // A reference is a texture with its material's flags. The two materials using texture 7 have
  // equal flags and merge into one entry.
  EXPECT_EQ(model_texture_refs(l), (std::vector<LoadedTextureRef>{{3, 1}, {7, 0}}));
  // Before the sort: material order, each material's textures in slot order, repeats kept.
  l.materials[1].textures = {3, 9};
  EXPECT_EQ(model_texture_ref_list(l), (std::vector<LoadedTextureRef>{{7, 0}, {3, 1}, {9, 1}, {7, 0}}));
  EXPECT_TRUE(model_texture_ref_list(LoadedModel{}).empty());
}

TEST(LoadedModelTest, ReadVertexAttributeFormats) {
  // Little-endian half floats: 0x3C00 is 1, 0xC000 is -2, and 0x0001 is the smallest subnormal,
  // 2^-24.
  const std::vector<std::uint8_t> halves{0x00, 0x3C, 0x00, 0xC0, 0x01, 0x00};
  std::vector<std::uint8_t> floats(12);
  const float xyz[3] = {1.5f, -2, 3};
  std::memcpy(floats.data(), xyz, 12);
  struct Case {
    const std::vector<std::uint8_t>* bytes;
    std::uint32_t vertex, stride, offset, format, components;
    std::optional<Vec3> value;
  };
  // Missing components read as 0. A read of three floats from offset 4 would end at byte 16 of 12
  // and gives no value, as does format 0. In the last row vertex times stride is far beyond 32
  // bits, and it must still be seen as past the bytes.
  const Case cases[] = {
      {&halves, 0, 6, 0, 7, 2, Vec3(1, -2, 0)},
      {&halves, 0, 6, 0, 8, 3, Vec3(1, -2, 0x1p-24f)},  // a subnormal half kept
      {&halves, 1, 6, 0, 7, 2, std::nullopt},           // past the bytes
      {&floats, 0, 12, 0, 3, 3, Vec3(1.5f, -2, 3)},
      {&floats, 0, 12, 4, 1, 2, Vec3(-2, 3, 0)},
      {&floats, 0, 12, 4, 2, 3, std::nullopt},
      {&floats, 0, 12, 0, 0, 3, std::nullopt},
      {&floats, 0xFFFFFFFF, 0xFFFFFFFF, 0, 3, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(read_vertex_attribute(*c.bytes, c.vertex, c.stride, c.offset, c.format, c.components),
              c.value);
  }
}

TEST(LoadedModelTest, BlendMaskHidesTheEntriesNotChosen) {
  SwitchModel m;
  m.model.switches.reset();
  const auto root = m.node(std::nullopt);
  const auto a = m.node(root);
  const auto b = m.node(root);
  m.box(root, {0, 0, 0}, {1, 1, 1});
  assets::MixerData mixer;
  mixer.bones = {{true, root, 1}, {true, a, 2}, {true, b, 3}};
  mixer.matrix = {1, 1, 1, 1, 1, 1, 1, 0, 1};  // entry 2 does not go with entry 1
  // The model takes a copy, so shortening the local table further down does not affect the loads.
  m.model.mixer = mixer;
  EXPECT_EQ(blend_mask_roots(mixer), (std::vector<std::uint32_t>{0, 1}));
  const LoadedModel l = build_loaded_model(nullptr, m.model, 0);
  ASSERT_TRUE(l.blend);
  // Node b belongs to the entry that was not chosen and is the only one hidden. There are no
  // switches to tell the two states apart, so both lists agree.
  EXPECT_EQ(l.hidden_state0, (std::vector<std::uint8_t>{0, 0, 1}));
  EXPECT_EQ(l.hidden_state1, l.hidden_state0);
  // A relation table too short rejects every later entry.
  mixer.matrix.resize(2);
  EXPECT_EQ(blend_mask_roots(mixer), (std::vector<std::uint32_t>{1}));
  // No used entry: no blend record.
  for (auto& bone : m.model.mixer->bones) bone.present = false;
  EXPECT_FALSE(build_loaded_model(nullptr, m.model, 0).blend);
}

TEST(LoadedModelTest, IdsAndListedNodes) {
  SwitchModel m;
  const auto root = m.node(std::nullopt);
  const auto part = m.node(root);
  m.group({part});
  m.box(part, {0, 0, 0}, {1, 1, 1});
  // Little-endian 32-bit numbers: a count of 2, then the ids 9 and 8.
  const std::vector<std::uint8_t> tiny{2, 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0};
  m.model.tiny = tiny;
  // The id bytes are present, but they are read only once flag 0x04 is set in the model info.
  EXPECT_TRUE(build_loaded_model(nullptr, m.model, 0).ids.empty());
  EXPECT_TRUE(build_loaded_model(nullptr, m.model, 0).listed_nodes.empty());
  m.model.info.flags = 0x04;
  m.model.switches->collapse_nodes = {part};
  const LoadedModel l = build_loaded_model(nullptr, m.model, 0);
  // Ids keep their stored order and are not sorted.
  EXPECT_EQ(l.ids, (std::vector<std::uint32_t>{9, 8}));
  // One flag per node, set for those in the collapse list: here only node 1.
  EXPECT_EQ(l.listed_nodes, (std::vector<std::uint8_t>{0, 1}));
}

// A model file from the fixture kit with PHY2 data becomes a loaded model with collision; its
// nodes give a skeleton, and a clip the kit encoded poses it.
TEST(LoadedModelTest, EndToEndModelCollisionSkeletonAndClip) {
  using namespace assets::testing;
  constexpr std::uint32_t kPelvisHash = 0x5E1515;
  ModelFixture f;
  // Heights are relative to the parent: node 1 stands at 1 and node 2 at 1 + 0.5 = 1.5.
  f.nodes = {fixture_node(0x1111, std::nullopt), fixture_node(kPelvisHash, 0, {0, 1, 0}),
             fixture_node(0x3333, 1, {0, 0.5f, 0})};
  f.segments = {assets::ModelSegment{1, 0, 1}};
  f.geometries = {GeometryFixture{0, assets::GeometryKind::Mesh,
                                  {GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},
                                                                {0, 1, 2, 3})}}};
  PhysicsBlobBuilder phy;
  phy.add_box({0.5f, 0.5f, 0.5f}, 0);
  phy.bodies.push_back({.mass = 40});
  // The physics part hangs on node 1, the same node that carries the mesh.
  phy.parts.push_back(PhysicsBlobBuilder::Part{.node = 1, .body = 0, .shape = 0});
  f.extra = {ucfx_leaf("PHY2", phy.build().bytes)};
  const ModelBytes asset{f.build(), {}, 0xABCD};

  const auto loaded = load_model_with_collision(asset, nullptr, 0);
  ASSERT_TRUE(loaded) << kq::display(loaded.error());
  ASSERT_EQ(loaded->batches.size(), 1u);
  EXPECT_EQ(loaded->bounds.min, Vec3(0, 1, 0));
  ASSERT_TRUE(loaded->collision);
  EXPECT_EQ(loaded->collision->source, 0);
  // A box has six faces of two triangles each.
  EXPECT_EQ(loaded->collision->triangle_count, 12u);

  const auto model = load_model_asset(asset);
  ASSERT_TRUE(model);
  const Skeleton s = build_skeleton(model->nodes);
  EXPECT_EQ(root_top_child(s), std::optional<std::uint32_t>(1));

  // Two frames of one track over one second, raising the node from 1 to 1.2.
  std::vector<StoredTransform> frames(2);
  frames[0].translation = {0, 1, 0};
  frames[1].translation = {0, 1.2f, 0};
  // The track is named by the node's hash, which is how binding finds node 1 in the skeleton.
  const auto file = build_ucfx(animation_file_sections(
      {kPelvisHash}, interleaved_packfile({.type = 1, .duration = 1.0f, .tracks = 1}, frames)));
  auto decoded = assets::read_animation_file(file);
  ASSERT_TRUE(decoded);
  const std::vector<AnimClip> clips{*bind_clip(std::move(*decoded), s, 7)};
  AnimPlayer player;
  anim_play_loop(player, 0);
  anim_advance(player, 0.5f);
  const auto pose = anim_player_pose(player, s, clips);
  // Half a second is midway between the two frames: 1 + 0.2 / 2 = 1.1.
  EXPECT_NEAR(pose[1].translation[1], 1.1f, 1e-5f);
  const auto matrices = pose_to_model_space(s, pose);
  // Node 2 has no track and keeps its offset of 0.5, so it rides on its parent to 1.1 + 0.5 = 1.6.
  EXPECT_NEAR(matrices[2][3][1], 1.6f, 1e-5f);

  // The asset's own error passes through.
  const ModelBytes broken{{1, 2, 3}, {}, 0xABCD};
  const auto failed = load_model_with_collision(broken, nullptr, 0);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<AssetError::Model>(failed.error().v));
}

}  // namespace
}  // namespace kq::engine
