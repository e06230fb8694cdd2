#pragma once
// A script chunk as the script library holds it: what the archive's chunk reader learned about
// it without running it, and the code that re-emits it as a loadable Lua 5.1 binary chunk.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::game {

// One global access of a chunk, in instruction order.
struct GlobalAccess {
  enum class Kind { Read, Assign, FieldRead, GlobalFieldRead };
  Kind kind = Kind::Read;
  // The global's name, the field's key, or "Global.key" for a field read on a global.
  std::string name;
};

// One definition the chunk makes: the called or assigned name and, for a call with a constant
// string argument, that string.
struct ChunkDefinition {
  std::string name;
  std::optional<std::string> argument;
};

// The code of a chunk, behind the archive layer's re-emitter.
class ChunkCode {
 public:
  virtual ~ChunkCode() = default;
  // The chunk as a Lua 5.1 binary chunk in the host's own layout, carrying `source_name` as
  // its source; nothing for a chunk that is not a Lua 5.1 chunk (a Lua 5.0 one).
  virtual std::optional<std::string> emit_lua51(std::string_view source_name) const = 0;
};

struct ScriptChunk {
  std::vector<GlobalAccess> accesses;
  std::vector<ChunkDefinition> definitions;
  // Every prototype's string constants, in prototype order.
  std::vector<std::string> string_constants;
  std::shared_ptr<const ChunkCode> code;
};

}  // namespace kq::game
