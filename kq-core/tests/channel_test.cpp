#include "kq-core/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Channel, ReceiverSeesEverySenderGone) {
  auto [tx, rx] = kq::unbounded_channel<int>();
  auto tx2 = tx;
  ASSERT_TRUE(tx.send(1));
  { auto gone = std::move(tx); }
  ASSERT_TRUE(tx2.send(2));
  { auto gone = std::move(tx2); }
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv().error(), kq::TryRecvError::Disconnected);
  EXPECT_EQ(rx.recv().error(), kq::RecvError::Disconnected);
  EXPECT_EQ(rx.recv_timeout(10ms).error(), kq::RecvTimeoutError::Disconnected);
}

TEST(Channel, SenderSeesReceiverGoneAndGetsValueBack) {
  auto [tx, rx] = kq::bounded_channel<std::string>(2);
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.connected());
  auto r = tx.send("job");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().value, "job");
}

TEST(Channel, EmptyAndTimeout) {
  auto [tx, rx] = kq::unbounded_channel<int>();
  EXPECT_EQ(rx.try_recv().error(), kq::TryRecvError::Empty);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_timeout(30ms).error(), kq::RecvTimeoutError::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(Channel, BoundedBlocksAtCapacity) {
  auto [tx, rx] = kq::bounded_channel<int>(2);
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  std::atomic<bool> third_sent{false};
  std::thread t([&, tx = tx]() mutable {
    (void)tx.send(3);
    third_sent = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(third_sent);
  EXPECT_EQ(rx.recv(), 1);
  t.join();
  EXPECT_TRUE(third_sent);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), 3);
}

TEST(Channel, TrySendHandsBackWhatWouldWait) {
  auto [tx, rx] = kq::bounded_channel<int>(2);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2));
  auto full = tx.try_send(3);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().value, 3);
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_TRUE(tx.try_send(4));
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), 4);
  { auto gone = std::move(rx); }
  EXPECT_EQ(tx.try_send(5).error().value, 5);
}

TEST(Channel, BlockedSenderGetsValueBackWhenReceiverLeaves) {
  auto [tx, rx] = kq::bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  std::optional<kq::SendError<int>> err;
  std::thread t([&, tx = std::move(tx)]() mutable {
    auto r = tx.send(2);
    if (!r) err = r.error();
  });
  std::this_thread::sleep_for(30ms);
  { auto gone = std::move(rx); }
  t.join();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->value, 2);
}

TEST(Channel, RecvTimeoutTakesAValueSentWhileWaiting) {
  auto [tx, rx] = kq::unbounded_channel<int>();
  std::thread t([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    (void)tx.send(5);
  });
  EXPECT_EQ(rx.recv_timeout(5s), 5);
  t.join();
}

TEST(Channel, RecvTimeoutTakesTheLongestDurations) {
  auto [tx, rx] = kq::unbounded_channel<int>();
  ASSERT_TRUE(tx.send(4));
  EXPECT_EQ(rx.recv_timeout(std::chrono::hours::max()), 4);
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv_timeout(std::chrono::nanoseconds::max()).error(), kq::RecvTimeoutError::Disconnected);
}

TEST(Channel, RendezvousWaitsUntilTaken) {
  auto [tx, rx] = kq::rendezvous_channel<int>();
  std::atomic<bool> returned{false};
  std::thread t([&, tx = std::move(tx)]() mutable {
    (void)tx.send(7);
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned);
  EXPECT_EQ(rx.recv(), 7);
  t.join();
  EXPECT_TRUE(returned);
}

TEST(Channel, RendezvousSenderUnblocksWhenReceiverLeaves) {
  auto [tx, rx] = kq::rendezvous_channel<int>();
  std::optional<kq::SendError<int>> err;
  std::thread t([&, tx = std::move(tx)]() mutable {
    auto r = tx.send(9);
    if (!r) err = r.error();
  });
  std::this_thread::sleep_for(30ms);
  { auto gone = std::move(rx); }
  t.join();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->value, 9);
}

}  // namespace
