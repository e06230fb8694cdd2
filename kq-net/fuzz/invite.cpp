// Co-op invites: a link, a code or a "kqcoop:" code, its id, relay and direct addresses; an
// invite that reads is written as a code and a link and read again.
#include "kq-net/invite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kq::net::parse_socket_addr(text);
  auto invite = kq::net::parse_invite(text);
  if (!invite) {
    (void)kq::display(invite.error());
    return 0;
  }
  for (const auto& a : invite->addrs) (void)kq::net::socket_addr_text(a);
  (void)kq::net::parse_invite(kq::net::invite_code(*invite));
  (void)kq::net::parse_invite(kq::net::invite_link(*invite));
  return 0;
}
