// The scripts' boot and their save data: the save text is read back as data only, and written
// by a serialiser that formats guids itself.
#include <cctype>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "kq-core/text.hpp"
#include "kq-game/host/allocation_budget.hpp"
#include "kq-game/log_prefix.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/startup_patches.hpp"

namespace kq::game {

namespace {

constexpr std::uint32_t kBootScriptKey = 0xB4420059u;
// Swaps in the budget allocator for one scope.
class MemoryBudget {
 public:
  MemoryBudget(lua_State* L, std::size_t limit) : L_(L) {
    budget_.inner = lua_getallocf(L_, &budget_.inner_ud);
    budget_.limit = limit;
    lua_setallocf(L_, budget_alloc, &budget_);
  }
  ~MemoryBudget() { lua_setallocf(L_, budget_.inner, budget_.inner_ud); }

 private:
  lua_State* L_;
  AllocationBudget budget_;
};

int string_to_guid(lua_State* L) {
  auto text = read_string(L, 1);
  if (!text || text->size() < 3 || text->size() > 10 || (*text)[0] != '0' ||
      ((*text)[1] != 'x' && (*text)[1] != 'X')) {
    lua_pushnil(L);
    return 1;
  }
  std::uint32_t value = 0;
  for (size_t i = 2; i < text->size(); ++i) {
    char c = (*text)[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      lua_pushnil(L);
      return 1;
    }
    value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                        ? c - '0'
                                                        : (std::tolower(c) - 'a' + 10));
  }
  push_guid(L, value);
  return 1;
}

// The evaluation's clock and instruction count, reached by the count hook through the
// registry (a hook has no other argument).
constexpr const char* kSaveLimitsKey = "kq_saved_limits";
// One instruction may take long (a comparison of two long strings), so the clock is read often.
constexpr int kHookInterval = 1000;

struct RunLimits {
  std::chrono::steady_clock::time_point deadline;
  std::uint64_t instructions_left = 0;
};

void save_limits_hook(lua_State* L, lua_Debug*) {
  lua_getfield(L, LUA_REGISTRYINDEX, kSaveLimitsKey);
  auto* limits = static_cast<RunLimits*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!limits) return;
  const bool out_of_count = limits->instructions_left <= kHookInterval;
  limits->instructions_left -= out_of_count ? limits->instructions_left : kHookInterval;
  if (out_of_count || std::chrono::steady_clock::now() >= limits->deadline)
    luaL_error(L, "save data takes too long to read");
}

// The first function, thread or userdata in a value (tables searched through their keys and
// values, each table once); none when the value is plain data.
std::optional<std::string> forbidden_type_in(lua_State* L, int index,
                                             std::unordered_set<const void*>& seen) {
  const int type = lua_type(L, index);
  if (type == LUA_TFUNCTION || type == LUA_TTHREAD || type == LUA_TUSERDATA)
    return std::string(lua_typename(L, type));
  if (type != LUA_TTABLE || !seen.insert(lua_topointer(L, index)).second) return std::nullopt;
  if (!lua_checkstack(L, 3)) return std::string("table too deep");
  const int table = index < 0 ? lua_gettop(L) + index + 1 : index;
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    auto found = forbidden_type_in(L, -2, seen);
    if (!found) found = forbidden_type_in(L, -1, seen);
    if (found) {
      lua_pop(L, 2);
      return found;
    }
    lua_pop(L, 1);
  }
  return std::nullopt;
}

// The string methods are reachable from any string; they are hidden while save data runs.
class HiddenStringMethods {
 public:
  explicit HiddenStringMethods(lua_State* L) : L_(L) {
    lua_pushliteral(L_, "");
    if (lua_getmetatable(L_, -1)) {
      meta_ = LUA_NOREF;
      lua_getfield(L_, -1, "__index");
      index_ = luaL_ref(L_, LUA_REGISTRYINDEX);
      lua_pushnil(L_);
      lua_setfield(L_, -2, "__index");
      meta_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    }
    lua_pop(L_, 1);
  }
  ~HiddenStringMethods() {
    if (meta_ == LUA_NOREF) return;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, meta_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, index_);
    lua_setfield(L_, -2, "__index");
    lua_pop(L_, 1);
    luaL_unref(L_, LUA_REGISTRYINDEX, meta_);
    luaL_unref(L_, LUA_REGISTRYINDEX, index_);
  }

 private:
  lua_State* L_;
  int meta_ = LUA_NOREF;
  int index_ = LUA_NOREF;
};

constexpr std::string_view kSaveWriter = R"(
local guid_hex = ...
local type, pairs, tostring, format, concat = type, pairs, tostring, string.format, table.concat
local huge = math.huge
local function write(v, seen, out)
  local t = type(v)
  if t == "number" then
    if v ~= v then out[#out + 1] = "0/0"
    elseif v == huge then out[#out + 1] = "math.huge"
    elseif v == -huge then out[#out + 1] = "-math.huge"
    else out[#out + 1] = format("%.17g", v) end
  elseif t == "string" then
    out[#out + 1] = format("%q", v)
  elseif t == "boolean" then
    out[#out + 1] = tostring(v)
  elseif t == "userdata" then
    local hex = guid_hex(v)
    if hex then
      out[#out + 1] = 'Sys.StringToGuid("0x' .. hex .. '")'
    else
      out[#out + 1] = "nil"
    end
  elseif t == "table" and not seen[v] then
    seen[v] = true
    out[#out + 1] = "{"
    for k, x in pairs(v) do
      local kt, xt = type(k), type(x)
      if (kt == "string" or kt == "number" or kt == "boolean") and xt ~= "function" and xt ~= "thread" then
        out[#out + 1] = "["
        write(k, seen, out)
        out[#out + 1] = "]="
        write(x, seen, out)
        out[#out + 1] = ","
      end
    end
    out[#out + 1] = "}"
    seen[v] = nil
  else
    out[#out + 1] = "nil"
  end
end
function __kq_save_text(v)
  local out = {}
  write(v, {}, out)
  return concat(out)
end
)";

// The save file keeps the text as a TOML string, which must be UTF-8, while the scripts' strings
// may hold any bytes. Outside string literals the writer's text is ASCII, and `%q` escapes every
// backslash, so a byte that is not part of valid UTF-8 always sits inside a literal, where a
// three-digit decimal escape stands for the same byte: the text evaluates to the same values.
std::string escape_non_utf8(std::string_view text) {
  if (kq::is_valid_utf8(text)) return std::string(text);
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = kq::next_utf8(text, i);
    const std::string_view bytes = text.substr(start, i - start);
    if (c == 0xFFFD && bytes != kReplacement) {
      for (unsigned char b : bytes) out += kq::format("\\{:03}", static_cast<unsigned>(b));
    } else {
      out += bytes;
    }
  }
  return out;
}

// The guid of a light userdata as eight hex digits; nothing for anything else.
int guid_hex(lua_State* L) {
  if (lua_type(L, 1) != LUA_TLIGHTUSERDATA) {
    lua_pushnil(L);
    return 1;
  }
  auto guid = read_guid(L, 1).value_or(0);
  push_string(L, kq::format("{:08x}", guid));
  return 1;
}

// Sets `__kq_saved` to the text (a protected call: making the string may fail).
int set_saved_text(lua_State* L) {
  push_string(L, *static_cast<const std::string*>(lua_touserdata(L, 1)));
  lua_setglobal(L, "__kq_saved");
  return 0;
}

}  // namespace

std::expected<void, std::string> evaluate_save_text(lua_State* L, std::string_view text,
                                                    const SaveTextLimits& limits) {
  if (!text.empty() && text.front() == LUA_SIGNATURE[0]) {
    return std::unexpected(std::string("kq-saved: the save data is not text"));
  }
  if (text.size() > limits.text_bytes) {
    return std::unexpected(
        kq::format("kq-saved: the save data is larger than {} bytes", limits.text_bytes));
  }
  std::string code = "return " + std::string(text);
  const int base = lua_gettop(L);
  RunLimits run{std::chrono::steady_clock::now() + limits.deadline, limits.instructions};
  lua_pushlightuserdata(L, &run);
  lua_setfield(L, LUA_REGISTRYINDEX, kSaveLimitsKey);
  lua_Hook old_hook = lua_gethook(L);
  int old_mask = lua_gethookmask(L);
  int old_count = lua_gethookcount(L);
  std::expected<void, std::string> result;
  {
    HiddenStringMethods hidden(L);
    // Compiling counts against the same memory as running.
    MemoryBudget budget(L, limits.memory_bytes);
    if (luaL_loadbuffer(L, code.data(), code.size(), "=kq-saved") != 0) {
      result = std::unexpected(pop_error_text(L));
    } else {
      // Only what the writer emits: `Sys.StringToGuid` and `math.huge`.
      lua_createtable(L, 0, 2);
      lua_createtable(L, 0, 1);
      lua_pushcfunction(L, string_to_guid);
      lua_setfield(L, -2, "StringToGuid");
      lua_setfield(L, -2, "Sys");
      lua_createtable(L, 0, 1);
      lua_pushnumber(L, HUGE_VAL);
      lua_setfield(L, -2, "huge");
      lua_setfield(L, -2, "math");
      lua_setfenv(L, -2);
      lua_sethook(L, save_limits_hook, LUA_MASKCOUNT, kHookInterval);
      if (lua_pcall(L, 0, 1, 0) != 0) result = std::unexpected(pop_error_text(L));
      lua_sethook(L, old_hook, old_mask, old_count);
    }
  }
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kSaveLimitsKey);
  if (result) {
    // Nothing from a save may run later, outside these limits.
    std::unordered_set<const void*> seen;
    if (auto found = forbidden_type_in(L, -1, seen))
      result = std::unexpected(kq::format("kq-saved: save data holds a {}", *found));
  }
  if (!result) lua_settop(L, base);
  return result;
}

void boot_scripts(ScriptHost& host) {
  if (host.hooks.follow_free_support_items) host.hooks.follow_free_support_items(host);
  lua_State* L = host.L();
  std::optional<std::string> saved = host.context->saved;
  if (saved) {
    if (lua_cpcall(L, set_saved_text, &*saved) != 0) {
      host.log.push_back("  load save: " + join_lines(pop_error_text(L)));
    }
    host.log.push_back(kq::format("{}loading the scripts' save data, {} bytes", kSavePrefix, saved->size()));
  }
  auto run = [&](std::string_view label, std::string_view code,
                 const std::function<int(lua_State*)>& args = {}) {
    if (code.empty()) return;
    if (auto r = run_snippet(host, code, label, args); !r) {
      host.log.push_back(kq::format("  {}: {}", label, join_lines(kq::display(r.error()))));
    }
  };
  run("skip mode", R"(
__kq_own_skip_mode = ZuvCheatBootstrap.IsSkipModeEnabled
ZuvCheatBootstrap.IsSkipModeEnabled = function() return true end
)");
  run("bootstrap", R"(Scripts["b4420059"].Init())");
  if (saved) {
    // The saved table is read as data and handed in as the snippet's argument.
    auto read_saved = [](lua_State* L) -> int {
      lua_getglobal(L, "__kq_saved");
      auto text = read_string(L, -1);
      lua_pop(L, 1);
      if (!text) return native_fail(L, "kq-saved: no save data");
      if (auto r = evaluate_save_text(L, *text); !r) return native_fail(L, r.error());
      return native_ok(L, 1);
    };
    run("load save", R"(
local read_saved = ...
Scripts["b4420059"].LoadSingleton(read_saved())
)",
        [&](lua_State* L) {
          if (!wrap_native(L, read_saved)) lua_pushnil(L);
          return 1;
        });
  }
  run("gui loaded", "ZuvBootstrap._GuiLoaded()");
  run("hero activated", "Hero.OnActivate(Player.GetCharacter(1))");
  if (!saved) return;
  host.context->saved.reset();
  lua_pushnil(L);
  lua_setglobal(L, "__kq_saved");
  end_skip_mode(host);
}

std::expected<std::string, std::string> write_save_text(ScriptHost& host, std::uint32_t key) {
  lua_State* L = host.L();
  StackGuard guard(L);
  if (auto r = load_text_chunk(L, kSaveWriter, "=kq-save writer"); !r) return std::unexpected(r.error());
  lua_pushcfunction(L, guid_hex);
  if (auto r = pcall(L, 1, 0); !r) return std::unexpected(r.error());
  constexpr std::string_view kSave = R"(
local key = ...
return __kq_save_text(Scripts[key].GenerateSaveData())
)";
  if (auto r = load_text_chunk(L, kSave, "=kq-save"); !r) return std::unexpected(r.error());
  push_string(L, kq::format("{:08x}", key));
  if (auto r = pcall(L, 1, 1); !r) return std::unexpected(r.error());
  auto text = read_string(L, -1);
  if (!text) return std::unexpected(std::string("the save text is not a string"));
  return escape_non_utf8(*text);
}

std::expected<std::string, std::string> script_save_text(ScriptHost& host) {
  return write_save_text(host, kBootScriptKey);
}

}  // namespace kq::game
