/*
 * Runs a co-op session from opening the endpoint to saying goodbye, as host or as joiner, and
 * reports progress as events to the sink. Both sides exchange a hello and a welcome on one stream
 * and end up with a Greeted, which hands the connection, stream, reader and queued messages to
 * connected_loop. The host then goes back to waiting when its friend leaves, while the joiner is
 * done after one connection. The loops here poll first and wait on the runtime only when nothing
 * was ready.
 */
#include "kq-net/session_task.hpp"

#include "kq-core/log.hpp"
#include "kq-net/log_prefix.hpp"
#include "kq-net/message_reader.hpp"

namespace kq::net {
namespace {

void log_coop(std::string_view text) { kq::log_line(std::string(kCoopLog) + std::string(text)); }

std::string debug_text(const CoopMessage& m) { return kq::debug(m); }

// Waits until `deadline` at the latest, but never past it; a deadline already passed returns.
void wait_until(NetRuntime& rt, Nanos deadline) {
  if (rt.now() < deadline) rt.wait(deadline);
}

// The invite the endpoint's current address makes: its first relay and every direct address.
Invite current_invite(Endpoint& endpoint) {
  Invite invite;
  invite.id = endpoint.id();
  for (const auto& a : endpoint.addresses()) {
    if (const auto* relay = std::get_if<std::string>(&a)) {
      if (!invite.relay) invite.relay = *relay;
    } else if (invite.addrs.size() < kMaxInviteAddresses) {  // what a joiner's reader takes
      invite.addrs.push_back(std::get<SocketAddr>(a));
    }
  }
  return invite;
}

}  // namespace

// An invite makes this the joiner, none the host. Only an error from the task becomes a Failed
// event; a session that ends normally adds no event here.
void run_session(SessionInputs in, const std::optional<Invite>& invite) {
  auto result = invite ? join_session_task(in, *invite) : host_session_task(in);
  if (!result) send_event(in.sink, CoopEvent{CoopEvent::Failed{result.error()}});
}

std::expected<std::unique_ptr<Endpoint>, std::string> open_endpoint(NetRuntime& rt,
                                                                    const CoopConfig& config,
                                                                    bool accept) {
  EndpointConfig ec;
  ec.relays = config.internet;
  ec.accept = accept;
  ec.alpns = {std::string(kCoopAlpn)};
  auto endpoint = rt.open(ec);
  if (!endpoint)
    return std::unexpected(kq::format("could not open the network: {}", endpoint.error()));
  return endpoint;
}

// Fails only when the endpoint cannot be opened. A friend who cannot be greeted is logged and the
// wait goes on with the same endpoint. Commands are not read during a greeting; they stay queued
// until the next wait or connected_loop takes them.
std::expected<void, std::string> host_session_task(SessionInputs in) {
  auto opened = open_endpoint(in.rt, in.config, true);
  if (!opened) return std::unexpected(opened.error());
  Endpoint& endpoint = **opened;

  if (in.config.internet) {
    // The wait has a limit because an invite with direct addresses alone is still worth sending.
    const Nanos until = in.rt.now() + kRelayWait;
    while (!endpoint.online() && in.rt.now() < until) in.rt.wait(until);
    if (!endpoint.online())
      log_coop("the relay was not reached; inviting with direct addresses only");
  }
  send_event(in.sink, CoopEvent{CoopEvent::Invite{current_invite(endpoint)}});

  for (;;) {
    // Waiting for a friend: a command or an attempt, whichever a random first poll finds.
    std::unique_ptr<Connection> connection;
    while (!connection) {
      bool handled = false;
      // Starting at random keeps a busy source from starving the other, since a pass handles one
      // item at most. With first = 1 the accept is tried at k = 0 and the command at k = 1.
      const uint32_t first = in.rt.random_below(2);
      for (uint32_t k = 0; k < 2 && !handled; ++k) {
        if ((first + k) % 2 == 0) {
          auto command = in.commands.try_recv();
          if (command) {
            handled = true;
            if (std::holds_alternative<CoopCommand::Close>(command->v)) {
              endpoint.close();
              return {};
            }
            // A snapshot before anyone is here has nobody to go to.
          } else if (command.error() == TryRecvError::Disconnected) {
            endpoint.close();
            return {};
          }
        } else {
          bool closed = false;
          auto incoming = endpoint.poll_accept(closed);
          if (closed) return {};
          if (incoming) {
            handled = true;
            if (incoming->connection)
              connection = std::move(incoming->connection);
            else
              log_coop(kq::format("a connection failed: {}", incoming->error));
          }
        }
      }
      // Reached only when both sources were empty. Nothing is timed while no friend is here, hence
      // no deadline.
      if (!handled) in.rt.wait(kNever);
    }

    // The connection is given away here, so a failed greeting drops it without touching the
    // endpoint. An empty result means the deadline passed; an inner error means the greeting
    // itself failed.
    auto greeted =
        greet_friend(in.rt, std::move(connection), in.config, in.rt.now() + kGreetingLimit);
    if (!greeted) {
      log_coop("a friend took too long to say hello");
      continue;
    }
    if (!*greeted) {
      log_coop(kq::format("a friend could not join: {}", greeted->error()));
      continue;
    }
    Greeted g = std::move(**greeted);
    send_event(in.sink, CoopEvent{CoopEvent::Joined{g.hello}});
    // False means this side left, which ends the task; true means the friend is gone, so the loop
    // waits for the next one.
    if (!connected_loop(in.rt, g, in.sink, in.commands)) {
      endpoint.close();
      return {};
    }
  }
}

// Host half of the greeting. The one deadline covers all the steps together, not each of them, and
// running out of it while waiting for the stream or the hello gives an empty result.
std::optional<std::expected<Greeted, std::string>> greet_friend(
    NetRuntime& rt, std::unique_ptr<Connection> connection, const CoopConfig& config,
    Nanos deadline) {
  using R = std::expected<Greeted, std::string>;
  Stream* stream = nullptr;
  for (;;) {
    auto accepted = connection->poll_accept_stream();
    if (accepted) {
      if (!*accepted) return R(std::unexpected(accepted->error()));
      stream = **accepted;
      break;
    }
    // Checked after the poll, so a stream that is already there counts even at the deadline.
    if (rt.now() >= deadline) return std::nullopt;
    wait_until(rt, deadline);
  }
  auto reader = std::make_unique<MessageReader>(*stream);
  // Handed on inside Greeted, so whatever the reader queues behind the hello is still there for
  // connected_loop.
  std::deque<ReaderItem> messages;
  auto item = read_one_message(rt, *reader, messages, deadline);
  if (!item) return std::nullopt;
  if (!*item) return R(std::unexpected(item->error()));
  const auto* hello = std::get_if<CoopMessage::Hello>(&(*item)->v);
  if (!hello) return R(std::unexpected(kq::format("expected a hello, got {}", debug_text(**item))));
  if (hello->hello.version != kProtocolVersion) {
    std::string text = kq::format("different versions (host {}, yours {}): both need the same beta",
                                  kProtocolVersion, hello->hello.version);
    // Whether the refusal arrives does not change the outcome.
    (void)send_framed_message(rt, *stream, CoopMessage{CoopMessage::Bye{text}}, deadline);
    // Give the refusal a moment to leave before the connection is dropped.
    stream->finish();
    // Never runs past the greeting's own deadline, and ends early once the stream reports stopped.
    const Nanos until = std::min(deadline, rt.now() + kByeWait);
    while (!stream->stopped() && rt.now() < until) rt.wait(until);
    return R(std::unexpected(text));
  }
  Hello welcome{config.version, config.hero, config.name};
  auto sent =
      send_framed_message(rt, *stream, CoopMessage{CoopMessage::Welcome{welcome}}, deadline);
  if (!sent) return R(std::unexpected(sent.error()));
  // Moving the unique_ptr leaves the connection object where it is, so the raw stream pointer is
  // not affected.
  return R(Greeted{std::move(connection), stream, hello->hello, std::move(reader),
                   std::move(messages)});
}

// Makes a single attempt under one limit, kJoinLimit. How connected_loop ended does not matter
// here, as the joiner is finished either way.
std::expected<void, std::string> join_session_task(SessionInputs in, const Invite& invite) {
  auto opened = open_endpoint(in.rt, in.config, false);
  if (!opened) return std::unexpected(opened.error());
  Endpoint& endpoint = **opened;
  auto joined = join_session(in.rt, endpoint, invite, in.config, in.rt.now() + kJoinLimit);
  if (!joined) return std::unexpected(std::string("the host did not answer in time"));
  if (!*joined) return std::unexpected(joined->error());
  Greeted g = std::move(**joined);
  send_event(in.sink, CoopEvent{CoopEvent::Joined{g.hello}});
  connected_loop(in.rt, g, in.sink, in.commands);
  // Drops the connection before its endpoint is closed; otherwise g would keep it alive until the
  // function returns. g.stream must not be used after this.
  g.connection.reset();
  endpoint.close();
  return {};
}

// Joiner half of the greeting, with the same three outcomes as greet_friend: empty for the
// deadline, an inner error for a failure or refusal, else a Greeted.
std::optional<std::expected<Greeted, std::string>> join_session(NetRuntime& rt, Endpoint& endpoint,
                                                                const Invite& invite,
                                                                const CoopConfig& config,
                                                                Nanos deadline) {
  using R = std::expected<Greeted, std::string>;
  // The connection is not usable yet; whether the host was reached shows only in poll_established.
  auto connection = endpoint.connect(invite, kCoopAlpn);
  for (;;) {
    auto established = connection->poll_established();
    if (established) {
      if (!*established)
        return R(std::unexpected(kq::format("could not reach the host: {}", established->error())));
      break;
    }
    if (rt.now() >= deadline) return std::nullopt;
    wait_until(rt, deadline);
  }
  auto stream = connection->open_stream();
  if (!stream) return R(std::unexpected(stream.error()));
  Hello hello{config.version, config.hero, config.name};
  // The joiner has to speak first: a QUIC peer learns of a new stream only when something arrives
  // on it, so the hello is also what lets the host accept the stream.
  auto sent = send_framed_message(rt, **stream, CoopMessage{CoopMessage::Hello{hello}}, deadline);
  if (!sent) return R(std::unexpected(sent.error()));
  auto reader = std::make_unique<MessageReader>(**stream);
  std::deque<ReaderItem> messages;
  auto item = read_one_message(rt, *reader, messages, deadline);
  if (!item) return std::nullopt;
  if (!*item) return R(std::unexpected(item->error()));
  // No version check is needed on this side, because the host compares versions and answers a
  // mismatch with a Bye.
  if (const auto* w = std::get_if<CoopMessage::Welcome>(&(*item)->v))
    return R(Greeted{std::move(connection), *stream, w->hello, std::move(reader),
                     std::move(messages)});
  if (const auto* bye = std::get_if<CoopMessage::Bye>(&(*item)->v))
    return R(std::unexpected(kq::format("the host said no: {}", bye->text)));
  return R(std::unexpected(kq::format("expected a welcome, got {}", debug_text(**item))));
}

// Returns true when the other side ended the session and false when this side did. Each pass tries
// four sources from a random start (datagrams, stream messages, commands, the link tick) and
// handles one at most, so that none can starve the rest.
bool connected_loop(NetRuntime& rt, Greeted& greeted, const EventSink& sink,
                    Receiver<CoopCommand>& commands) {
  uint32_t seq = 0;
  Connection& connection = *greeted.connection;
  Stream& stream = *greeted.stream;
  MessageReader& reader = *greeted.reader;
  std::deque<ReaderItem>& messages = greeted.messages;
  Nanos next_tick = rt.now();  // the first tick is due at once

  // Common ending for a peer that left: reports Gone, closes the connection and returns the true
  // that ended takes.
  auto gone = [&](std::string text) {
    send_event(sink, CoopEvent{CoopEvent::Gone{std::move(text)}});
    connection.close(0, "bye");
    return true;
  };

  for (;;) {
    // Has to come before the sources are tried, since the datagram case looks at messages to
    // decide whether a lost connection may be reported yet.
    reader.poll(messages);
    // Empty while the session goes on; otherwise the value to return.
    std::optional<bool> ended;
    bool handled = false;
    const uint32_t first = rt.random_below(4);
    for (uint32_t k = 0; k < 4 && !handled; ++k) {
      switch ((first + k) % 4) {
        case 0: {
          auto datagram = connection.poll_datagram();
          if (!datagram) break;
          // The end of the connection waits until what the stream brought before it is handled,
          // so that a Bye reads as a Bye and not as a lost connection.
          if (!*datagram && !messages.empty()) break;
          handled = true;
          if (!*datagram) {
            ended = gone(kq::format("lost the connection: {}", datagram->error()));
            break;
          }
          auto m = decode_message(**datagram);
          if (!m) {
            log_coop(kq::format("bad datagram: {}", m.error()));
          } else if (const auto* hero = std::get_if<CoopMessage::Hero>(&m->v)) {
            // Datagrams may arrive late or out of order; they are passed on with their seq
            // unchecked here.
            send_event(sink, CoopEvent{CoopEvent::Snapshot{sink_now(sink), hero->state}});
          } else {
            log_coop(kq::format("unexpected datagram {}", debug_text(*m)));
          }
          break;
        }
        case 1: {
          if (messages.empty()) {
            // The reader forwards an error before it stops, so an empty, stopped channel means
            // it ended without one.
            if (!reader.stopped()) break;
            handled = true;
            ended = gone("the other game closed");
            break;
          }
          handled = true;
          ReaderItem item = std::move(messages.front());
          messages.pop_front();
          // After the greeting only a Bye has a meaning on the stream. An error ends the session,
          // any other message is logged and skipped.
          if (!item)
            ended = gone(item.error());
          else if (const auto* bye = std::get_if<CoopMessage::Bye>(&item->v))
            ended = gone(bye->text);
          else
            log_coop(kq::format("unexpected message {}", debug_text(*item)));
          break;
        }
        case 2: {
          auto command = commands.try_recv();
          if (!command && command.error() == TryRecvError::Empty) break;
          handled = true;
          if (command) {
            if (auto* snap = std::get_if<CoopCommand::Snapshot>(&command->v)) {
              HeroState state = snap->state;
              // Overwrites the number the game gave. Counting restarts at 1 for each connection,
              // so a RemoteHeroTrack kept from an earlier one treats the new states as stale until
              // it is reset or its last_seq is passed.
              state.seq = ++seq;
              auto sent =
                  connection.send_datagram(encode_message(CoopMessage{CoopMessage::Hero{state}}));
              // A failed send does not end the session; a lost connection is noticed through
              // poll_datagram.
              if (!sent) log_coop(kq::format("could not send: {}", sent.error()));
              break;
            }
          }
          // Close, or the game let go of its handle: say Bye, and wait a little for it to land.
          std::vector<uint8_t> frame =
              encode_frame(CoopMessage{CoopMessage::Bye{"the other player left"}});
          size_t done = 0;
          // One limit for both writing the Bye and waiting for it to land.
          const Nanos until = rt.now() + kByeWait;
          // A write may take only part of the frame: if 20 of 30 bytes go out, done is 20 and the
          // next round offers the last 10.
          while (done < frame.size()) {
            auto n = stream.write(std::span<const uint8_t>(frame).subspan(done));
            if (!n) break;
            done += *n;
            if (done < frame.size()) {
              if (rt.now() >= until) break;
              rt.wait(until);
            }
          }
          stream.finish();
          while (!stream.stopped() && rt.now() < until) rt.wait(until);
          connection.close(0, "bye");
          // No Gone event here, as it was this side that left.
          ended = false;
          break;
        }
        case 3: {
          if (rt.now() < next_tick) break;
          handled = true;
          next_tick += kLinkTick;
          // Skips missed ticks instead of sending a burst: with a tick of 1, one due at 10 but
          // handled at 14 would next be 11, already past, so it becomes 15.
          if (next_tick <= rt.now()) next_tick = rt.now() + kLinkTick;
          if (auto path = connection.selected_path())
            send_event(sink, CoopEvent{CoopEvent::Link{std::chrono::nanoseconds(path->rtt),
                                                       path->relayed}});
          break;
        }
      }
    }
    // The breaks above leave only the switch, so the end of the session is acted on here.
    if (ended) return *ended;
    // Sleeps only when all four sources were idle, and no longer than the next tick, so link
    // reports keep coming on a quiet connection.
    if (!handled) rt.wait(next_tick);
  }
}

}  // namespace kq::net
