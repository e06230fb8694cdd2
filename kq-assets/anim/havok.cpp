/*
 * Parses a packfile front to back: a fixed header, then a run of section headers, each locating a
 * block that begins with data and ends with fixup tables. Offsets inside a section are checked
 * while its tables are read, and targets in other sections in a second pass, so pointer lookups
 * can return stored targets without further tests. The lookups scan the fixup lists in file order.
 * Class names are found by joining a virtual fixup to a string in the section it names, and that
 * target is checked only at lookup.
 */
#include "kq-assets/anim/havok.hpp"

#include <initializer_list>

#include "kq-assets/archive/byte_cursor.hpp"

namespace kq::assets {

namespace {

constexpr uint32_t kMagic1 = 0x57E0E057u;
// Each of the two sizes equals the bytes its fields take up: 14 words and a 16-byte text make one
// ends-with-nothing-left header of 72.
constexpr uint32_t kMagic2 = 0x10C0C010u;
constexpr uint32_t kHeaderSize = 64;
constexpr uint32_t kSectionHeaderSize = 48;
constexpr uint32_t kPadding = 0xFFFFFFFFu;

PackfileError truncated(const Truncated& t) { return PackfileError::Truncated{t.offset, t.len}; }

// A text from a fixed-size field: up to its first NUL or its end.
std::string fixed_text(Bytes field) {
  size_t n = 0;
  while (n < field.size() && field[n] != 0) ++n;
  return utf8_lossy(field.first(n));
}

// Reads u32 words in turn; the first that does not fit is the error.
std::optional<PackfileError> read_words(ByteCursor& c, std::initializer_list<uint32_t*> dst) {
  // Destinations are filled in list order, so those before a failing word are already overwritten
  // when the error returns.
  for (uint32_t* d : dst) {
    auto v = c.u32();
    if (!v) return truncated(v.error());
    *d = *v;
  }
  return std::nullopt;
}

// A word the caller has proven to lie within the block.
uint32_t word_at(Bytes b, uint64_t at) {
  ByteCursor c(b, static_cast<uint32_t>(at));
  return c.u32().value_or(0);
}

// The whole entries of a fixup table [begin, end) of a block, padding entries skipped.
template <class F>
void for_each_entry(Bytes block, uint32_t begin, uint32_t end, uint32_t entry_size, F&& f) {
  // The 64-bit position keeps `at + entry_size` from wrapping near the 32-bit limit. A remainder
  // shorter than an entry is ignored: a 20-byte table of 12-byte entries yields one entry.
  for (uint64_t at = begin; at + entry_size <= end; at += entry_size) {
    // The first word alone decides whether an entry is padding; its other words are not looked at.
    if (word_at(block, at) == kPadding) continue;
    f(at);
  }
}

}  // namespace

void display_fmt(std::string& out, const PackfileError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PackfileError::BadMagic>) {
          out += kq::format("not a packfile (magic [{:08x}, {:08x}])", v.word1, v.word2);
        } else if constexpr (std::is_same_v<T, PackfileError::Truncated>) {
          out += kq::format("packfile truncated: needed {} bytes at offset {:#x}", v.len,
                            v.offset);
        } else if constexpr (std::is_same_v<T, PackfileError::UnsupportedLayout>) {
          out += kq::format(
              "unsupported layout [{:02x}, {:02x}, {:02x}, {:02x}]; only 4-byte little-endian "
              "pointers are handled",
              v.layout[0], v.layout[1], v.layout[2], v.layout[3]);
        } else if constexpr (std::is_same_v<T, PackfileError::BadSectionTables>) {
          out += kq::format("section {}'s tables are out of order or run past the file",
                            v.section);
        } else if constexpr (std::is_same_v<T, PackfileError::BadFixup>) {
          out += kq::format("section {} has a fixup at {:#x} outside its data or the file",
                            v.section, v.offset);
        } else if constexpr (std::is_same_v<T, PackfileError::NoSection>) {
          out += kq::format("no section {}", v.section);
        } else {
          // The one kind left here is BadClassName, so a new alternative in the variant needs a
          // branch of its own above.
          out += kq::format("class name at section {} offset {:#x} is not a string", v.section,
                            v.offset);
        }
      },
      e.kind);
}

void debug_fmt(DebugFormatter& f, const PackfileError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PackfileError::BadMagic>) {
          f.record("BadMagic").field("word1", v.word1).field("word2", v.word2).finish();
        } else if constexpr (std::is_same_v<T, PackfileError::Truncated>) {
          f.record("Truncated").field("offset", v.offset).field("len", v.len).finish();
        } else if constexpr (std::is_same_v<T, PackfileError::UnsupportedLayout>) {
          f.record("UnsupportedLayout").field("layout", v.layout).finish();
        } else if constexpr (std::is_same_v<T, PackfileError::BadSectionTables>) {
          f.record("BadSectionTables").field("section", v.section).finish();
        } else if constexpr (std::is_same_v<T, PackfileError::BadFixup>) {
          f.record("BadFixup").field("section", v.section).field("offset", v.offset).finish();
        } else if constexpr (std::is_same_v<T, PackfileError::NoSection>) {
          f.record("NoSection").field("section", v.section).finish();
        } else {
          f.record("BadClassName").field("section", v.section).field("offset", v.offset).finish();
        }
      },
      e.kind);
}

std::optional<uint32_t> PackfileSection::local_target(uint32_t source) const {
  // The list is kept in file order and not sorted by source, so the search has to be linear.
  for (const auto& fx : local_fixups) {
    if (fx.source == source) return fx.destination;
  }
  return std::nullopt;
}

std::optional<std::pair<uint32_t, uint32_t>> PackfileSection::global_target(
    uint32_t source) const {
  for (const auto& fx : global_fixups) {
    if (fx.source == source) return std::pair{fx.section, fx.offset};
  }
  return std::nullopt;
}

std::expected<Packfile, PackfileError> read_packfile(Bytes bytes) {
  ByteCursor c(bytes);
  Packfile p;
  uint32_t magic1 = 0, magic2 = 0;
  // Both words are read before either is compared, so a file shorter than eight bytes is reported
  // as truncated, not as a bad magic.
  if (auto e = read_words(c, {&magic1, &magic2})) return std::unexpected(*e);
  if (magic1 != kMagic1 || magic2 != kMagic2) {
    return std::unexpected(PackfileError::BadMagic{magic1, magic2});
  }
  uint32_t layout = 0;
  if (auto e = read_words(c, {&p.user_tag, &p.file_version, &layout})) {
    return std::unexpected(*e);
  }
  // The word is split low byte first: 0x00000104 becomes [4, 1, 0, 0], which passes the check
  // below.
  p.layout = {static_cast<uint8_t>(layout), static_cast<uint8_t>(layout >> 8),
              static_cast<uint8_t>(layout >> 16), static_cast<uint8_t>(layout >> 24)};
  if (p.layout[0] != 4 || p.layout[1] != 1) {
    return std::unexpected(PackfileError::UnsupportedLayout{p.layout});
  }
  if (auto e = read_words(c, {&p.section_count, &p.contents_section, &p.contents_offset,
                              &p.contents_class_section, &p.contents_class_offset})) {
    return std::unexpected(*e);
  }
  // The whole 16-byte field is consumed even when its text ends early, which keeps the cursor
  // aligned for the flags.
  auto version = c.take(16);
  if (!version) return std::unexpected(truncated(version.error()));
  p.contents_version = fixed_text(*version);
  if (auto e = read_words(c, {&p.flags, &p.pad})) return std::unexpected(*e);

  // The list grows one header at a time: an absurd count fails at its first missing header.
  for (uint64_t i = 0; i < p.section_count; ++i) {
    // Headers lie back to back after the file header, so section 2 starts at 64 + 48 * 2 = 160.
    const uint64_t h = kHeaderSize + kSectionHeaderSize * i;
    const auto si = static_cast<uint32_t>(i);
    // Cursor positions are 32-bit, so a header beyond that range is reported at the largest
    // offset, with the tag's 20 bytes as the length needed.
    if (h > 0xFFFFFFFFu) {
      return std::unexpected(PackfileError::Truncated{0xFFFFFFFFu, 20});
    }
    c.set_position(static_cast<uint32_t>(h));
    auto tag = c.take(20);
    if (!tag) return std::unexpected(truncated(tag.error()));
    uint32_t start = 0, local = 0, global = 0, virt = 0, exports = 0, imports = 0, end = 0;
    if (auto e = read_words(c, {&start, &local, &global, &virt, &exports, &imports, &end})) {
      return std::unexpected(*e);
    }
    // The offsets count from `start` and must not decrease, because each table ends where the next
    // begins. The sum is made in 64 bits: a start of 0xFFFFFFF0 with an end of 0x20 would
    // otherwise wrap to 0x10 and pass.
    if (!(local <= global && global <= virt && virt <= exports && exports <= imports &&
          imports <= end) ||
        static_cast<uint64_t>(start) + end > 0xFFFFFFFFu ||
        static_cast<uint64_t>(start) + end > bytes.size()) {
      return std::unexpected(PackfileError::BadSectionTables{si});
    }
    Bytes block = bytes.subspan(start, end);
    PackfileSection s;
    s.tag = fixed_text(*tag);
    // With `local` = 0x100 and `end` = 0x180, the data is the first 256 bytes and the last 128 are
    // left for the tables.
    s.data = block.first(local);
    const uint64_t size = local;
    // The callbacks cannot stop the walk, so they keep the first error and ignore later entries;
    // it is returned after all three tables.
    std::optional<PackfileError> bad;
    for_each_entry(block, local, global, 8, [&](uint64_t at) {
      if (bad) return;
      const uint32_t src = word_at(block, at);
      const uint32_t dst = word_at(block, at + 4);
      // A source is a place where a 4-byte pointer is stored, so all four bytes must fit. A
      // destination may equal the size, one past the last byte.
      if (static_cast<uint64_t>(src) + 4 > size) {
        bad = PackfileError::BadFixup{si, src};
      } else if (dst > size) {
        bad = PackfileError::BadFixup{si, dst};
      } else {
        s.local_fixups.push_back({src, dst});
      }
    });
    for_each_entry(block, global, virt, 12, [&](uint64_t at) {
      if (bad) return;
      const uint32_t src = word_at(block, at);
      if (static_cast<uint64_t>(src) + 4 > size) {
        bad = PackfileError::BadFixup{si, src};
      } else {
        s.global_fixups.push_back({src, word_at(block, at + 4), word_at(block, at + 8)});
      }
    });
    for_each_entry(block, virt, exports, 12, [&](uint64_t at) {
      if (bad) return;
      const uint32_t obj = word_at(block, at);
      // Only the object's offset is checked here. The class section and offset are kept as read,
      // and class_name_at tests them when they are used.
      if (obj > size) {
        bad = PackfileError::BadFixup{si, obj};
      } else {
        s.virtual_fixups.push_back({obj, word_at(block, at + 4), word_at(block, at + 8)});
      }
    });
    if (bad) return std::unexpected(*bad);
    p.sections.push_back(std::move(s));
  }

  // Global fixups may point forward, so they are checked once every section is known.
  for (size_t si = 0; si < p.sections.size(); ++si) {
    // An offset equal to the target section's size is accepted. The error names the section
    // holding the fixup and the fixup's source, not the target.
    for (const auto& fx : p.sections[si].global_fixups) {
      if (fx.section >= p.sections.size() ||
          fx.offset > p.sections[fx.section].data.size()) {
        return std::unexpected(PackfileError::BadFixup{static_cast<uint32_t>(si), fx.source});
      }
    }
  }
  return p;
}

std::expected<std::optional<std::string_view>, PackfileError> class_name_at(
    const Packfile& packfile, uint32_t section, uint32_t offset) {
  if (section >= packfile.sections.size()) {
    return std::unexpected(PackfileError::NoSection{section});
  }
  const VirtualFixup* found = nullptr;
  for (const auto& fx : packfile.sections[section].virtual_fixups) {
    if (fx.object == offset) {
      found = &fx;
      break;
    }
  }
  // An object without a virtual fixup is a successful result holding an empty optional, so callers
  // must test both the expected and the optional.
  if (!found) return std::optional<std::string_view>{};
  if (found->class_section >= packfile.sections.size()) {
    return std::unexpected(PackfileError::NoSection{found->class_section});
  }
  Bytes data = packfile.sections[found->class_section].data;
  const uint32_t p = found->class_offset;
  const PackfileError bad = PackfileError::BadClassName{found->class_section, p};
  // An offset equal to the data size passes this test and is left for the string read to judge.
  if (p > data.size()) return std::unexpected(bad);
  ByteCursor c(data, p);
  auto name = c.take_nul_terminated();
  if (!name || !is_utf8(*name)) return std::unexpected(bad);
  return std::optional<std::string_view>(as_text(*name));
}

}  // namespace kq::assets
