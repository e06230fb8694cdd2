// Real QUIC on loopback only: two endpoints of this process, ports chosen by the system. Every
// wait is bounded, with deadlines generous enough for a loaded two-core machine.
#include <gtest/gtest.h>

#include <malloc.h>

#include <random>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#ifdef _WIN32
#include <psapi.h>
#endif

#include "kq-core/log.hpp"
#include "kq-core/testing/under_wine.hpp"
#include "kq-net/coop_session.hpp"
#include "kq-net/quic_network.hpp"
#include "kq-net/session_task.hpp"
#include "kq-net/socket_calls.hpp"

namespace {

using namespace kq::net;
using namespace std::chrono_literals;

QuicOptions loopback() {
  QuicOptions o;
  o.loopback_only = true;
  return o;
}

RuntimeFactory loopback_factory() {
  return [](std::shared_ptr<Waker> w) { return make_quic_runtime(std::move(w), loopback()); };
}

// Collects a session's events until `done` holds or the deadline passes.
struct Watcher {
  CoopSession& s;
  std::vector<CoopEvent> seen;
  bool ended = false;
  template <class F>
  bool until(F done, std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (;;) {
        auto e = s.events.try_recv();
        if (!e) {
          if (e.error() == kq::TryRecvError::Disconnected) ended = true;
          break;
        }
        seen.push_back(std::move(*e));
      }
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }
  template <class T>
  size_t count() const {
    return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](const CoopEvent& e) {
      return std::holds_alternative<T>(e.v);
    }));
  }
  template <class T>
  const T* last() const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (auto* v = std::get_if<T>(&it->v)) return v;
    return nullptr;
  }
};

CoopConfig local(std::string name, uint8_t hero) {
  return CoopConfig{std::move(name), 1, hero, false};
}

TEST(QuicLoopback, HostAndJoinExchangeHeroesAndSayBye) {
  kq::ScopedLogCapture log;
  CoopSession host = start_coop_session(local("Host", 0), std::nullopt, loopback_factory());
  Watcher h{host};
  ASSERT_TRUE(h.until([&] { return h.count<CoopEvent::Invite>() == 1; }));
  Invite invite = h.last<CoopEvent::Invite>()->invite;
  ASSERT_FALSE(invite.addrs.empty());
  for (const auto& a : invite.addrs) {
    if (a.v6)
      EXPECT_EQ(socket_addr_text(a).substr(0, 5), "[::1]");
    else
      EXPECT_EQ(socket_addr_text(a).substr(0, 10), "127.0.0.1:");
  }

  // Two friends in a row on the same endpoint and invite.
  for (int round = 0; round < 2; ++round) {
    CoopSession join = start_coop_session(local("Friend", 2), invite, loopback_factory());
    Watcher j{join};
    const size_t joined_before = h.count<CoopEvent::Joined>();
    ASSERT_TRUE(j.until(
        [&] { return j.count<CoopEvent::Joined>() == 1 || j.count<CoopEvent::Failed>() > 0; }));
    ASSERT_EQ(j.count<CoopEvent::Failed>(), 0u) << j.last<CoopEvent::Failed>()->text;
    EXPECT_EQ(j.last<CoopEvent::Joined>()->hello, (Hello{1, 0, "Host"}));
    ASSERT_TRUE(h.until([&] { return h.count<CoopEvent::Joined>() == joined_before + 1; }));
    EXPECT_EQ(h.last<CoopEvent::Joined>()->hello, (Hello{1, 2, "Friend"}));

    const size_t host_snaps = h.count<CoopEvent::Snapshot>();
    for (uint32_t i = 0; i < 30; ++i) {
      HeroState s;
      s.time = session_now(join);
      s.position = {static_cast<float>(i), 0, 0};
      send_coop_command(join, s);
      s.position = {-static_cast<float>(i), 0, 0};
      send_coop_command(host, s);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(h.until([&] { return h.count<CoopEvent::Snapshot>() >= host_snaps + 30; }));
    ASSERT_TRUE(j.until(
        [&] { return j.count<CoopEvent::Snapshot>() >= 30 && j.count<CoopEvent::Link>() >= 1; }));
    // Numbered from 1 on each connection, whatever the game put in.
    uint32_t first_seq = 0;
    for (const auto& e : j.seen)
      if (auto* s = std::get_if<CoopEvent::Snapshot>(&e.v)) {
        first_seq = s->state.seq;
        break;
      }
    EXPECT_EQ(first_seq, 1u);
    EXPECT_GT(j.last<CoopEvent::Link>()->rtt.count(), 0);
    EXPECT_FALSE(j.last<CoopEvent::Link>()->relayed);
    EXPECT_LE(j.last<CoopEvent::Snapshot>()->received_at, session_now(join));

    // The friend's game lets go: the host hears the Bye, and the friend's thread ends.
    const size_t gone_before = h.count<CoopEvent::Gone>();
    close_coop(join);
    ASSERT_TRUE(h.until([&] { return h.count<CoopEvent::Gone>() == gone_before + 1; }));
    EXPECT_EQ(h.last<CoopEvent::Gone>()->text, "the other player left");
    ASSERT_TRUE(j.until([&] { return j.ended; }));
    EXPECT_EQ(j.count<CoopEvent::Gone>(), 0u);
  }
  close_coop(host);
  ASSERT_TRUE(h.until([&] { return h.ended; }));
  EXPECT_EQ(h.count<CoopEvent::Failed>(), 0u);
  for (const auto& line : log.lines()) ADD_FAILURE() << line;
}

TEST(QuicLoopback, TheJoinerSeesTheHostLeave) {
  CoopSession host = start_coop_session(local("Host", 1), std::nullopt, loopback_factory());
  Watcher h{host};
  ASSERT_TRUE(h.until([&] { return h.count<CoopEvent::Invite>() == 1; }));
  CoopSession join = start_coop_session(local("Friend", 0), h.last<CoopEvent::Invite>()->invite,
                                        loopback_factory());
  Watcher j{join};
  ASSERT_TRUE(j.until([&] { return j.count<CoopEvent::Joined>() == 1; }));
  close_coop(host);
  ASSERT_TRUE(j.until([&] { return j.ended; }));
  ASSERT_EQ(j.count<CoopEvent::Gone>(), 1u);
  EXPECT_EQ(j.last<CoopEvent::Gone>()->text, "the other player left");
  EXPECT_EQ(j.count<CoopEvent::Failed>(), 0u);
  ASSERT_TRUE(h.until([&] { return h.ended; }));
}

// The layer itself, both ends on one runtime.
struct Pair {
  std::unique_ptr<NetRuntime> rt;
  std::unique_ptr<Endpoint> host, joiner;
  Invite invite;
  Pair() {
    rt = std::move(*make_quic_runtime(nullptr, loopback()));
    EndpointConfig c;
    c.alpns = {std::string(kCoopAlpn)};
    host = std::move(*rt->open(c));
    joiner = std::move(*rt->open(c));
    invite.id = host->id();
    for (const auto& a : host->addresses()) invite.addrs.push_back(std::get<SocketAddr>(a));
  }
  // Connects and waits for the outcome on both sides: the joiner's, then what the host's accept
  // gave for it (empty when it gave nothing within a few seconds).
  std::pair<std::string, std::string> attempt(const Invite& inv, std::string_view alpn,
                                              bool host_sees_it = true) {
    auto conn = joiner->connect(inv, alpn);
    std::string joiner_side, host_side;
    Nanos deadline = rt->now() + 20 * kSecond;
    while (rt->now() < deadline && joiner_side.empty()) {
      if (auto r = conn->poll_established())
        joiner_side = *r ? "ok" : r->error();
      else
        rt->wait(std::min(deadline, rt->now() + 20'000'000));
    }
    deadline = rt->now() + (host_sees_it ? 3 * kSecond : 0);
    while (rt->now() < deadline && host_side.empty()) {
      bool closed = false;
      if (auto in = host->poll_accept(closed))
        host_side = in->connection ? "ok" : in->error;
      else
        rt->wait(std::min(deadline, rt->now() + 20'000'000));
    }
    return {joiner_side, host_side};
  }
};

TEST(QuicLoopback, AWrongKeyOrProtocolIsRefused) {
  Pair p;
  // One address, so that each attempt is one handshake on the host.
  p.invite.addrs.resize(1);
  auto wrong_key = p.invite;
  wrong_key.id = p.joiner->id();
  auto key = p.attempt(wrong_key, kCoopAlpn);
  EXPECT_EQ(key.first, "the host's key is not the one in the invite") << key.second;
  EXPECT_TRUE(key.second.starts_with("closed by the other game") ||
              key.second.starts_with("the other game refused"))
      << key.second;
  auto alpn = p.attempt(p.invite, "kq-alpha/coop/2");
  EXPECT_TRUE(alpn.first.starts_with("the other game refused the handshake: ")) << alpn.first;
  EXPECT_EQ(alpn.second,
            "the handshake failed: No supported application protocol could be negotiated");
  // And the right ones still get through afterwards.
  EXPECT_EQ(p.attempt(p.invite, kCoopAlpn), (std::pair<std::string, std::string>{"ok", "ok"}));
}

TEST(QuicLoopback, NobodyListeningAndNoAddress) {
  if (kq::testing::running_under_wine())
    GTEST_SKIP() << "Wine's UDP sockets report no port unreachable (Windows' WSAECONNRESET)";
  Pair p;
  Invite dead = p.invite;
  dead.addrs = {*parse_socket_addr("127.0.0.1:1")};
  auto t0 = p.rt->now();
  EXPECT_EQ(p.attempt(dead, kCoopAlpn, false).first,
            "nobody is listening there (connection refused)");
  EXPECT_LT(p.rt->now() - t0, 8 * kSecond);
  dead.addrs.clear();
  EXPECT_EQ(p.attempt(dead, kCoopAlpn, false).first, "no address for this game's id");
  // A dead first address is passed over for the next one.
  Invite second = p.invite;
  second.addrs.insert(second.addrs.begin(), *parse_socket_addr("127.0.0.1:1"));
  EXPECT_EQ(p.attempt(second, kCoopAlpn), (std::pair<std::string, std::string>{"ok", "ok"}));
}

// Bytes the process holds on its heap now.
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
  // The process's private memory: coarser than the heap's own count, but it grows with it.
  PROCESS_MEMORY_COUNTERS_EX counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return counters.PrivateUsage;
#else
  return mallinfo2().uordblks;
#endif
}

// A datagram that reads as a client's first Initial (fresh ids, 1200 bytes) with a payload of
// noise: it takes a new handshake on the host, which can never complete.
std::vector<uint8_t> junk_initial(std::mt19937& rng) {
  std::vector<uint8_t> d(1200);
  for (auto& b : d) b = static_cast<uint8_t>(rng());
  size_t i = 0;
  d[i++] = 0xC3;  // long header, Initial, 4-byte packet number
  for (uint8_t b : {0, 0, 0, 1}) d[i++] = b;
  d[i++] = 18;
  i += 18;  // destination id
  d[i++] = 18;
  i += 18;  // source id
  d[i++] = 0;  // no token
  const size_t rest = d.size() - i - 2;
  d[i++] = static_cast<uint8_t>(0x40 | rest >> 8);
  d[i++] = static_cast<uint8_t>(rest);
  return d;
}

TEST(QuicLoopback, AJunkFloodLeavesMemoryFlatAndTheFriendServed) {
  Pair p;
  p.invite.addrs.resize(1);
  const SocketAddr host_addr = p.invite.addrs[0];
  auto conn = p.joiner->connect(p.invite, kCoopAlpn);
  std::unique_ptr<Connection> served;
  const Nanos deadline = p.rt->now() + 20 * kSecond;
  bool established = false;
  while (p.rt->now() < deadline && (!established || !served)) {
    if (auto r = conn->poll_established()) {
      ASSERT_TRUE(*r) << r->error();
      established = true;
    }
    bool closed = false;
    if (auto in = p.host->poll_accept(closed)) {
      ASSERT_TRUE(in->connection) << in->error;
      served = std::move(in->connection);
    }
    p.rt->wait(std::min(deadline, p.rt->now() + 20'000'000));
  }
  ASSERT_TRUE(established && served);

  socket_t fd = open_datagram_socket(host_addr.v6 ? AF_INET6 : AF_INET, false);
  ASSERT_NE(fd, kNoSocket);
  sockaddr_storage to{};
  sock_len_t to_len;
  if (host_addr.v6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&to);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(host_addr.port);
    std::memcpy(&s6->sin6_addr, host_addr.ip.data(), 16);
    to_len = sizeof *s6;
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&to);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(host_addr.port);
    std::memcpy(&s4->sin_addr, host_addr.ip.data(), 4);
    to_len = sizeof *s4;
  }
  std::mt19937 rng(7);
  // The host is busy with its friend and never polls its accept while the flood lasts.
  auto flood = [&](int datagrams) {
    for (int i = 0; i < datagrams; ++i) {
      auto d = junk_initial(rng);
      (void)socket_send(fd, d.data(), d.size(), reinterpret_cast<sockaddr*>(&to), to_len);
      if (i % 32 == 31) p.rt->wait(p.rt->now());
    }
    p.rt->wait(p.rt->now());
  };
  flood(200);
  const size_t before = heap_in_use();
  flood(3000);
  const size_t after = heap_in_use();
  close_socket(fd);
  EXPECT_LT(after, before + 4 * 1024 * 1024) << before << " -> " << after;

  // The friend still gets through both ways.
  std::vector<uint8_t> hi{1, 2, 3};
  ASSERT_TRUE(served->send_datagram(hi));
  ASSERT_TRUE(conn->send_datagram(hi));
  int got = 0;
  const Nanos until = p.rt->now() + 5 * kSecond;
  while (got < 2 && p.rt->now() < until) {
    p.rt->wait(std::min(until, p.rt->now() + 20'000'000));
    for (Connection* c : {served.get(), conn.get()})
      if (auto d = c->poll_datagram()) {
        ASSERT_TRUE(*d) << d->error();
        EXPECT_EQ(**d, hi);
        ++got;
      }
  }
  EXPECT_EQ(got, 2);
}

}  // namespace
