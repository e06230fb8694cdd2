#include "kq-assets/archive/hash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kq::assets {
namespace {

TEST(HashName, KnownNames) {
  struct Case {
    std::string name;
    NameHash want;
  };
  const Case cases[] = {
      {"", 0x2F0C9F3Du},      {"abc", 0x8033FEF3u},   {"ABC", 0x8033FEF3u},
      {"model", 0x5B724250u}, {"MoDeL", 0x5B724250u}, {"MODEL", 0x5B724250u},
      {"Layer", 0xE6B81A54u}, {"layer", 0xE6B81A54u}, {"Name", 0x1de5c824u},
      {"LineRegion", 0x6310807fu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hash_name(c.name), c.want) << c.name;
  }
}

TEST(HashName, FoldsEveryByteNotOnlyLetters) {
  // OR 0x20 folds underscore to 0x7F, '[' to '{', '@' to '`', and control bytes up by 0x20.
  EXPECT_EQ(hash_name("a_b"), hash_name("a\x7F" "b"));
  EXPECT_EQ(hash_name("["), hash_name("{"));
  EXPECT_EQ(hash_name("@"), hash_name("`"));
  EXPECT_EQ(hash_name(std::string("\x01", 1)), hash_name("!"));
  EXPECT_EQ(hash_name("\xC3\x89"), hash_name("\xE3\xA9"));
  // 0x11 folds onto the digit 1; bytes that already have bit 5 set stay apart.
  EXPECT_EQ(hash_name("a1"), hash_name("a\x11"));
  EXPECT_NE(hash_name("a1"), hash_name("a2"));
}

TEST(HashName, ByteAndTextFormsAgree) {
  const std::uint8_t bytes[] = {'m', 'o', 'd', 'e', 'l'};
  EXPECT_EQ(hash_name(bytes, 5), hash_name("model"));
  EXPECT_EQ(hash_name(std::span<const std::uint8_t>(bytes)), 0x5B724250u);
  static_assert(hash_name("model") == 0x5B724250u);
  // No terminator is hashed: an embedded 0 byte counts as a byte.
  EXPECT_NE(hash_name(std::string("ab\0", 3)), hash_name("ab"));
}

}  // namespace
}  // namespace kq::assets
