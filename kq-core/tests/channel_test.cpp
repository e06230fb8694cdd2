/*
 * Checks the channels' ends from one thread and from several: what is received, when a call waits,
 * and what each side learns when the other has gone. An end is closed by moving it into a variable
 * whose block ends at once. Waits of an hour stand for waits that an event must end, so a missed
 * wake shows as a hang, while waits of a few milliseconds are expected to run out or only give
 * another thread time to block.
 */
#include "kq-core/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Channel, ReceiverSeesEverySenderGone) {
  auto [tx, rx] = kq::unbounded_channel<int>();
  // A copy is a sender of its own, so the channel stays open until both tx and tx2 have gone.
  auto tx2 = tx;
  ASSERT_TRUE(tx.send(1));
  { auto gone = std::move(tx); }
  ASSERT_TRUE(tx2.send(2));
  { auto gone = std::move(tx2); }
  // Values queued before the last sender left are still handed over; the disconnect is told only
  // once the queue is empty.
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv().error(), kq::TryRecvError::Disconnected);
  EXPECT_EQ(rx.recv().error(), kq::RecvError::Disconnected);
  EXPECT_EQ(rx.recv_timeout(10ms).error(), kq::RecvTimeoutError::Disconnected);
}

TEST(Channel, WaitingForSendersEndsWhenTheJobsHaveQueuedTheirResults) {
  auto [tx, rx] = kq::unbounded_channel<int>();
  EXPECT_EQ(rx.senders(), 1u);
  EXPECT_TRUE(rx.wait_senders_at_most(1, 0ms));
  std::vector<std::thread> jobs;
  std::atomic<bool> go{false};
  for (int i = 0; i < 3; ++i)
    jobs.emplace_back([i, job_tx = tx, &go]() mutable {
      while (!go) std::this_thread::yield();
      ASSERT_TRUE(job_tx.send(i));
      { auto gone = std::move(job_tx); }
    });
  // Each lambda took its copy of tx when it was made, so the count is 1 + 3 = 4 even if no thread
  // has run yet.
  EXPECT_EQ(rx.senders(), 4u);
  EXPECT_FALSE(rx.wait_senders_at_most(1, 1ms));  // the jobs hold theirs until told to go
  go = true;
  // A job lets its sender go only after its send. Once tx alone is left, all three values are
  // queued, and the loop below can count them without waiting.
  EXPECT_TRUE(rx.wait_senders_at_most(1, std::chrono::hours(1)));
  int got = 0;
  while (rx.try_recv()) ++got;
  EXPECT_EQ(got, 3);
  for (auto& t : jobs) t.join();
}

// A worker that answers each job before it asks for the next, as the streaming loader does: the
// sender waits until it is idle, and by then every answer is queued; one answer a job is told
// by the count of values that arrived.
TEST(Channel, AWorkerIsIdleOnceItHasAnsweredEveryJob) {
  auto [jobs_tx, jobs_rx] = kq::unbounded_channel<int>();
  auto [answers_tx, answers_rx] = kq::unbounded_channel<int>();
  std::atomic<bool> go{false};
  std::thread worker([jobs = std::move(jobs_rx), answers = std::move(answers_tx), &go]() mutable {
    // The loop ends when recv fails, which happens once jobs_tx has gone and no job is left.
    while (auto job = jobs.recv()) {
      while (!go) std::this_thread::yield();
      ASSERT_TRUE(answers.send(*job * 10));
      ASSERT_TRUE(answers.send(*job * 10 + 1));  // a job may answer twice
    }
  });
  EXPECT_TRUE(jobs_tx.wait_receiver_idle(std::chrono::hours(1)));  // nothing asked yet
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(jobs_tx.send(i));
  EXPECT_EQ(jobs_tx.sent(), 3u);
  // The worker spins on go, so its job is not answered and it cannot be idle. Setting go before
  // this check would make the result depend on timing.
  EXPECT_FALSE(jobs_tx.wait_receiver_idle(1ms));  // held at its first job
  EXPECT_FALSE(answers_rx.wait_arrived(6, 1ms));
  go = true;
  EXPECT_TRUE(jobs_tx.wait_receiver_idle(std::chrono::hours(1)));
  // No time is allowed here: the worker asks for its next job only after both answers to the last
  // are queued, so an idle worker means 3 × 2 = 6 arrived.
  EXPECT_TRUE(answers_rx.wait_arrived(6, 0ms));
  std::vector<int> got;
  while (auto a = answers_rx.try_recv()) got.push_back(*a);
  EXPECT_EQ(got, (std::vector<int>{10, 11, 20, 21, 30, 31}));
  { auto gone = std::move(jobs_tx); }
  // Closing jobs_tx first is what ends the worker's loop; a join before it would never return.
  worker.join();
  // With the worker gone, waiting for more than arrived ends at once.
  EXPECT_TRUE(answers_rx.wait_arrived(7, std::chrono::hours(1)));
}

TEST(Channel, ASenderWhoseReceiverIsGoneDoesNotWaitForIt) {
  auto [tx, rx] = kq::unbounded_channel<int>();
  ASSERT_TRUE(tx.send(1));
  EXPECT_FALSE(tx.wait_receiver_idle(1ms));  // a value waits and nobody takes it
  { auto gone = std::move(rx); }
  // The value 1 was never taken, yet the wait succeeds, since no receiver is left to become idle.
  EXPECT_TRUE(tx.wait_receiver_idle(std::chrono::hours(1)));
}

TEST(Channel, SenderSeesReceiverGoneAndGetsValueBack) {
  auto [tx, rx] = kq::bounded_channel<std::string>(2);
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.connected());
  auto r = tx.send("job");
  ASSERT_FALSE(r);
  // A failed send gives the value back inside the error, so the caller does not lose it.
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
  // The thread has a copy of tx, while third_sent is shared by reference and so is atomic.
  std::thread t([&, tx = tx]() mutable {
    (void)tx.send(3);
    third_sent = true;
  });
  // If the thread starts late, third_sent is still false, so a slow machine cannot make the next
  // check fail.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(third_sent);
  // Taking 1 leaves room for 3, which lets the blocked send return; the join must come after this.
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
  // With two values queued, a plain send would block here; try_send returns 3 in its error
  // instead.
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
  // The thread writes err without a lock, so it is read only after the join.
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
  // A deadline reckoned as now plus this duration would overflow the clock's range; the queued
  // value must still come out.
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
  // The channel holds no value of its own, so send returns only when a receiver has taken the 7.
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

// Senders and a receiver that both wait, hard against each other: every value arrives once, in
// each sender's order, and the end is seen. A wake lost between a value queued (or taken) and
// the other side going to sleep hangs this test.
TEST(Channel, BusySendersAndWaitingReceiverLoseNoWake) {
  using Pair = std::pair<kq::Sender<int>, kq::Receiver<int>>;
  const std::vector<std::pair<const char*, std::function<Pair()>>> kinds = {
      {"unbounded", [] { return kq::unbounded_channel<int>(); }},
      {"bounded 1", [] { return kq::bounded_channel<int>(1); }},
      {"bounded 3", [] { return kq::bounded_channel<int>(3); }},
      {"rendezvous", [] { return kq::rendezvous_channel<int>(); }},
  };
  // Each value tells its sender and its place: 3001 is sender 1's value 1, as 3001 / 3000 = 1 with
  // a rest of 1.
  constexpr int kSenders = 3, kEach = 3000;
  for (const auto& [name, make] : kinds) {
    SCOPED_TRACE(name);
    auto [tx, rx] = make();
    std::vector<std::thread> senders;
    for (int who = 0; who < kSenders; ++who) {
      senders.emplace_back([who, tx = tx]() mutable {
        for (int i = 0; i < kEach; ++i) {
          if (!tx.send(who * kEach + i)) return;
        }
      });
    }
    { auto gone = std::move(tx); }
    // Holds, for each sender, the place its next value must have. Values of different senders may
    // mix freely, and since tx was let go above, the receiving loop ends when the last thread's
    // copy goes.
    std::vector<int> next(kSenders, 0);
    int received = 0;
    bool in_order = true;
    while (auto v = rx.recv()) {
      const int who = *v / kEach;
      in_order = in_order && *v % kEach == next[who];
      ++next[who];
      ++received;
    }
    for (auto& t : senders) t.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(received, kSenders * kEach);
  }
}

}  // namespace
