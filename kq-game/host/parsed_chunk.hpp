#pragma once
// Script chunks from the archives: a parsed game chunk (5.0 or 5.1, any layout) re-emitted by
// the asset layer as a Lua 5.1 chunk in the host's own layout.
#include <expected>
#include <string>

#include "kq-assets/archive/lua.hpp"
#include "kq-assets/archive/lua_analysis.hpp"
#include "kq-game/host/script_chunk.hpp"

namespace kq::game {

class ParsedChunkCode final : public ChunkCode {
 public:
  explicit ParsedChunkCode(assets::LuaChunk chunk) : chunk_(std::move(chunk)) {}
  std::optional<std::string> emit_lua51(std::string_view source_name) const override;
  const assets::LuaChunk& chunk() const { return chunk_; }

 private:
  assets::LuaChunk chunk_;
};

// A library chunk of a parsed chunk: its code, with its global accesses, definitions and string
// constants from the asset layer's chunk analysis.
ScriptChunk script_chunk_from_parsed(assets::LuaChunk chunk);

// Reads one script entry of the archive (a container holding a Lua chunk) into a library chunk;
// the error's display text says what was wrong with the entry.
std::expected<ScriptChunk, std::string> read_script_entry(assets::Bytes bytes);

}  // namespace kq::game
