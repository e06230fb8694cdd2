/*
 * Builds component databases in memory from specs and checks what the readers make of them, from
 * the section list down to the rows of single components. A ComponentSpec is filled row by row,
 * wrapped into a database spec, serialized and read back through read_schema_records; the row,
 * map, name and transform readers then work on the result. Because a ComponentDb borrows the bytes
 * it was read from, those bytes must outlive it. Damaged input comes from replacing nodes in a
 * valid tree or editing a spec's raw data, and the exact error or an empty result is expected.
 */
#include "kq-assets/archive/layer.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "kq-assets/testing/component_db_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;
using E = ComponentDbError;

// Leaves the optional sections unset, so the component is read with the plain layout unless the
// caller sets uniq on the returned spec.
ComponentDbSpec one_component(ComponentSpec c) {
  ComponentDbSpec s;
  s.header = {3, 4};
  s.enum_bytes = {9, 9};
  s.components.push_back(std::move(c));
  return s;
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failed read the caller gets an empty database, so components[0] exists only if the read
// succeeded.
ComponentDb read_ok(const std::vector<std::uint8_t>& file) {
  auto db = read_schema_records(file);
  EXPECT_TRUE(db) << kq::display(db.error());
  return db ? *db : ComponentDb{};
}

// A database read from a built file; the database borrows the file's bytes, so the file is
// kept for the rest of the run.
const ComponentDb& db_of(const ComponentDbSpec& spec) {
  // Growing a deque at its end leaves references to its elements valid, so a database returned
  // earlier survives later calls. A vector could move its elements and leave such references
  // dangling.
  static std::deque<std::vector<std::uint8_t>> files;
  static std::deque<ComponentDb> dbs;
  files.push_back(build_component_db(spec));
  dbs.push_back(read_ok(files.back()));
  return dbs.back();
}

TEST(ComponentDb, ReadsHeaderSectionsAndSchema) {
  ComponentSpec c;
  c.name = "Health";
  // The third word is given as 0 but is read back as 1 below, the number of rows added.
  c.info = {1, 2, 0, 4};
  c.shared_record_size = 12;
  c.fields = {{0, hash_name("max"), 77, 0, 0, 0}, {1, hash_name("flags"), 0, 4, 3, 5}};
  c.row_u32(10, 100);
  auto spec = one_component(c);
  spec.flgt = 0x55;
  spec.flgs = std::vector<std::uint8_t>{1, 2, 3};
  auto file = build_component_db(spec);
  // The database points into file, so file has to stay in scope for all the checks that follow.
  auto db = read_ok(file);
  EXPECT_EQ(db.header, (std::array<std::uint32_t, 2>{3, 4}));
  EXPECT_EQ(db.enum_bytes.size(), 2u);
  EXPECT_EQ(db.flgt, 0x55u);
  EXPECT_EQ(db.flgs.size(), 3u);
  EXPECT_TRUE(db.uniq.empty());
  ASSERT_EQ(db.components.size(), 1u);
  const Component& comp = db.components[0];
  EXPECT_EQ(comp.name, "Health");
  EXPECT_EQ(comp.info, (std::array<std::uint32_t, 4>{1, 2, 1, 4}));
  EXPECT_EQ(comp.shared_record_size, 12u);
  // A nonzero shared_record_size alone does not select the shared layout; this spec has no uniq
  // section.
  EXPECT_FALSE(comp.shared);
  EXPECT_EQ(comp.fields[1], (FieldRecord{1, hash_name("flags"), 0, 4, 3, 5}));
  // The result points into db.components rather than at a copy. The lookup is case-sensitive,
  // unlike hash_name, which folds case.
  EXPECT_EQ(find_component(db, "Health"), &db.components[0]);
  EXPECT_EQ(find_component(db, "health"), nullptr);
  EXPECT_EQ(read_component_map(db, "Health"), (std::unordered_map<std::uint32_t, std::uint32_t>{{10, 100}}));

  // Without the optional sections: flgt 0, plain layout.
  auto bare = db_of(one_component(c));
  EXPECT_EQ(bare.flgt, 0u);
  EXPECT_TRUE(bare.flgs.empty());
}

TEST(ComponentDb, ReadFaults) {
  ComponentSpec c;
  c.name = "Thing";
  c.row_u32(1, 2);
  const auto spec = one_component(c);
  auto nodes = component_db_nodes(spec);  // CHDR, enum, COMP
  auto with_node = [&](std::size_t i, UcfxNode n) {
    auto copy = nodes;
    copy[i] = std::move(n);
    return build_ucfx(copy);
  };
  // Node 2 is COMP, and its children are info (0), schm (1) and data (2).
  auto comp_child = [&](std::size_t child, UcfxNode n) {
    auto copy = nodes;
    copy[2].children[child] = std::move(n);
    return build_ucfx(copy);
  };
  auto schm_bytes = [](std::vector<std::uint32_t> words, std::size_t extra) {
    ByteWriter w;
    for (auto v : words) w.u32(v);
    w.zeros(extra);
    return w.take();
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    E want;
  };
  // Truncated holds the offset of the failed read and the bytes it wanted: "Thing" without a
  // terminator needs 5 + 1 = 6 bytes at 0, and after 'a', 0 and one whole value the next value
  // starts at 6. A schm section takes 8 bytes plus 16 for each field, so two fields need 40 and 41
  // is refused. For 0x10000000 fields the product is 2^32, which is 0 in 32 bits; a wrapped size
  // would match the 8 bytes present, so the check must not wrap.
  const Case cases[] = {
      {"not UCFX", {1, 2, 3}, {UcfxError{Truncated{0, 4}}}},
      {"no CHDR", with_node(0, ucfx_leaf("CHDX", {})), {E::Missing{"CHDR"}}},
      {"CHDR with children", with_node(0, ucfx_node("CHDR", {ucfx_leaf("x", {})})), {E::Missing{"CHDR"}}},
      {"CHDR 3 bytes", with_node(0, ucfx_leaf("CHDR", {1, 2, 3})), {Truncated{0, 4}}},
      {"CHDR 7 bytes", with_node(0, ucfx_leaf("CHDR", {1, 2, 3, 4, 5, 6, 7})), {Truncated{4, 4}}},
      {"enum with children", with_node(1, ucfx_node("enum", {ucfx_leaf("x", {})})), {E::Missing{"enum"}}},
      {"flgt short", [&] { auto n = nodes; n.insert(n.begin() + 2, ucfx_leaf("flgt", {1})); return build_ucfx(n); }(),
       {Truncated{0, 4}}},
      {"COMP leaf", with_node(2, ucfx_leaf("COMP", {})), {E::Missing{"COMP/info"}}},
      {"info unterminated", comp_child(0, ucfx_leaf_text("info", "Thing")), {Truncated{0, 6}}},
      {"info name not UTF-8", comp_child(0, ucfx_leaf("info", {0xFF, 0})), {E::ComponentName{0}}},
      {"info values short", comp_child(0, ucfx_leaf("info", {'a', 0, 1, 0, 0, 0, 2})), {Truncated{6, 4}}},
      {"no schm", comp_child(1, ucfx_leaf("schx", {})), {E::Missing{"COMP/schm"}}},
      {"schm 3 bytes", comp_child(1, ucfx_leaf("schm", {0, 0, 0})), {Truncated{0, 4}}},
      {"schm 7 bytes", comp_child(1, ucfx_leaf("schm", {0, 0, 0, 0, 0, 0, 0})), {Truncated{4, 4}}},
      {"schm 41 bytes for 2", comp_child(1, ucfx_leaf("schm", schm_bytes({2, 0}, 33))), {E::SchemaLength{41, 2, "Thing"}}},
      {"schm count wraps", comp_child(1, ucfx_leaf("schm", schm_bytes({0x10000000u, 0}, 0))),
       {E::SchemaLength{8, 0x10000000u, "Thing"}}},
      {"no data", comp_child(2, ucfx_node("data", {ucfx_leaf("data", {})})), {E::Missing{"COMP/data"}}},
  };
  for (const auto& c : cases) {
    auto r = read_schema_records(c.file);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what << ": " << kq::debug(r.error());
  }
  // Two fields in exactly 40 bytes are fine.
  EXPECT_TRUE(read_schema_records(comp_child(1, ucfx_leaf("schm", schm_bytes({2, 0}, 32)))));
  // The second COMP's index is the one named.
  auto two = nodes;
  // The copy becomes node 3 but component 1, since CHDR and enum come first. Its name is invalid
  // because 0xC3 opens a two-byte UTF-8 sequence that the 0 does not complete.
  two.push_back(nodes[2]);
  two[3].children[0] = ucfx_leaf("info", {0xC3, 0});
  EXPECT_EQ(read_schema_records(build_ucfx(two)).error(), (E{E::ComponentName{1}}));
}

TEST(ComponentDb, PlainLayoutRows) {
  struct Case {
    std::uint32_t records;
    std::size_t bytes;
    std::optional<std::size_t> rows;  // with this many data bytes each: bytes / records - 4
  };
  // Each row is a 4-byte entity id plus its data. 36 / 3 gives rows of 12 with 8 data bytes, 37
  // does not divide by 3, and 30 / 10 = 3 is too small for an id. Zero records are refused here,
  // while 8 / 2 = 4 leaves rows with an id and no data.
  const Case cases[] = {
      {3, 36, 3}, {3, 37, std::nullopt}, {10, 30, std::nullopt}, {0, 0, std::nullopt}, {2, 8, 2},
  };
  for (const auto& c : cases) {
    ComponentSpec spec;
    spec.name = "C";
    spec.record_count = c.records;
    // Fills the data directly instead of adding rows, so that the record count and the byte count
    // can disagree.
    for (std::size_t i = 0; i < c.bytes; ++i) spec.data.push_back(static_cast<std::uint8_t>(i));
    auto db = db_of(one_component(spec));
    auto rows = read_component_entries(db.components[0]);
    ASSERT_EQ(rows.has_value(), c.rows.has_value()) << c.records << " over " << c.bytes;
    if (!rows) continue;
    ASSERT_EQ(rows->size(), *c.rows);
    const std::size_t s = c.bytes / c.records;
    // For 36 bytes in 3 records the last row starts at 12 * 2 = 24.
    EXPECT_EQ(rows->back().entity, peek_u32(spec.data, s * (c.records - 1)));
    EXPECT_EQ(rows->back().data.size(), s - 4);
  }
}

TEST(ComponentDb, SharedLayoutRows) {
  ComponentSpec spec;
  spec.name = "Shared";
  spec.shared_record_size = 8;
  // A shared record is an id count, the ids, then one block of data. It yields one row for each
  // id, so these three records give 2 + 0 + 1 = 3 rows.
  spec.shared_row({7, 9}, {1, 2, 3, 4, 5, 6, 7, 8});
  spec.shared_row({}, {0, 0, 0, 0, 0, 0, 0, 0});
  spec.shared_row({11}, {9, 9, 9, 9, 9, 9, 9, 9});
  auto db_spec = one_component(spec);
  db_spec.uniq = std::vector<std::uint8_t>{1};
  auto db = db_of(db_spec);
  ASSERT_TRUE(db.components[0].shared);
  auto rows = read_component_entries(db.components[0]);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].entity, 7u);
  EXPECT_EQ((*rows)[1].entity, 9u);
  // Rows of one record view the same bytes; the data is not copied for each id.
  EXPECT_EQ((*rows)[0].data.data(), (*rows)[1].data.data());
  EXPECT_EQ((*rows)[2].data[0], 9);
  EXPECT_EQ(read_component_map(db, "Shared").at(9), 0x04030201u);

  // A byte left over, or a record cut short, gives no rows.
  auto extra = spec;
  extra.data.push_back(0);
  auto extra_spec = one_component(extra);
  extra_spec.uniq = std::vector<std::uint8_t>{1};
  EXPECT_FALSE(read_component_entries(db_of(extra_spec).components[0]));
  auto more = spec;
  // The data still ends after three records, so the fourth has no bytes to read.
  more.record_count = 4;
  auto more_spec = one_component(more);
  more_spec.uniq = std::vector<std::uint8_t>{1};
  EXPECT_FALSE(read_component_entries(db_of(more_spec).components[0]));
  // An id count far beyond the data is refused without reserving for it.
  ComponentSpec huge;
  huge.name = "Shared";
  huge.record_count = 1;
  // The first four bytes are the id count 0x7FFFFFFF, whose ids alone would need almost 8 GiB.
  huge.data = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
  auto huge_spec = one_component(huge);
  huge_spec.uniq = std::vector<std::uint8_t>{1};
  EXPECT_FALSE(read_component_entries(db_of(huge_spec).components[0]));
  // Zero records over empty data: an empty list.
  ComponentSpec none;
  // This differs from the plain layout, where zero records give no value at all instead of an
  // empty list.
  none.name = "Shared";
  auto none_spec = one_component(none);
  none_spec.uniq = std::vector<std::uint8_t>{1};
  auto empty = read_component_entries(db_of(none_spec).components[0]);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ComponentDb, KindEightHasNoRows) {
  ComponentSpec spec;
  spec.name = "Script";
  // The row itself is well formed; the second field's kind 8 is what makes the reader refuse the
  // component. The map reader turns that refusal into an empty map, the same answer as for an
  // absent component.
  spec.fields = {{0, 1, 0, 0, 0, 0}, {8, 2, 0, 4, 0, 0}};
  spec.row_u32(1, 5);
  auto db = db_of(one_component(spec));
  EXPECT_FALSE(read_component_entries(db.components[0]));
  EXPECT_TRUE(read_component_map(db, "Script").empty());
  EXPECT_TRUE(read_component_map(db, "Missing").empty());
}

TEST(ComponentDb, ComponentMapSkipsShortRowsAndLaterIdsReplace) {
  ComponentSpec spec;
  spec.name = "Ref";
  // The map takes the first four data bytes as a little-endian u32 and ignores the trailing 9, 9.
  spec.row(1, {1, 0, 0, 0, 9, 9}).row(2, {2, 0, 0, 0, 9, 9}).row(1, {3, 0, 0, 0, 9, 9});
  auto db = db_of(one_component(spec));
  EXPECT_EQ(read_component_map(db, "Ref"), (std::unordered_map<std::uint32_t, std::uint32_t>{{1, 3}, {2, 2}}));
  ComponentSpec tiny;
  tiny.name = "Tiny";
  // Rows of 4 + 2 bytes pass the plain split, but two data bytes cannot fill a u32.
  tiny.row(1, {1, 2}).row(2, {3, 4});
  EXPECT_TRUE(read_component_map(db_of(one_component(tiny)), "Tiny").empty());
}

TEST(ComponentDb, NameComponent) {
  ComponentSpec spec;
  spec.name = "Name";
  // The name that is not UTF-8 is skipped without ending the reading, an empty name is kept, and
  // the second record for id 1 replaces the first.
  spec.name_row(1, "tower").name_row(2, "\xFF").name_row(3, "").name_row(1, "tower2");
  auto db = db_of(one_component(spec));
  EXPECT_EQ(read_name_component(db),
            (std::unordered_map<std::uint32_t, std::string>{{1, "tower2"}, {3, ""}}));

  // A record whose terminator is the data's last byte ends the reading before it.
  ComponentSpec cut;
  cut.name = "Name";
  // Each record takes 4 + 1 + 2 = 7 bytes: id, letter, terminator and one more byte. Removing the
  // last of 14 bytes leaves the second terminator at offset 12, the new end.
  cut.name_row(1, "a").name_row(2, "b");
  cut.data.pop_back();
  EXPECT_EQ(read_name_component(db_of(one_component(cut))),
            (std::unordered_map<std::uint32_t, std::string>{{1, "a"}}));

  // The shared layout puts a u32 1 before each record; another value ends the reading.
  ComponentSpec shared;
  shared.name = "Name";
  shared.name_row(4, "gate", true).name_row(5, "wall", true);
  // The first record takes 4 bytes for its leading 1, 4 for the id and 6 for "gate", its
  // terminator and one more byte, so offset 14 holds the second record's leading value.
  patch_u32(shared.data, 4 + 4 + 6, 2);
  auto shared_spec = one_component(shared);
  shared_spec.uniq = std::vector<std::uint8_t>{1};
  EXPECT_EQ(read_name_component(db_of(shared_spec)),
            (std::unordered_map<std::uint32_t, std::string>{{4, "gate"}}));
}

TEST(ComponentDb, TransformComponent) {
  ComponentSpec spec;
  spec.name = "Transform";
  spec.transform_row(8, {1.5f, -2.0f, 3.25f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0xABCD, 7);
  auto db = db_of(one_component(spec));
  auto t = read_transform_component(db);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.at(8), (TransformRecord{{1.5f, -2.0f, 3.25f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0xABCD, 7}));
  // With one record, any byte count divides evenly, so refusing this extra byte takes a check of
  // the exact record size.
  spec.data.push_back(0);
  EXPECT_TRUE(read_transform_component(db_of(one_component(spec))).empty());
}

TEST(ComponentDb, Dictionary) {
  auto d = read_dict(build_dict({{5, {1, 2, 3, 4}}, {6, {5, 6, 7, 8}}, {5, {9, 9, 9, 9}}}));
  ASSERT_TRUE(d) << kq::display(d.error());
  EXPECT_EQ(d->size(), 2u);
  EXPECT_EQ(d->at(5), (std::array<std::uint32_t, 4>{9, 9, 9, 9}));
  // An entry is a u32 key and four u32 values, 20 bytes, so 40 bytes hold two entries and not the
  // three INFO claims. A missing or short INFO is reported as a missing DICT as well.
  auto bad_count = build_ucfx({ucfx_leaf("INFO", {3, 0, 0, 0}), ucfx_leaf("DICT", std::vector<std::uint8_t>(40))});
  EXPECT_EQ(read_dict(bad_count).error(), (E{E::Missing{"DICT"}}));
  EXPECT_EQ(read_dict(build_ucfx({ucfx_leaf("INFO", {0, 0, 0}), ucfx_leaf("DICT", {})})).error(), (E{E::Missing{"DICT"}}));
  EXPECT_EQ(read_dict(build_ucfx({ucfx_leaf("DICT", {})})).error(), (E{E::Missing{"DICT"}}));
  EXPECT_EQ(read_dict(build_ucfx({ucfx_leaf("INFO", {0xFF, 0xFF, 0xFF, 0xFF}), ucfx_leaf("DICT", std::vector<std::uint8_t>(12))})).error(),
            (E{E::Missing{"DICT"}}));
}

}  // namespace
}  // namespace kq::assets
