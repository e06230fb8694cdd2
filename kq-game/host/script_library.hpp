#pragma once
// The game's Lua chunks keyed by their 32-bit archive keys, with what can be learned about
// each without running it, and the index that resolves a module name to its script.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kq-game/host/script_chunk.hpp"

namespace kq::game {

struct LibraryScript {
  ScriptChunk chunk;
  std::vector<std::string> constants;  // lower-cased string constants, prototype order
  std::uint32_t key = 0;
  std::set<std::string> assigned;  // names assigned as globals (the module's members)
  std::set<std::string> imports;   // lower-cased names passed to import/dynamic_import/inherit
};

struct IndexEntry {
  std::uint32_t script = 0;   // index into `ScriptLibrary::scripts`
  std::uint32_t matched = 0;  // matched members
};
using LibraryIndex = std::map<std::string, IndexEntry>;

struct ScriptLibrary {
  std::vector<LibraryScript> scripts;
  std::map<std::string, std::set<std::string>> members;
  std::optional<LibraryIndex> index;
  std::map<std::string, std::uint32_t> known;
};

void add_scripts_to_library(ScriptLibrary& library, std::uint32_t key, ScriptChunk chunk);

LibraryIndex build_library_index(const ScriptLibrary& library);

struct FoundScript {
  const LibraryScript* script = nullptr;
  std::uint32_t matched = 0;
  const std::set<std::string>* members = nullptr;
};
// Resolves a module name (any case) to a script; builds the index on the first lookup.
std::optional<FoundScript> find_script(ScriptLibrary& library, std::string_view name);

// The choice from string constants when neither the index nor the name's hash finds a script.
std::optional<std::uint32_t> last_resort_script_choice(const ScriptLibrary& library,
                                                       const LibraryIndex& index,
                                                       std::string_view lower_name);

const LibraryScript* script_by_key(const ScriptLibrary& library, std::uint32_t key);

}  // namespace kq::game
