/*
 * Tests how the boot starts the scripts and how their save data travels. boot_scripts runs against
 * a small boot script and stub globals, and the results are read back from Lua and from the host's
 * log. script_save_text turns the script's table into text; placed in a second host's context
 * before that host boots, the text is evaluated and reaches LoadSingleton. The SaveText tests skip
 * the boot and drive the reader and its allocator directly, to pin the limits on time, memory,
 * length and kinds of value.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "kq-game/host/allocation_budget.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::chunk;
using testing::lua_error_of;
using testing::lua_number;
using testing::lua_string;
using testing::make_host;
using testing::run_lua;

constexpr const char* kBoot = R"(
function Init() booted = true end
function LoadSingleton(t) loaded = t end
function GenerateSaveData() return savedata end
)";

// The stubs leave marks that the tests read: gui is set by the GUI step, and hero ends as 1
// because GetCharacter returns its argument. IsSkipModeEnabled starts out false, so a later true
// shows that the boot replaced it.
std::unique_ptr<ScriptHost> boot_host(bool with_boot_script = true) {
  std::vector<std::pair<std::uint32_t, ScriptChunk>> scripts;
  if (with_boot_script) scripts.emplace_back(0xB4420059u, chunk(kBoot));
  auto host = make_host(std::move(scripts));
  run_lua(host->L(), R"(
ZuvCheatBootstrap = { IsSkipModeEnabled = function() return false end }
ZuvBootstrap = { _GuiLoaded = function() gui = true end }
Hero = { OnActivate = function(who) hero = who end }
Player = { GetCharacter = function(n) return n end }
)");
  return host;
}

bool has_line(const ScriptHost& host, std::string_view text) {
  for (const auto& l : host.log) {
    if (l == text) return true;
  }
  return false;
}

TEST(Boot, WithoutSave) {
  auto host = boot_host();
  boot_scripts(*host);
  lua_State* L = host->L();
  EXPECT_EQ(lua_string(L, "return tostring(Scripts['b4420059'].booted) .. tostring(gui) .. tostring(hero)"), "truetrue1");
  EXPECT_EQ(lua_string(L, "return tostring(ZuvCheatBootstrap.IsSkipModeEnabled())"), "true");
  for (const auto& l : host->log) {
    EXPECT_EQ(l.find("save"), std::string::npos) << l;
    EXPECT_EQ(l.find("load save"), std::string::npos) << l;
  }
}

TEST(Boot, SaveRoundTrip) {
  auto host = boot_host();
  lua_State* L = host->L();
  // me holds itself, so a writer that followed tables blindly would never end. The call passes no
  // arguments, hence guid is nil here and is set through the C API below.
  run_lua(L, R"(
local me = {}
me.me = me
Scripts['b4420059'].savedata = {1, 'a"b\n', true, nan = 0/0, inf = math.huge, ninf = -math.huge,
  guid = ...,  nested = {x = 0.1, [false] = 'f'}, me = me, skip = print}
)");
  // A guid handed to the scripts as light userdata.
  run_lua(L, "");
  lua_getglobal(L, "Scripts");
  lua_getfield(L, -1, "b4420059");
  lua_getfield(L, -1, "savedata");
  push_guid(L, 5);
  lua_setfield(L, -2, "guid");
  lua_settop(L, 0);
  auto text = script_save_text(*host);
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("[\"guid\"]=Sys.StringToGuid(\"0x00000005\"),"), std::string::npos) << *text;
  EXPECT_NE(text->find("[\"nan\"]=0/0,"), std::string::npos);
  EXPECT_NE(text->find("[\"inf\"]=math.huge,"), std::string::npos);
  EXPECT_NE(text->find("[\"ninf\"]=-math.huge,"), std::string::npos);
  // The outer me is written as a table; the reference back to it, met while that table is still
  // open, becomes nil.
  EXPECT_NE(text->find("[\"me\"]={[\"me\"]=nil,},"), std::string::npos);
  EXPECT_NE(text->find("[\"x\"]=0.10000000000000001,"), std::string::npos);
  EXPECT_NE(text->find("[false]=\"f\","), std::string::npos);
  EXPECT_EQ(text->find("skip"), std::string::npos);

  auto host2 = boot_host();
  host2->context->saved = *text;
  boot_scripts(*host2);
  lua_State* L2 = host2->L();
  EXPECT_TRUE(has_line(*host2, kq::format("save: loading the scripts' save data, {} bytes", text->size())));
  EXPECT_TRUE(has_line(*host2, "skip mode: off after the start (the scripts' own: false)"));
  EXPECT_EQ(lua_string(L2, "local t = Scripts['b4420059'].loaded return t[2] .. tostring(t[3]) .. tostring(t.nan ~= t.nan)"
                           " .. tostring(t.inf) .. tostring(t.nested.x) .. t.nested[false]"),
            "a\"b\ntruetrueinf0.1f");
  EXPECT_EQ(lua_string(L2, "local g = Scripts['b4420059'].loaded.guid return type(g)"), "userdata");
  lua_getglobal(L2, "Scripts");
  lua_getfield(L2, -1, "b4420059");
  lua_getfield(L2, -1, "loaded");
  lua_getfield(L2, -1, "guid");
  EXPECT_EQ(read_guid(L2, -1), 5u);
  lua_settop(L2, 0);
  EXPECT_EQ(lua_string(L2, "return tostring(__kq_saved)"), "nil");
  EXPECT_FALSE(host2->context->saved);
  EXPECT_EQ(lua_string(L2, "return tostring(ZuvCheatBootstrap.IsSkipModeEnabled())"), "false");
}

TEST(Boot, SaveWriterSmallCases) {
  auto host = boot_host();
  lua_State* L = host->L();
  struct Case {
    const char* data;
    const char* text;
  };
  // The zero byte takes three digits because a shorter escape followed by a digit would read as
  // another byte. Entries whose key is a table or a function are dropped, which leaves {}.
  const Case cases[] = {
      {"{1, 'a'}", "{[1]=1,[2]=\"a\",}"},
      {"nil", "nil"},
      {"-0", "-0"},
      {"'\\0\\r'", "\"\\000\\r\""},
      {"{[{}] = 1, [print] = 2}", "{}"},
  };
  for (const auto& c : cases) {
    run_lua(L, std::string("Scripts['b4420059'].savedata = ") + c.data);
    auto text = script_save_text(*host);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.text) << c.data;
  }
  // A table reached twice without a cycle is written in full both times. The order of string keys
  // is up to Lua, hence the two accepted texts.
  run_lua(L, "local t = {} Scripts['b4420059'].savedata = {a = t, b = t}");
  auto twice = script_save_text(*host);
  EXPECT_TRUE(*twice == "{[\"a\"]={},[\"b\"]={},}" || *twice == "{[\"b\"]={},[\"a\"]={},}") << *twice;
  run_lua(L, "Scripts['b4420059'] = nil");
  EXPECT_FALSE(script_save_text(*host));
}

// Scripts' strings holding bytes that are not UTF-8 (a lone high byte, a cut sequence, a
// backslash before one) come back byte for byte, through a text the save file can hold.
TEST(Boot, SaveTextOfBytesThatAreNotUtf8RoundTrips) {
  auto host = boot_host();
  // 226 130 is the start of a three-byte sequence that never finishes. 239 191 189 is the valid
  // encoding of the replacement character, which must come back as itself and not as a mark for
  // some bad byte.
  run_lua(
      host->L(),
      R"(Scripts['b4420059'].savedata = { s = '\200\255ok\0\\\233', k = { ['\226\130'] = 'é\239\191\189' } })");
  auto text = script_save_text(*host);
  ASSERT_TRUE(text) << text.error();
  EXPECT_TRUE(kq::is_valid_utf8(*text)) << *text;
  auto host2 = boot_host();
  host2->context->saved = *text;
  boot_scripts(*host2);
  EXPECT_EQ(lua_string(host2->L(), R"(local t = Scripts['b4420059'].loaded
return tostring(t.s == '\200\255ok\0\\\233' and t.k['\226\130'] == 'é\239\191\189'))"),
            "true");
}

TEST(Boot, HostileSaveTextsAreRefused) {
  // Each pair is a save text and a part of the failure it must log; an empty second part means the
  // text is read. The first opens like a precompiled chunk. String methods are off during the
  // reading, so ('x'):rep fails on the index. Doubling 8 characters 40 times would take 8 TiB, so
  // the memory limit ends it. In {a = io} the name io is just nil.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\x1bLuaQ") + std::string(20, '\0'), "not text"},
      {"os.execute('touch /tmp/kq-pwned')", "attempt to index global 'os'"},
      {"(function() while true do end end)()", "takes too long"},
      {"('x'):rep(1e9)", "attempt to index"},
      {"(function() local s = 'xxxxxxxx' for i = 1, 40 do s = s .. s end end)()", "not enough memory"},
      {"{1,", "kq-saved"},
      {"{a = io}", ""},
  };
  for (const auto& [text, want] : cases) {
    auto host = boot_host();
    host->context->saved = text;
    boot_scripts(*host);
    lua_State* L = host->L();
    std::string failure;
    for (const auto& l : host->log) {
      if (l.starts_with("  load save: ")) failure = l;
    }
    if (want.empty()) {
      EXPECT_EQ(failure, "") << text;
      EXPECT_EQ(lua_string(L, "return tostring(Scripts['b4420059'].loaded.a)"), "nil");
    } else {
      EXPECT_NE(failure.find(want), std::string::npos) << text << " -> " << failure;
      EXPECT_EQ(lua_string(L, "return tostring(Scripts['b4420059'].loaded)"), "nil");
    }
    // The game goes on: the later snippets ran and the string methods are back.
    EXPECT_EQ(lua_string(L, "return tostring(gui) .. ('ab'):upper()"), "trueAB");
  }
}

// Evaluates a save text in a fresh host; gives the error, or "" when it was read.
std::string save_text_error(std::string_view text, const SaveTextLimits& limits = {}) {
  auto host = make_host({});
  lua_State* L = host->L();
  const int top = lua_gettop(L);
  auto r = evaluate_save_text(L, text, limits);
  // Success leaves exactly one value on the stack and failure leaves none.
  EXPECT_EQ(lua_gettop(L), top + (r ? 1 : 0)) << text.substr(0, 40);
  return r ? std::string() : r.error();
}

TEST(SaveText, StopsAtItsDeadlineWhateverTheInstructionCount) {
  // Few instructions, each a comparison of two 1 MiB strings: well under the count, which alone
  // would let it run for minutes, so only the deadline can stop it (however fast the machine,
  // the text takes far longer than the deadline to run).
  const std::string slow =
      "(function() local s = 'xxxxxxxx' for i = 1, 17 do s = s .. s end local t = s .. 'y' "
      "for i = 1, 100000 do local _ = s < t end end)()";
  // Eight characters doubled 17 times make 1 MiB, and t differs only after that, so a comparison
  // has to go through it all. The loop's 100,000 rounds stay far below the 100 million
  // instructions allowed.
  SaveTextLimits limits;
  limits.deadline = std::chrono::milliseconds(50);
  limits.instructions = 100'000'000;
  const std::string error = save_text_error(slow, limits);
  EXPECT_NE(error.find("save data takes too long to read"), std::string::npos) << error;
}

// Keeps to Lua's allocator contract: size 0 frees and returns null, and a null ptr makes realloc
// hand out a new block.
void* plain_alloc(void*, void* ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, nsize);
}

TEST(SaveText, MemoryFreedFromBeforeGivesNoCredit) {
  AllocationBudget b;
  b.inner = plain_alloc;
  b.limit = 1000;
  void* old_block = plain_alloc(nullptr, nullptr, 0, 600);  // made before the budget
  void* mine = budget_alloc(&b, nullptr, 0, 800);
  ASSERT_TRUE(mine);
  // The collector frees the old block while the work runs: no credit.
  EXPECT_EQ(budget_alloc(&b, old_block, 600, 0), nullptr);
  // 800 bytes are charged, so 300 more would make 1100, over the limit of 1000. Had the free given
  // credit for its 600, the charge would be 200 and this would succeed.
  EXPECT_EQ(budget_alloc(&b, nullptr, 0, 300), nullptr);
  // A block of the work's own gives back what it was charged, growth and shrink included.
  mine = budget_alloc(&b, mine, 800, 900);
  ASSERT_TRUE(mine);
  mine = budget_alloc(&b, mine, 900, 100);
  ASSERT_TRUE(mine);
  EXPECT_EQ(b.charged, 100u);
  void* more = budget_alloc(&b, nullptr, 0, 850);
  ASSERT_TRUE(more);
  EXPECT_EQ(budget_alloc(&b, mine, 100, 0), nullptr);
  EXPECT_EQ(budget_alloc(&b, more, 850, 0), nullptr);
  EXPECT_EQ(b.charged, 0u);
  EXPECT_TRUE(b.own.empty());
  // A block from before that grows is charged its growth only, and gives back no more.
  void* older = plain_alloc(nullptr, nullptr, 0, 700);
  // Charging all 1500 would break the limit of 1000, while the growth of 1500 - 700 = 800 fits.
  // The free returns those 800, so the charge ends at 0.
  older = budget_alloc(&b, older, 700, 1500);
  ASSERT_TRUE(older);
  EXPECT_EQ(b.charged, 800u);
  EXPECT_EQ(budget_alloc(&b, older, 1500, 0), nullptr);
  EXPECT_EQ(b.charged, 0u);
}

TEST(SaveText, CompilingCountsAgainstTheBudgetAndLongTextsAreRefused) {
  SaveTextLimits limits;
  // The 2 MiB literal is under the length limit of 4 MiB but over this 1 MiB, so the refusal comes
  // from the memory budget.
  limits.memory_bytes = 1u << 20;
  // A long literal costs its compiling, not its running.
  EXPECT_NE(save_text_error("'" + std::string(2u << 20, 'x') + "'", limits).find("not enough memory"),
            std::string::npos);
  // The braces put this text two characters over the limit. The next one is 4194302 spaces and {},
  // exactly 4194304, and is read: the limit is inclusive.
  const std::string long_text = "{" + std::string(limits.text_bytes, ' ') + "}";
  EXPECT_EQ(save_text_error(long_text), "kq-saved: the save data is larger than 4194304 bytes");
  EXPECT_EQ(save_text_error(long_text.substr(1, limits.text_bytes - 2) + "{}"), "");
}

TEST(SaveText, ValuesThatCouldRunLaterAreRefused) {
  // Functions are looked for in nested tables and in keys as well as in values. A text may call
  // Sys.StringToGuid, which gives a guid, but may not store the function itself. A table that
  // occurs several times is accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"{f = function() end}", "kq-saved: save data holds a function"},
      {"{1, {2, {Sys.StringToGuid}}}", "kq-saved: save data holds a function"},
      {"{[function() end] = 1}", "kq-saved: save data holds a function"},
      {"function() end", "kq-saved: save data holds a function"},
      // What the writer emits reads: guids, numbers, strings, nested tables.
      {"{[\"g\"]=Sys.StringToGuid(\"0x00000005\"),[1]={[\"x\"]=0/0,},[2]=-math.huge,}", ""},
      {"(function() local t = {} return {t, t, {t}} end)()", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(save_text_error(text), want) << text;
}

TEST(Boot, MissingBootScriptStillRunsLaterSnippets) {
  auto host = boot_host(false);
  boot_scripts(*host);
  bool bootstrap_failed = false;
  for (const auto& l : host->log) bootstrap_failed |= l.starts_with("  bootstrap: script: bootstrap:1:");
  EXPECT_TRUE(bootstrap_failed);
  EXPECT_EQ(lua_string(host->L(), "return tostring(gui) .. tostring(hero)"), "true1");
}

}  // namespace
}  // namespace kq::game
