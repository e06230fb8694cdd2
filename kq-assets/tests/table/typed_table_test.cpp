/*
 * Checks the reader that turns INFO, TYPE, VALU and the optional ASTO section into a typed table,
 * and the queries on the result. INFO gives the dimensions that TYPE and VALU must satisfy, and
 * ASTO supplies the store that list cells index into. The reading tests go through container
 * bytes, while the cell and row-matching tests fill a TypedTable by hand, so they can hold indices
 * and lengths that point outside the store.
 */
#include "kq-assets/table/typed_table.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using testing::ByteWriter;
using testing::TableBuilder;
using testing::ucfx_leaf;
using testing::ucfx_node;
using testing::UcfxNode;

constexpr uint32_t W = kWildcardHash;

// INFO is three 16-bit words, with the column count second and the row count third.
std::vector<uint8_t> info_bytes(uint16_t columns, uint16_t rows) {
  return ByteWriter().u16(0).u16(columns).u16(rows).take();
}

TEST(TypedTable, ReadsColumnsCellsAndStore) {
  TableBuilder b;
  b.columns = {{"Int", 2}, {"Flt", 3}, {"Hashes", 4}, {"Names", 8},
               {"Five", 5}, {"Low", 0}, {"High", 9}};
  b.rows = {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}};
  b.add_list({100, 200});
  auto table = read_typed_table(b.build());
  ASSERT_TRUE(table) << kq::display(table.error());
  EXPECT_EQ(table->rows, 2);
  ASSERT_EQ(table->columns.size(), 7u);
  EXPECT_EQ(kq::debug(table->columns[0]), "TableColumn { name: \"Int\", kind: Integer }");
  EXPECT_EQ(table->columns[3].kind.tag, ColumnKindTag::List);
  EXPECT_EQ(table->columns[2].kind.tag, ColumnKindTag::HashList);
  // A code without a named kind is not an error: it is kept inside Other, so 5, 0 and 9 can still
  // be told apart.
  EXPECT_EQ(kq::debug(table->columns[4].kind), "Other(5)");
  EXPECT_EQ(kq::debug(table->columns[5].kind), "Other(0)");
  EXPECT_EQ(kq::debug(table->columns[6].kind), "Other(9)");
  // Cells lie row by row, so a cell is at row * 7 + column: row 1, column 2 is index 9, which
  // holds 10.
  EXPECT_EQ(table->cells, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  // A list is stored as its length followed by its values, the form table_cell relies on.
  EXPECT_EQ(table->list_store, (std::vector<uint32_t>{2, 100, 200}));
  EXPECT_EQ(find_column(*table, "Names"), 3u);
  EXPECT_EQ(find_column(*table, "names"), std::nullopt);
  EXPECT_EQ(find_column(*table, "Nam"), std::nullopt);
}

TEST(TypedTable, ColumnNamesWithInvalidUtf8AreReplaced) {
  // Neither 0xFF nor 0xFE can occur in valid UTF-8, so each becomes its own U+FFFD, the bytes EF
  // BF BD.
  auto type = ByteWriter().text("a\xff\xfe").u8(0).u16(2).take();
  auto bytes = testing::build_ucfx({ucfx_leaf("INFO", info_bytes(1, 0)), ucfx_leaf("TYPE", type),
                                    ucfx_leaf("VALU", {})});
  auto table = read_typed_table(bytes);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->columns[0].name, "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct ErrorCase {
  const char* name;
  std::vector<UcfxNode> sections;
  std::string display;
};

TEST(TypedTable, ReadErrorsInOrder) {
  auto type1 = ByteWriter().cstr("A").u16(2).take();
  // An INFO that is too short is reported even though TYPE is absent too, so the order of checks
  // matters here. Offsets count within the section: the record for "A" takes 4 bytes, so the
  // unterminated "BCD" fails at 4, needing its 3 bytes and a NUL. An empty TYPE ends between
  // records and gives the column count message instead. One column by two rows needs exactly 8
  // bytes of VALU, so 9 are refused.
  std::vector<ErrorCase> cases = {
      {"info of 0 bytes", {ucfx_leaf("INFO", {})}, "truncated: needed 2 bytes at 0x0"},
      {"info of 1 byte", {ucfx_leaf("INFO", {0})}, "truncated: needed 2 bytes at 0x0"},
      {"info of 3 bytes", {ucfx_leaf("INFO", {0, 0, 0})}, "truncated: needed 2 bytes at 0x2"},
      {"info of 5 bytes", {ucfx_leaf("INFO", {0, 0, 1, 0, 0})}, "truncated: needed 2 bytes at 0x4"},
      {"no info", {ucfx_leaf("TYPE", {})}, "no INFO section"},
      {"info with children",
       {ucfx_node("INFO", {ucfx_leaf("INFO", info_bytes(0, 0))})},
       "no INFO section"},
      {"no type", {ucfx_leaf("INFO", info_bytes(0, 0))}, "no TYPE section"},
      {"one column wanted, none named",
       {ucfx_leaf("INFO", info_bytes(1, 0)), ucfx_leaf("TYPE", {})},
       "TYPE names 0 columns, INFO says 1"},
      {"name without its NUL",
       {ucfx_leaf("INFO", info_bytes(2, 0)),
        ucfx_leaf("TYPE", ByteWriter().cstr("A").u16(2).text("BCD").take())},
       "truncated: needed 4 bytes at 0x4"},
      {"name whose NUL is the last byte",
       {ucfx_leaf("INFO", info_bytes(1, 0)), ucfx_leaf("TYPE", ByteWriter().cstr("AB").take())},
       "truncated: needed 2 bytes at 0x3"},
      {"code cut after one byte",
       {ucfx_leaf("INFO", info_bytes(1, 0)),
        ucfx_leaf("TYPE", ByteWriter().cstr("AB").u8(2).take())},
       "truncated: needed 2 bytes at 0x3"},
      {"no valu", {ucfx_leaf("INFO", info_bytes(1, 0)), ucfx_leaf("TYPE", type1)},
       "no VALU section"},
      {"valu one byte long",
       {ucfx_leaf("INFO", info_bytes(1, 2)), ucfx_leaf("TYPE", type1),
        ucfx_leaf("VALU", std::vector<uint8_t>(9, 0))},
       "VALU is 0x9 bytes, not 2 rows of 1 cells"},
  };
  for (const auto& c : cases) {
    auto r = read_typed_table(testing::build_ucfx(c.sections));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(kq::display(r.error()), c.display) << c.name;
  }
  auto bad = read_typed_table(std::vector<uint8_t>{'U', 'C'});
  ASSERT_FALSE(bad);
  // Two bytes cannot hold the 4-byte magic, so the failure comes from the container layer and is
  // passed on as a UcfxError.
  ASSERT_TRUE(bad.error().as<UcfxError>());
  EXPECT_EQ(kq::display(bad.error()), "container: container truncated: needed 4 bytes at offset 0x0");
  auto short_info = read_typed_table(testing::build_ucfx({ucfx_leaf("INFO", {0, 0, 0})}));
  EXPECT_EQ(short_info.error(), (TypedTableError{Truncated{2, 2}}));
  EXPECT_EQ(kq::debug(short_info.error()), "Truncated { offset: 2, len: 2 }");
}

TEST(TypedTable, EdgesOfTypeAndStore) {
  // No columns, no bytes: an empty table.
  auto empty = read_typed_table(testing::build_ucfx(
      {ucfx_leaf("INFO", info_bytes(0, 0)), ucfx_leaf("TYPE", {}), ucfx_leaf("VALU", {})}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->columns.empty());
  // Records past the column count are ignored, however broken.
  auto extra = read_typed_table(testing::build_ucfx(
      {ucfx_leaf("INFO", info_bytes(1, 1)),
       ucfx_leaf("TYPE", ByteWriter().cstr("A").u16(8).text("junk").take()),
       ucfx_leaf("VALU", ByteWriter().u32(0).take()),
       ucfx_leaf("ASTO", std::vector<uint8_t>(7, 1))}));
  ASSERT_TRUE(extra) << kq::display(extra.error());
  EXPECT_EQ(extra->columns.size(), 1u);
  // An ASTO of 7 bytes is one whole word, which is dropped.
  EXPECT_TRUE(extra->list_store.empty());
  // The list cell holds index 0, but the store is empty, so there is not even a length word to
  // read.
  EXPECT_TRUE(table_cell(*extra, 0, 0).empty());
}

TEST(TypedTable, TableCellEmptyWheneverOutOfRange) {
  TypedTable t;
  t.columns = {{"L", {ColumnKindTag::List, 8}}, {"M", {ColumnKindTag::List, 8}}};
  t.rows = 3;
  t.list_store = {2, 10, 20, 0xFFFFFFFFu};
  // Row 0: list at 0; row 1: index past the store, run past the store; row 2: overflowing n.
  t.cells = {0, 1, 4, 2, 3, 0};
  // Cell 0 points at the length 2, followed by 10 and 20. The iterators come from two separate
  // calls, so this works only while table_cell returns a view of the same storage.
  EXPECT_EQ(std::vector<uint32_t>(table_cell(t, 0, 0).begin(), table_cell(t, 0, 0).end()),
            (std::vector<uint32_t>{10, 20}));
  // Index 1 reads n = 10: the run does not fit.
  EXPECT_TRUE(table_cell(t, 0, 1).empty());
  EXPECT_TRUE(table_cell(t, 1, 0).empty());
  EXPECT_TRUE(table_cell(t, 1, 1).empty());
  // The index is 3, so the run would end at 3 + 1 + 0xFFFFFFFF. In 32 bits that wraps to 3, which
  // would seem to fit a store of 4 words; the bounds check must not wrap.
  EXPECT_TRUE(table_cell(t, 2, 0).empty());  // n = 0xFFFFFFFF
  EXPECT_TRUE(table_cell(t, 0, 2).empty());  // no such column
  EXPECT_TRUE(table_cell(t, 3, 0).empty());  // no such row
  // A position outside the table reads as the wildcard, so the result alone does not tell it from
  // a stored wildcard.
  EXPECT_EQ(cell_value(t, 0, 2), kWildcardHash);
  EXPECT_EQ(cell_value(t, 3, 0), kWildcardHash);
  EXPECT_EQ(cell_value(t, 2, 1), 0u);
}

// Each row must have exactly two cells, one for A and one for B, because the cells are joined
// without any check and a wrong length would shift the rows after it.
TypedTable criteria_table(std::vector<std::vector<uint32_t>> rows) {
  TypedTable t;
  t.columns = {{"A", {ColumnKindTag::Other, 5}}, {"B", {ColumnKindTag::Other, 5}}};
  t.rows = static_cast<uint16_t>(rows.size());
  for (auto& r : rows) t.cells.insert(t.cells.end(), r.begin(), r.end());
  return t;
}

TEST(TypedTable, BestMatchingRow) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> rows;
    std::vector<TableCriterion> criteria;
    std::optional<uint32_t> want;
  };
  // An exact match counts for more than a wildcard: with A = 1 and B = 2, row {1, 2} beats {1, W}
  // and {W, W}. A criterion without a value still needs its column to exist, so the unknown C
  // gives no answer although A matches. Row 0 is passed over even when it holds nothing but
  // wildcards.
  std::vector<Case> cases = {
      {"row 0 never answers", {{1, 2}, {9, 9}}, {{"A", 1}, {"B", 2}}, std::nullopt},
      {"most specific wins", {{0, 0}, {1, W}, {1, 2}, {W, W}}, {{"A", 1}, {"B", 2}}, 2},
      {"equal scores: lowest row", {{0, 0}, {W, 2}, {1, W}}, {{"A", 1}, {"B", 2}}, 1},
      {"no value accepts only wildcards", {{0, 0}, {1, 5}, {1, W}}, {{"A", 1}, {"B", {}}}, 2},
      {"missing column gives none", {{0, 0}, {1, 2}}, {{"A", 1}, {"C", {}}}, std::nullopt},
      {"all wildcards score 0", {{0, 0}, {W, W}}, {{"A", 7}, {"B", 8}}, 1},
      {"a mismatch rules the row out", {{0, 0}, {1, 3}}, {{"A", 1}, {"B", 2}}, std::nullopt},
      {"one row matches nothing", {{W, W}}, {{"A", 1}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(best_matching_row(criteria_table(c.rows), c.criteria), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kq::assets
