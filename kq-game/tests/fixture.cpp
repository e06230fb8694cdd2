/*
 * Turns Lua source into the binary chunks a host loads and runs short pieces of Lua for the tests.
 * chunk() wraps source and hand-given facts, mission() collects chunks, and make_host() sets up a
 * host from them. The Lua helpers restore the stack through StackGuard and turn unexpected errors
 * into test failures.
 */
#include "kq-game/tests/fixture.hpp"

#include <gtest/gtest.h>

#include "kq-game/host/lua_util.hpp"

namespace kq::game::testing {

// lua_dump may call this several times with successive pieces, so it appends; returning 0 tells
// Lua to go on.
static int write_bytes(lua_State*, const void* p, size_t sz, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
  return 0;
}

std::optional<std::string> SourceChunkCode::emit_lua51(std::string_view source_name) const {
  if (!lua51_) return std::nullopt;
  // Compiling in a state of its own leaves the host's state untouched; the dumped bytes don't
  // depend on it.
  lua_State* L = luaL_newstate();
  std::string name(source_name);
  std::optional<std::string> out;
  if (luaL_loadbuffer(L, source_.data(), source_.size(), name.c_str()) == 0) {
    std::string bytes;
    lua_dump(L, write_bytes, &bytes);
    out = std::move(bytes);
  } else {
    // The message belongs to the state, so it must be read before lua_close. The caller then gets
    // an empty optional.
    ADD_FAILURE() << lua_tostring(L, -1);
  }
  lua_close(L);
  return out;
}

// The facts are not derived from the source, so a caller must keep the two in step.
ScriptChunk chunk(std::string source, Facts facts, bool lua51) {
  ScriptChunk c;
  for (auto& a : facts.assigned) c.accesses.push_back({GlobalAccess::Kind::Assign, a});
  for (auto& f : facts.field_reads) c.accesses.push_back({GlobalAccess::Kind::GlobalFieldRead, f});
  for (auto& i : facts.imports) c.definitions.push_back({"import", i});
  c.string_constants = facts.constants;
  c.code = std::make_shared<SourceChunkCode>(std::move(source), lua51);
  return c;
}

MissionScripts mission(std::vector<std::pair<std::uint32_t, ScriptChunk>> scripts) {
  MissionScripts m;
  m.scripts = std::move(scripts);
  return m;
}

std::string lua_error_of(lua_State* L, const std::string& code) {
  StackGuard guard(L);
  // The text is copied into the returned string before the guard drops it from the stack. The name
  // =test makes messages start with test: and the line.
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0) return lua_tostring(L, -1);
  if (lua_pcall(L, 0, 0, 0) != 0) return lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
  return {};
}

void run_lua(lua_State* L, const std::string& code) {
  std::string e = lua_error_of(L, code);
  // ASSERT_EQ leaves only this function, so the calling test goes on after a failure.
  ASSERT_EQ(e, "") << code;
}

std::string lua_string(lua_State* L, const std::string& code) {
  StackGuard guard(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    ADD_FAILURE() << lua_tostring(L, -1);
    return {};
  }
  size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  // Taking the length keeps embedded zero bytes; a number is converted to text, while nil or a
  // table gives the placeholder.
  return s ? std::string(s, len) : std::string("<not a string>");
}

double lua_number(lua_State* L, const std::string& code) {
  StackGuard guard(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    ADD_FAILURE() << lua_tostring(L, -1);
    return -12345;
  }
  // A result that isn't a number reads as 0, so it can't be told from a real 0.
  return lua_tonumber(L, -1);
}

std::unique_ptr<ScriptHost> make_host(std::vector<std::pair<std::uint32_t, ScriptChunk>> scripts,
                                      MissionScripts base) {
  for (auto& s : scripts) base.scripts.push_back(std::move(s));
  auto host = setup_host(std::move(base), "Hero", {1, 2, 3});
  if (!host) {
    ADD_FAILURE() << kq::display(host.error());
    // A caller must be ready for null, since the failure added above doesn't stop the test.
    return nullptr;
  }
  (*host)->log.clear();
  (*host)->requests.clear();
  return std::move(*host);
}

}  // namespace kq::game::testing
