#pragma once
// String tables: the game's localised texts, UTF-16LE in the file, keyed by the name hash of
// each text's identifier.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

struct StringTable {
  std::unordered_map<std::uint32_t, std::string> texts;  // UTF-8
};

struct StringTableError {
  using Truncated = assets::Truncated;
  struct Missing {
    std::string tag;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct StartPastEnd {
    std::uint32_t key, start;
    friend bool operator==(const StartPastEnd&, const StartPastEnd&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, Missing, StartPastEnd>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const StringTableError&, const StringTableError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const StringTableError& e);
void display_fmt(std::string& out, const StringTableError& e);

// UTF-16LE code units up to the first 0 unit or the end, as UTF-8. An odd trailing byte is
// ignored; each unpaired surrogate becomes one U+FFFD.
std::string decode_utf16le_text(Bytes bytes);

std::expected<StringTable, StringTableError> read_string_table(Bytes bytes);

std::optional<std::string_view> lookup_string(const StringTable& table, std::uint32_t key);
// By identifier: its name hash is the key, so ASCII case does not matter.
std::optional<std::string_view> lookup_string_by_name(const StringTable& table,
                                                      std::string_view identifier);

}  // namespace kq::assets
