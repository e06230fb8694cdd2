/*
 * Checks that compiled Lua chunks survive parsing and re-emission, and that damaged ones fail with
 * an exact error. Sources are compiled, parsed into a LuaChunk tree, emitted as 5.1 bytes and run,
 * and the text of their results is compared with the expected one. write_lua_chunk turns the same
 * tree into other byte orders, field sizes and the 5.0 format, so the parser can be compared
 * across layouts. The fault tests start from a tiny hand-made chunk whose field offsets are known
 * and change single bytes or cut it short. The last test takes a chunk out of a UCFX container.
 */
#include "kq-assets/archive/lua.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;

// Several returned values are joined by commas. Later tests pick kScripts[2] by index and need its
// nested functions, so a new script belongs after it.
struct Script {
  const char* source;
  const char* result;  // what running it returns, as text
};

// Sources that exercise every constant kind, nested functions, upvalues and varargs.
const Script kScripts[] = {
    {"return 1 + 2", "3"},
    {"local t = {} for i = 1, 10 do t[#t + 1] = i * i end return table.concat(t, ' ')",
     "1 4 9 16 25 36 49 64 81 100"},
    {"local function counter() local n = 0 return function() n = n + 1 return n end end\n"
     "local c = counter() c() c() return c(), 0.5, -1e300, nil == false, true",
     "3,0.5,-1e+300,false,true"},
    {"local function f(...) return select('#', ...), ... end return f('a', nil, 'c')", "3,a,nil,c"},
    {"Mission = {} function Mission.Start(x) return 'started ' .. x end\n"
     "return Mission.Start('one'), #'', string.len('a\\0b')",
     "started one,0,3"},
    {"local s = 0 for k, v in pairs({a = 1, b = 2}) do s = s + v end return s", "3"},
    {"return (function(a) return (function(b) return (function(c) return a .. b .. c end)('z') end)('y') end)('x')",
     "xyz"},
};

// A failed parse is recorded and an empty chunk returned, so the caller can go on without reading
// a value that is not there.
LuaChunk parse_ok(const std::vector<std::uint8_t>& bytes) {
  auto c = parse_lua_chunk(bytes);
  EXPECT_TRUE(c) << kq::debug(c.error());
  return c ? *c : LuaChunk{};
}

// Without a name the call passes none at all, which differs from passing an empty one: the emitted
// chunk then has no source.
std::vector<std::uint8_t> emit(const LuaChunk& c, std::optional<std::string_view> name = {}) {
  auto out = name ? emit_lua51_chunk(c, as_bytes(*name)) : emit_lua51_chunk(c);
  EXPECT_TRUE(out.has_value());
  return out.value_or(std::vector<std::uint8_t>{});
}

TEST(LuaChunk, RealChunksParseReEmitAndRun) {
  for (const auto& s : kScripts) {
    const auto real = compile_lua(s.source);
    // Running the untouched chunk first shows that the expected text is right, so a later mismatch
    // points to the parser or the emitter.
    ASSERT_EQ(run_lua_chunk(real), s.result) << s.source;
    const LuaChunk chunk = parse_ok(real);
    EXPECT_EQ(chunk.version, LuaVersion::Lua51);
    EXPECT_FALSE(chunk.big_endian);
    // A compiled chunk stores lengths in the host's own size_t, so this width depends on the
    // platform.
    EXPECT_EQ(chunk.sizes.size_t_size, sizeof(std::size_t));
    EXPECT_EQ(chunk.main.source, std::optional<std::string>("=test"));
    EXPECT_EQ(run_lua_chunk(emit(chunk)), s.result) << s.source;
  }
}

// The chunk the luac5.1 program writes for a source (stripped of debug data with -s), or
// none when the program is not installed.
std::optional<std::vector<std::uint8_t>> luac(const std::string& source, bool strip) {
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes that run at the same time from sharing files.
  const auto tag = std::to_string(::getpid()) + (strip ? "s" : "");
  const auto in = dir / ("kq-luac-" + tag + ".lua");
  const auto out = dir / ("kq-luac-" + tag + ".out");
  // The temporary stream is closed at the end of this statement, so the source is fully written
  // before the compiler starts.
  std::ofstream(in) << source;
  const std::string cmd = std::string("luac5.1 ") + (strip ? "-s " : "") + "-o '" + out.string() +
                          "' '" + in.string() + "' 2>/dev/null";
  const int rc = std::system(cmd.c_str());
  std::filesystem::remove(in);
  if (rc != 0) return std::nullopt;
  std::ifstream f(out, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  return bytes;
}

TEST(LuaChunk, ChunksOfTheLuacProgram) {
  for (bool strip : {false, true}) {
    for (const auto& s : kScripts) {
      auto bytes = luac(s.source, strip);
      if (!bytes) GTEST_SKIP() << "luac5.1 is not installed";
      const LuaChunk chunk = parse_ok(*bytes);
      // Stripping removes line numbers and local names but not the code, so the chunk must still
      // return the same result below.
      if (strip) {
        EXPECT_TRUE(chunk.main.lineinfo.empty() && chunk.main.locvars.empty());
      }
      EXPECT_EQ(run_lua_chunk(emit(chunk)), s.result) << s.source;
      // A second trip through a big-endian layout with 4-byte lengths must give an equal tree,
      // with debug data and without.
      const LuaChunk small = parse_ok(write_lua_chunk(chunk, {LuaVersion::Lua51, true, 4, 8}));
      EXPECT_EQ(small.main, chunk.main);
    }
  }
}

TEST(LuaChunk, ParsedFieldsOfARealChunk) {
  const LuaChunk c = parse_ok(compile_lua("local a, b = 1, 'two'\nlocal function f(x) return a + x end\nreturn f(b)"));
  const LuaPrototype& m = c.main;
  EXPECT_EQ(m.linedefined, 0u);
  EXPECT_EQ(m.is_vararg, 2);  // the main function takes varargs
  EXPECT_EQ(m.lineinfo.size(), m.code.size());
  EXPECT_EQ(m.locvars, (std::vector<std::optional<std::string>>{"a", "b", "f"}));
  // Locals live in registers and the function in protos, so only 1 and 'two' need constants, in
  // order of first use.
  ASSERT_EQ(m.constants.size(), 2u);
  EXPECT_EQ(m.constants[0], (LuaConstant{1.0}));
  EXPECT_EQ(m.constants[1], (LuaConstant{std::string("two")}));
  ASSERT_EQ(m.protos.size(), 1u);
  const LuaPrototype& f = m.protos[0];
  EXPECT_EQ(f.source, std::nullopt);  // nested functions share their parent's source
  EXPECT_EQ(f.linedefined, 2u);
  EXPECT_EQ(f.lastlinedefined, 2u);
  // The function captures one outer local, a; its own parameter x is not an upvalue.
  EXPECT_EQ(f.nups, 1);
  EXPECT_EQ(f.numparams, 1);
  EXPECT_EQ(f.upvalues, (std::vector<std::string>{"a"}));
}

TEST(LuaChunk, OtherLayoutsParseToTheSameTree) {
  struct Case {
    const char* what;
    LuaLayout layout;
  };
  const Case cases[] = {
      {"little-endian, size_t 4", {LuaVersion::Lua51, false, 4, 8}},
      {"big-endian, size_t 4", {LuaVersion::Lua51, true, 4, 8}},
      {"big-endian, size_t 8", {LuaVersion::Lua51, true, 8, 8}},
  };
  for (const auto& s : kScripts) {
    const LuaChunk real = parse_ok(compile_lua(s.source));
    // These bytes are the reference: emission must depend on the tree alone, so each converted
    // chunk has to produce exactly the same ones.
    const auto host = emit(real);
    for (const auto& c : cases) {
      const LuaChunk converted = parse_ok(write_lua_chunk(real, c.layout));
      EXPECT_EQ(converted.big_endian, c.layout.big_endian) << c.what;
      EXPECT_EQ(converted.sizes.size_t_size, c.layout.size_t_size) << c.what;
      EXPECT_EQ(converted.main, real.main) << c.what << ": " << s.source;
      // Whatever the source layout, the emitted chunk is the host's little-endian one.
      EXPECT_EQ(emit(converted), host) << c.what;
    }
  }
}

TEST(LuaChunk, FourByteNumbersAreWidened) {
  // The three numbers behave differently as 4-byte floats: 0.1 changes to the nearest float, 2.5
  // is exact, and 16777217, which is 2^24 + 1, rounds to 16777216. Widening to double keeps the
  // rounded values, and Lua prints them with 14 significant digits.
  const LuaChunk real = parse_ok(compile_lua("return 0.1, 2.5, 16777217"));
  const LuaChunk single = parse_ok(write_lua_chunk(real, {LuaVersion::Lua51, false, 4, 4}));
  EXPECT_EQ(single.sizes.number_size, 4);
  ASSERT_EQ(single.main.constants.size(), 3u);
  EXPECT_EQ(*single.main.constants[0].number(), static_cast<double>(0.1f));
  EXPECT_EQ(*single.main.constants[1].number(), 2.5);
  EXPECT_EQ(*single.main.constants[2].number(), 16777216.0);
  EXPECT_EQ(run_lua_chunk(emit(single)), "0.10000000149012,2.5,16777216");
}

TEST(LuaChunk, Lua50ChunksParseInTheirFieldOrderAndAreNotEmitted) {
  const LuaChunk real = parse_ok(compile_lua(kScripts[2].source));
  for (bool big : {false, true}) {
    for (std::uint8_t number : {4, 8}) {
      const auto bytes = write_lua_chunk(real, {LuaVersion::Lua50, big, 4, number});
      const LuaChunk old = parse_ok(bytes);
      EXPECT_EQ(old.version, LuaVersion::Lua50);
      EXPECT_EQ(old.big_endian, big);
      // The instruction words are carried over as they are; reading the 5.0 format does not
      // renumber opcodes.
      EXPECT_EQ(old.main.code, real.main.code);
      EXPECT_EQ(old.main.protos.size(), real.main.protos.size());
      EXPECT_EQ(old.main.protos[0].upvalues, real.main.protos[0].upvalues);
      // The 5.0 format has no field for the last line, so it stays 0.
      EXPECT_EQ(old.main.lastlinedefined, 0u);
      EXPECT_FALSE(emit_lua51_chunk(old).has_value());
    }
  }
}

TEST(LuaChunk, ChunkNameBecomesTheSource) {
  const LuaChunk c = parse_ok(compile_lua("local x = nil\nreturn x.field"));
  const auto named = emit(c, "=mission_07");
  EXPECT_EQ(parse_ok(named).main.source, std::optional<std::string>("=mission_07"));
  // rfind from position 0 compares the start of the text only. The leading = tells Lua to use the
  // rest of the source name as it stands, and the 2 shows that line information survived emission.
  EXPECT_EQ(run_lua_chunk(named).rfind("error: mission_07:2:", 0), 0u) << run_lua_chunk(named);
  // Without a name the source is empty, and Lua names the chunk by the loader's name.
  EXPECT_EQ(parse_ok(emit(c)).main.source, std::nullopt);
}

// A minimal 5.1 main function, for chunks stated field by field.
LuaChunk tiny_chunk() {
  LuaChunk c;
  c.main.maxstacksize = 2;
  // The low six bits, 0x1E = 30, are the opcode, and 0x00800000 is a 1 in operand B, which starts
  // at bit 23. RETURN hands back B - 1 = 0 values, so running the chunk gives empty text.
  c.main.code = {0x0080001E};  // RETURN 0 1
  return c;
}

TEST(LuaChunk, ReEmissionRules) {
  LuaChunk c = tiny_chunk();
  // Lua 5.1's loader accepts line information only when it is empty or has one entry for each
  // instruction, and no more upvalue names than nups. Lists that break this are left out; the
  // local names are not written back either.
  c.main.lineinfo = {1, 2, 3};  // does not match the one instruction
  c.main.locvars = {std::string("gone")};
  c.main.constants = {LuaConstant{std::string()}, LuaConstant{true}, LuaConstant{LuaNil{}}};
  c.main.nups = 0;
  c.main.upvalues = {"u"};  // does not match nups
  const LuaChunk back = parse_ok(emit(c));
  EXPECT_TRUE(back.main.lineinfo.empty());
  EXPECT_TRUE(back.main.locvars.empty());
  EXPECT_TRUE(back.main.upvalues.empty());
  // Constants must keep their order and kinds, as instructions refer to them by index.
  EXPECT_EQ(back.main.constants, c.main.constants);
  EXPECT_EQ(run_lua_chunk(emit(c)), "");
  // The empty string constant is stored with length 1, the terminator alone.
  const auto bytes = emit(c);
  // The terms are the header, the absent source's length, two line numbers, four byte fields, the
  // code count, one instruction, the constant count and the type byte. With an 8-byte size_t the
  // sum is 45. Length 0 would mean no string, which is why the empty string needs length 1.
  const std::size_t at = 12 + sizeof(std::size_t) + 8 + 4 + 4 + 4 + 4 + 1;
  EXPECT_EQ(bytes[at], 1);
  for (std::size_t i = 1; i < sizeof(std::size_t); ++i) EXPECT_EQ(bytes[at + i], 0);
  EXPECT_EQ(bytes[at + sizeof(std::size_t)], 0);
}

std::vector<std::uint8_t> nested(std::uint32_t levels) {
  LuaChunk c = tiny_chunk();
  LuaPrototype* p = &c.main;
  for (std::uint32_t i = 0; i < levels; ++i) {
    p->protos.push_back(tiny_chunk().main);
    // Each protos list receives a single element, and later additions go into that element's own
    // list, so the pointer stays valid.
    p = &p->protos.back();
  }
  return write_lua_chunk(c, {});
}

TEST(LuaChunk, Faults) {
  using E = ChunkError;
  const auto good = write_lua_chunk(tiny_chunk(), {});
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
  // Overwrites one header byte: the signature fills 0 to 3, the version is at 4, and the sizes of
  // int, size_t, instruction and number are at 7 to 10.
  auto header = [&](std::size_t at, std::uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  // The code count of the tiny chunk stands at 12 + 4 (no source) + 8 + 4 = 28.
  auto code_count = [&](std::uint32_t n) {
    auto b = good;
    patch_u32(b, 28, n);
    return b;
  };
  auto constant = [](std::uint8_t type) {
    ByteWriter w;
    auto b = write_lua_chunk(tiny_chunk(), {});
    // The constant count follows the code count at 28 and the one instruction at 32, so it is at
    // 36. The type byte goes in at 40 and its payload would start at 41.
    patch_u32(b, 36, 1);  // one constant
    b.insert(b.begin() + 40, type);
    return b;
  };
  auto old = write_lua_chunk(tiny_chunk(), {LuaVersion::Lua50, false, 4, 8});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> b;
    E want;
  };
  // The tiny chunk is 56 bytes long and its code starts at 32, leaving 24 bytes. A count of 1000
  // exceeds them and is refused at 32 before anything is read; a count of 7 passes that test and
  // fails at 32 + 6 * 4 = 56, on the seventh instruction. A count with the top bit set is reported
  // as 0xFFFFFFFF.
  const Case cases[] = {
      {"3 bytes", cut(3), {E::NotAChunk{}}},
      {"signature", header(1, 'l'), {E::NotAChunk{}}},
      {"4 bytes", cut(4), {Truncated{4, 1}}},
      {"version", header(4, 0x52), {E::UnsupportedVersion{0x52}}},
      {"header cut", cut(9), {Truncated{9, 1}}},
      {"int 8", header(7, 8), {E::UnsupportedLayout{8, 4, 4, 8}}},
      {"size_t 2", header(8, 2), {E::UnsupportedLayout{4, 2, 4, 8}}},
      {"instruction 8", header(9, 8), {E::UnsupportedLayout{4, 4, 8, 8}}},
      {"number 16", header(10, 16), {E::UnsupportedLayout{4, 4, 4, 16}}},
      {"5.0 field sizes cut", std::vector<std::uint8_t>(old.begin(), old.begin() + 11), {Truncated{9, 4}}},
      {"5.0 number size cut", std::vector<std::uint8_t>(old.begin(), old.begin() + 13), {Truncated{13, 1}}},
      {"5.0 test number cut", std::vector<std::uint8_t>(old.begin(), old.begin() + 20), {Truncated{14, 8}}},
      {"source size cut", cut(14), {Truncated{12, 4}}},
      {"linedefined cut", cut(18), {Truncated{16, 4}}},
      {"byte field cut", cut(26), {Truncated{26, 1}}},
      {"code count sign", code_count(0x80000000u), {Truncated{32, 0xFFFFFFFFu}}},
      {"code count past the end", code_count(1000), {Truncated{32, 1000}}},
      {"instruction cut", code_count(7), {Truncated{56, 4}}},
      {"constant type 2", constant(2), {E::UnknownConstant{2}}},
      {"constant type 9", constant(9), {E::UnknownConstant{9}}},
      {"number cut", [&] { auto b = constant(3); b.resize(44); return b; }(), {Truncated{41, 8}}},
      {"201 levels", nested(201), {E::TooDeep{}}},
  };
  for (const auto& c : cases) {
    auto r = parse_lua_chunk(c.b);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what << ": " << kq::debug(r.error());
  }
  // Together with the 201-level case this fixes the limit: 200 functions nested below the main one
  // still parse.
  EXPECT_TRUE(parse_lua_chunk(nested(200)));
}

TEST(LuaChunk, StringLengthFaults) {
  using E = ChunkError;
  // size_t 8: the source's length above 32 bits, then bytes that do not fit.
  LuaChunk c = tiny_chunk();
  c.main.source = "=src";
  auto b = write_lua_chunk(c, {LuaVersion::Lua51, false, 8, 8});
  auto huge = b;
  // The 8-byte length is at offset 12, so byte 16 adds 2^32 to the stored 5, which is "=src" and
  // its terminator. A reader that kept the low 32 bits would see 5 and accept the chunk.
  huge[12 + 4] = 1;  // length 2^32 + 5
  EXPECT_EQ(parse_lua_chunk(huge).error(), (E{Truncated{20, 0xFFFFFFFFu}}));
  auto long_len = b;
  long_len[12] = 200;
  EXPECT_EQ(parse_lua_chunk(long_len).error(), (E{Truncated{20, 200}}));
  auto cut = b;
  // Leaves 5 of the length's 8 bytes.
  cut.resize(17);
  EXPECT_EQ(parse_lua_chunk(cut).error(), (E{Truncated{12, 8}}));
}

TEST(LuaChunk, EveryTruncationOfARealChunkFailsAsAValue) {
  const auto real = compile_lua(kScripts[2].source);
  for (std::size_t n = 0; n < real.size(); ++n) {
    auto r = parse_lua_chunk(Bytes(real).first(n));
    ASSERT_FALSE(r) << n;
    // A cut can damage the signature or end a read early, but must not show up as another kind of
    // error, such as an unknown constant.
    EXPECT_TRUE(r.error().as<Truncated>() || r.error().as<ChunkError::NotAChunk>()) << n;
  }
}

TEST(LuaChunk, InvalidUtf8InStringsIsReplaced) {
  LuaChunk c = tiny_chunk();
  c.main.constants = {LuaConstant{std::string("a\xFF" "b")}};
  // The byte 0xFF becomes U+FFFD, so three bytes turn into five. The literals are split because b
  // is a hex digit and would otherwise join the escape.
  EXPECT_EQ(parse_ok(write_lua_chunk(c, {})).main.constants[0], (LuaConstant{std::string("a\xEF\xBF\xBD" "b")}));
}

TEST(ScriptChunks, FromTheFirstBinnSection) {
  using E = ChunkError;
  const auto chunk = compile_lua("return 'from the archive'");
  // The wanted BINN is nested in SCPT and comes before one at the top level. Choosing the outer
  // one would fail, since its three bytes are not a chunk.
  auto file = build_ucfx({ucfx_leaf_text("NAME", "mission"),
                          ucfx_node("SCPT", {ucfx_leaf("BINN", chunk)}),
                          ucfx_leaf("BINN", {1, 2, 3})});
  auto c = read_script_chunks(file);
  ASSERT_TRUE(c) << kq::debug(c.error());
  EXPECT_EQ(run_lua_chunk(emit(*c)), "from the archive");
  EXPECT_EQ(read_script_chunks(build_ucfx({ucfx_leaf_text("NAME", "x")})).error(), (E{E::MissingBinn{}}));
  // A BINN with children does not count as the section, and the search does not go on to the valid
  // one inside it.
  EXPECT_EQ(read_script_chunks(build_ucfx({ucfx_node("BINN", {ucfx_leaf("BINN", chunk)})})).error(),
            (E{E::MissingBinn{}}));
  EXPECT_EQ(read_script_chunks(std::vector<std::uint8_t>{'U', 'C'}).error(), (E{UcfxError{Truncated{0, 4}}}));
  EXPECT_EQ(read_script_chunks(build_ucfx({ucfx_leaf("BINN", {1, 2, 3, 4})})).error(), (E{E::NotAChunk{}}));
}

}  // namespace
}  // namespace kq::assets
