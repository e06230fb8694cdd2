/*
 * Runs the co-op session from start to end over a fake network with a virtual clock: as a host
 * when no invite is given, as a joiner when one is. A test first scripts the peer and the game,
 * either at once or at a virtual time through `net.at`, then runs the session, which returns when
 * the session is over. Only after that does it read what was left behind: events in the game's
 * half of the channels, frames and datagrams on the fake connections, flags on the endpoint, and
 * captured log lines. Because time is virtual, waits of 10 or 30 seconds are checked to the
 * nanosecond.
 */
#include "kq-net/session_task.hpp"

#include <gtest/gtest.h>

#include "fake_network.hpp"
#include "kq-core/log.hpp"

namespace {

using namespace kq::net;
using namespace kq::net::testing;

// Flattens an event to one string, so that a whole run can be compared as a list and a mismatch
// prints readably. A snapshot is reduced to its x position, which is what `hero_datagram` varies.
std::string event_text(const CoopEvent& e) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // The alternatives have different fields, so the choice must be made at compile time: a
        // plain `if` would have to compile `v.invite` for every type. The last `else` takes
        // whatever is left, so a new alternative with a `text` would print as Failed until it gets
        // its own branch.
        if constexpr (std::is_same_v<T, CoopEvent::Invite>)
          return "Invite " + invite_code(v.invite);
        else if constexpr (std::is_same_v<T, CoopEvent::Joined>)
          return "Joined " + kq::debug(v.hello);
        else if constexpr (std::is_same_v<T, CoopEvent::Snapshot>)
          return kq::format("Snapshot {}", v.state.position[0]);
        else if constexpr (std::is_same_v<T, CoopEvent::Link>)
          return kq::format("Link {} {}", v.rtt.count(), v.relayed);
        else if constexpr (std::is_same_v<T, CoopEvent::Gone>)
          return "Gone " + v.text;
        else
          return "Failed " + v.text;
      },
      e.v);
}

// The friend's greeting, with hero 2. The fixture's host runs version 1, so the default is
// accepted and `hello(2)` is refused.
CoopMessage hello(uint16_t version = 1, std::string name = "Friend") {
  return CoopMessage{CoopMessage::Hello{{version, 2, std::move(name)}}};
}

// Datagrams carry a bare encoded message, without the framing that `encode_frame` adds for the
// stream.
std::vector<uint8_t> hero_datagram(float x, uint32_t seq = 9) {
  return encode_message(CoopMessage{CoopMessage::Hero{hero_at(x, seq)}});
}

// Holds both halves of one session's channels, with the fake network, config and log capture that
// the session runs against.
class SessionTask : public ::testing::Test {
 protected:
  // The two halves come as a pair from one call, so they are placed in optionals here. With only
  // the first id byte set, the 32-byte id prints in an invite as 58 followed by 62 zeros.
  SessionTask() {
    auto [session, ends] = make_coop_channels();
    session_.emplace(std::move(session));
    ends_.emplace(std::move(ends));
    net.endpoint->addrs = {SocketAddr{false, {192, 0, 2, 1}, 4000}};
    net.endpoint->id[0] = 0x58;
  }

  // Blocks until the session ends, so whatever ends it must be scripted before this call.
  void run(const std::optional<Invite>& invite = std::nullopt) {
    run_session(SessionInputs{net, ends_->sink, ends_->commands, config}, invite);
  }
  // Gives the events in the order in which the session sent them.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : poll_coop_event(*session_)) out.push_back(event_text(e));
    return out;
  }
  // Goes through the game's handle, as the game would. Called inside a `net.at` callback, it
  // reaches the session in the middle of its run.
  void command(const HeroState& s) { send_coop_command(*session_, s); }
  void close() { close_coop(*session_); }
  // A friend's connection that arrives at `t` and says hello.
  std::shared_ptr<FakeConnState> friend_at(Nanos t, std::optional<CoopMessage> first = hello()) {
    // The state is shared: the callback's copy keeps it alive until `t`, and the returned one lets
    // the test look at it after the run. The greeting is queued now, so it is already readable
    // when the connection arrives. Passing `nullopt` gives a friend whose stream is ready but who
    // says nothing. The path is direct, with a round trip of 2.5 ms.
    auto c = std::make_shared<FakeConnState>();
    c->stream_ready = true;
    c->path = PathInfo{2'500'000, false};
    if (first) c->peer_sends(*first);
    net.at(t, [this, c] { net.endpoint->incoming.push_back(c); });
    return c;
  }

  FakeNet net;
  // Name, version, hero and whether to play over the internet. Tests that need relays change the
  // last before `run`, as the session gets this object there.
  CoopConfig config{"Host", 1, 0, false};
  // Captures log lines for the test's lifetime; comparing the full list also proves that nothing
  // else was logged.
  kq::ScopedLogCapture log;
  // Optional so that a test can destroy the handle while the session is running.
  std::optional<CoopSession> session_;
  std::optional<SessionEnds> ends_;
};

// One run with two friends in turn: the first joins at 1 s and leaves at 3 s, the second joins at
// 4 s, and the host closes at 6 s.
TEST_F(SessionTask, HostServesOneFriendAfterAnother) {
  command(hero_at(99));  // before anyone joined: dropped
  auto first = friend_at(kSecond);
  net.at(2 * kSecond, [&] {
    // The friend's x of 5 must come out as "Snapshot 5". The host's own states carry the numbers
    // 77 and 78, which must not reach the wire.
    first->datagrams_in.push_back(hero_datagram(5));
    command(hero_at(1, 77));
    command(hero_at(2, 78));
  });
  net.at(3 * kSecond, [&] {
    // The farewell and the connection's error become visible at the same moment. The expected
    // event carries the farewell's text, so the message on the stream must win over the error.
    first->peer_sends(CoopMessage{CoopMessage::Bye{"off to bed"}});
    first->datagram_error = "closed by the other game: bye";
  });
  auto second = friend_at(4 * kSecond, hello(1, "Second"));
  net.at(5 * kSecond, [&] { command(hero_at(3)); });
  net.at(6 * kSecond, [&] { close(); });
  run();

  auto ev = events();
  // Five events that matter and at least one Link; this also guards the indexing below.
  ASSERT_GE(ev.size(), 6u);
  EXPECT_EQ(ev.front(), "Invite 58" + std::string(62, '0') + "+192.0.2.1:4000");
  // Links come with the clock's ticks, so they are left out before the order of the other events
  // is compared.
  std::vector<std::string> important;
  for (const auto& e : ev)
    if (!e.starts_with("Link")) important.push_back(e);
  EXPECT_EQ(important,
            (std::vector<std::string>{"Invite 58" + std::string(62, '0') + "+192.0.2.1:4000",
                                      "Joined Hello { version: 1, hero: 2, name: \"Friend\" }",
                                      "Snapshot 5", "Gone off to bed",
                                      "Joined Hello { version: 1, hero: 2, name: \"Second\" }"}));
  // The first tick's Link comes at once.
  EXPECT_EQ(ev[2], "Link 2500000 false");

  // Welcome carries this side's config; snapshots are numbered per connection from 1.
  auto frames = first->frames_out();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(kq::debug(frames[0]), "Welcome(Hello { version: 1, hero: 0, name: \"Host\" })");
  // Two, not three: the state sent before anyone joined was not kept for the first friend.
  ASSERT_EQ(first->datagrams_out.size(), 2u);
  auto d1 = decode_message(first->datagrams_out[0]);
  EXPECT_EQ(std::get<CoopMessage::Hero>(d1->v).state.seq, 1u);
  EXPECT_EQ(std::get<CoopMessage::Hero>(decode_message(first->datagrams_out[1])->v).state.seq, 2u);
  // The count starts at 1 again for the second friend, though the same session has already sent
  // two snapshots.
  ASSERT_EQ(second->datagrams_out.size(), 1u);
  EXPECT_EQ(std::get<CoopMessage::Hero>(decode_message(second->datagrams_out[0])->v).state.seq, 1u);
  EXPECT_EQ(first->closed, (std::pair<uint64_t, std::string>{0, "bye"}));

  // Closing says Bye on the stream, then closes with code 0 and "bye", then the endpoint.
  auto second_frames = second->frames_out();
  // Exactly Welcome and Bye, in that order.
  ASSERT_EQ(second_frames.size(), 2u);
  EXPECT_EQ(kq::debug(second_frames[1]), "Bye(\"the other player left\")");
  EXPECT_TRUE(second->stream.finished);
  EXPECT_EQ(second->closed, (std::pair<uint64_t, std::string>{0, "bye"}));
  EXPECT_TRUE(net.endpoint->closed);
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  // Without `internet` in the config the endpoint is opened without relays.
  EXPECT_FALSE(net.opened_with.relays);
  EXPECT_EQ(net.opened_with.alpns, std::vector<std::string>{"kq-alpha/coop/1"});
}

// The endpoint never comes online here, so the host gives up on the relay after 10 s, logs it and
// still invites with its direct address. The close at 30 s lies well after that, so it cannot be
// what ended the wait.
TEST_F(SessionTask, HostOverTheInternetWaitsTenSecondsForTheRelay) {
  config.internet = true;
  net.at(30 * kSecond, [&] { close(); });
  run();
  EXPECT_EQ(net.endpoint->addresses_read_at, 10 * kSecond);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "coop: the relay was not reached; inviting with direct addresses only"});
  EXPECT_EQ(events().size(), 1u);
  EXPECT_TRUE(net.opened_with.relays);
}

// Coming online at 3 s ends the wait early: the addresses are read at that moment, not after the
// full 10 s. In the invite code the relay's URL is cut down to its host name after an `@`.
TEST_F(SessionTask, HostWithARelayInvitesThroughIt) {
  config.internet = true;
  net.endpoint->addrs.insert(net.endpoint->addrs.begin(),
                             TransportAddr{std::string("https://relay.example/")});
  net.at(3 * kSecond, [&] { net.endpoint->online = true; });
  net.at(4 * kSecond, [&] { close(); });
  run();
  EXPECT_EQ(net.endpoint->addresses_read_at, 3 * kSecond);
  EXPECT_EQ(events(), std::vector<std::string>{"Invite 58" + std::string(62, '0') +
                                               "@relay.example+192.0.2.1:4000"});
  EXPECT_TRUE(log.lines().empty());
}

// Each visitor fails in a different way, and none of them may end the session or reach the game as
// an event. The times leave room for the silent one, who arrives at 2 s and holds the host until
// 32 s.
TEST_F(SessionTask, HostTurnsAwayFriendsWhoCannotJoinAndKeepsWaiting) {
  auto v2 = friend_at(kSecond, hello(2));
  auto silent = friend_at(2 * kSecond, std::nullopt);
  auto welcome = friend_at(40 * kSecond, CoopMessage{CoopMessage::Welcome{{1, 0, "x"}}});
  net.at(41 * kSecond, [&] {
    // A text in place of a connection is an attempt that failed before there was anything to talk
    // to.
    net.endpoint->incoming.push_back(std::string("handshake failed: bad_certificate"));
  });
  auto good = friend_at(42 * kSecond);
  net.at(43 * kSecond, [&] { close(); });
  run();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "coop: a friend could not join: different versions (host 1, yours 2): "
                             "both need the same beta",
                             "coop: a friend took too long to say hello",
                             "coop: a friend could not join: expected a hello, got Welcome(Hello { "
                             "version: 1, hero: 0, "
                             "name: \"x\" })",
                             "coop: a connection failed: handshake failed: bad_certificate",
                         }));
  // The refused friend gets the reason as a Bye and never a Welcome, in the same words that the
  // host logs.
  ASSERT_EQ(v2->frames_out().size(), 1u);
  EXPECT_EQ(kq::debug(v2->frames_out()[0]),
            "Bye(\"different versions (host 1, yours 2): both need the same beta\")");
  EXPECT_TRUE(v2->dropped && silent->dropped && welcome->dropped);
  auto ev = events();
  EXPECT_EQ(std::count_if(ev.begin(), ev.end(),
                          [](const std::string& e) { return e.starts_with("Joined"); }),
            1);
}

// Arrival at 1 s plus the 30 s limit gives 31 s. The close comes only at 40 s, so it cannot have
// caused the drop.
TEST_F(SessionTask, SilentFriendIsDroppedAfterThirtySeconds) {
  auto silent = friend_at(kSecond, std::nullopt);
  net.at(40 * kSecond, [&] { close(); });
  run();
  EXPECT_EQ(silent->dropped_at, 31 * kSecond);
}

// Two ends that no `close` call asked for: the game destroys its handle, or the endpoint takes no
// more connections.
TEST_F(SessionTask, HostEndsWhenTheGameLetsGoOrTheEndpointStops) {
  net.at(kSecond, [&] { session_.reset(); });  // dropping the handle sends Close
  run();
  EXPECT_TRUE(net.endpoint->closed);

  // A second network gives the second case its own clock and endpoint. Here the session returns
  // without closing the endpoint, which had stopped by itself.
  FakeNet other;
  other.endpoint->stop_taking = true;
  auto [s, ends] = make_coop_channels();
  run_session(SessionInputs{other, ends.sink, ends.commands, config}, std::nullopt);
  EXPECT_EQ(poll_coop_event(s).size(), 1u);  // the invite only
  EXPECT_FALSE(other.endpoint->closed);
}

// A failed open gives one Failed event and no invite.
TEST_F(SessionTask, OpenFailureIsReported) {
  net.open_error = "address in use";
  run();
  EXPECT_EQ(events(),
            std::vector<std::string>{"Failed could not open the network: address in use"});
}

// Passing an invite, whatever it holds, is what makes `run_session` take the joiner's side.
Invite some_invite() {
  Invite i;
  i.id[0] = 0x58;
  i.addrs = {SocketAddr{false, {127, 0, 0, 1}, 5000}};
  return i;
}

// Ways for a join to fail before the game hears Joined. Each case must give exactly one Failed
// event and end at the expected virtual time: at once when there is an answer, at 30 s when there
// is none, whether the handshake or the Welcome is what is missing.
TEST_F(SessionTask, JoinerAnswers) {
  const struct {
    const char* what;
    std::function<void(FakeConnState&)> host;
    std::vector<std::string> events;
    // Virtual time at which the session returns; 0 means that it did not wait at all.
    Nanos ends_at;
  } cases[] = {
      {"refused",
       [](FakeConnState& c) {
         // An empty `expected` is a handshake that succeeded; an unset `established` is one still
         // running.
         c.established = std::expected<void, std::string>{};
         c.peer_sends(CoopMessage{
             CoopMessage::Bye{"different versions (host 1, yours 2): both need the same beta"}});
       },
       {"Failed the host said no: different versions (host 1, yours 2): both need the same beta"},
       0},
      {"hello instead",
       [](FakeConnState& c) {
         c.established = std::expected<void, std::string>{};
         c.peer_sends(hello());
       },
       {"Failed expected a welcome, got Hello(Hello { version: 1, hero: 2, name: \"Friend\" })"},
       0},
      {"silence",
       [](FakeConnState& c) { c.established = std::expected<void, std::string>{}; },
       {"Failed the host did not answer in time"},
       30 * kSecond},
      {"no handshake",
       [](FakeConnState&) {},
       {"Failed the host did not answer in time"},
       30 * kSecond},
      {"unreachable",
       [](FakeConnState& c) { c.established = std::unexpected(std::string("connection refused")); },
       {"Failed could not reach the host: connection refused"},
       0},
      {"no stream",
       [](FakeConnState& c) {
         c.established = std::expected<void, std::string>{};
         c.stream_error = "stream limit";
       },
       {"Failed stream limit"},
       0},
      {"reader's text",
       [](FakeConnState& c) {
         c.established = std::expected<void, std::string>{};
         // The host ends its stream without having said anything.
         c.stream.in_end = true;
       },
       {"Failed the other game closed (stream finished)"},
       0},
  };
  for (const auto& c : cases) {
    // A new network for each case, so that every clock starts at 0.
    FakeNet n;
    auto conn = std::make_shared<FakeConnState>();
    c.host(*conn);
    n.endpoint->connect_to = conn;
    auto [s, ends] = make_coop_channels();
    run_session(SessionInputs{n, ends.sink, ends.commands, config}, some_invite());
    std::vector<std::string> got;
    for (const auto& e : poll_coop_event(s)) got.push_back(event_text(e));
    EXPECT_EQ(got, c.events) << c.what;
    EXPECT_EQ(n.now(), c.ends_at) << c.what;
    // Where the session ended at once although a stream was open, the joiner must already have
    // sent something. The two exceptions never got a stream, and the 30 s cases are not checked.
    // The names are turned into strings because comparing `const char*` would compare addresses.
    ASSERT_FALSE(conn->frames_out().empty() && c.ends_at == 0 &&
                 std::string(c.what) != "unreachable" && std::string(c.what) != "no stream")
        << c.what;
  }
}

// Once joined, odd messages are logged and passed over; only the connection's error at 2 s ends
// the session.
TEST_F(SessionTask, JoinerRunsTheLoopUntilTheHostLeaves) {
  auto conn = std::make_shared<FakeConnState>();
  conn->established = std::expected<void, std::string>{};
  conn->peer_sends(CoopMessage{CoopMessage::Welcome{{7, 1, "Host"}}});
  net.endpoint->connect_to = conn;
  net.at(kSecond, [&] {
    // An empty datagram cannot be decoded, a Bye counts only on the stream, and a second greeting
    // has no place after the Welcome. Each gives one log line.
    conn->datagrams_in.push_back({});
    conn->datagrams_in.push_back(encode_message(CoopMessage{CoopMessage::Bye{"x"}}));
    conn->peer_sends(hello());
  });
  net.at(2 * kSecond, [&] { conn->datagram_error = "the other game stopped answering"; });
  run(some_invite());
  EXPECT_EQ(kq::debug(conn->frames_out().at(0)),
            "Hello(Hello { version: 1, hero: 0, name: \"Host\" })");
  // A Welcome of any version is taken; no Link while no path is selected.
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "Joined Hello { version: 7, hero: 1, name: \"Host\" }",
                          "Gone lost the connection: the other game stopped answering"}));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "coop: bad datagram: message ends early",
                "coop: unexpected datagram Bye(\"x\")",
                "coop: unexpected message Hello(Hello { version: 1, hero: 2, name: \"Friend\" })",
            }));
  EXPECT_TRUE(net.endpoint->closed);
  EXPECT_EQ(conn->closed, (std::pair<uint64_t, std::string>{0, "bye"}));
}

// The Links come at 0, 1, 2 and 3 s. The fault at 3.5 s falls before a fifth, so the count of four
// fixes both the rate and the immediate first tick.
TEST_F(SessionTask, LinkTicksOnceASecondAndEndsOnAStreamFault) {
  auto conn = std::make_shared<FakeConnState>();
  conn->established = std::expected<void, std::string>{};
  conn->path = PathInfo{1000, false};
  conn->peer_sends(CoopMessage{CoopMessage::Welcome{{1, 1, "Host"}}});
  net.endpoint->connect_to = conn;
  net.at(3 * kSecond + kSecond / 2, [&] { conn->stream.in_error = "reset"; });
  run(some_invite());
  EXPECT_EQ(events(),
            (std::vector<std::string>{"Joined Hello { version: 1, hero: 1, name: \"Host\" }",
                                      "Link 1000 false", "Link 1000 false", "Link 1000 false",
                                      "Link 1000 false", "Gone the other game closed (reset)"}));
}

TEST_F(SessionTask, ByeIsNotWaitedForPastHalfASecond) {
  auto conn = std::make_shared<FakeConnState>();
  conn->established = std::expected<void, std::string>{};
  // The peer never confirms what was sent, so only the time limit can end the goodbye. The Bye
  // must still have been written.
  conn->stream.acks = false;
  conn->peer_sends(CoopMessage{CoopMessage::Welcome{{1, 1, "Host"}}});
  net.endpoint->connect_to = conn;
  net.at(kSecond, [&] { close(); });
  run(some_invite());
  EXPECT_EQ(net.now(), kSecond + kByeWait);
  EXPECT_EQ(kq::debug(conn->frames_out().back()), "Bye(\"the other player left\")");
}

// A Bye that arrives together with the greeting is read as the next message, on both sides.
TEST_F(SessionTask, AMessageThatCameWithTheGreetingIsKept) {
  // Hello and Bye are both queued before the connection arrives, so the host can find them in a
  // single read.
  auto brief = friend_at(kSecond);
  brief->peer_sends(CoopMessage{CoopMessage::Bye{"only passing"}});
  net.at(3 * kSecond, [&] { close(); });
  run();
  EXPECT_TRUE(net.opened_with.accept);
  auto ev = events();
  // Invite, Joined and Gone at least. Links may fall between the last two, which is why Gone is
  // looked for at the back.
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev[1], "Joined Hello { version: 1, hero: 2, name: \"Friend\" }");
  EXPECT_EQ(ev.back(), "Gone only passing");
  EXPECT_EQ(log.lines(), std::vector<std::string>{});

  FakeNet n;
  auto conn = std::make_shared<FakeConnState>();
  conn->established = std::expected<void, std::string>{};
  conn->peer_sends(CoopMessage{CoopMessage::Welcome{{1, 1, "Host"}}});
  conn->peer_sends(CoopMessage{CoopMessage::Bye{"the host is leaving"}});
  // And the first half of a frame after it: the loop goes on from the byte the greeting left.
  auto half = encode_frame(CoopMessage{CoopMessage::Bye{"later"}});
  // Three bytes are not a whole frame, so they must give neither an event nor an error.
  conn->stream.in.insert(conn->stream.in.end(), half.begin(), half.begin() + 3);
  n.endpoint->connect_to = conn;
  auto [s, ends] = make_coop_channels();
  run_session(SessionInputs{n, ends.sink, ends.commands, config}, some_invite());
  std::vector<std::string> got;
  for (const auto& e : poll_coop_event(s)) got.push_back(event_text(e));
  EXPECT_EQ(got, (std::vector<std::string>{"Joined Hello { version: 1, hero: 1, name: \"Host\" }",
                                           "Gone the host is leaving"}));
  // A joiner's endpoint takes no incoming connections, unlike the host's above.
  EXPECT_FALSE(n.opened_with.accept);
}

}  // namespace
