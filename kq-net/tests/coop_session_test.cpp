#include "kq-net/coop_session.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake_network.hpp"
#include "kq-net/socket_calls.hpp"

namespace {

using namespace kq::net;
using namespace std::chrono_literals;

// Waits (bounded) until the session thread has let go of its ends.
bool wait_ended(CoopSession& s, std::vector<CoopEvent>& seen) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto e = s.events.try_recv();
    if (e)
      seen.push_back(std::move(*e));
    else if (e.error() == kq::TryRecvError::Disconnected)
      return true;
    else
      std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(CoopSession, ARuntimeThatCannotBeBuiltFailsTheSession) {
  auto s = start_coop_session(CoopConfig{}, std::nullopt, [](std::shared_ptr<Waker>) {
    return std::expected<std::unique_ptr<NetRuntime>, std::string>(
        std::unexpected(std::string("no poller")));
  });
  std::vector<CoopEvent> seen;
  ASSERT_TRUE(wait_ended(s, seen));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<CoopEvent::Failed>(seen[0].v).text, "network runtime: no poller");
  // Commands after the end are dropped without a report, and polls stay empty.
  send_coop_command(s, HeroState{});
  close_coop(s);
  EXPECT_TRUE(poll_coop_event(s).empty());
  EXPECT_TRUE(poll_coop_event(s).empty());
}

TEST(CoopSession, WhatTheThreadThrowsEndsTheSessionWithItsText) {
  auto s = start_coop_session(CoopConfig{}, std::nullopt, [](std::shared_ptr<Waker>) -> std::expected<std::unique_ptr<NetRuntime>, std::string> {
    throw std::bad_alloc();
  });
  std::vector<CoopEvent> seen;
  ASSERT_TRUE(wait_ended(s, seen));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<CoopEvent::Failed>(seen[0].v).text, "the co-op session failed: std::bad_alloc");
}

// A runtime on the real clock whose endpoint never gets a friend: the session waits on the
// waker, so dropping the handle must wake it.
class IdleNet final : public NetRuntime {
 public:
  explicit IdleNet(std::shared_ptr<Waker> w) : waker_(std::move(w)) {}
  Nanos now() override { return std::chrono::steady_clock::now().time_since_epoch().count(); }
  void wait(Nanos) override {
    pollfd_t p{waker_->fd(), POLLIN, 0};
    poll_sockets(&p, 1, 10'000);
    waker_->drain();
  }
  uint32_t random_below(uint32_t n) override { return 0 % n; }
  std::expected<std::unique_ptr<Endpoint>, std::string> open(const EndpointConfig& c) override {
    return fake.open(c);
  }
  kq::net::testing::FakeNet fake;

 private:
  std::shared_ptr<Waker> waker_;
};

TEST(CoopSession, DroppingTheHandleWhileHostingClosesTheEndpoint) {
  std::shared_ptr<kq::net::testing::FakeEndpointState> endpoint;
  std::optional<CoopSession> s =
      start_coop_session(CoopConfig{"A", 1, 0, false}, std::nullopt, [&](std::shared_ptr<Waker> w) {
        auto net = std::make_unique<IdleNet>(std::move(w));
        endpoint = net->fake.endpoint;
        return std::expected<std::unique_ptr<NetRuntime>, std::string>(std::move(net));
      });
  const double before = session_now(*s);
  // Exactly one Invite, then nothing while nobody comes; snapshots are taken and dropped.
  std::vector<CoopEvent> seen;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
    for (auto& e : poll_coop_event(*s)) seen.push_back(std::move(e));
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<CoopEvent::Invite>(seen[0].v));
  send_coop_command(*s, HeroState{});
  EXPECT_GE(session_now(*s), before);

  // Hand the receiving end to a watcher, then drop the handle.
  auto events = std::move(s->events);
  s.reset();
  deadline = std::chrono::steady_clock::now() + 20s;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    auto e = events.try_recv();
    ended = !e && e.error() == kq::TryRecvError::Disconnected;
    if (e) ADD_FAILURE() << "no event expected";
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(endpoint->closed);
}

}  // namespace

namespace {

// A peer that floods snapshots while the game is not draining them fills a bounded queue, and the
// event that ends the session still comes through once the game drains.
TEST(CoopSession, SnapshotsTheGameHasNotTakenAreBounded) {
  auto [s, ends] = make_coop_channels();
  for (uint32_t i = 0; i < 20'000; ++i) {
    HeroState h;
    h.seq = i;
    send_event(ends.sink, CoopEvent{CoopEvent::Snapshot{0, h}});
  }
  auto first = poll_coop_event(s);
  ASSERT_EQ(first.size(), kEventQueue);
  EXPECT_EQ(std::get<CoopEvent::Snapshot>(first.front().v).state.seq, 0u);
  send_event(ends.sink, CoopEvent{CoopEvent::Gone{"bye"}});
  auto second = poll_coop_event(s);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(std::get<CoopEvent::Gone>(second[0].v).text, "bye");
}

}  // namespace
