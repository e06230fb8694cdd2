/*
 * Turns the INFO, TYPE, VALU and optional ASTO sections of a UCFX file into one flat grid of
 * 32-bit cells with a side store for lists, and answers lookups on the result. Parsing checks the
 * sections against each other first, so a table from read_typed_table holds exactly rows times
 * columns cells. The lookups still test their own bounds, because TypedTable is a plain struct
 * that can be filled by hand. A cell's meaning depends on the caller: best_matching_row compares
 * it as a value through find_column and cell_value, while table_cell uses it as an index into the
 * list store.
 */
#include "kq-assets/table/typed_table.hpp"

#include "kq-assets/archive/shared_fault.hpp"

namespace kq::assets {

namespace {

std::unexpected<TypedTableError> fail(TypedTableError::Kind k) {
  return std::unexpected(TypedTableError{std::move(k)});
}

const char* kind_name(ColumnKindTag t) {
  switch (t) {
    case ColumnKindTag::Integer: return "Integer";
    case ColumnKindTag::Float: return "Float";
    case ColumnKindTag::HashList: return "HashList";
    case ColumnKindTag::List: return "List";
    case ColumnKindTag::Other: return "Other";
  }
  return "Other";
}

}  // namespace

// An unlisted code is no error: 5 becomes Other and keeps 5, so it can still be printed. The known
// kinds keep their code too, and equality compares it along with the tag.
ColumnKind column_kind_of_code(std::uint16_t code) {
  switch (code) {
    case 2: return {ColumnKindTag::Integer, code};
    case 3: return {ColumnKindTag::Float, code};
    case 4: return {ColumnKindTag::HashList, code};
    case 8: return {ColumnKindTag::List, code};
    default: return {ColumnKindTag::Other, code};
  }
}

void debug_fmt(kq::DebugFormatter& f, const ColumnKind& v) {
  if (v.tag == ColumnKindTag::Other) f.tuple("Other").field(v.code).finish();
  else f.unit(kind_name(v.tag));
}

void debug_fmt(kq::DebugFormatter& f, const TableColumn& v) {
  f.record("TableColumn").field("name", v.name).field("kind", v.kind).finish();
}

void debug_fmt(kq::DebugFormatter& f, const TypedTableError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          debug_shared_fault(f, v);
        } else if constexpr (std::is_same_v<T, TypedTableError::Missing>) {
          f.tuple("Missing").field(v.tag).finish();
        } else if constexpr (std::is_same_v<T, TypedTableError::Columns>) {
          f.record("Columns").field("found", v.found).field("expected", v.expected).finish();
        } else {
          // This last branch takes whatever the tests above leave, which is Values. Another
          // alternative in Kind needs its own branch before it, here and in display_fmt.
          f.record("Values")
              .field("len", v.len)
              .field("rows", v.rows)
              .field("columns", v.columns)
              .finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const TypedTableError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          display_shared_fault(out, v);
        } else if constexpr (std::is_same_v<T, TypedTableError::Missing>) {
          out += kq::format("no {} section", v.tag);
        } else if constexpr (std::is_same_v<T, TypedTableError::Columns>) {
          out += kq::format("TYPE names {} columns, INFO says {}", v.found, v.expected);
        } else {
          out += kq::format("VALU is {:#x} bytes, not {} rows of {} cells", v.len, v.rows,
                            v.columns);
        }
      },
      e.kind);
}

std::expected<TypedTable, TypedTableError> read_typed_table(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());

  auto info = find_section(*tree, make_tag("INFO"));
  if (!info) return fail(TypedTableError::Missing{"INFO"});
  ByteCursor ic(*info);
  std::uint16_t fields[3];
  for (auto& v : fields) {
    auto r = ic.u16();
    if (!r) return fail(r.error());
    v = *r;
  }
  // fields[0] is read only to step over it; all three fields must be present, or the cursor's
  // error is returned.
  const std::uint16_t column_count = fields[1];
  const std::uint16_t row_count = fields[2];

  auto type = find_section(*tree, make_tag("TYPE"));
  if (!type) return fail(TypedTableError::Missing{"TYPE"});
  TypedTable table;
  table.rows = row_count;
  table.columns.reserve(column_count);
  {
    // Each column: its NUL-terminated name, then its u16 kind code.
    ByteCursor c(*type);
    // Stops at the declared count or at the end of the section, whichever comes first, so bytes
    // after the last declared column are ignored. A section that ends between columns leaves too
    // few and gives the Columns error below, while a read that fails inside a column returns the
    // cursor's error.
    while (table.columns.size() < column_count && !c.at_end()) {
      auto name = c.take_nul_terminated();
      if (!name) return fail(name.error());
      auto code = c.u16();
      if (!code) return fail(code.error());
      table.columns.push_back(TableColumn{utf8_lossy(*name), column_kind_of_code(*code)});
    }
  }
  if (table.columns.size() != column_count) {
    return fail(
        TypedTableError::Columns{static_cast<std::uint32_t>(table.columns.size()), column_count});
  }

  auto valu = find_section(*tree, make_tag("VALU"));
  if (!valu) return fail(TypedTableError::Missing{"VALU"});
  // Widened before multiplying: 65535 columns by 65535 rows is 4294836225, more than a signed
  // 32-bit int holds, and the byte count is four times that.
  const std::uint64_t cell_count = static_cast<std::uint64_t>(column_count) * row_count;
  // The size must match exactly: 3 columns and 2 rows need 24 bytes. The cell loop at the end
  // relies on this when it dereferences each read without testing it.
  if (valu->size() != cell_count * 4) {
    return fail(TypedTableError::Values{static_cast<std::uint32_t>(valu->size()), row_count,
                                        column_count});
  }

  // A file without ASTO is accepted; its store stays empty, so table_cell returns an empty span
  // for every cell.
  if (auto asto = find_section(*tree, make_tag("ASTO"))) {
    const std::size_t words = asto->size() / 4;
    // Guards the subtraction below, which would wrap for a section of under four bytes. Whole
    // words only: 22 bytes make 5 words, of which 4 are stored and the last 2 bytes dropped.
    if (words > 1) {
      table.list_store.reserve(words - 1);
      ByteCursor ac(*asto, 4);
      for (std::size_t i = 1; i < words; ++i) table.list_store.push_back(*ac.u32());
    }
  }

  table.cells.reserve(cell_count);
  ByteCursor vc(*valu);
  for (std::uint64_t i = 0; i < cell_count; ++i) table.cells.push_back(*vc.u32());
  return table;
}

std::optional<std::uint32_t> find_column(const TypedTable& table, std::string_view name) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (table.columns[i].name == name) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

std::uint32_t cell_value(const TypedTable& table, std::uint32_t row, std::uint32_t column) {
  const std::size_t columns = table.columns.size();
  // The column needs its own test, since the row-major index alone would hide the mistake: column
  // 3 of row 0 in a three-column table would land on row 1, column 0.
  if (column >= columns) return kWildcardHash;
  const std::uint64_t at = static_cast<std::uint64_t>(row) * columns + column;
  if (at >= table.cells.size()) return kWildcardHash;
  return table.cells[at];
}

// A list is stored as its length followed by its items, and the cell holds the position of the
// length, counted without ASTO's first word. With a store of {2, 7, 9, 0}, cell 0 gives {7, 9},
// cell 3 gives an empty list, and cell 2 gives nothing because a length of 9 runs past the end.
// The span points into the table's own store, so it must not outlive the table or a change to that
// vector.
std::span<const std::uint32_t> table_cell(const TypedTable& table, std::uint32_t row,
                                          std::uint32_t column) {
  const std::size_t columns = table.columns.size();
  if (column >= columns) return {};
  const std::uint64_t at = static_cast<std::uint64_t>(row) * columns + column;
  if (at >= table.cells.size()) return {};
  const std::uint64_t index = table.cells[at];
  const std::uint64_t store = table.list_store.size();
  if (index >= store) return {};
  const std::uint64_t n = table.list_store[index];
  // index + 1 + n is at most 2^33 in 64 bits, so the sum cannot wrap.
  if (index + 1 + n > store) return {};
  return std::span<const std::uint32_t>(table.list_store).subspan(index + 1, n);
}

std::optional<std::uint32_t> best_matching_row(const TypedTable& table,
                                               std::span<const TableCriterion> criteria) {
  // Names are resolved once, before the row loop; columns[i] belongs to criteria[i].
  std::vector<std::uint32_t> columns;
  columns.reserve(criteria.size());
  for (const auto& c : criteria) {
    auto col = find_column(table, c.column);
    if (!col) return std::nullopt;
    columns.push_back(*col);
  }
  std::optional<std::uint32_t> best;
  std::uint32_t best_score = 0;
  // Row 0 is never a candidate, so a table with fewer than two rows yields no match.
  for (std::uint32_t r = 1; r < table.rows; ++r) {
    std::uint32_t score = 0;
    bool holds = true;
    for (std::size_t i = 0; i < criteria.size() && holds; ++i) {
      const std::uint32_t cell = cell_value(table, r, columns[i]);
      // A wildcard cell accepts the criterion but earns no point, which ranks exact matches
      // higher. For A=5 and B=7, a row (*, *) scores 0, (5, *) scores 1, (5, 7) scores 2 and (5,
      // 8) is rejected.
      if (cell == kWildcardHash) continue;
      if (criteria[i].value && *criteria[i].value == cell) ++score;
      else holds = false;
    }
    // The test for an empty best lets a row of score 0 win when nothing better follows; with no
    // criteria at all, that is row 1. The strict comparison keeps the earlier row on a tie.
    if (holds && (!best || score > best_score)) {
      best = r;
      best_score = score;
    }
  }
  return best;
}

}  // namespace kq::assets
