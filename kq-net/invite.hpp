#pragma once
// The co-op invite: how a friend reaches the host. Its code is the host's endpoint id in hex,
// "@" and the relay's host name when there is one, then "+" and each direct address.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::net {

// A direct socket address, IPv4 or IPv6, with its port.
struct SocketAddr {
  bool v6 = false;
  std::array<uint8_t, 16> ip{};  // IPv4 in the first four bytes
  uint16_t port = 0;
  friend bool operator==(const SocketAddr&, const SocketAddr&) = default;
};
std::optional<SocketAddr> parse_socket_addr(std::string_view text);
std::string socket_addr_text(const SocketAddr& a);

struct Invite {
  std::array<uint8_t, 32> id{};      // the host's endpoint id (its public key)
  std::optional<std::string> relay;  // the relay server's URL
  std::vector<SocketAddr> addrs;
  friend bool operator==(const Invite&, const Invite&) = default;
};

struct InviteError {
  struct NoCode {};
  struct BadId {
    std::string reason;
  };
  struct BadRelay {
    std::string reason;
  };
  struct BadAddress {
    std::string address;
  };
  struct TooManyAddresses {};
  std::variant<NoCode, BadId, BadRelay, BadAddress, TooManyAddresses> v;
};
void display_fmt(std::string& out, const InviteError& e);
void debug_fmt(DebugFormatter& f, const InviteError& e);

// The most direct addresses an invite carries: a joiner tries each in turn.
inline constexpr size_t kMaxInviteAddresses = 32;

// Reads a link (the code after its "#"), a code, or a code with the "kqcoop:" prefix. An address
// nobody can be reached at (unspecified, broadcast, multicast, port 0) is wrong.
std::expected<Invite, InviteError> parse_invite(std::string_view text);
std::string invite_code(const Invite& invite);
// The endpoint id as lower-case hex, two digits a byte: its first `bytes` bytes (all by default).
std::string endpoint_id_hex(const std::array<uint8_t, 32>& id, size_t bytes = 32);
// The invite page's address, "#" and the code.
std::string invite_link(const Invite& invite);
inline constexpr std::string_view invite_page = "https://kq-alpha.invalid/join";

}  // namespace kq::net
