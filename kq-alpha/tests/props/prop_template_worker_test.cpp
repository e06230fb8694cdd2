// The prop template worker alone: one reply per request, an unopened archive, a broken lock.
#include "kq-alpha/props/prop_worker.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"

namespace kq::alpha::scene {
namespace {

using testing::drain;

namespace si = assets::testing::small_island;

using props::prop_worker;
using props::SharedReceiver;

TEST(PropWorker, OneReplyPerRequestUntilTheChannelCloses) {
  testing::IslandInstall island;
  alpha::testing::TempDir empty;
  auto [req_tx, req_rx] = kq::unbounded_channel<std::uint32_t>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<props::PropBuild>();
  // The receiver sits behind a shared pointer because several worker threads can take requests
  // from one channel.
  auto shared = std::make_shared<SharedReceiver<std::uint32_t>>(std::move(req_rx));
  spawn_loader([tx = std::move(rep_tx), install = island.install, shared]() mutable {
    prop_worker(std::move(tx), std::move(install), std::move(shared));
  });
  (void)req_tx.send(0x00C0FFEE);  // missing: an error reply, and the worker goes on
  (void)req_tx.send(si::kBarrelModel);
  { auto closed = std::move(req_tx); }
  // The worker runs on its own thread, so the replies are complete only once it has ended, and
  // closing the request sender above is what lets it end.
  const auto replies = drain(rep_rx);
  ASSERT_EQ(replies.size(), 2u);
  // A single worker answers in the order asked, so the replies can be checked by position.
  EXPECT_EQ(replies[0].key, 0x00C0FFEEu);
  ASSERT_FALSE(replies[0].built);
  EXPECT_NE(replies[0].built.error().find("00c0ffee"), std::string::npos) << replies[0].built.error();
  EXPECT_EQ(replies[1].key, si::kBarrelModel);
  EXPECT_TRUE(replies[1].built) << replies[1].built.error();
}

TEST(PropWorker, UnopenedArchiveAnswersEveryRequestAlike) {
  alpha::testing::TempDir empty;
  auto [req_tx, req_rx] = kq::unbounded_channel<std::uint32_t>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<props::PropBuild>();
  auto shared = std::make_shared<SharedReceiver<std::uint32_t>>(std::move(req_rx));
  (void)req_tx.send(1);
  (void)req_tx.send(2);
  { auto closed = std::move(req_tx); }
  // The worker runs on the test's own thread here. That works because both requests are already
  // queued and the sender is closed: it answers them and returns, where an open sender would leave
  // it waiting for more.
  prop_worker(std::move(rep_tx), testing::missing_install(empty), shared);
  const auto replies = drain(rep_rx);
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_FALSE(replies[0].built);
  ASSERT_FALSE(replies[1].built);
  EXPECT_FALSE(replies[0].built.error().empty());
  // The archive fails to open for every request alike, so both keys get the same text, and each
  // still gets its own reply.
  EXPECT_EQ(replies[0].built.error(), replies[1].built.error());
}

TEST(PropWorker, BrokenLockEndsTheWorker) {
  alpha::testing::TempDir empty;
  auto [req_tx, req_rx] = kq::unbounded_channel<std::uint32_t>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<props::PropBuild>();
  auto shared = std::make_shared<SharedReceiver<std::uint32_t>>(std::move(req_rx));
  // The request sender stays open in this test, so the worker can return only because of this
  // flag, and the queued request goes unanswered.
  shared->broken = true;
  (void)req_tx.send(1);
  prop_worker(std::move(rep_tx), testing::missing_install(empty), shared);
  EXPECT_TRUE(drain(rep_rx).empty());
}

}  // namespace
}  // namespace kq::alpha::scene
