/*
 * Wraps a parsed Lua chunk as a `ScriptChunk` that lists its string constants and can be emitted
 * again as Lua 5.1 chunk bytes.
 */
#include "kq-game/parsed_chunk.hpp"

namespace kq::game {

std::optional<std::string> ParsedChunkCode::emit_lua51(std::string_view source_name) const {
  auto name = assets::Bytes(reinterpret_cast<const std::uint8_t*>(source_name.data()), source_name.size());
  auto bytes = assets::emit_lua51_chunk(chunk_, name);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// A function's own constants come before those of its nested functions, depth first; repeated
// strings are kept.
static void collect_strings(const assets::LuaPrototype& p, std::vector<std::string>& out) {
  for (const auto& c : p.constants) {
    if (auto* s = c.string()) out.push_back(*s);
  }
  for (const auto& child : p.protos) collect_strings(child, out);
}

std::vector<std::string> chunk_string_constants(const assets::LuaChunk& chunk) {
  std::vector<std::string> out;
  collect_strings(chunk.main, out);
  return out;
}

ScriptChunk script_chunk_from_parsed(assets::LuaChunk chunk) {
  ScriptChunk out;
  // The strings must be collected before the next line moves the chunk away.
  out.string_constants = chunk_string_constants(chunk);
  out.code = std::make_shared<ParsedChunkCode>(std::move(chunk));
  return out;
}

}  // namespace kq::game
