/*
 * Pins down what parse_invite accepts and the exact text of its refusals, along with the key
 * checks behind them. The point tests come first: is_ed25519_point tells whether 32 bytes encode a
 * point on the curve, and has_small_order picks out those that are on it but useless as keys. The
 * invite tests then run whole strings through parse_invite and turn the result back into text with
 * invite_code and invite_link.
 */
#include "kq-net/invite.hpp"

#include <gtest/gtest.h>

#include "kq-net/ed25519_point.hpp"

namespace {

using namespace kq::net;

// The encoding is little-endian with the sign of x in the top bit of the last byte, so y goes in
// byte 0 and the sign is 0x80 in byte 31.
std::array<uint8_t, 32> small_y(uint8_t y, bool sign = false) {
  std::array<uint8_t, 32> b{};
  b[0] = y;
  if (sign) b[31] = 0x80;
  return b;
}

// The curve's base point.
const std::string kBaseHex = "5866666666666666666666666666666666666666666666666666666666666666";

TEST(Ed25519Point, AcceptsPointsOnTheCurveOnly) {
  std::array<uint8_t, 32> base{};
  base[0] = 0x58;
  for (size_t i = 1; i < 32; ++i) base[i] = 0x66;
  EXPECT_TRUE(is_ed25519_point(base));
  EXPECT_TRUE(is_ed25519_point(small_y(1)));         // the identity, x = 0
  EXPECT_FALSE(is_ed25519_point(small_y(1, true)));  // x = 0 cannot carry a sign
  for (uint8_t y : {3, 4, 5, 6, 9, 10}) EXPECT_TRUE(is_ed25519_point(small_y(y))) << int(y);
  for (uint8_t y : {2, 7, 8, 11, 12, 13}) EXPECT_FALSE(is_ed25519_point(small_y(y))) << int(y);
  std::array<uint8_t, 32> too_big;
  too_big.fill(0xFF);
  too_big[31] = 0x7F;  // y = 2^255 - 1 >= p
  EXPECT_FALSE(is_ed25519_point(too_big));
}

TEST(Ed25519Point, SmallOrderPointsAreKnown) {
  // Takes exactly 64 hex digits, two per byte, first byte first: "ec" at the start becomes b[0] =
  // 0xEC.
  auto from_hex = [](std::string_view h) {
    std::array<uint8_t, 32> b{};
    for (size_t i = 0; i < 32; ++i) b[i] = static_cast<uint8_t>(std::stoi(std::string(h.substr(2 * i, 2)), nullptr, 16));
    return b;
  };
  // The eight torsion points in their canonical encodings.
  for (const char* h : {"0100000000000000000000000000000000000000000000000000000000000000",
                        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                        "0000000000000000000000000000000000000000000000000000000000000000",
                        "0000000000000000000000000000000000000000000000000000000000000080",
                        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
                        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
                        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
                        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa"}) {
    auto b = from_hex(h);
    // These points do lie on the curve, so the first check lets them through and only
    // has_small_order tells them apart from usable keys.
    EXPECT_TRUE(is_ed25519_point(b)) << h;
    EXPECT_TRUE(has_small_order(b)) << h;
  }
  EXPECT_FALSE(has_small_order(from_hex(kBaseHex)));
  // The same y values that the test above finds on the curve.
  for (uint8_t y : {3, 4, 5, 6, 9, 10}) EXPECT_FALSE(has_small_order(small_y(y))) << int(y);
}

TEST(Invite, ReadsLinksCodesAndThePrefix) {
  // The parts in order: the id in hex, the relay after "@", then each address after its own "+".
  const std::string code = kBaseHex + "@relay.example.net+192.168.1.4:5000+[::1]:6000";
  // The bare code, the prefixed one, a link with blanks around it and a link holding the prefix
  // must all give the same invite.
  for (const std::string& text : {code, "kqcoop:" + code, "  https://x.invalid/join#" + code + "\n",
                                  "https://x.invalid/join#kqcoop:" + code}) {
    auto inv = parse_invite(text);
    ASSERT_TRUE(inv) << text << ": " << kq::display(inv.error());
    EXPECT_EQ(inv->id[0], 0x58);
    // The code names only the host; parsing makes it a full URL, and invite_code below must
    // shorten it again for the round trip to match.
    EXPECT_EQ(inv->relay, "https://relay.example.net/");
    ASSERT_EQ(inv->addrs.size(), 2u);
    EXPECT_EQ(socket_addr_text(inv->addrs[0]), "192.168.1.4:5000");
    EXPECT_EQ(socket_addr_text(inv->addrs[1]), "[::1]:6000");
    EXPECT_EQ(invite_code(*inv), code);
  }
  auto bare = parse_invite(kBaseHex);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->relay);
  EXPECT_TRUE(bare->addrs.empty());
  EXPECT_EQ(invite_link(*bare), std::string(invite_page) + "#" + kBaseHex);
  // The same id in base32.
  auto b32 = parse_invite("LBTGMZTGMZTGMZTGMZTGMZTGMZTGMZTGMZTGMZTGMZTGMZTGMZTA");
  // 52 letters of 5 bits make 260 bits, which hold the 32 bytes of the id with 4 bits over.
  ASSERT_TRUE(b32) << kq::display(b32.error());
  EXPECT_EQ(b32->id, bare->id);
}

TEST(Invite, TheAddressCountIsBounded) {
  std::string code = kBaseHex;
  for (size_t i = 0; i < kMaxInviteAddresses; ++i) code += kq::format("+10.0.0.{}:5000", i + 1);
  auto full = parse_invite(code);
  ASSERT_TRUE(full) << kq::display(full.error());
  EXPECT_EQ(full->addrs.size(), kMaxInviteAddresses);
  // Edge addresses that are still someone's stay in.
  EXPECT_TRUE(parse_invite(kBaseHex + "+223.255.255.254:1+240.0.0.1:2+[::1]:3+[fe80::1]:4"));
  // One address past the limit refuses the whole invite; the surplus is not quietly cut off.
  auto over = parse_invite(code + "+10.0.1.1:5000");
  ASSERT_FALSE(over);
  EXPECT_EQ(kq::display(over.error()), "it names more than 32 addresses");
  // A huge code is turned away without reading it all.
  std::string huge = kBaseHex;
  // Two million characters of one repeated address, so repeats count towards the limit too.
  for (int i = 0; i < 200'000; ++i) huge += "+1.2.3.4:5";
  EXPECT_EQ(kq::display(parse_invite(huge).error()), "it names more than 32 addresses");
}

// Some cases rest on one detail. The prefix is matched by case, so "KQCOOP:" is read as part of
// the id. 64 characters are taken as hex, while the 8 of "ABCDEFGH" decode as base32 to 5 bytes, a
// wrong length. "a#b#" shows that the text after the last "#" is not what counts, since that alone
// would be a valid code. An empty item, as between two "+" signs, leaves nothing after the colon
// in the error.
TEST(Invite, ErrorTexts) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "no invite code in it"},
      {"kqcoop:   ", "no invite code in it"},
      {"https://x/join#", "no invite code in it"},
      {"KQCOOP:" + kBaseHex, "the game's id in it is wrong: failed to decode base32 string"},
      {std::string(64, 'g'), "the game's id in it is wrong: failed to decode hex string"},
      {"ABCDEFGH", "the game's id in it is wrong: invalid length"},
      {"0700000000000000000000000000000000000000000000000000000000000000",
       "the game's id in it is wrong: data is not a valid public key"},
      {kBaseHex + "@", "the relay in it is wrong: empty host"},
      {kBaseHex + "@relay.example?x=1", "the relay in it is wrong: a query is not allowed"},
      {kBaseHex + "@relay%2eexample", "the relay in it is wrong: percent escapes are not allowed"},
      {kBaseHex + "@relay..example", "the relay in it is wrong: \"..\" is not allowed"},
      {kBaseHex + "@..", "the relay in it is wrong: \"..\" is not allowed"},
      // The identity (the all-zero key is a point of order 4) and other torsion points.
      {"0100000000000000000000000000000000000000000000000000000000000000",
       "the game's id in it is wrong: data is not a valid public key"},
      {std::string(64, '0'), "the game's id in it is wrong: data is not a valid public key"},
      {kBaseHex + "+", "an address in it is wrong: "},
      {kBaseHex + "+1.2.3.4:5++5.6.7.8:9", "an address in it is wrong: "},
      {kBaseHex + "+1.2.3:80", "an address in it is wrong: 1.2.3:80"},
      {kBaseHex + "+1.2.3.4:70000", "an address in it is wrong: 1.2.3.4:70000"},
      {"a#b#" + kBaseHex, "the game's id in it is wrong: failed to decode base32 string"},
      // Nobody is reached at these.
      {kBaseHex + "+0.0.0.0:5000", "an address in it is wrong: 0.0.0.0:5000"},
      {kBaseHex + "+255.255.255.255:5000", "an address in it is wrong: 255.255.255.255:5000"},
      {kBaseHex + "+224.0.0.1:5000", "an address in it is wrong: 224.0.0.1:5000"},
      {kBaseHex + "+239.255.255.250:1900", "an address in it is wrong: 239.255.255.250:1900"},
      {kBaseHex + "+[::]:5000", "an address in it is wrong: [::]:5000"},
      {kBaseHex + "+[ff02::1]:5000", "an address in it is wrong: [ff02::1]:5000"},
      {kBaseHex + "+[::ffff:224.0.0.1]:5000", "an address in it is wrong: [::ffff:224.0.0.1]:5000"},
      {kBaseHex + "+[::ffff:0.0.0.0]:5000", "an address in it is wrong: [::ffff:0.0.0.0]:5000"},
      {kBaseHex + "+10.0.0.1:0", "an address in it is wrong: 10.0.0.1:0"},
  };
  for (const auto& c : cases) {
    auto r = parse_invite(c.text);
    // Leaves the test at the first text that parses, since the next line may read the error only
    // of a failed result.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(kq::display(r.error()), c.error) << c.text;
  }
}

}  // namespace
