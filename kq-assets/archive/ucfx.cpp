/*
 * Turns the bytes of a UCFX container into a checked tree of sections and reads two simple layouts
 * stored in a top-level data section. parse_ucfx comes first: it proves that the section table is
 * one consistent tree and that the leaves' bytes lie in the payload area. The lookup and walking
 * functions then follow the descendant counts without checking them again. Payloads, and the name
 * text taken from one, are views into the caller's buffer, which must outlive them, while the
 * record and id table readers copy their values out.
 */
#include "kq-assets/archive/ucfx.hpp"

#include <cstring>

namespace kq::assets {

namespace {

constexpr std::uint32_t kUcfxMagic = make_tag("UCFX");
constexpr std::uint32_t kHeaderSize = 20;
constexpr std::uint32_t kEntrySize = 20;

// A section whose descendants are still being read; the bottom of the stack stands for the whole
// table. `end` is the index just past its subtree. `expected_siblings` is the count its next child
// must carry, unset until the first child has been read.
struct OpenParent {
  std::uint64_t end;
  std::optional<std::uint32_t> expected_siblings;
};

std::unexpected<UcfxError> fail(UcfxError::Kind k) { return std::unexpected(UcfxError{k}); }

}  // namespace

// Prints the payload's length instead of its bytes. A section with descendants shows none, which
// keeps it apart from an empty leaf of length 0.
void debug_fmt(kq::DebugFormatter& f, const UcfxSection& v) {
  f.record("UcfxSection")
      .field("payload_len", v.payload ? std::optional<std::size_t>(v.payload->size()) : std::nullopt)
      .field("tag", tag_bytes(v.tag))
      .field("depth", v.depth)
      .field("descendants", v.descendants)
      .finish();
}

void debug_fmt(kq::DebugFormatter& f, const UcfxError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError::BadMagic>) {
          f.tuple("BadMagic").field(v.found).finish();
        } else if constexpr (std::is_same_v<T, Truncated>) {
          debug_fmt(f, v);
        } else if constexpr (std::is_same_v<T, UcfxError::HeaderLength>) {
          f.record("HeaderLength").field("len", v.len).field("count", v.count).finish();
        } else if constexpr (std::is_same_v<T, UcfxError::BadSiblingCount>) {
          f.record("BadSiblingCount").field("index", v.index).field("found", v.found).finish();
        } else if constexpr (std::is_same_v<T, UcfxError::SubtreeOverrun>) {
          f.record("SubtreeOverrun").field("index", v.index).finish();
        } else if constexpr (std::is_same_v<T, UcfxError::TooDeep>) {
          f.unit("TooDeep");
        } else {
          // This branch takes whatever the tests above leave over, so a new alternative of the
          // variant needs its own test before it.
          f.record("SectionOutOfBounds")
              .field("index", v.index)
              .field("offset", v.offset)
              .field("len", v.len)
              .field("size", v.size)
              .finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const UcfxError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError::BadMagic>) {
          out += kq::format("not a UCFX container (magic {})", four_bytes_text(v.found));
        } else if constexpr (std::is_same_v<T, Truncated>) {
          out += kq::format("container truncated: needed {} bytes at offset {:#x}", v.len,
                            v.offset);
        } else if constexpr (std::is_same_v<T, UcfxError::HeaderLength>) {
          out += kq::format("header length {:#x} does not match {} sections", v.len, v.count);
        } else if constexpr (std::is_same_v<T, UcfxError::BadSiblingCount>) {
          out += kq::format("section {} has a sibling count of {} that does not fit the tree",
                            v.index, v.found);
        } else if constexpr (std::is_same_v<T, UcfxError::SubtreeOverrun>) {
          out += kq::format("section {}'s subtree runs past its parent", v.index);
        } else if constexpr (std::is_same_v<T, UcfxError::TooDeep>) {
          out += kq::format("sections nest deeper than {} levels", kUcfxMaxDepth);
        } else {
          out += kq::format("section {} ({:#x}+{:#x}) lies outside the {:#x}-byte payload",
                            v.index, v.offset, v.len, v.size);
        }
      },
      e.kind);
}

// Makes a single pass over the table with a stack of open parents, because the entries store no
// depth: an entry's depth is the number of parents open around it. The first entry that breaks a
// rule ends the parse, so no partial tree is returned.
std::expected<UcfxTree, UcfxError> parse_ucfx(Bytes bytes) {
  ByteCursor c(bytes);
  auto magic = c.u32();
  if (!magic) return fail(magic.error());
  if (*magic != kUcfxMagic) return fail(UcfxError::BadMagic{tag_bytes(*magic)});
  auto header_len = c.u32();
  if (!header_len) return fail(header_len.error());
  // These two values are not kept, but they have to be read for the cursor to reach the count at
  // offset 16.
  for (int i = 0; i < 2; ++i) {
    if (auto skip = c.u32(); !skip) return fail(skip.error());
  }
  auto count = c.u32();
  if (!count) return fail(count.error());

  // Three sections need 20 + 3 * 20 = 80 bytes (0x50), and the header must state exactly that. The
  // sum is taken in 64 bits because a large count would wrap in 32 and could then match a small
  // header length.
  const std::uint64_t want = kHeaderSize + static_cast<std::uint64_t>(kEntrySize) * *count;
  if (want > 0xFFFFFFFFu || want != *header_len) {
    return fail(UcfxError::HeaderLength{*header_len, *count});
  }
  // Once this holds, the table is known to be present in full, so the reserve and the unchecked
  // reads in the loop can rely on the count.
  if (c.size() < *header_len) return fail(Truncated{0, *header_len});

  UcfxTree tree;
  tree.payload_area = c.bytes().subspan(*header_len);
  const std::uint64_t payload_size = tree.payload_area.size();
  tree.sections.reserve(*count);

  std::vector<OpenParent> stack;
  stack.reserve(kUcfxMaxDepth + 1);
  // The outermost parent spans the whole table and is never popped, so the stack always has a
  // back().
  stack.push_back(OpenParent{*count, std::nullopt});

  for (std::uint32_t e = 0; e < *count; ++e) {
    // The header length check guarantees every entry lies inside the buffer.
    const std::uint32_t tag = *c.u32();
    const std::uint32_t offset = *c.u32();
    const std::uint32_t len = *c.u32();
    const std::uint32_t siblings = *c.u32();
    const std::uint32_t descendants = *c.u32();

    while (stack.size() > 1 && stack.back().end <= e) stack.pop_back();
    // Finished parents are gone by now, so the innermost one left is this entry's direct parent.
    OpenParent& parent = stack.back();
    const auto depth = static_cast<std::uint32_t>(stack.size() - 1);

    // Sibling counts run down to zero: three siblings carry 2, 1 and 0. The first child sets the
    // count, and those after it must follow.
    if (parent.expected_siblings && siblings != *parent.expected_siblings) {
      return fail(UcfxError::BadSiblingCount{e, siblings});
    }
    const std::uint64_t end = static_cast<std::uint64_t>(e) + 1 + descendants;
    if (end > parent.end) return fail(UcfxError::SubtreeOverrun{e});
    // A subtree that stops short of its parent's end leaves room for another sibling, so its count
    // cannot be 0; one that reaches the end is the last and must carry 0. In a table of 4 where
    // section 0 has 2 descendants, its end is 0 + 1 + 2 = 3, short of 4, so it must announce
    // section 3.
    if (end < parent.end) {
      if (siblings == 0) return fail(UcfxError::BadSiblingCount{e, 0});
      parent.expected_siblings = siblings - 1;
    } else if (siblings != 0) {
      return fail(UcfxError::BadSiblingCount{e, siblings});
    }

    UcfxSection section{std::nullopt, tag, depth, descendants};
    if (descendants != 0) {
      // The children would sit at depth + 1, so a section at depth 30 may have descendants and one
      // at depth 31 may not.
      if (depth + 1 >= kUcfxMaxDepth) return fail(UcfxError::TooDeep{});
      stack.push_back(OpenParent{end, std::nullopt});
    } else {
      // The offset counts from the end of the table, not from the start of the file. Adding in 64
      // bits keeps an offset near 4 GiB from wrapping back into range. A parent's offset and
      // length are neither checked nor kept.
      if (static_cast<std::uint64_t>(offset) + len > payload_size) {
        return fail(UcfxError::SectionOutOfBounds{e, offset, len,
                                                  static_cast<std::uint32_t>(payload_size)});
      }
      section.payload = tree.payload_area.subspan(offset, len);
    }
    tree.sections.push_back(section);
  }
  return tree;
}

// The search settles on the first match even when that is a parent, so a later leaf with the same
// tag is not tried.
std::optional<Bytes> find_section(const UcfxTree& tree, std::uint32_t tag) {
  const auto i = ucfx_find_top(tree, tag);
  if (!i) return std::nullopt;
  return tree.sections[*i].payload;
}

std::optional<std::string_view> read_name_section(const UcfxTree& tree) {
  auto payload = find_section(tree, make_tag("NAME"));
  if (!payload) return std::nullopt;
  Bytes b = *payload;
  // A payload without a 0 byte is taken whole. The UTF-8 check below sees only the text before the
  // 0, so what follows it does not matter.
  if (const void* nul = std::memchr(b.data(), 0, b.size())) {
    b = b.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - b.data()));
  }
  if (!is_utf8(b)) return std::nullopt;
  return as_text(b);
}

std::vector<std::uint32_t> ucfx_top_level(const UcfxTree& tree) {
  std::vector<std::uint32_t> out;
  const auto n = static_cast<std::uint32_t>(tree.sections.size());
  // Hops from one subtree to the next: if section 0 has 2 descendants, the next index is 3.
  for (std::uint32_t i = 0; i < n; i = ucfx_subtree_end(tree, i)) out.push_back(i);
  return out;
}

// An index past the table gives an empty list. So does a leaf, whose subtree ends at index + 1,
// just where the loop would start.
std::vector<std::uint32_t> ucfx_children(const UcfxTree& tree, std::uint32_t index) {
  std::vector<std::uint32_t> out;
  if (index >= tree.sections.size()) return out;
  const std::uint32_t end = ucfx_subtree_end(tree, index);
  for (std::uint32_t i = index + 1; i < end; i = ucfx_subtree_end(tree, i)) out.push_back(i);
  return out;
}

std::optional<std::uint32_t> ucfx_find_child(const UcfxTree& tree, std::uint32_t index,
                                             std::uint32_t tag) {
  if (index >= tree.sections.size()) return std::nullopt;
  const std::uint32_t end = ucfx_subtree_end(tree, index);
  // Jumping over each child's subtree keeps a deeper section with the same tag from matching.
  for (std::uint32_t i = index + 1; i < end; i = ucfx_subtree_end(tree, i)) {
    if (tree.sections[i].tag == tag) return i;
  }
  return std::nullopt;
}

std::optional<Bytes> find_child_section(const UcfxTree& tree, std::uint32_t index, std::uint32_t tag) {
  const auto i = ucfx_find_child(tree, index, tag);
  if (!i) return std::nullopt;
  return tree.sections[*i].payload;
}

std::optional<std::uint32_t> ucfx_find_top(const UcfxTree& tree, std::uint32_t tag) {
  const auto n = static_cast<std::uint32_t>(tree.sections.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    if (tree.sections[i].depth == 0 && tree.sections[i].tag == tag) return i;
  }
  return std::nullopt;
}

void debug_fmt(kq::DebugFormatter& f, const DataSectionError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          f.tuple("Ucfx").field(v).finish();
        } else if constexpr (std::is_same_v<T, Truncated>) {
          debug_fmt(f, v);
        } else if constexpr (std::is_same_v<T, DataSectionError::MissingData>) {
          f.unit("MissingData");
        } else if constexpr (std::is_same_v<T, DataSectionError::BadLength>) {
          f.record("BadLength").field("len", v.len).finish();
        } else {
          f.record("BadCount").field("len", v.len).field("count", v.count).finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const DataSectionError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          // A container error keeps its own text, with nothing added to say that it came through a
          // data section reader.
          display_fmt(out, v);
        } else if constexpr (std::is_same_v<T, Truncated>) {
          out += kq::format("data section truncated: needed {} bytes at offset {:#x}", v.len,
                            v.offset);
        } else if constexpr (std::is_same_v<T, DataSectionError::MissingData>) {
          out += "no top-level data section";
        } else if constexpr (std::is_same_v<T, DataSectionError::BadLength>) {
          out += kq::format("data section length {:#x} is not a header and three or more points",
                            v.len);
        } else {
          out += kq::format("data section length {:#x} does not hold {} records", v.len,
                            v.count);
        }
      },
      e.kind);
}

namespace {

// The returned bytes belong to the caller's buffer and not to the local tree, so they stay valid
// after the tree is gone.
std::expected<Bytes, DataSectionError> data_section(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return std::unexpected(DataSectionError{tree.error()});
  for (const auto& s : tree->sections) {
    if (s.depth == 0 && s.tag == make_tag("data")) {
      // A data section with descendants has no bytes of its own and is reported as missing.
      if (!s.payload) break;
      return *s.payload;
    }
  }
  return std::unexpected(DataSectionError{DataSectionError::MissingData{}});
}

}  // namespace

std::expected<UcfxRecords, DataSectionError> read_ucfx_records(Bytes bytes) {
  auto data = data_section(bytes);
  if (!data) return std::unexpected(data.error());
  const auto len = static_cast<std::uint32_t>(data->size());
  // The shortest section accepted is the 8-byte header and three points, 8 + 3 * 8 = 32. A
  // multiple of 8 makes the loop below end exactly after a point: 40 bytes give (40 - 8) / 8 = 4
  // points.
  if (len < 32 || len % 8 != 0) {
    return std::unexpected(DataSectionError{DataSectionError::BadLength{len}});
  }
  ByteCursor c(*data);
  UcfxRecords out;
  out.header = *c.u64();
  out.points.reserve((len - 8) / 8);
  while (!c.at_end()) {
    const std::uint32_t a = *c.u32();
    const std::uint32_t b = *c.u32();
    out.points.push_back({a, b});
  }
  return out;
}

std::expected<UcfxIdTable, DataSectionError> read_ucfx_id_table(Bytes bytes) {
  auto data = data_section(bytes);
  if (!data) return std::unexpected(data.error());
  ByteCursor c(*data);
  UcfxIdTable out;
  // These two reads are checked because the length has not been tested yet; a section under 8
  // bytes reports a truncation and not a bad count.
  auto id = c.u32();
  if (!id) return std::unexpected(DataSectionError{id.error()});
  auto n = c.u32();
  if (!n) return std::unexpected(DataSectionError{n.error()});
  const auto len = static_cast<std::uint32_t>(data->size());
  // Two records need 8 + 12 * 2 = 32 bytes, and a section of 8 bytes holds none. In 32 bits a
  // count of 0x15555556 would wrap to 16 and pass for a 16-byte section. The match also bounds the
  // reserve and the unchecked reads below.
  if (8 + 12 * static_cast<std::uint64_t>(*n) != len) {
    return std::unexpected(DataSectionError{DataSectionError::BadCount{len, *n}});
  }
  out.id = *id;
  out.records.reserve(*n);
  for (std::uint32_t i = 0; i < *n; ++i) {
    const std::uint32_t a = *c.u32();
    const std::uint32_t b = *c.u32();
    const std::uint32_t d = *c.u32();
    out.records.push_back({a, b, d});
  }
  return out;
}

}  // namespace kq::assets
