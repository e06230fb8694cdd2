/*
 * Runs the person, chunk and delivery model loaders on their own threads and checks the SceneLoad
 * message that comes back or the log line left behind. A loader owns its sender, so when it ends
 * without sending, the channel closes and the wait returns empty. A failed person load is both
 * logged and sent as a message, while a failed chunk or delivery load is only logged. The last
 * test calls model_node_matrices directly, without a thread or an archive.
 */
#include "kq-alpha/scene/model_loaders.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/osprey/osprey.hpp"
#include "kq-engine/osprey/osprey_asset.hpp"

namespace kq::alpha::scene {
namespace {

namespace si = assets::testing::small_island;

// Serves a single load, because run moves the sender out. With no sender left here, a loader that
// ends without a message closes the channel and the receiver can tell.
struct Channel {
  kq::Sender<SceneLoad> tx;
  kq::Receiver<SceneLoad> rx;
  static Channel make() {
    auto [t, r] = kq::unbounded_channel<SceneLoad>();
    return Channel{std::move(t), std::move(r)};
  }
  // Runs the body on its own thread and takes what it sent.
  template <class Body>
  std::optional<SceneLoad> run(Body body) {
    // The lambda is mutable so that the sender can be moved on into the body instead of a second
    // one staying behind in the closure.
    spawn_loader([tx = std::move(tx), body = std::move(body)]() mutable { body(std::move(tx)); });
    // The test bodies capture locals by reference. They read them while building the ModelJob,
    // before the message awaited here can be sent, so the test may go on once this returns.
    return testing::next_message(rx);
  }
};

TEST(PersonModelLoader, SendsTheModelWithItsSkeleton) {
  testing::IslandInstall island;
  auto got = Channel::make().run([&](kq::Sender<SceneLoad> tx) {
    load_person_model(ModelJob{std::move(tx), island.install, si::kSoldierModel}, "Soldier");
  });
  ASSERT_TRUE(got && std::holds_alternative<PersonLoaded>(*got));
  const auto& p = std::get<PersonLoaded>(*got);
  EXPECT_EQ(p.name, "Soldier");
  EXPECT_EQ(p.key, si::kSoldierModel);
  EXPECT_TRUE(p.on_demand);
  EXPECT_EQ(p.rig.skeleton.bone_ids,
            (std::vector<std::uint32_t>{si::kSoldierRoot, si::kSoldierSpine, si::kSoldierHead}));
  // Parents are indices into bone_ids, not bone ids: the spine hangs on entry 0 and the head on
  // entry 1.
  EXPECT_EQ(p.rig.skeleton.parents, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 0, 1}));
}

TEST(PersonModelLoader, MissingModelLogsThenSendsTheFailure) {
  testing::IslandInstall island;
  alpha::testing::TempDir empty;
  // Two ways to fail: an install that opens but lacks the model, and a directory with no archive
  // at all. Both must end in the same kind of message.
  for (const auto& install : {island.install, testing::missing_install(empty)}) {
    kq::ScopedLogCapture log;
    auto got = Channel::make().run([&](kq::Sender<SceneLoad> tx) {
      load_person_model(ModelJob{std::move(tx), install, 0x00C0FFEE}, "Nobody");
    });
    ASSERT_TRUE(got && std::holds_alternative<PersonFailed>(*got));
    EXPECT_EQ(std::get<PersonFailed>(*got).name, "Nobody");
    EXPECT_EQ(std::get<PersonFailed>(*got).key, 0x00C0FFEEu);
    ASSERT_EQ(log.lines().size(), 1u);
    // Searching from position 0 backwards can only match at the start, so this tests a prefix and
    // leaves the error text after it open.
    EXPECT_EQ(log.lines()[0].rfind("Nobody (00c0ffee): ", 0), 0u) << log.lines()[0];
  }
}

TEST(ChunkModelLoader, TwoLoadsOfOneModelEachSendTheirOwn) {
  testing::IslandInstall island;
  auto [tx, rx] = kq::unbounded_channel<SceneLoad>();
  for (int i = 0; i < 2; ++i) {
    // Copies the sender, so each thread holds its own and the test's can be dropped after the
    // loop. While that one lived, the receiving loop below could not see the channel close.
    spawn_loader([tx, install = island.install]() mutable {
      load_chunk_model(ModelJob{std::move(tx), install, si::kRockModel});
    });
  }
  { auto ours = std::move(tx); }
  int received = 0;
  while (auto m = testing::next_message(rx)) {
    EXPECT_TRUE(std::holds_alternative<ChunkModelLoaded>(*m));
    ++received;
  }
  EXPECT_EQ(received, 2);
}

TEST(ChunkModelLoader, SendsTheModelOrOnlyLogs) {
  testing::IslandInstall island;
  auto got = Channel::make().run([&](kq::Sender<SceneLoad> tx) {
    load_chunk_model(ModelJob{std::move(tx), island.install, si::kRockModel});
  });
  ASSERT_TRUE(got && std::holds_alternative<ChunkModelLoaded>(*got));
  EXPECT_EQ(std::get<ChunkModelLoaded>(*got).key, si::kRockModel);

  kq::ScopedLogCapture log;
  EXPECT_FALSE(Channel::make().run([&](kq::Sender<SceneLoad> tx) {
    load_chunk_model(ModelJob{std::move(tx), island.install, 0x00C0FFEE});
  }));
  // The line has to be logged before the loader lets go of its sender, since that is what ends the
  // wait above.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("chunk model 00c0ffee: ", 0), 0u) << log.lines()[0];
}

TEST(DeliveryModelLoader, NodeMatricesComposedUpTheChain) {
  testing::IslandInstall island;
  auto got = Channel::make().run([&](kq::Sender<SceneLoad> tx) {
    load_delivery_model(ModelJob{std::move(tx), island.install, si::kSoldierModel});
  });
  ASSERT_TRUE(got && std::holds_alternative<SupplyModelLoaded>(*got));
  const auto& s = std::get<SupplyModelLoaded>(*got);
  ASSERT_EQ(s.node_transforms.size(), 3u);
  EXPECT_EQ(s.node_transforms[0], assets::kIdentity4);
  EXPECT_FLOAT_EQ(s.node_transforms[2][3][1], 1.6f);  // head: 0.6 above the spine, 1 above the root
  EXPECT_TRUE(s.model.textures.empty());
}

TEST(DeliveryModelLoader, TiltRotorNeedsNoArchive) {
  alpha::testing::TempDir empty;
  auto got = Channel::make().run([&](kq::Sender<SceneLoad> tx) {
    load_delivery_model(ModelJob{std::move(tx), testing::missing_install(empty), engine::kOspreyModelKey});
  });
  ASSERT_TRUE(got && std::holds_alternative<SupplyModelLoaded>(*got));
  EXPECT_EQ(std::get<SupplyModelLoaded>(*got).node_transforms.size(), engine::kOspreyNodeCount);
  EXPECT_EQ(std::get<SupplyModelLoaded>(*got).key, engine::kOspreyModelKey);
  // The tilt-rotor is built from osprey_draw_source with one batch for each geometry, which is why
  // an empty directory is enough for it. The boat below fails on the same kind of install.
  EXPECT_EQ(std::get<SupplyModelLoaded>(*got).model.model.batches.size(),
            engine::osprey_draw_source().geometries.size());

  kq::ScopedLogCapture log;
  EXPECT_FALSE(Channel::make().run([&](kq::Sender<SceneLoad> tx) {
    load_delivery_model(ModelJob{std::move(tx), testing::missing_install(empty), si::kBoatModel});
  }));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind(kq::format("delivery model {:08x}: ", si::kBoatModel), 0), 0u);
}

TEST(ModelNodeMatrices, BrokenParentLinkGivesIdentity) {
  assets::Model model;
  assets::ModelNode root;
  root.local[3] = {1, 2, 3, 1};
  assets::ModelNode child = root;
  child.parent = 0;
  assets::ModelNode orphan = root;
  orphan.parent = 9;  // no such node
  model.nodes = {root, child, orphan};
  const auto m = model_node_matrices(model);
  ASSERT_EQ(m.size(), 3u);
  // Row 3 holds the translation: the child's own (1, 2, 3) plus the same from its root.
  EXPECT_EQ(m[1][3], (std::array<float, 4>{2, 4, 6, 1}));
  // The orphan loses even its own (1, 2, 3) translation; it does not fall back to its local
  // matrix.
  EXPECT_EQ(m[2], assets::kIdentity4);
}

}  // namespace
}  // namespace kq::alpha::scene
