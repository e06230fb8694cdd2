/*
 * Tests how load_model_instances turns the entity ids in a parent model's TINY bytes into
 * collision instances. An id whose keys lead to a loadable model gives a Linked instance sharing
 * that model's collision; otherwise the parent's own triangles numbered for the id's position are
 * used, and an id with neither gives no entry. Parent builds the listing model, while Fixture
 * holds the store, the world and the memo that successive calls share.
 */
#include "kq-engine/asset/model_instances.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/world.hpp"

namespace {

using namespace kq::engine;
namespace ka = kq::assets;
namespace kt = kq::assets::testing;

// The first two go into the fixture's archive, kBroken with three bytes that do not load as a
// model. kMissing is never added, so looking it up fails.
constexpr std::uint32_t kBroken = 0xB0, kSolid = 0x50, kMissing = 0x60;

// The parent: one slot of float4 positions whose fourth value numbers the instance a
// triangle belongs to (instance 1 owns the first triangle), and a TINY list.
struct Parent {
  std::vector<std::uint8_t> vertex_bytes;
  std::vector<std::uint8_t> tiny;
  ka::Model model;

  explicit Parent(std::vector<std::uint32_t> tiny_words) {
    const std::vector<std::array<float, 4>> positions = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}};
    // Three positions of four floats, 16 bytes each and 48 in all; the arrays lie contiguously, so
    // one copy fills the buffer.
    vertex_bytes.resize(positions.size() * 16);
    std::memcpy(vertex_bytes.data(), positions.data(), vertex_bytes.size());
    ka::PrimitiveGroup g;
    g.declaration = {ka::VertexElement{0, 0, 0, ka::DeclType::Float4, ka::DeclUsage::Position}};
    g.stride = 16;
    g.vertex_count = 3;
    g.vertex_data = vertex_bytes;
    g.indices = {0, 1, 2};
    ka::PrimitiveRange r;
    r.triangle_count = 1;
    g.ranges = {r};
    ka::GeometrySlot slot;
    slot.groups.push_back(std::move(g));
    model.nodes.resize(1);
    model.slots.push_back(std::move(slot));
    model.segments.push_back(ka::ModelSegment{0, 0, 1});
    model.info.lod_count = 1;
    model.materials.push_back(ka::MaterialRecord{});
    kt::ByteWriter w;
    // The first word is the count and the ids follow: {1, 10} lists the single id 10.
    for (auto v : tiny_words) w.u32(v);
    tiny = w.take();
    model.tiny = tiny;
  }
};

std::vector<std::uint8_t> solid_model_bytes() {
  kt::ModelFixture f;
  f.segments = {{0, 0, 1}};
  f.materials[0].flags = 0;  // the fixture's default flags mark a surface without collision
  // A strip of four vertices makes two triangles, a 2 by 2 square lying flat at y = 0.
  f.geometries = {{0, ka::GeometryKind::Mesh,
                   {kt::GroupFixture::triangle_strip({{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 0, 2}}, {0, 1, 2, 3})}}};
  return f.build();
}

struct Fixture {
  AssetStore store;
  World world;
  ColliderMemo memo;

  static AssetStore make_store() {
    kt::WadBuilder wad;
    kt::WadBlockSpec block;
    block.path = "models";
    block.entries.push_back(kt::BlockEntry{kBroken, kModelType, 0, {1, 2, 3}});
    block.entries.push_back(kt::BlockEntry{kSolid, kModelType, 0, solid_model_bytes()});
    const auto b = wad.add_block(std::move(block));
    for (auto name : {kBroken, kSolid}) {
      wad.assets.push_back({name, wad.type_index("model"), b, {kt::kNoBlock, kt::kNoBlock, kt::kNoBlock}});
    }
    auto archive = ka::open_wad_archive(ka::memory_wad_file(wad.build()));
    // Aborts instead of using ASSERT, because a fatal gtest assertion can only stand in a function
    // returning void.
    if (!archive) std::abort();
    return AssetStore(std::move(*archive));
  }
  Fixture() : store(make_store()) {}
};

TEST(ModelInstances, NoTinyListTouchesNothing) {
  Fixture f;
  Parent p({});
  p.model.tiny = {};
  EXPECT_TRUE(load_model_instances(f.store, f.world, p.model, f.memo).empty());
  EXPECT_TRUE(f.memo.empty());
  // An untouched clock shows that nothing was requested from the store.
  EXPECT_EQ(f.store.clock(), 0u);
}

TEST(ModelInstances, LinkedOwnAndNone) {
  Fixture f;
  // The keys are tried in order: kBroken fails to load, so kSolid supplies the collision. The
  // position and rotation given here are the ones expected back in Linked.
  f.world.entity_keys[10] = EntityKeys{{kBroken, kSolid}, {1, 2, 3}, {0, 0, 1, 0}};
  f.world.entity_keys[11] = EntityKeys{{}, {4, 5, 6}, kIdentityRotation};  // no keys
  f.world.entity_keys[12] = EntityKeys{{kMissing}, {}, kIdentityRotation};
  // Id list: 10 (linked), 11 at position 1 (its own instance 1), 12 at position 2 (the parent
  // has no triangles of instance 2: nothing), and a count of 5 that the section cannot hold.
  Parent p({5, 10, 11, 12});
  const auto out = load_model_instances(f.store, f.world, p.model, f.memo);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, 10u);
  EXPECT_EQ(out[0].source, (std::variant<InstanceCollision::Own, InstanceCollision::Linked>{
                               InstanceCollision::Linked{{1, 2, 3}, {0, 0, 1, 0}}}));
  ASSERT_TRUE(f.memo.at(kSolid));
  EXPECT_EQ(out[0].collision, f.memo.at(kSolid));  // shared, not rebuilt
  EXPECT_EQ(out[1].id, 11u);
  EXPECT_TRUE(std::holds_alternative<InstanceCollision::Own>(out[1].source));
  EXPECT_TRUE(out[1].collision);
  // Failures are remembered too.
  ASSERT_TRUE(f.memo.contains(kBroken));
  EXPECT_FALSE(f.memo.at(kBroken));
  EXPECT_FALSE(f.memo.at(kMissing));
}

// The memo belongs to the caller, and passing the same object again is what carries results from
// one job to the next.
TEST(ModelInstances, MemoSpansJobs) {
  Fixture f;
  f.world.entity_keys[10] = EntityKeys{{kBroken, kSolid}, {}, kIdentityRotation};
  Parent p({1, 10});
  ASSERT_EQ(load_model_instances(f.store, f.world, p.model, f.memo).size(), 1u);
  const auto clock = f.store.clock();
  ASSERT_EQ(load_model_instances(f.store, f.world, p.model, f.memo).size(), 1u);
  EXPECT_EQ(f.store.clock(), clock);  // neither the broken nor the solid model is read again
}

}  // namespace
