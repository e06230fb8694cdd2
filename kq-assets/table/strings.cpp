/*
 * Loads a table of texts from a UCFX container, converts them to UTF-8 and answers lookups by key.
 * KEYS holds a count followed by pairs of key and start, and STRS holds the texts the starts point
 * into. Both sections must exist, and the first bad entry fails the whole load. The texts are
 * copied out while loading, so lookups do not need the file's bytes.
 */
#include "kq-assets/table/strings.hpp"

#include "kq-assets/archive/shared_fault.hpp"
#include "kq-core/utf8.hpp"

namespace kq::assets {

namespace {

std::unexpected<StringTableError> fail(StringTableError::Kind k) {
  return std::unexpected(StringTableError{std::move(k)});
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const StringTableError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          debug_shared_fault(f, v);
        } else if constexpr (std::is_same_v<T, StringTableError::Missing>) {
          f.tuple("Missing").field(v.tag).finish();
        } else {
          f.record("StartPastEnd").field("key", v.key).field("start", v.start).finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const StringTableError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          display_shared_fault(out, v);
        } else if constexpr (std::is_same_v<T, StringTableError::Missing>) {
          out += kq::format("no {} section", v.tag);
        } else {
          out += kq::format("string {:08x} starts at {:#x}, past the strings", v.key, v.start);
        }
      },
      e.kind);
}

std::string decode_utf16le_text(Bytes bytes) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    return static_cast<char32_t>(u16_at(bytes, 2 * i));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    if (u == 0) break;
    // A high unit forms a pair just when a low one follows: D83D DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600. Otherwise the next unit is not consumed and gets decoded on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        kq::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    kq::append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : u);
  }
  return out;
}

std::expected<StringTable, StringTableError> read_string_table(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  auto keys = find_section(*tree, make_tag("KEYS"));
  if (!keys) return fail(StringTableError::Missing{"KEYS"});
  auto strs = find_section(*tree, make_tag("STRS"));
  if (!strs) return fail(StringTableError::Missing{"STRS"});

  ByteCursor c(*keys);
  auto count = c.u32();
  if (!count) return fail(Truncated{0, 4});
  // Starts count from byte 4 of STRS. A shorter section leaves an empty area, in which 0 is the
  // one valid start.
  const Bytes text_area = strs->size() < 4 ? Bytes() : strs->subspan(4);

  StringTable table;
  // The count is checked against the section before reserving room for it.
  if (table_fits(4, *count, 8, keys->size())) table.texts.reserve(*count);
  // A count too large for KEYS still enters the loop, which fails at the first entry that does not
  // fit.
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto key = c.u32();
    if (!key) return fail(key.error());
    auto start = c.u32();
    if (!start) return fail(start.error());
    // A start equal to the size is allowed and gives an empty text.
    if (*start > text_area.size()) return fail(StringTableError::StartPastEnd{*key, *start});
    // For a repeated key the last entry wins.
    table.texts.insert_or_assign(*key, decode_utf16le_text(text_area.subspan(*start)));
  }
  return table;
}

// The view points into the table's own string, so it lasts while that entry stays unchanged. An
// absent key gives nullopt, an empty text an empty view.
std::optional<std::string_view> lookup_string(const StringTable& table, std::uint32_t key) {
  auto it = table.texts.find(key);
  if (it == table.texts.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string_view> lookup_string_by_name(const StringTable& table,
                                                      std::string_view identifier) {
  return lookup_string(table, hash_name(identifier));
}

}  // namespace kq::assets
