#pragma once
// Typed tables: small spreadsheets in UCFX files with named, typed columns, one 32-bit cell per
// row and column and a shared store for list cells. The game's data-driven choices (animation
// selection, weapon sound sets, hijack and input animation groups) live in them.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

// The hash of "*": a cell holding it matches anything.
inline constexpr NameHash kWildcardHash = 0x27DE7135u;
static_assert(hash_name("*") == kWildcardHash);

enum class ColumnKindTag : std::uint8_t { Integer, Float, HashList, List, Other };

struct ColumnKind {
  ColumnKindTag tag = ColumnKindTag::Other;
  std::uint16_t code = 0;  // the file's code; what `Other` carries
  friend bool operator==(const ColumnKind&, const ColumnKind&) = default;
};
ColumnKind column_kind_of_code(std::uint16_t code);
void debug_fmt(kq::DebugFormatter& f, const ColumnKind& v);

struct TableColumn {
  std::string name;
  ColumnKind kind;
  friend bool operator==(const TableColumn&, const TableColumn&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const TableColumn& v);

struct TypedTable {
  std::vector<TableColumn> columns;
  std::vector<std::uint32_t> cells;       // rows x columns, row-major
  std::vector<std::uint32_t> list_store;  // ASTO less its first word
  std::uint16_t rows = 0;
};

struct TypedTableError {
  using Truncated = assets::Truncated;
  struct Missing {
    std::string tag;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Columns {
    std::uint32_t found;
    std::uint16_t expected;
    friend bool operator==(const Columns&, const Columns&) = default;
  };
  struct Values {
    std::uint32_t len;
    std::uint16_t rows, columns;
    friend bool operator==(const Values&, const Values&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, Missing, Columns, Values>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const TypedTableError&, const TypedTableError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const TypedTableError& e);
void display_fmt(std::string& out, const TypedTableError& e);

std::expected<TypedTable, TypedTableError> read_typed_table(Bytes bytes);

// The first column whose name is exactly these bytes (case matters).
std::optional<std::uint32_t> find_column(const TypedTable& table, std::string_view name);

// The raw cell; a column or row outside the table reads as the wildcard.
std::uint32_t cell_value(const TypedTable& table, std::uint32_t row, std::uint32_t column);

// The list a list cell indexes in the store; empty whenever any part of it is out of range.
std::span<const std::uint32_t> table_cell(const TypedTable& table, std::uint32_t row,
                                          std::uint32_t column);

// A criterion of `best_matching_row`: without a value it accepts only wildcard cells.
struct TableCriterion {
  std::string_view column;
  std::optional<std::uint32_t> value;
};

// The most specific row from row 1 whose cells accept every criterion (the lowest row among
// equals); none when a criterion names a missing column or no row qualifies.
std::optional<std::uint32_t> best_matching_row(const TypedTable& table,
                                               std::span<const TableCriterion> criteria);

}  // namespace kq::assets
