#pragma once
// The reading rules shared by the settings, save and catalogue readers (their error value is
// in toml_error.hpp): the value readers with their expected texts, enumerations in their two
// forms and records in table or positional form. Table entries are visited in ascending byte
// order of their keys (the parser's own table order), so a file reports the same first error
// however its keys are laid out.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "kq-alpha/settings/toml_error.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

// Parses a document; a syntax error is the parser's own message at the parser's place, with
// the document attached.
TomlResult<toml::table> parse_toml_document(std::string_view text);

namespace toml_read {

TomlRegion region_of(const toml::node& n);
TomlRegion region_of(const toml::key& k);
TomlReadError error_at(std::string message, const toml::node& n);
TomlReadError error_at(std::string message, const toml::key& k);

// "boolean `true`", "integer `5`", "floating point `1.0`", "string \"x\"", "sequence", "map".
std::string unexpected_text(const toml::node& n);
TomlReadError invalid_type(const toml::node& n, std::string_view expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);
TomlReadError unknown_field(const toml::key& k, std::span<const std::string_view> names);

// Puts `key` at the front of a failed result's key path.
template <class T>
TomlResult<T> under(TomlResult<T> r, std::string_view key) {
  if (!r) r.error().key_path.insert(r.error().key_path.begin(), std::string(key));
  return r;
}

TomlResult<bool> read_bool(const toml::node& n);
TomlResult<uint32_t> read_u32(const toml::node& n);
TomlResult<uint64_t> read_u64(const toml::node& n);
TomlResult<int64_t> read_i64(const toml::node& n);
TomlResult<float> read_f32(const toml::node& n);
TomlResult<double> read_f64(const toml::node& n);
TomlResult<std::string> read_string(const toml::node& n);

// An enumeration: one of `names` as a string, or a table of one entry naming it whose value
// is an empty table or array. Gives the index into `names`.
TomlResult<size_t> read_enum(const toml::node& n, std::span<const std::string_view> names);

// The element readers of a fixed-length array; elements past `count` are ignored.
template <class T>
TomlResult<std::vector<T>> read_fixed_array(
    const toml::node& n, size_t count, std::string_view expected,
    const std::function<TomlResult<T>(const toml::node&)>& elem) {
  const auto* a = n.as_array();
  if (!a) return std::unexpected(invalid_type(n, expected));
  if (a->size() < count)
    return std::unexpected(
        error_at(kq::format("invalid length {}, expected {}", a->size(), expected), n));
  std::vector<T> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto v = elem((*a)[i]);
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(std::move(*v));
  }
  return out;
}

// A fixed-length array read into a std::array of its first N elements.
template <class T, size_t N>
TomlResult<std::array<T, N>> read_array(const toml::node& n, std::string_view expected,
                                        TomlResult<T> (*elem)(const toml::node&)) {
  auto v = read_fixed_array<T>(n, N, expected, elem);
  if (!v) return std::unexpected(std::move(v.error()));
  std::array<T, N> out{};
  std::move(v->begin(), v->end(), out.begin());
  return out;
}

// Stores a read value into a record's field, passing a failure on.
template <class T, class R>
TomlResult<void> set(T& field, R&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  field = std::move(*result);
  return {};
}

// A list: every element in order; the first that fails ends the read.
template <class T>
TomlResult<std::vector<T>> read_list(const toml::node& n,
                                     const std::function<TomlResult<T>(const toml::node&)>& elem) {
  const auto* a = n.as_array();
  if (!a) return std::unexpected(invalid_type(n, "a sequence"));
  std::vector<T> out;
  out.reserve(a->size());
  for (const auto& e : *a) {
    auto v = elem(e);
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(std::move(*v));
  }
  return out;
}

// How a record is read: its text in messages ("struct WindowConfig"), its keys in declaration
// order, whether unknown keys are skipped (saves, catalogue) or rejected (settings), and how
// many leading fields are required.
struct RecordShape {
  std::string_view expected;        // "struct PlayerSave"
  std::string_view array_expected;  // "struct PlayerSave with 12 elements"
  std::span<const std::string_view> fields;
  bool skip_unknown = false;
  size_t required = 0;  // fields [0, required) must be given
};

using FieldReader = std::function<TomlResult<void>(size_t field, const toml::node& value)>;

// Reads a record from a table (entries in byte order) or from its positional array form;
// calls `read_field` for each given field. Required fields are checked in field order after
// the entries. Every other field not given keeps the caller's default.
TomlResult<void> read_record(const toml::node& n, const RecordShape& shape,
                             const FieldReader& read_field);

}  // namespace toml_read
}  // namespace kq::alpha
