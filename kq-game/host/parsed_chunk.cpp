/*
 * Turns the bytes of an archive's script entry into a library chunk that the host can search and
 * later load. The parsed chunk is analysed once for its global accesses, definitions and string
 * constants, then kept as the code object. Lua 5.1 bytes are produced from it when `emit_lua51` is
 * called, under the source name given then.
 */
#include "kq-game/host/parsed_chunk.hpp"

#include "kq-core/text.hpp"

namespace kq::game {

std::optional<std::string> ParsedChunkCode::emit_lua51(std::string_view source_name) const {
  auto name = assets::Bytes(reinterpret_cast<const std::uint8_t*>(source_name.data()), source_name.size());
  auto bytes = assets::emit_lua51_chunk(chunk_, name);
  // The reason for the failure is dropped; `load_chunk` reports this case as false.
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

ScriptChunk script_chunk_from_parsed(assets::LuaChunk chunk) {
  ScriptChunk out;
  bool is_51 = chunk.version == assets::LuaVersion::Lua51;
  for (const auto& a : assets::chunk_global_accesses(chunk, is_51)) {
    GlobalAccess::Kind kind = GlobalAccess::Kind::Read;
    switch (a.kind) {
      case assets::GlobalAccessKind::Read: kind = GlobalAccess::Kind::Read; break;
      case assets::GlobalAccessKind::Write: kind = GlobalAccess::Kind::Assign; break;
      case assets::GlobalAccessKind::FieldRead: kind = GlobalAccess::Kind::FieldRead; break;
      case assets::GlobalAccessKind::GlobalField: kind = GlobalAccess::Kind::GlobalFieldRead; break;
    }
    out.accesses.push_back({kind, a.name});
  }
  // Definitions are gathered for 5.1 chunks alone, so for other versions the list stays empty.
  if (is_51) {
    for (const auto& d : assets::chunk_definitions(chunk)) out.definitions.push_back({d.callee, d.first_argument});
  }
  for (auto s : assets::chunk_string_constants(chunk)) out.string_constants.emplace_back(s);
  // The move must come last, since the analysis above reads `chunk`.
  out.code = std::make_shared<ParsedChunkCode>(std::move(chunk));
  return out;
}

std::expected<ScriptChunk, std::string> read_script_entry(assets::Bytes bytes) {
  auto chunk = assets::read_script_chunks(bytes);
  if (!chunk) return std::unexpected(kq::display(chunk.error()));
  return script_chunk_from_parsed(std::move(*chunk));
}

}  // namespace kq::game
