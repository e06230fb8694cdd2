// The script interface: every registered native of a real host called with generated argument
// lists (every Lua type, counts up to the stack's limit, tables whose metamethods raise or never
// answer nil, NaN and huge numbers), then the host updated so that what the calls queued runs.
// A call may fail with its error; nothing may crash, corrupt memory or end the process.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <lua5.1/lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "kq-game/fuzz/script_calls.hpp"
#include "kq-game/host/host_context.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"

namespace {

using namespace kq::game;
using fuzz::Arg;

// Both tables live in the Lua registry, which keeps them from being collected for as long as the
// host's Lua state exists.
constexpr const char* kNativesKey = "kq_fuzz_natives";
constexpr const char* kValuesKey = "kq_fuzz_values";
// A host is used for this many inputs, then made afresh, so that what the calls leave behind
// (spawned objects, records) stays small.
constexpr int kInputsPerHost = 256;
// Bounds the time of one input; bytes left after the last allowed call are ignored.
constexpr int kMaxCallsPerInput = 64;
// A record at this depth gets nil for its fields instead of further arguments, which ends the
// recursion in push_arg. Counting from depth 0, four records can lie inside each other.
constexpr int kMaxDepth = 3;

// Built once per host and fetched by name in push_value. The level 0 given to `error` keeps
// position text out of the message, and `newproxy(true)` makes a userdata with a metatable of its
// own. `calling_function` enters a native again while another one may be running.
constexpr std::string_view kValues = R"(
local function raise() error('raised by a metamethod', 0) end
local meta = {}
for _, k in ipairs({'__index', '__newindex', '__call', '__tostring', '__concat', '__eq', '__lt',
                    '__le', '__len', '__unm', '__add'}) do meta[k] = raise end
local ud = newproxy(true)
for k, v in pairs(meta) do getmetatable(ud)[k] = v end
return {
  raising = setmetatable({}, meta),
  endless = setmetatable({}, {__index = function() return 1 end}),
  userdata = ud,
  raising_function = raise,
  calling_function = function() return Ai.GetRelation(1, 2) end,
  thread = coroutine.create(function() end),
}
)";

// Reads the input without ever failing: past the end, bytes are 0 and texts come out short. Every
// byte string therefore decodes to some list of calls.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  bool empty() const { return n_ == 0; }
  std::uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  template <class T>
  T raw() {
    T v{};
    // Bytes that the input no longer has stay zero: a 4-byte value with only 01 02 left is read as
    // 01 02 00 00.
    unsigned char b[sizeof(T)] = {};
    for (auto& c : b) c = byte();
    std::memcpy(&v, b, sizeof(T));
    return v;
  }
  std::string text(std::size_t len) {
    len = std::min(len, n_);
    std::string s(reinterpret_cast<const char*>(p_), len);
    p_ += len;
    n_ -= len;
    return s;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

struct Fixture {
  std::unique_ptr<ScriptHost> host;
  std::vector<std::string> names;  // dotted, in ascending order; natives[i + 1] in the registry
  int inputs = 0;
};

// Gathers the functions of a module table under dotted names, each with a registry reference.
// Callers start at depth 1, so tables directly inside a module are entered but deeper ones are
// not.
void collect(lua_State* L, int table, const std::string& prefix, int depth,
             std::vector<std::pair<std::string, int>>& out) {
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::string name = prefix + *read_string(L, -2);
      if (lua_type(L, -1) == LUA_TFUNCTION) {
        // luaL_ref pops what it stores, so it gets a copy. The original is removed by the common
        // pop below, leaving the key for lua_next.
        lua_pushvalue(L, -1);
        out.emplace_back(name, luaL_ref(L, LUA_REGISTRYINDEX));
      } else if (lua_type(L, -1) == LUA_TTABLE && depth < 2) {
        collect(L, lua_gettop(L), name + ".", depth + 1, out);
      }
    }
    lua_pop(L, 1);
  }
}

// Aborts if the host or the value table cannot be made, since no input could be tried without
// them.
std::unique_ptr<Fixture> make_fixture() {
  auto made = setup_host(MissionScripts{}, "Hero", {1, 2, 3});
  if (!made) std::abort();
  auto f = std::make_unique<Fixture>();
  f->host = std::move(*made);
  lua_State* L = f->host->L();
  std::vector<std::pair<std::string, int>> found;
  for (auto module : kHostModuleNames) {
    push_string(L, module);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) == LUA_TTABLE)
      collect(L, lua_gettop(L), std::string(module) + ".", 1, found);
    lua_pop(L, 1);
  }
  for (const char* global : {"ASSERT", "StringToGuid", "__kq_module", "__kq_note"}) {
    lua_getfield(L, LUA_GLOBALSINDEX, global);
    if (lua_type(L, -1) == LUA_TFUNCTION) {
      found.emplace_back(global, luaL_ref(L, LUA_REGISTRYINDEX));
    } else {
      lua_pop(L, 1);
    }
  }
  // pick_native searches the names by bisection and needs them ascending. Sorting also frees the
  // numbering from the order in which lua_next happens to visit the tables.
  std::sort(found.begin(), found.end());
  lua_createtable(L, static_cast<int>(found.size()), 0);
  for (std::size_t i = 0; i < found.size(); ++i) {
    // The references only held the functions until their order was known. Each one now moves to
    // the array slot that matches its name and is then released.
    lua_rawgeti(L, LUA_REGISTRYINDEX, found[i].second);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
    luaL_unref(L, LUA_REGISTRYINDEX, found[i].second);
    f->names.push_back(found[i].first);
  }
  lua_setfield(L, LUA_REGISTRYINDEX, kNativesKey);
  if (!load_text_chunk(L, kValues, "=fuzz values") || !pcall(L, 0, 1)) std::abort();
  lua_setfield(L, LUA_REGISTRYINDEX, kValuesKey);
  f->host->log.clear();
  return f;
}

// Leaves just the value on the stack; the table it came from is removed from under it.
void push_value(lua_State* L, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, kValuesKey);
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
}

// Pushes exactly one value whatever the bytes say, which the argument count in run_call depends
// on. The remainder makes every byte a valid kind: with 22 kinds, 25 becomes 3, a Number. An
// exhausted input reads as 0, which is Nil.
void push_arg(lua_State* L, Input& in, int depth) {
  auto kind = static_cast<Arg>(in.byte() % static_cast<std::uint8_t>(Arg::Count));
  switch (kind) {
    case Arg::Nil:
      lua_pushnil(L);
      break;
    case Arg::True:
      lua_pushboolean(L, 1);
      break;
    case Arg::False:
      lua_pushboolean(L, 0);
      break;
    case Arg::Number:
      lua_pushnumber(L, in.raw<double>());
      break;
    case Arg::SmallInt:
      // The cast gives the byte its sign, so 0xFF is pushed as -1.
      lua_pushinteger(L, static_cast<std::int8_t>(in.byte()));
      break;
    case Arg::NaN:
      lua_pushnumber(L, std::numeric_limits<double>::quiet_NaN());
      break;
    case Arg::Infinity:
      lua_pushnumber(L, std::numeric_limits<double>::infinity());
      break;
    case Arg::MinusInfinity:
      lua_pushnumber(L, -std::numeric_limits<double>::infinity());
      break;
    case Arg::Huge:
      lua_pushnumber(L, 1e300);
      break;
    case Arg::Past32Bits:
      lua_pushnumber(L, 4294967296.0);
      break;
    case Arg::MinusZero:
      lua_pushnumber(L, -0.0);
      break;
    case Arg::String:
      push_string(L, in.text(in.byte()));
      break;
    case Arg::Guid:
      push_guid(L, in.raw<std::uint32_t>());
      break;
    case Arg::EmptyTable:
      lua_newtable(L);
      break;
    case Arg::List: {
      int n = in.raw<std::uint16_t>();
      lua_createtable(L, n, 0);
      for (int i = 1; i <= n; ++i) {
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, i);
      }
      break;
    }
    case Arg::Raising:
      push_value(L, "raising");
      break;
    case Arg::Endless:
      push_value(L, "endless");
      break;
    case Arg::Record: {
      // At most seven fields. A field name drawn twice keeps the later value, and a nil value
      // removes the field.
      int n = in.byte() % 8;
      lua_newtable(L);
      for (int i = 0; i < n; ++i) {
        const char* field = fuzz::kFieldNames[in.byte() % fuzz::kFieldCount];
        lua_pushstring(L, field);
        if (depth < kMaxDepth)
          push_arg(L, in, depth + 1);
        else
          lua_pushnil(L);
        lua_rawset(L, -3);
      }
      break;
    }
    case Arg::RaisingFunction:
      push_value(L, "raising_function");
      break;
    case Arg::CallingFunction:
      push_value(L, "calling_function");
      break;
    case Arg::Thread:
      push_value(L, "thread");
      break;
    case Arg::Userdata:
      push_value(L, "userdata");
      break;
    case Arg::Count:
      // The remainder above is smaller than Count, so this case is not reached; it completes the
      // switch and keeps the one-value rule.
      lua_pushnil(L);
      break;
  }
}

// An exact name wins; otherwise a hash of the bytes picks one, so a mutated name still calls
// something. "ab" starts at 2, goes to 2 * 31 + 97 = 159, then 159 * 31 + 98 = 5027, which is 27
// with 100 natives. The list must not be empty, because of the remainder.
int pick_native(const Fixture& f, const std::string& name) {
  auto it = std::lower_bound(f.names.begin(), f.names.end(), name);
  if (it != f.names.end() && *it == name) return static_cast<int>(it - f.names.begin());
  std::uint32_t h = static_cast<std::uint32_t>(name.size());
  for (unsigned char c : name) h = h * 31 + c;
  return static_cast<int>(h % f.names.size());
}

// Reads one call in the layout CallWriter writes: name length, name, count code, arguments.
void run_call(const Fixture& f, lua_State* L, Input& in) {
  const int top = lua_gettop(L);
  const int native = pick_native(f, in.text(in.byte()));
  std::uint8_t code = in.byte();
  // Code 0xF2 selects the entry at index 2, which is 5000, and codes past the list wrap around to
  // its start. Smaller codes give 0 to 23, so 30 means 6 arguments.
  int argc =
      code >= 0xF0
          ? static_cast<int>(fuzz::kLargeCounts[(code - 0xF0) % std::size(fuzz::kLargeCounts)])
          : code % 24;
  // Up to what the stack takes from here (the script side cannot pass more either).
  argc = std::min(argc, LUAI_MAXCSTACK - top - 8);
  if (argc < 0 || !lua_checkstack(L, argc + 4)) return;
  lua_getfield(L, LUA_REGISTRYINDEX, kNativesKey);
  lua_rawgeti(L, -1, native + 1);
  // lua_pcall expects the function directly below its arguments, so the table of natives has to
  // go.
  lua_remove(L, -2);
  int written = 0;
  for (int i = 0; i < argc; ++i) {
    if (!in.empty()) {
      push_arg(L, in, 0);
      ++written;
    } else if (written > 0) {
      // Once the input is used up, the last argument is repeated, so a few bytes can describe a
      // call with thousands of arguments. If none was written, the arguments are 1, 2, 3 and so
      // on.
      lua_pushvalue(L, -1);
    } else {
      lua_pushinteger(L, i + 1);
    }
  }
  (void)lua_pcall(L, argc, LUA_MULTRET, 0);
  // Drops the results or the error message, however many values the call left.
  lua_settop(L, top);
}

// Runs what the calls queued: the host update (pending calls, drop zones, events), the layer
// callbacks and the goal callbacks, as the game would on its next steps.
void settle(ScriptHost& host) {
  update_host(host, 0.1);
  // The names are copied before any request is finished, so the loop does not walk a list that
  // finishing may change. The goal guids below are copied for the same reason.
  std::vector<std::string> layers;
  for (const auto& p : host.context->pending_layers) layers.push_back(p.name);
  for (const auto& name : layers) (void)finish_layer_request(host, name, true);
  std::vector<std::uint32_t> goals;
  for (const auto& g : host.context->goal_callbacks) goals.push_back(g.guid);
  for (auto guid : goals) (void)run_goal_callbacks(host, guid);
  (void)take_requests(*host.context);
  // Emptied after every input, as the host is kept for many of them and these lists would
  // otherwise grow.
  host.requests.clear();
  host.log.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The host outlives a single input, so a failure may depend on what earlier inputs left in it.
  static std::unique_ptr<Fixture> fixture;
  if (!fixture || fixture->inputs >= kInputsPerHost ||
      fixture->host->context->objects.size() > 20000) {
    // The old host is destroyed before the new one is built, so that two never exist at once.
    fixture.reset();
    fixture = make_fixture();
  }
  ++fixture->inputs;
  lua_State* L = fixture->host->L();
  lua_settop(L, 0);
  Input in(data, size);
  for (int calls = 0; calls < kMaxCallsPerInput && !in.empty(); ++calls) run_call(*fixture, L, in);
  settle(*fixture->host);
  lua_settop(L, 0);
  if (fixture->host->context->in_use) std::abort();  // a native kept the context
  return 0;
}
