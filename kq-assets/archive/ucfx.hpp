#pragma once
// The UCFX container: a flat, depth-first table of tagged sections that encodes a tree, and a
// payload area holding the leaves' bytes. Nearly every asset of the game is one.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"

namespace kq::assets {

struct UcfxSection {
  std::optional<Bytes> payload;  // present for a leaf, none for a section with descendants
  std::uint32_t tag = 0;         // the four bytes in file order, read little-endian
  std::uint32_t depth = 0;       // 0 for the top level
  std::uint32_t descendants = 0;
};
void debug_fmt(kq::DebugFormatter& f, const UcfxSection& v);

// Borrows the file's bytes; sections are listed depth first, a section's subtree being the
// next `descendants` sections after it.
struct UcfxTree {
  std::vector<UcfxSection> sections;
  Bytes payload_area;
};

// Sections nest at most this many levels deep (depths 0 to 31).
inline constexpr std::uint32_t kUcfxMaxDepth = 32;

struct UcfxError {
  struct BadMagic {
    FourBytes found;
    friend bool operator==(const BadMagic&, const BadMagic&) = default;
  };
  using Truncated = assets::Truncated;
  struct HeaderLength {
    std::uint32_t len, count;
    friend bool operator==(const HeaderLength&, const HeaderLength&) = default;
  };
  struct BadSiblingCount {
    std::uint32_t index, found;
    friend bool operator==(const BadSiblingCount&, const BadSiblingCount&) = default;
  };
  struct SubtreeOverrun {
    std::uint32_t index;
    friend bool operator==(const SubtreeOverrun&, const SubtreeOverrun&) = default;
  };
  struct TooDeep {
    friend bool operator==(const TooDeep&, const TooDeep&) = default;
  };
  struct SectionOutOfBounds {
    std::uint32_t index, offset, len, size;
    friend bool operator==(const SectionOutOfBounds&, const SectionOutOfBounds&) = default;
  };
  using Kind = std::variant<BadMagic, Truncated, HeaderLength, BadSiblingCount, SubtreeOverrun,
                            TooDeep, SectionOutOfBounds>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const UcfxError&, const UcfxError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const UcfxError& e);
void display_fmt(std::string& out, const UcfxError& e);

std::expected<UcfxTree, UcfxError> parse_ucfx(Bytes bytes);

// The payload of the first top-level section with `tag`; none when there is none or it has
// descendants. Sections below the top level are never found.
std::optional<Bytes> find_section(const UcfxTree& tree, std::uint32_t tag);
inline std::optional<Bytes> find_section(const UcfxTree& tree, const char (&tag)[5]) {
  return find_section(tree, make_tag(tag));
}

// The text of the first top-level "NAME" leaf up to its first 0 byte, when it is UTF-8.
std::optional<std::string_view> read_name_section(const UcfxTree& tree);

// Walking helpers for readers that need sections below the top level.
// The index just past the subtree of section `index`.
inline std::uint32_t ucfx_subtree_end(const UcfxTree& tree, std::uint32_t index) {
  return index + 1 + tree.sections[index].descendants;
}
// The payload of section `index`; empty for a section with descendants.
inline Bytes ucfx_payload(const UcfxTree& tree, std::uint32_t index) {
  return tree.sections[index].payload.value_or(Bytes());
}
// Indices of the top-level sections, in file order.
std::vector<std::uint32_t> ucfx_top_level(const UcfxTree& tree);
// Indices of the direct children of section `index`, in file order.
std::vector<std::uint32_t> ucfx_children(const UcfxTree& tree, std::uint32_t index);
// The first direct child of section `index` with `tag`.
std::optional<std::uint32_t> ucfx_find_child(const UcfxTree& tree, std::uint32_t index,
                                             std::uint32_t tag);
// The first top-level section with `tag`, leaf or not.
std::optional<std::uint32_t> ucfx_find_top(const UcfxTree& tree, std::uint32_t tag);
// The payload of the first direct child of section `index` with `tag`; none when there is none
// or it has descendants.
std::optional<Bytes> find_child_section(const UcfxTree& tree, std::uint32_t index, std::uint32_t tag);
inline std::optional<Bytes> find_child_section(const UcfxTree& tree, std::uint32_t index,
                                               const char (&tag)[5]) {
  return find_child_section(tree, index, make_tag(tag));
}

// The error of the two readers of a single top-level "data" section.
struct DataSectionError {
  using Truncated = assets::Truncated;
  struct MissingData {
    friend bool operator==(const MissingData&, const MissingData&) = default;
  };
  struct BadLength {
    std::uint32_t len;
    friend bool operator==(const BadLength&, const BadLength&) = default;
  };
  struct BadCount {
    std::uint32_t len, count;
    friend bool operator==(const BadCount&, const BadCount&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, MissingData, BadLength, BadCount>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const DataSectionError&, const DataSectionError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const DataSectionError& e);
void display_fmt(std::string& out, const DataSectionError& e);

// A region shape file: an 8-byte header value and points of two 32-bit values (x and z,
// as f32 bits, of a closed outline).
struct UcfxRecords {
  std::uint64_t header = 0;
  std::vector<std::array<std::uint32_t, 2>> points;
};
std::expected<UcfxRecords, DataSectionError> read_ucfx_records(Bytes bytes);

// A u32 id and records of three u32.
struct UcfxIdTable {
  std::uint32_t id = 0;
  std::vector<std::array<std::uint32_t, 3>> records;
};
std::expected<UcfxIdTable, DataSectionError> read_ucfx_id_table(Bytes bytes);

}  // namespace kq::assets
