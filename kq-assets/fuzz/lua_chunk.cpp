// Compiled Lua chunks (5.0 and 5.1 layouts, either byte order), as a file and inside a script
// asset, then their analysis and the 5.1 chunk made from them.
#include "kq-assets/archive/lua.hpp"
#include "kq-assets/archive/lua_analysis.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

namespace {
void use(const LuaChunk& c) {
  (void)chunk_global_accesses(c, c.version == LuaVersion::Lua51);
  (void)chunk_string_constants(c);
  (void)chunk_definitions(c);
  (void)emit_lua51_chunk(c);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  const auto file = parse_lua_chunk(bytes);
  if (const auto* c = kq::testing::value_or_texts(file)) use(*c);
  const auto script = read_script_chunks(bytes);
  if (const auto* c = kq::testing::value_or_texts(script)) use(*c);
  return 0;
}
