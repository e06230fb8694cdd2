/*
 * Turns a tree of tagged nodes into a UCFX file. The tree is walked depth first, adding an entry
 * per node to a flat table and each leaf's bytes to one payload area; the raw builder then writes
 * the header, the table and that area. Leaf offsets count from the start of the payload area, not
 * of the file.
 */
#include "kq-assets/testing/ucfx_builder.hpp"

#include "kq-assets/testing/byte_writer.hpp"

namespace kq::assets::testing {

std::uint32_t tag_of(std::string_view four) {
  std::uint32_t t = 0;
  for (std::size_t i = 0; i < 4 && i < four.size(); ++i) {
    // The first character lands in the lowest byte: "INFO" gives 0x4F464E49.
    t |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[i])) << (8 * i);
  }
  return t;
}

UcfxNode ucfx_leaf(std::string_view tag, std::vector<std::uint8_t> payload) {
  return UcfxNode{tag_of(tag), std::move(payload), {}};
}

UcfxNode ucfx_leaf_text(std::string_view tag, std::string_view payload) {
  return ucfx_leaf(tag, to_vector(payload));
}

UcfxNode ucfx_node(std::string_view tag, std::vector<UcfxNode> children) {
  return UcfxNode{tag_of(tag), {}, std::move(children)};
}

namespace {

std::uint32_t count_below(const UcfxNode& n) {
  std::uint32_t c = 0;
  for (const auto& ch : n.children) c += 1 + count_below(ch);
  return c;
}

void flatten(const std::vector<UcfxNode>& level, std::vector<UcfxRawEntry>& out,
             ByteWriter& payload) {
  for (std::size_t i = 0; i < level.size(); ++i) {
    const UcfxNode& n = level[i];
    UcfxRawEntry e;
    e.tag = n.tag;
    // Counts the siblings still to come: three nodes on a level get 2, 1 and 0.
    e.siblings = static_cast<std::uint32_t>(level.size() - 1 - i);
    e.descendants = count_below(n);
    // A node with children keeps offset and length 0; an empty leaf still records the current
    // offset.
    if (n.children.empty()) {
      e.offset = static_cast<std::uint32_t>(payload.size());
      e.len = static_cast<std::uint32_t>(n.payload.size());
      payload.raw(n.payload);
    }
    out.push_back(e);
    flatten(n.children, out, payload);
  }
}

}  // namespace

std::vector<std::uint8_t> build_ucfx_raw(const std::vector<UcfxRawEntry>& entries,
                                         Bytes payload_area, std::int64_t header_len) {
  ByteWriter w;
  const auto count = static_cast<std::uint32_t>(entries.size());
  w.tag("UCFX");
  // The header is five 32-bit words and each entry five more, so two entries give 60. A
  // `header_len` of 0 is written as given.
  w.u32(header_len >= 0 ? static_cast<std::uint32_t>(header_len) : 20 + 20 * count);
  w.u32(0).u32(0).u32(count);
  for (const auto& e : entries) {
    w.u32(e.tag).u32(e.offset).u32(e.len).u32(e.siblings).u32(e.descendants);
  }
  w.raw(payload_area);
  return w.take();
}

std::vector<std::uint8_t> build_ucfx(const std::vector<UcfxNode>& top_level) {
  std::vector<UcfxRawEntry> entries;
  ByteWriter payload;
  flatten(top_level, entries, payload);
  return build_ucfx_raw(entries, Bytes(payload.bytes()));
}

}  // namespace kq::assets::testing
