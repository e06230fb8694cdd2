#pragma once
// The co-op link over QUIC (ngtcp2 with GnuTLS): UDP sockets, the poll loop, timers, the host's
// accept and a small datagram queue, written here because ngtcp2 has no I/O of its own. Every
// ngtcp2 and GnuTLS call of the project lives in quic_network.cpp.
//
// The endpoint id is the Ed25519 public key of a fresh self-signed certificate; the joiner pins
// the key its invite names. There are no relay servers and no address lookup: `online` never
// becomes true, and every path is direct.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kq-net/coop_session.hpp"
#include "kq-net/transport.hpp"

namespace kq::net {

struct QuicOptions {
  // Where endpoints bind: the wildcard addresses in play (each interface address is then
  // listed in the invite), loopback in tests so that nothing leaves the machine.
  bool loopback_only = false;
  Nanos idle_timeout = 15 * kSecond;  // well past the 30 s greeting only together with keep-alive
  Nanos keep_alive = 2 * kSecond;
  Nanos handshake_timeout = 10 * kSecond;  // per address tried
};

std::expected<std::unique_ptr<NetRuntime>, std::string> make_quic_runtime(
    std::shared_ptr<Waker> waker);
std::expected<std::unique_ptr<NetRuntime>, std::string> make_quic_runtime(
    std::shared_ptr<Waker> waker, const QuicOptions& options);

}  // namespace kq::net
