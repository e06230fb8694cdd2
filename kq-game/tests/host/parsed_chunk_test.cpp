/*
 * Checks that Lua chunks written in the game's 32-bit layout can be read back and run as modules.
 * The helpers compile source text with the linked Lua, parse the native bytes and write them out
 * again with a 4-byte size_t. One test gives the reread chunks straight to a host, the other first
 * wraps the bytes in an archive entry, and both judge the result through Lua run in the host's
 * state.
 */
#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-game/host/parsed_chunk.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

// A source compiled by the linked Lua and laid out again as the game's 32-bit chunks.
std::vector<std::uint8_t> game_bytes(std::string_view source) {
  auto native = assets::testing::compile_lua(source, "=compiled");
  auto parsed = assets::parse_lua_chunk(native);
  EXPECT_TRUE(parsed);
  assets::testing::LuaLayout layout;
  layout.size_t_size = 4;
  return assets::testing::write_lua_chunk(*parsed, layout);
}

// The same, read back through the asset layer.
ScriptChunk game_chunk(std::string_view source, bool lua50 = false) {
  auto native = assets::testing::compile_lua(source, "=compiled");
  auto parsed = assets::parse_lua_chunk(native);
  EXPECT_TRUE(parsed);
  // The same flag picks the instruction conversion and the header version, so the code and the
  // version it declares agree.
  assets::LuaChunk chunk = lua50 ? assets::testing::to_lua50_code(*parsed) : *parsed;
  assets::testing::LuaLayout layout;
  layout.version = lua50 ? assets::LuaVersion::Lua50 : assets::LuaVersion::Lua51;
  layout.size_t_size = 4;
  auto game_bytes = assets::testing::write_lua_chunk(chunk, layout);
  auto reread = assets::parse_lua_chunk(game_bytes);
  EXPECT_TRUE(reread) << (reread ? "" : kq::display(reread.error()));
  return script_chunk_from_parsed(*reread);
}

TEST(ParsedChunks, GameLayoutChunksRunAsModules) {
  auto c = game_chunk("Name = 'alpha'\nfunction Fail() error('boom') end\nimport('Beta')\nlocal x = Gamma.Member");
  // The main function's constants come first, in order of first use, and those of the nested Fail
  // follow, so error and boom close the list.
  EXPECT_EQ(c.string_constants,
            (std::vector<std::string>{"Name", "alpha", "Fail", "import", "Beta", "Gamma", "Member", "error", "boom"}));
  ScriptLibrary lib;
  add_scripts_to_library(lib, 1, c);
  EXPECT_EQ(lib.scripts[0].assigned, (std::set<std::string>{"Fail", "Name"}));
  // Import names and the keys of members are lower case, while assigned and member names keep
  // their case.
  EXPECT_EQ(lib.scripts[0].imports, (std::set<std::string>{"beta"}));
  EXPECT_EQ(lib.members["gamma"], (std::set<std::string>{"Member"}));
  std::vector<std::pair<std::uint32_t, ScriptChunk>> scripts;
  // The chunk is moved away here, so the checks that read it have to come earlier.
  scripts.emplace_back(assets::hash_name("alpha"), std::move(c));
  scripts.emplace_back(0x00C0FFEE, game_chunk("X = 1", true));
  auto host = setup_host(testing::mission(std::move(scripts)), "Hero", {0, 0, 0});
  ASSERT_TRUE(host);
  // The 5.0 chunk counts as one of the two modules and is also the one failure.
  EXPECT_EQ((*host)->log[1], "started: 2 modules, 1 failures");
  EXPECT_EQ((*host)->log[2], "script 00c0ffee: Lua 5.0 chunks are not run");
  lua_State* L = (*host)->L();
  EXPECT_EQ(testing::lua_string(L, "return import('Alpha').Name"), "alpha");
  // The source was compiled as "=compiled", yet the error position names the module.
  EXPECT_EQ(testing::lua_error_of(L, "Alpha.Fail()"), "Alpha:2: boom");
}

TEST(ParsedChunks, ScriptEntriesOfTheArchive) {
  using namespace assets::testing;
  auto entry = build_ucfx({ucfx_node("SCRP", {ucfx_leaf("BINN", game_bytes("Value = 42"))})});
  auto c = read_script_entry(entry);
  ASSERT_TRUE(c) << c.error();
  std::vector<std::pair<std::uint32_t, ScriptChunk>> scripts;
  scripts.emplace_back(0x77, std::move(*c));
  auto host = setup_host(testing::mission(std::move(scripts)), "Hero", {0, 0, 0});
  ASSERT_TRUE(host);
  EXPECT_EQ(testing::lua_number((*host)->L(), "return Scripts['00000077'].Value"), 42);
  // Four signature bytes with no header behind them have to give an error, not a chunk.
  auto broken = build_ucfx({ucfx_leaf("BINN", {0x1b, 'L', 'u', 'a'})});
  EXPECT_FALSE(read_script_entry(broken));
}

}  // namespace
}  // namespace kq::game
