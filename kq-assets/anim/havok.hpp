#pragma once
// Havok packfiles: the serialised memory image that holds the game's physics shapes and
// skeletal animation clips. Only the 4-byte-pointer little-endian layout is handled; the
// memory image is never rebuilt: readers walk the section bytes and follow pointers through
// the fixup lists kept here.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/text.hpp"

namespace kq::assets {

struct PackfileError {
  struct BadMagic {
    uint32_t word1;
    uint32_t word2;
    friend bool operator==(const BadMagic&, const BadMagic&) = default;
  };
  using Truncated = assets::Truncated;
  struct UnsupportedLayout {
    std::array<uint8_t, 4> layout;
    friend bool operator==(const UnsupportedLayout&, const UnsupportedLayout&) = default;
  };
  struct BadSectionTables {
    uint32_t section;
    friend bool operator==(const BadSectionTables&, const BadSectionTables&) = default;
  };
  struct BadFixup {
    uint32_t section;
    uint32_t offset;
    friend bool operator==(const BadFixup&, const BadFixup&) = default;
  };
  struct NoSection {
    uint32_t section;
    friend bool operator==(const NoSection&, const NoSection&) = default;
  };
  struct BadClassName {
    uint32_t section;
    uint32_t offset;
    friend bool operator==(const BadClassName&, const BadClassName&) = default;
  };
  using Kind = std::variant<BadMagic, Truncated, UnsupportedLayout, BadSectionTables, BadFixup,
                            NoSection, BadClassName>;

  Kind kind;

  template <class T>
  PackfileError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const PackfileError&, const PackfileError&) = default;
};

void display_fmt(std::string& out, const PackfileError& e);
void debug_fmt(DebugFormatter& f, const PackfileError& e);

struct LocalFixup {
  uint32_t source;
  uint32_t destination;
  friend bool operator==(const LocalFixup&, const LocalFixup&) = default;
};

struct GlobalFixup {
  uint32_t source;
  uint32_t section;
  uint32_t offset;
  friend bool operator==(const GlobalFixup&, const GlobalFixup&) = default;
};

struct VirtualFixup {
  uint32_t object;
  uint32_t class_section;
  uint32_t class_offset;
  friend bool operator==(const VirtualFixup&, const VirtualFixup&) = default;
};

struct PackfileSection {
  std::string tag;
  std::vector<LocalFixup> local_fixups;
  std::vector<GlobalFixup> global_fixups;
  std::vector<VirtualFixup> virtual_fixups;
  // A view into the caller's buffer: the block's first bytes, up to its local fixups.
  std::span<const uint8_t> data;

  // The target offset (in this section) of the pointer stored at `source`, through the first
  // local fixup naming it.
  std::optional<uint32_t> local_target(uint32_t source) const;
  // The (section, offset) target of the pointer at `source`, through the first global fixup.
  std::optional<std::pair<uint32_t, uint32_t>> global_target(uint32_t source) const;
};

// Borrows the buffer given to `read_packfile`; lives no longer than it.
struct Packfile {
  std::string contents_version;
  std::vector<PackfileSection> sections;
  uint32_t user_tag = 0;
  uint32_t file_version = 0;
  std::array<uint8_t, 4> layout{};
  uint32_t section_count = 0;
  uint32_t contents_section = 0;
  uint32_t contents_offset = 0;
  uint32_t contents_class_section = 0;
  uint32_t contents_class_offset = 0;
  uint32_t flags = 0;
  uint32_t pad = 0;
};

std::expected<Packfile, PackfileError> read_packfile(std::span<const uint8_t> bytes);

// The class of the object starting at `offset` of section `section`'s data; none when no
// virtual fixup names that offset. The text borrows the packfile's buffer.
std::expected<std::optional<std::string_view>, PackfileError> class_name_at(
    const Packfile& packfile, uint32_t section, uint32_t offset);

}  // namespace kq::assets
