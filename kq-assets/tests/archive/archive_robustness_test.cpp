// Corrupted archives, containers, trees, databases and chunks: every reader must answer with
// a value (an error or a result) without reading outside its buffer, which the sanitizers of
// the test build check. Each case mutates a valid fixture with a fixed seed.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-assets/archive/lua.hpp"
#include "kq-assets/archive/lua_analysis.hpp"
#include "kq-assets/archive/sges.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;

// Byte flips, cuts, and 32-bit fields overwritten with values that break counts and offsets.
void mutate(std::vector<std::uint8_t>& b, std::mt19937& rng) {
  // The values sit at the edges of 7, 8, 16, 31 and 32 bits. The pair 0x0FFFFFFF and 0x10000000
  // straddles the point where a count times 16 overflows 32 bits.
  static const std::uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF,
                                               0x80000000u, 0xFFFFFFFFu, 0x0FFFFFFF, 0x10000000};
  const int edits = 1 + static_cast<int>(rng() % 4);
  // A cut can leave the buffer empty, and rng() % 0 is undefined, so the loop stops there.
  for (int e = 0; e < edits && !b.empty(); ++e) {
    const std::size_t at = rng() % b.size();
    switch (rng() % 4) {
      case 0:
        b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        b[at] = static_cast<std::uint8_t>(rng());
        break;
      case 2:
        // The offset is rounded down to a multiple of 4, as most fields are aligned. In a 10-byte
        // buffer, 6 writes bytes 4 to 7, while 7 makes no edit because 7 + 4 is past the end.
        if (at + 4 <= b.size()) patch_u32(b, at & ~std::size_t{3}, kInteresting[rng() % std::size(kInteresting)]);
        break;
      default:
        // The cut keeps the bytes before at, so it always drops at least one.
        b.resize(at);
        break;
    }
  }
}

void run_mutations(const std::vector<std::uint8_t>& seed, int rounds, unsigned key,
                   const std::function<void(const std::vector<std::uint8_t>&)>& read) {
  std::mt19937 rng(key);
  for (int i = 0; i < rounds; ++i) {
    // Each round starts from a fresh copy, so damage does not pile up. The generator carries on
    // between rounds, so repeating round i means replaying the rounds before it with the same key.
    auto b = seed;
    mutate(b, rng);
    read(b);
  }
}

TEST(ArchiveRobustness, Ucfx) {
  auto seed = build_ucfx({ucfx_leaf_text("NAME", "tree"),
                          ucfx_node("COMP", {ucfx_leaf_text("info", "x"), ucfx_node("deep", {ucfx_leaf_text("a", "b")})}),
                          ucfx_leaf("data", std::vector<std::uint8_t>(40, 1))});
  // Results are thrown away on purpose: corrupted input may still parse, so the test passes if no
  // reader crashes or trips a sanitizer.
  run_mutations(seed, 3000, 1, [](const auto& b) {
    if (auto t = parse_ucfx(b)) {
      for (std::uint32_t i = 0; i < t->sections.size(); ++i) (void)ucfx_children(*t, i);
      (void)read_name_section(*t);
    }
    (void)read_ucfx_records(b);
    (void)read_ucfx_id_table(b);
  });
}

TEST(ArchiveRobustness, SgesAndBlockDirectories) {
  std::vector<std::uint8_t> data(70000);
  // A pattern that repeats every 13 bytes compresses well, and 70000 bytes in segments of 20000
  // span at least four segments.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7) % 13);
  auto dir = build_block_directory({{1, 2, 0, data}, {3, 4, 1, {1, 2, 3}}});
  SgesOptions o;
  o.mode = SegmentMode::Deflated;
  o.segment_size = 20000;
  run_mutations(build_sges(dir, o), 1500, 2, [](const auto& b) {
    if (auto out = decode_sges(b)) (void)read_block_directory(*out);
  });
  // Damaging the plain directory as well gets bad counts and offsets straight to its reader,
  // without the decoder rejecting them first.
  run_mutations(dir, 3000, 3, [](const auto& b) { (void)read_block_directory(b); });
}

TEST(ArchiveRobustness, WadTables) {
  WadBuilder w;
  w.add_asset("a", "model", {1, 2, 3});
  w.add_asset("b/c", "texture", std::vector<std::uint8_t>(5000, 9));
  auto file = w.build();
  const std::uint32_t data_offset = peek_u32(file, wad_section_at(1) + 4);
  // Keeps the part of the file before its data, so the edits land in the headers and tables and
  // not in the 5000 bytes of texture.
  auto tables = std::vector<std::uint8_t>(file.begin(), file.begin() + data_offset);
  run_mutations(tables, 3000, 4, [](const auto& b) { (void)read_wad_tables(b); });
  // Whole archives: corrupt headers, tables and blocks, then read every block that opens.
  run_mutations(file, 300, 5, [](const auto& b) {
    auto archive = open_wad_archive(memory_wad_file(b));
    if (!archive) return;
    // The loop runs one past the last block on purpose: that index must be refused as well.
    for (std::uint32_t i = 0; i <= archive->blocks.size(); ++i) (void)read_wad_block(*archive, i);
  });
}

TEST(ArchiveRobustness, ComponentDatabases) {
  ComponentSpec c;
  c.name = "Name";
  c.fields = {{0, 1, 0, 0, 0, 0}};
  c.name_row(1, "one").name_row(2, "two");
  ComponentSpec t;
  t.name = "Transform";
  t.transform_row(1, {1, 2, 3}, {0, 0, 0, 1});
  ComponentDbSpec spec;
  spec.components = {c, t};
  for (bool shared : {false, true}) {
    // The second pass sets uniq on the same spec, so both layouts of the database are covered,
    // each with its own key.
    if (shared) spec.uniq = std::vector<std::uint8_t>{1};
    run_mutations(build_component_db(spec), 3000, shared ? 6 : 7, [](const auto& b) {
      auto db = read_schema_records(b);
      if (!db) return;
      // Opening a damaged database can succeed with damaged components inside, so the entries are
      // read too.
      for (const auto& comp : db->components) (void)read_component_entries(comp);
      (void)read_name_component(*db);
      (void)read_transform_component(*db);
      (void)read_component_map(*db, "Name");
    });
  }
  run_mutations(build_dict({{1, {1, 2, 3, 4}}, {2, {5, 6, 7, 8}}}), 2000, 8, [](const auto& b) { (void)read_dict(b); });
}

TEST(ArchiveRobustness, LuaChunks) {
  // The script mixes varargs, a table, nested functions and nil-free constants of several types,
  // which gives the chunk reader many kinds of field to go wrong on.
  const auto real = compile_lua(
      "local function f(a, ...) local t = {a, ...} return #t, 'x', 1.5, true end\n"
      "Module = {} function Module.go(x) return f(x, 2) end return Module.go('s')");
  const LuaChunk chunk = *parse_lua_chunk(real);
  // The compiled chunk plus the same chunk written with two other header settings, one of them Lua
  // 5.0, so both versions of the format are damaged.
  const std::vector<std::vector<std::uint8_t>> seeds = {
      real, write_lua_chunk(chunk, {LuaVersion::Lua51, true, 4, 4}),
      write_lua_chunk(chunk, {LuaVersion::Lua50, false, 4, 8})};
  unsigned key = 9;
  for (const auto& seed : seeds) {
    // Keys go on from 9, so no seed shares its edit sequence with another or with the tests above.
    run_mutations(seed, 3000, key++, [](const auto& b) {
      auto c = parse_lua_chunk(b);
      if (!c) return;
      (void)chunk_global_accesses(*c, c->version == LuaVersion::Lua51);
      (void)chunk_string_constants(*c);
      (void)chunk_definitions(*c);
      (void)emit_lua51_chunk(*c);
    });
  }
}

}  // namespace
}  // namespace kq::assets
