#pragma once
// Builds UCFX files for tests: a tree of tagged nodes written as the depth-first section
// table (sibling and descendant counts filled in) and the payload area, or a raw table of
// entries for files that break the rules.
#include <cstdint>
#include <string_view>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"

namespace kq::assets::testing {

struct UcfxNode {
  std::uint32_t tag = 0;
  std::vector<std::uint8_t> payload;  // written for leaves only
  std::vector<UcfxNode> children;
};

// A leaf with its payload bytes; the tag is four characters ("NAME").
UcfxNode ucfx_leaf(std::string_view tag, std::vector<std::uint8_t> payload);
UcfxNode ucfx_leaf_text(std::string_view tag, std::string_view payload);
// A section with children (its own payload is not written).
UcfxNode ucfx_node(std::string_view tag, std::vector<UcfxNode> children);

// The whole file: header, entries in depth-first order, then the leaves' payloads back to
// back in file order.
std::vector<std::uint8_t> build_ucfx(const std::vector<UcfxNode>& top_level);

// One section entry as stored.
struct UcfxRawEntry {
  std::uint32_t tag = 0;
  std::uint32_t offset = 0;
  std::uint32_t len = 0;
  std::uint32_t siblings = 0;
  std::uint32_t descendants = 0;
};
// A file from entries as given, with a correct header length unless `header_len` is given.
std::vector<std::uint8_t> build_ucfx_raw(const std::vector<UcfxRawEntry>& entries,
                                         Bytes payload_area, std::int64_t header_len = -1);

std::uint32_t tag_of(std::string_view four);

}  // namespace kq::assets::testing
