#pragma once
// Lua binary chunks as the game ships them (in UCFX files, section "BINN"): a reader of
// Lua 5.0 and 5.1 chunks of either byte order, size_t of 4 or 8 bytes and numbers of 4 or 8
// bytes into a tree of prototypes, and a writer of standard Lua 5.1 chunks for the Lua
// library this program links.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

// Prototypes nest at most this many levels below the main function.
inline constexpr std::uint32_t kLuaMaxNesting = 200;

struct LuaNil {
  friend bool operator==(const LuaNil&, const LuaNil&) = default;
};
struct LuaConstant {
  // A number is always held as a double (a 4-byte number in the chunk is widened).
  std::variant<LuaNil, bool, double, std::string> value;
  friend bool operator==(const LuaConstant&, const LuaConstant&) = default;

  const std::string* string() const { return std::get_if<std::string>(&value); }
  const double* number() const { return std::get_if<double>(&value); }
};
void debug_fmt(kq::DebugFormatter& f, const LuaConstant& v);

struct LuaPrototype {
  std::vector<std::uint32_t> code;
  std::vector<LuaConstant> constants;
  std::vector<LuaPrototype> protos;
  std::vector<std::uint32_t> lineinfo;
  std::vector<std::optional<std::string>> locvars;  // names only; pcs are dropped
  std::vector<std::string> upvalues;
  std::optional<std::string> source;
  std::uint32_t linedefined = 0;
  std::uint32_t lastlinedefined = 0;  // 0 for a 5.0 chunk
  std::uint8_t nups = 0;
  std::uint8_t numparams = 0;
  std::uint8_t is_vararg = 0;
  std::uint8_t maxstacksize = 0;
  friend bool operator==(const LuaPrototype&, const LuaPrototype&) = default;
};

enum class LuaVersion : std::uint8_t { Lua50 = 0x50, Lua51 = 0x51 };

// The header's sizes, kept for re-emission and for the fixture kit's writers.
struct LuaHeaderSizes {
  std::uint8_t int_size = 4;
  std::uint8_t size_t_size = 4;
  std::uint8_t instruction_size = 4;
  std::uint8_t number_size = 8;
  std::uint8_t format = 0;    // 5.1 only, not checked
  std::uint8_t integral = 0;  // 5.1 only, not checked
  friend bool operator==(const LuaHeaderSizes&, const LuaHeaderSizes&) = default;
};

struct LuaChunk {
  LuaPrototype main;
  LuaVersion version = LuaVersion::Lua51;
  bool big_endian = false;
  LuaHeaderSizes sizes;
};

struct ChunkError {
  struct MissingBinn {
    friend bool operator==(const MissingBinn&, const MissingBinn&) = default;
  };
  struct NotAChunk {
    friend bool operator==(const NotAChunk&, const NotAChunk&) = default;
  };
  struct UnsupportedVersion {
    std::uint8_t version;
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };
  struct UnsupportedLayout {
    std::uint8_t int_size, size_t_size, instruction_size, number_size;
    friend bool operator==(const UnsupportedLayout&, const UnsupportedLayout&) = default;
  };
  using Truncated = assets::Truncated;
  struct UnknownConstant {
    std::uint8_t type;
    friend bool operator==(const UnknownConstant&, const UnknownConstant&) = default;
  };
  struct TooDeep {
    friend bool operator==(const TooDeep&, const TooDeep&) = default;
  };
  using Kind = std::variant<UcfxError, MissingBinn, NotAChunk, UnsupportedVersion,
                            UnsupportedLayout, Truncated, UnknownConstant, TooDeep>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const ChunkError&, const ChunkError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const ChunkError& e);
void display_fmt(std::string& out, const ChunkError& e);

// The chunk of a script file: the first section tagged "BINN", at any depth.
std::expected<LuaChunk, ChunkError> read_script_chunks(Bytes bytes);

std::expected<LuaChunk, ChunkError> parse_lua_chunk(Bytes bytes);

// A standard Lua 5.1 binary chunk of a parsed 5.1 chunk (none for a 5.0 chunk): little-endian,
// 4-byte ints and instructions, 8-byte numbers, and this host's size_t for sizes and string
// lengths, since the linked Lua library refuses any header but its own. On the product's
// 32-bit target that size is 4, the game's own layout. Local variable names are not written;
// line info and upvalue names only when their counts fit the code and `nups`.
std::optional<std::vector<std::uint8_t>> emit_lua51_chunk(const LuaChunk& chunk,
                                                          std::optional<Bytes> chunk_name = {});

}  // namespace kq::assets
