/*
 * Exercises module loading on a Lua state: a script found in the library runs in an environment
 * table of its own, and later imports return that same table. The fixture prepares the state, a
 * test adds scripts, and start() registers the natives that import and its relatives rely on.
 * Results are read back through Lua and through the shared lists of loaded modules, loaded names
 * and notes. Deferred callbacks and Init functions wait until a test runs their pass explicitly.
 */
#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/modules.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::chunk;
using testing::Facts;
using testing::lua_error_of;
using testing::lua_number;
using testing::lua_string;
using testing::run_lua;

// The order matters: SetUp installs the wrapping and stub metatables, then the global index, and
// start() adds the module natives last. The library is shared with those natives, so a script
// added after start() can still be imported.
struct Modules : ::testing::Test {
  LuaParts parts;
  std::shared_ptr<ScriptLibrary> lib = std::make_shared<ScriptLibrary>();
  void SetUp() override {
    auto p = install_wrap_and_stub_meta();
    ASSERT_TRUE(p);
    parts = std::move(*p);
    parts.shared->stub_args = false;
    ASSERT_TRUE(install_global_index(parts));
  }
  // Stores the script under the hash of its lower-cased name, so an import finds it directly in
  // whatever case it is spelled, without needing member reads as evidence.
  void add(std::string name, std::string source, Facts facts = {}, bool lua51 = true) {
    add_scripts_to_library(*lib, assets::hash_name(kq::ascii_lower(name)), chunk(std::move(source), std::move(facts), lua51));
  }
  // A failed ASSERT here leaves only this helper; the calling test goes on.
  void start() { ASSERT_TRUE(register_module_natives(parts, lib, true)); }
  lua_State* L() { return parts.L(); }
};

TEST_F(Modules, LoadModuleByKey) {
  add_scripts_to_library(*lib, 0xABCD, chunk("Init = function() end\nVALUE = SHARED\nerror('at ' .. 'load')"));
  add_scripts_to_library(*lib, 0xABCE, chunk("Init = 1\nSEEN = SHARED"));
  lua_State* L = this->L();
  run_lua(L, "SHARED = 42");
  // 0xABC repeats the leading digits of the stored key 0xABCD but must not match it; the message
  // pads it to 00000abc.
  for (std::uint32_t key : {0x1A2B3C4Du, 0xABCu}) {
    auto r = load_module(L, *lib, key);
    ASSERT_FALSE(r);
    EXPECT_EQ(kq::display(r.error()), kq::format("no script {:08x}", key));
  }
  // Loaded by key, a chunk has no name to show, so the error position uses the key as eight hex
  // digits.
  auto failed = load_module(L, *lib, 0xABCD);
  ASSERT_FALSE(failed);
  EXPECT_EQ(kq::display(failed.error()), "0000abcd:3: at load");
  ASSERT_TRUE(load_module(L, *lib, 0xABCE));
  // A successful load leaves the module's environment on top of the stack; this pops it into a
  // global that the Lua checks can read.
  lua_setglobal(L, "env");
  EXPECT_EQ(lua_number(L, "return env.SEEN"), 42);
  // Reads such as SHARED reach the globals, but writes stay in the environment: Init must not
  // appear in _G.
  EXPECT_EQ(lua_string(L, "return tostring(rawget(env, '_THIS') == env) .. tostring(rawget(_G, 'Init'))"), "truenil");
  add_scripts_to_library(*lib, 0x5, chunk("", {}, false));
  auto old = load_module(L, *lib, 0x5);
  ASSERT_FALSE(old);
  EXPECT_EQ(kq::display(old.error()), "Lua 5.0 chunks are not run");
}

TEST_F(Modules, ImportCachesAndNamesChunks) {
  add("Alpha", "count = (count or 0) + 1\nfunction Hello() return 'hi ' .. count end\nfunction Boom() error('boom') end");
  start();
  lua_State* L = this->L();
  // The count stays 1 because the second import, spelled differently, returns the cached table
  // without running the script again.
  EXPECT_EQ(lua_string(L, "local a = import('Alpha') local b = import('ALPHA') return tostring(a == b) .. a.Hello()"), "truehi 1");
  EXPECT_EQ(lua_string(L, "return tostring(Alpha == import('alpha'))"), "true");
  EXPECT_EQ(lua_error_of(L, "Alpha.Boom()"), "Alpha:3: boom");
  ASSERT_EQ(parts.shared->loaded_modules.size(), 1u);
  EXPECT_EQ(parts.shared->loaded_names, (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(lua_error_of(L, "__kq_module(5)"), "test:1: module name must be a string");
}

TEST_F(Modules, MissingModuleReadsGlobalsThenStubs) {
  start();
  lua_State* L = this->L();
  run_lua(L, "Known = 5");
  // A name without a script still yields a module. Known falls through to the globals; an unknown
  // lower-case field becomes a stub carrying the module's name, while a capitalised one becomes a
  // stub with its bare name.
  EXPECT_EQ(lua_string(L, "local m = import('Nowhere') return tostring(m.Known) .. ' ' .. rawget(m.thing, '__kq_stub') .. ' ' .. rawget(m.Thing, '__kq_stub')"),
            "5 Nowhere.thing Thing");
  EXPECT_EQ(parts.shared->loaded_modules.back().key, std::nullopt);
  EXPECT_TRUE(parts.shared->loaded_names.empty());
}

TEST_F(Modules, ScriptLoadedUnderAnotherNameRunsNothing) {
  add("Alpha", "count = (count or 0) + 1", {.assigned = {"count"}});
  // This read of Beta.count is the only evidence that ties the name Beta to Alpha's script.
  add("Reader", "", {.field_reads = {"Beta.count"}});
  start();
  lua_State* L = this->L();
  EXPECT_EQ(lua_number(L, "return import('Alpha').count"), 1);
  // "Beta" resolves to Alpha's script by its member reads; that script ran already.
  EXPECT_EQ(lua_string(L, "local b = import('Beta') return tostring(rawget(b, 'count')) .. ' ' .. tostring(b == Alpha)"),
            "nil false");
  // Beta is recorded as a module without a key, so the script's key and name stay listed once,
  // under Alpha.
  ASSERT_EQ(parts.shared->loaded_modules.size(), 2u);
  EXPECT_EQ(parts.shared->loaded_modules[1].name, "Beta");
  EXPECT_EQ(parts.shared->loaded_modules[1].key, std::nullopt);
  EXPECT_EQ(parts.shared->loaded_names, (std::vector<std::string>{"Alpha"}));
}

TEST_F(Modules, ModuleReplacesOnlyNilOrStubGlobals) {
  start();
  lua_State* L = this->L();
  // Sets up two of the three cases: Gamma holds a real value and must survive, Delta has been read
  // while unset and so gives a stub. Epsilon is left untouched.
  run_lua(L, "Gamma = 5 local seen = Delta");
  // Called directly: `import` would bind the module into the caller's environment itself.
  EXPECT_EQ(lua_string(L, "local g, d, e = __kq_module('Gamma'), __kq_module('Delta'), __kq_module('Epsilon')"
                          " return tostring(rawget(_G, 'Gamma')) .. ' ' .. tostring(rawget(_G, 'Delta') == d)"
                          " .. ' ' .. tostring(rawget(_G, 'Epsilon') == e)"),
            "5 true true");
}

TEST_F(Modules, FailedModuleKeepsItsEnvironment) {
  add("Bad", "Partial = 1\nerror('runtime error: runtime error: broken')");
  start();
  lua_State* L = this->L();
  // The outer position comes from the Lua helper that raises the error again, the inner one from
  // the module. Repeated "runtime error: " prefixes are kept here, whereas the Init pass drops
  // them.
  EXPECT_EQ(lua_error_of(L, "import('Bad')"), "kq-modules:15: Bad:2: runtime error: runtime error: broken");
  // The second import returns the half-filled environment instead of raising again; Partial was
  // set before the error.
  EXPECT_EQ(lua_number(L, "return import('Bad').Partial"), 1);
  EXPECT_TRUE(parts.shared->loaded_names.empty());
  add("Old", "", {}, false);
  EXPECT_EQ(lua_error_of(L, "import('Old')"), "kq-modules:15: Old: Lua 5.0 chunk");
}

TEST_F(Modules, DeferredCallbacks) {
  add("M", "X = 1");
  start();
  lua_State* L = this->L();
  // The module is returned at once and only the callback waits. It gets the listed arguments first
  // and the module last, so 1, 2 and X = 1 join to "121".
  run_lua(L, "got = nil\nlocal m = dynamic_import('M', function(a, b, mod) got = a .. b .. tostring(mod.X)\n"
             "dynamic_import('M', function() again = true end) end, {1, 2})\nreturned = m.X");
  EXPECT_EQ(lua_number(L, "return returned"), 1);
  EXPECT_EQ(lua_string(L, "return tostring(got)"), "nil");
  auto run = run_deferred_callbacks(L);
  ASSERT_TRUE(run);
  // The callback queued from inside a callback is left for the next run, so a callback that queues
  // itself again cannot keep one run going forever.
  EXPECT_EQ(run->count, 1);
  EXPECT_TRUE(run->errors.empty());
  EXPECT_EQ(lua_string(L, "return got .. tostring(again)"), "121nil");
  run = run_deferred_callbacks(L);
  EXPECT_EQ(run->count, 1);
  run = run_deferred_callbacks(L);
  EXPECT_EQ(run->count, 0);
  // An error in a callback is collected in the run's result and does not make the run itself fail.
  run_lua(L, "dynamic_import('M', function() error('late') end)");
  run = run_deferred_callbacks(L);
  ASSERT_EQ(run->errors.size(), 1u);
  EXPECT_EQ(run->errors[0], "test:1: late");
}

// Notes take strings only, prefixed so that the step report tells them from stub calls.
TEST_F(Modules, NotesAreStringsOnly) {
  start();
  run_lua(L(), "__kq_note('loaded') __kq_note(5) __kq_note() __kq_note({})");
  EXPECT_EQ(parts.shared->notes, (std::vector<std::string>{"note: loaded"}));
}

TEST_F(Modules, InheritAndItsLoops) {
  add("Base", "function Speak() return 'base' end");
  add("Child", "inherit('Base')\nfunction Own() return Speak() end");
  add("Loop", "inherit('Loop')");
  start();
  lua_State* L = this->L();
  EXPECT_EQ(lua_string(L, "return import('Child').Own()"), "base");
  // Module reads fall back to the globals, so linking the globals to Base would close a circle.
  // The link is refused with a note, not an error.
  run_lua(L, "inherit('Base')");  // from the globals
  run_lua(L, "import('Loop')");
  EXPECT_EQ(parts.shared->notes, (std::vector<std::string>{"note: inherit Base would loop", "note: inherit Loop would loop"}));
  // A chain of 64 table links without an end counts as reaching the caller.
  parts.shared->notes.clear();
  // Long's 70 links pass the limit of 64 and Short's 10 do not. setfenv gives each inherit call
  // its own environment, so E2 is linked to Short while E1 keeps its old link to _G.
  run_lua(L, R"(
local function chain(m, links)
  local t = {}
  setmetatable(m, {__index = t})
  for i = 1, links do local n = {} setmetatable(t, {__index = n}) t = n end
end
chain(import('Long'), 70)
chain(import('Short'), 10)
E1 = setmetatable({}, {__index = _G})
E2 = setmetatable({}, {__index = _G})
setfenv(function() inherit('Long') end, E1)()
setfenv(function() inherit('Short') end, E2)()
)");
  EXPECT_EQ(parts.shared->notes, (std::vector<std::string>{"note: inherit Long would loop"}));
  EXPECT_EQ(lua_string(L, "return tostring(getmetatable(E2).__index == Short) .. tostring(getmetatable(E1).__index == _G)"),
            "truetrue");
}

TEST_F(Modules, InitPassRunsNewlyLoadedModules) {
  add("First", "function Init() order = (order or '') .. 'first ' import('Second') end");
  add("Second", "function Init() error('runtime error: runtime error: boom', 0) end");
  start();
  lua_State* L = this->L();
  run_lua(L, "import('First')");
  // Second is loaded only while First's Init runs, yet the same pass must still reach its Init.
  // Its failure is reported and the module stays among the loaded names.
  auto failures = run_init_pass(parts);
  EXPECT_EQ(failures, (std::vector<std::string>{"Init of Second: boom"}));
  EXPECT_EQ(parts.shared->loaded_names, (std::vector<std::string>{"First", "Second"}));
}

}  // namespace
}  // namespace kq::game
