/*
 * Defines a small error with a cause and passes it through the library's formatting, context and
 * report. The library reaches display_fmt and error_chain by argument-dependent lookup, so they
 * must stay in the namespace of the types they serve.
 */
#include "kq-core/error.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace {

// A reader-style error: variants carrying their fields, one wrapping a cause.
struct Inner {
  uint32_t offset;
};
struct ReadError {
  struct Truncated {
    uint64_t offset, len;
  };
  struct Block {
    uint32_t block;
    Inner source;
  };
  std::variant<Truncated, Block> v;
};
void display_fmt(std::string& out, const Inner& e) { out += kq::format("bad data at {:#x}", e.offset); }
void display_fmt(std::string& out, const ReadError& e) {
  // The text for a block leaves out its cause; error_chain adds that as a text of its own, so a
  // chain does not show it twice.
  if (auto* t = std::get_if<ReadError::Truncated>(&e.v))
    out += kq::format("truncated: {} bytes at offset {}", t->len, t->offset);
  else
    out += kq::format("block {}", std::get<ReadError::Block>(e.v).block);
}
// Texts go from the outermost error to the root, the order in which the alternate form joins them
// with ": ".
void error_chain(std::vector<std::string>& out, const ReadError& e) {
  out.push_back(kq::display(e));
  if (auto* b = std::get_if<ReadError::Block>(&e.v)) out.push_back(kq::display(b->source));
}

TEST(Error, ChainAndAlternateForm) {
  ReadError e{ReadError::Block{3, Inner{16}}};
  EXPECT_EQ(kq::format("{}", e), "block 3");
  EXPECT_EQ(kq::format("{:#}", e), "block 3: bad data at 0x10");
  kq::Error err = kq::Error::from(e).context("reading vz.wad");
  EXPECT_EQ(kq::format("{}", err), "reading vz.wad");
  EXPECT_EQ(kq::format("{:#}", err), "reading vz.wad: block 3: bad data at 0x10");
  // Here # is the fill before >, not the alternate flag: the 7 characters of "block 3" are padded
  // to 9, and no cause is shown.
  EXPECT_EQ(kq::format("{:#>9}|", e), "##block 3|");
}

TEST(Error, Report) {
  // A single cause has no number, while two or more are counted from 0. Later lines of a cause are
  // indented to stand under its first.
  const struct {
    kq::Error err;
    const char* report;
  } cases[] = {
      {kq::Error::msg("no install"), "Error: no install"},
      {kq::Error::msg("root").context("outer"), "Error: outer\n\nCaused by:\n    root"},
      {kq::Error::msg("root").context("middle").context("outer"),
       "Error: outer\n\nCaused by:\n    0: middle\n    1: root"},
      {kq::Error::msg("line 1\nline 2").context("outer"), "Error: outer\n\nCaused by:\n    line 1\n    line 2"},
      {kq::Error::msg("a\nb").context("m").context("outer"),
       "Error: outer\n\nCaused by:\n    0: m\n    1: a\n       b"},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::error_report(c.err), c.report);
}

TEST(Error, WithContextOnResults) {
  std::expected<int, ReadError> bad = std::unexpected(ReadError{ReadError::Truncated{8, 4}});
  auto r = kq::with_context(bad, "settings");
  ASSERT_FALSE(r);
  EXPECT_EQ(kq::format("{:#}", r.error()), "settings: truncated: 4 bytes at offset 8");
  std::expected<int, ReadError> good = 5;
  EXPECT_EQ(*kq::with_context(good, "x"), 5);
}

}  // namespace
