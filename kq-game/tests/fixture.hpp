#pragma once
// Test scripts: Lua source compiled with the linked Lua into real binary chunks under the name
// the host asks for, with the facts the archive's chunk reader would report given by hand.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kq-game/mission/mission_data.hpp"
#include "kq-game/host/script_chunk.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::game::testing {

class SourceChunkCode final : public ChunkCode {
 public:
  SourceChunkCode(std::string source, bool lua51) : source_(std::move(source)), lua51_(lua51) {}
  std::optional<std::string> emit_lua51(std::string_view source_name) const override;

 private:
  std::string source_;
  bool lua51_;
};

struct Facts {
  std::vector<std::string> assigned = {};
  std::vector<std::string> field_reads = {};  // "Module.member"
  std::vector<std::string> imports = {};      // passed to import
  std::vector<std::string> constants = {};
};

ScriptChunk chunk(std::string source, Facts facts = {}, bool lua51 = true);

// A mission with the given scripts and nothing else.
MissionScripts mission(std::vector<std::pair<std::uint32_t, ScriptChunk>> scripts = {});

// Runs Lua source in the state; fails the test on a Lua error.
void run_lua(lua_State* L, const std::string& code);
// Runs Lua source and gives its error text (empty on success).
std::string lua_error_of(lua_State* L, const std::string& code);
// Runs Lua source that returns one string.
std::string lua_string(lua_State* L, const std::string& code);
double lua_number(lua_State* L, const std::string& code);

// A host built from scripts with its set-up log cleared.
std::unique_ptr<ScriptHost> make_host(std::vector<std::pair<std::uint32_t, ScriptChunk>> scripts = {},
                                      MissionScripts base = {});

}  // namespace kq::game::testing
