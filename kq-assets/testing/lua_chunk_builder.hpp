#pragma once
// Lua chunks for tests: real chunks compiled by the linked Lua 5.1 (`lua_dump`), and writers
// that lay a parsed chunk out again in the other layouts the reader accepts (big-endian,
// size_t of 4 or 8, numbers of 4 bytes, the Lua 5.0 field order).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/archive/lua.hpp"

namespace kq::assets::testing {

// The binary chunk the linked Lua 5.1 writes for a source (its own layout: on this host
// size_t 8). Stops the test run when the source does not compile.
std::vector<std::uint8_t> compile_lua(std::string_view source, std::string_view chunk_name = "=test");

// Loads a binary chunk into a fresh Lua state with the base libraries and runs it; gives the
// values it returns turned to text with tostring and joined by ",", or the error message
// prefixed by "error: ".
std::string run_lua_chunk(const std::vector<std::uint8_t>& chunk);

struct LuaLayout {
  LuaVersion version = LuaVersion::Lua51;
  bool big_endian = false;
  std::uint8_t size_t_size = 4;
  std::uint8_t number_size = 8;
  std::uint8_t int_size = 4;  // written into the header only; the body always uses 4
  std::uint8_t instruction_size = 4;  // likewise
};

// The chunk written in `layout`: every list in the version's field order, strings with
// size_t lengths, local variables with start and end pcs of 0. Instructions are written as
// held; `to_lua50_code` re-encodes them for a 5.0 layout.
std::vector<std::uint8_t> write_lua_chunk(const LuaChunk& chunk, const LuaLayout& layout);

// A 5.1 instruction in the 5.0 field layout (C, B, A from bit 6; Bx from bit 6; a constant
// operand C | 0x100 becomes 250 + C). Only the opcodes the two versions share keep meaning.
std::uint32_t lua51_to_lua50_instruction(std::uint32_t i);
// The chunk with every instruction of every prototype re-encoded for 5.0.
LuaChunk to_lua50_code(LuaChunk chunk);

}  // namespace kq::assets::testing
