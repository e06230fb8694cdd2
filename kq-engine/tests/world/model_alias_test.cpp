/*
 * Resolves model keys against a set of known keys and checks both the key returned and the flag
 * beside it. Each row is one lookup; the plain replacement is checked last.
 */
#include "kq-engine/world/model_alias.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kq::engine;

TEST(ModelAlias, Table) {
  struct Case {
    std::uint32_t key;
    std::unordered_set<std::uint32_t> known;
    ModelAlias result;
  };
  const Case cases[] = {
      {0x2e7cb0b5, {}, {true, 0x2e7cb0b5}},
      {0x7ee94b4e, {}, {false, 0xce77d4cb}},
      {0x7ee94b4e, {0xce77d4cb}, {true, 0xce77d4cb}},
      {0x9221ac1c, {0xbb034506}, {true, 0xbb034506}},
      {0x9221ac1c, {0xce77d4cb}, {false, 0xbb034506}},
      // A known key is kept before any replacement is tried.
      {0x9221ac1c, {0x9221ac1c, 0xbb034506}, {true, 0x9221ac1c}},
      {0x1234, {0x1234}, {true, 0x1234}},
      {0x1234, {0x4321}, {false, 0x1234}},
  };
  // Printed in hex so that a failure shows the key as the table spells it.
  for (const auto& c : cases) EXPECT_EQ(model_alias_key(c.key, c.known), c.result) << std::hex << c.key;
  // The plain replacement takes no known set; a key without a replacement, such as 0x55, comes
  // back unchanged.
  EXPECT_EQ(replaced_model_key(0x7ee94b4e), 0xce77d4cbu);
  EXPECT_EQ(replaced_model_key(0x55), 0x55u);
}

}  // namespace
