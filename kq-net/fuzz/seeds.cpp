// Writes the seed inputs of the kq-net fuzz targets with the codec's and the invite's own
// writers: each kind of message, alone and as a run of frames, and invites as codes and links.
#include <cstdio>

#include "kq-core/testing/fuzz_support.hpp"
#include "kq-net/coop_message.hpp"
#include "kq-net/invite.hpp"

namespace net = kq::net;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  kq::testing::SeedWriter s(argv[1]);
  net::HeroState hero;
  hero.seq = 7;
  hero.time = 12.5;
  hero.position = {1, 2, 3};
  hero.velocity = {0, -1, 0.5f};
  hero.facing = 1.25f;
  hero.gait = net::Gait::Idle;
  const std::vector<net::CoopMessage> messages = {
      {net::CoopMessage::Hello{{1, 2, "Sam"}}},
      {net::CoopMessage::Welcome{{1, 0, "host \u00e9"}}},
      {net::CoopMessage::Bye{"see you"}},
      {net::CoopMessage::Hero{hero}}};
  // A piece size, then frames.
  std::vector<std::uint8_t> frames = {5};
  for (const auto& m : messages) {
    s.add("coop_wire", net::encode_message(m));
    const auto f = net::encode_frame(m);
    frames.insert(frames.end(), f.begin(), f.end());
  }
  s.add("coop_wire", frames);

  net::Invite invite;
  for (std::size_t i = 0; i < invite.id.size(); ++i)
    invite.id[i] = static_cast<std::uint8_t>(i * 7);
  invite.addrs = {*net::parse_socket_addr("192.168.1.20:40000"),
                  *net::parse_socket_addr("[fe80::1]:40001")};
  s.add("invite", net::invite_code(invite));
  invite.relay = "https://relay.example.org./";
  s.add("invite", net::invite_link(invite));
  s.add("invite", "kqcoop:" + net::invite_code(invite));
  return 0;
}
