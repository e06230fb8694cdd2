/*
 * Makes Lua binary chunks in two ways: by letting the linked Lua compile and dump a source, or by
 * walking a LuaPrototype tree and writing each field in a chosen layout. The layout's version
 * decides the header and the order of the parts of a function, its sizes and byte order how
 * lengths and numbers are stored. Instructions pass through the writer unchanged, so a chunk
 * compiled by 5.1 goes through to_lua50_code before it is written in a 5.0 layout.
 */
#include "kq-assets/testing/lua_chunk_builder.hpp"

#include <lua.hpp>

#include <bit>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-core/fatal.hpp"

namespace kq::assets::testing {

namespace {

// lua_dump hands over the chunk in many small pieces, so each is appended. Returning 0 tells it to
// go on; any other value would end the dump early.
int collect_dump(lua_State*, const void* p, size_t sz, void* ud) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(ud);
  const auto* b = static_cast<const std::uint8_t*>(p);
  out->insert(out->end(), b, b + sz);
  return 0;
}

class Writer {
 public:
  // Keeps a reference to the layout, which must outlive the writer. The byte order is fixed here
  // for every later multi-byte value.
  Writer(const LuaLayout& l) : l_(l), w_(l.big_endian) {}

  // The stored length counts the closing zero byte, so "ab" is written as 3 and an empty string as
  // 1. Length 0 is thus free to mean that there is no string.
  void string(const std::optional<std::string>& s) {
    if (!s) {
      w_.uint(0, l_.size_t_size);
      return;
    }
    w_.uint(s->size() + 1, l_.size_t_size);
    w_.text(*s).u8(0);
  }
  // The bits go out as an integer so that they follow the chunk's byte order. Size 4 narrows the
  // value to float; any other size writes 8 bytes.
  void number(double d) {
    if (l_.number_size == 4) {
      w_.uint(std::bit_cast<std::uint32_t>(static_cast<float>(d)), 4);
    } else {
      w_.uint(std::bit_cast<std::uint64_t>(d), 8);
    }
  }
  // The tags are Lua's own type numbers: 0 nil, 1 boolean, 3 number, 4 string. The last branch
  // takes whatever is left to be a string and dereferences it without a test.
  void constants(const LuaPrototype& p) {
    w_.u32(static_cast<std::uint32_t>(p.constants.size()));
    for (const auto& k : p.constants) {
      if (std::holds_alternative<LuaNil>(k.value)) {
        w_.u8(0);
      } else if (const bool* b = std::get_if<bool>(&k.value)) {
        w_.u8(1).u8(*b ? 1 : 0);
      } else if (const double* d = k.number()) {
        w_.u8(3);
        number(*d);
      } else {
        w_.u8(4);
        string(*k.string());
      }
    }
  }
  void code(const LuaPrototype& p) {
    w_.u32(static_cast<std::uint32_t>(p.code.size()));
    for (auto i : p.code) w_.u32(i);
  }
  // Both versions keep these three lists together in this order and differ only in where the group
  // stands in a function. Empty lists still write their count of 0.
  void debug(const LuaPrototype& p) {
    w_.u32(static_cast<std::uint32_t>(p.lineinfo.size()));
    for (auto v : p.lineinfo) w_.u32(v);
    w_.u32(static_cast<std::uint32_t>(p.locvars.size()));
    for (const auto& v : p.locvars) {
      string(v);
      w_.u32(0).u32(0);
    }
    w_.u32(static_cast<std::uint32_t>(p.upvalues.size()));
    for (const auto& u : p.upvalues) string(u);
  }
  void protos(const LuaPrototype& p) {
    w_.u32(static_cast<std::uint32_t>(p.protos.size()));
    for (const auto& c : p.protos) function(c);
  }
  // Calls itself through protos, so nested functions are written whole inside their parent.
  // Version 5.1 puts the debug lists last and adds lastlinedefined; 5.0 puts them first and the
  // code last. The fields carry no tags, so a reader finds them by this order alone.
  void function(const LuaPrototype& p) {
    string(p.source);
    w_.u32(p.linedefined);
    if (l_.version == LuaVersion::Lua51) w_.u32(p.lastlinedefined);
    w_.u8(p.nups).u8(p.numparams).u8(p.is_vararg).u8(p.maxstacksize);
    if (l_.version == LuaVersion::Lua51) {
      code(p);
      constants(p);
      protos(p);
      debug(p);
    } else {
      debug(p);
      constants(p);
      protos(p);
      code(p);
    }
  }
  void header() {
    w_.u8(0x1B).text("Lua").u8(static_cast<std::uint8_t>(l_.version));
    if (l_.version == LuaVersion::Lua51) {
      // The leading 0 is the format number, the closing 0 says that numbers are floating point.
      w_.u8(0).u8(l_.big_endian ? 0 : 1).u8(l_.int_size).u8(l_.size_t_size);
      w_.u8(l_.instruction_size).u8(l_.number_size).u8(0);
    } else {
      w_.u8(l_.big_endian ? 0 : 1).u8(l_.int_size).u8(l_.size_t_size).u8(l_.instruction_size);
      // The bit widths of opcode, A, B and C, 32 in all, as lua51_to_lua50_instruction packs them.
      w_.u8(6).u8(8).u8(9).u8(9).u8(l_.number_size);
      // The test number 3.14159265358979323846E7, as Lua 5.0 writes it.
      number(3.14159265358979323846E7);
    }
  }
  std::vector<std::uint8_t> take() { return w_.take(); }

 private:
  const LuaLayout& l_;
  ByteWriter w_;
};

void reencode(LuaPrototype& p) {
  for (auto& i : p.code) i = lua51_to_lua50_instruction(i);
  for (auto& c : p.protos) reencode(c);
}

}  // namespace

std::vector<std::uint8_t> compile_lua(std::string_view source, std::string_view chunk_name) {
  lua_State* L = luaL_newstate();
  // A string_view need not end in a zero byte, and Lua takes the name as a C string.
  std::string name(chunk_name);
  if (luaL_loadbuffer(L, source.data(), source.size(), name.c_str()) != 0) {
    // The message belongs to the Lua state, so it is copied before the state is closed.
    std::string msg = lua_tostring(L, -1);
    lua_close(L);
    kq::fatal_stop("test source does not compile: " + msg);
  }
  std::vector<std::uint8_t> out;
  lua_dump(L, collect_dump, &out);
  lua_close(L);
  return out;
}

std::string run_lua_chunk(const std::vector<std::uint8_t>& chunk) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::string result;
  const int base = lua_gettop(L);
  // The chunk runs only if it loaded. Either failure leaves its message on top of the stack; an
  // error value that is neither string nor number has no text and gives "?".
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "chunk") != 0 ||
      lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const char* msg = lua_tostring(L, -1);
    result = std::string("error: ") + (msg ? msg : "?");
  } else {
    // The top is read once, before the loop pushes anything. Each pass leaves the stack as it
    // found it, so index i keeps pointing at the chunk's results: returning 1 and nil gives
    // "1,nil", returning nothing gives an empty string.
    const int top = lua_gettop(L);
    for (int i = base + 1; i <= top; ++i) {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, i);
      lua_call(L, 1, 1);
      if (i > base + 1) result += ",";
      result += lua_tostring(L, -1);
      lua_pop(L, 1);
    }
  }
  lua_close(L);
  return result;
}

std::vector<std::uint8_t> write_lua_chunk(const LuaChunk& chunk, const LuaLayout& layout) {
  Writer w(layout);
  w.header();
  w.function(chunk.main);
  return w.take();
}

std::uint32_t lua51_to_lua50_instruction(std::uint32_t i) {
  // In 5.1 the fields from bit 0 up are opcode (6 bits), A (8), C (9) and B (9), with Bx spanning
  // C and B. In 5.0 A moves to the top: MOVE with A = 1, B = 2 goes from 0x01000040 to 0x01010000.
  const std::uint32_t op = i & 0x3F;
  const std::uint32_t a = (i >> 6) & 0xFF;
  std::uint32_t c = (i >> 14) & 0x1FF;
  const std::uint32_t b = (i >> 23) & 0x1FF;
  const std::uint32_t bx = (i >> 14) & 0x3FFFF;
  switch (op) {
    // These take Bx as one 18-bit number, so it is moved whole; the constant mapping below would
    // damage it. LOADK with A = 1, Bx = 3 goes from 0xC041 to 0x010000C1.
    case 1:  // LOADK
    case 5:  // GETGLOBAL
    case 7:  // SETGLOBAL
      return op | (bx << 6) | (a << 24);
    default:
      // Constant 3 is 0x103 in 5.1 and becomes 253. The highest index, 255, becomes 505 and still
      // fits 9 bits.
      if (c & 0x100) c = 250 + (c & 0xFF);
      return op | (c << 6) | (b << 15) | (a << 24);
  }
}

// Works on its own copy, so the caller's chunk keeps its 5.1 code.
LuaChunk to_lua50_code(LuaChunk chunk) {
  reencode(chunk.main);
  return chunk;
}

}  // namespace kq::assets::testing
