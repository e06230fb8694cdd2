/*
 * Runs the calls that mission scripts queued for the GUI scripts, by handing C++ values to small
 * Lua snippets, and collects what the GUI reports back. Each snippet looks its target up at call
 * time and returns false or nil when it is absent, which becomes a log line instead of a Lua
 * error. Results that come later travel through Lua globals: callbacks append to `__kq_hud_done`
 * and `__kq_hud_choices`, and take_script_answers empties both. Open boxes and message ids stay in
 * two further globals, keyed by the numbers the caller supplied, so that later calls can refer to
 * them.
 */
#include "kq-alpha/gamehud/hud_calls.hpp"

#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {

namespace {

using game::gui::hud_value_into_lua;

// The argument count is passed apart from the arguments because Lua's length operator is
// unreliable with nil entries. For the arguments 5 and nil, n is 2 and unpack(..., 1, 2) still
// hands over both. select(4, ...) skips module, method and n.
constexpr std::string_view kGuiCall = R"(local module, method, n = ...
local m = rawget(_G, module)
local f = nil
if type(m) == "table" then f = m[method] end
if type(f) ~= "function" then return false end
f(unpack({select(4, ...)}, 1, n))
return true
)";

// An opened box is kept under its sequence number until it is answered or closed. An answer is
// queued as {seq, value} and forgets the box. Numeric boxes fold accept and cancel into one
// number: accepting 7 answers 7, cancelling at 7 answers -1 - 7 = -8, and cancelling at 0 answers
// -1, so a cancel at zero differs from accepting zero. Close finds its box by data.nBox, not by
// seq, queues no answer itself, and returns true even when no such box is open.
constexpr std::string_view kDialogCall = R"(local method, data, seq = ...
if type(__kq_dialog_boxes) ~= "table" then __kq_dialog_boxes = {} end
local D = rawget(_G, "ZuvGuiDialogBox")
if type(D) ~= "table" or type(D.DisplayDialogBox) ~= "function" then return false end
if type(data) ~= "table" then data = {} end
local function answer(v)
  if type(__kq_hud_choices) ~= "table" then __kq_hud_choices = {} end
  table.insert(__kq_hud_choices, {seq, v})
  if seq ~= nil then __kq_dialog_boxes[seq] = nil end
end
local function store(box)
  if box ~= nil and seq ~= nil then __kq_dialog_boxes[seq] = box end
  return box ~= nil
end
local function last_number(...)
  local n = select("#", ...)
  if n == 0 then return 0 end
  local v = select(n, ...)
  if type(v) == "number" then return v end
  return 0
end
local function list(t) if type(t) == "table" then return t end return {} end
local rest = list(data.tRest)
local me = Player.GetLocalPlayer()
if method == "Display" then
  local picked = function(o) if type(o) == "number" then answer(o) else answer(0) end end
  return store(D.DisplayDialogBox(me, data.sTitle, data.tOptions or {}, data.nDefault or 1, picked, {},
    rest[1], rest[2], rest[3], rest[4], rest[5], rest[6]))
elseif method == "Scroll" then
  if type(D.DisplayScrollingDialogBox) ~= "function" then return false end
  local picked = function(o) if type(o) == "number" then answer(o) else answer(0) end end
  return store(D.DisplayScrollingDialogBox(me, data.sText, picked, {}, data.tOptions or {},
    rest[1], rest[2], rest[3]))
elseif method == "Numeric" then
  local N = rawget(_G, "ZuvGuiNumericBox")
  if type(N) ~= "table" or type(N.DisplayNumericBox) ~= "function" then return false end
  local a = list(data.tArgs)
  local accept = function(...) answer(last_number(...)) end
  local cancel = function(...) answer(-1 - last_number(...)) end
  return store(N.DisplayNumericBox(me, a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
    accept, {}, cancel, {}, rest[1], rest[2], rest[3], rest[4], rest[5]))
elseif method == "Close" then
  local key = data.nBox
  local box = nil
  if key ~= nil then
    box = __kq_dialog_boxes[key]
    __kq_dialog_boxes[key] = nil
  end
  if type(box) == "table" and type(box.Close) == "function" then box:Close() end
  return true
end
return false
)";

// Wraps the Joystick entry of that name in the table that is then sent as the ControllerInput
// event's argument; nil means there is nothing to send.
constexpr std::string_view kControllerPress = R"(local name = ...
local B = rawget(_G, "ZuvGuiBase")
if type(B) ~= "table" then return nil end
local J = B.Joystick
if type(J) ~= "table" then return nil end
local e = J[name]
if e == nil then return nil end
return { ButtonPress = e }
)";

// The first box in ascending key order, so that runs repeat.
constexpr std::string_view kDialogKeyProbe = R"(local boxes = __kq_dialog_boxes
if type(boxes) ~= "table" then return nil end
local keys = {}
for k in pairs(boxes) do keys[#keys + 1] = k end
table.sort(keys, function(a, b)
  if type(a) == type(b) and (type(a) == "number" or type(a) == "string") then return a < b end
  return type(a) < type(b)
end)
for _, k in ipairs(keys) do
  local box = boxes[k]
  local cd = type(box) == "table" and rawget(box, "CustomData") or nil
  if type(cd) == "table" and cd.nSelectedIndex ~= nil then
    local l = cd.oSelectableList
    if type(l) == "table" then return cd.nSelectedIndex, #l end
    return cd.nSelectedIndex, nil
  end
end
return nil
)";

// With a sequence number and table data, fCallback is set to queue that number as finished.
// AddMessage's return value is stored under `call`, so a later call can name it before the C++
// side ever sees it: after AddMessage as call 12, data with tMessageIds = {__kq_seq = 12} gets the
// stored ids in its place. The entry is cleared on use, so a second reference to 12 receives an
// empty table. The method is called with its group table as self.
constexpr std::string_view kHudCall = R"(local group, method, data, seq, call = ...
if seq ~= nil and type(data) == "table" then
  data.fCallback = function()
    if type(__kq_hud_done) ~= "table" then __kq_hud_done = {} end
    table.insert(__kq_hud_done, seq)
  end
end
local I = rawget(_G, "ZuvGuiInterface")
local H = nil
if type(I) == "table" then H = I.HudInterface end
local g = nil
if type(H) == "table" then g = H[group] end
local f = nil
if type(g) == "table" then f = g[method] end
if type(f) ~= "function" then return false end
if type(__kq_message_ids) ~= "table" then __kq_message_ids = {} end
if type(data) == "table" and type(data.tMessageIds) == "table" and data.tMessageIds.__kq_seq ~= nil then
  local k = data.tMessageIds.__kq_seq
  data.tMessageIds = __kq_message_ids[k] or {}
  __kq_message_ids[k] = nil
end
local r = f(g, data)
if method == "AddMessage" and call ~= nil then __kq_message_ids[call] = r end
return true
)";

// An absent number is pushed as nil, not left out, because the snippets read their arguments by
// position.
void push_optional(lua_State* L, const std::optional<std::uint32_t>& v) {
  if (v) {
    lua_pushnumber(L, *v);
  } else {
    lua_pushnil(L);
  }
}

// Pushes the values; a failed conversion leaves the stack as it was and gives the error.
std::expected<void, std::string> push_values(lua_State* L, const std::vector<HudValue>& values) {
  const int top = lua_gettop(L);
  for (const auto& v : values) {
    if (auto r = hud_value_into_lua(L, v); !r) {
      lua_settop(L, top);
      return r;
    }
  }
  return {};
}

void run_gui_call(lua_State* L, const GuiCall& call, std::vector<std::string>& log) {
  const std::string label = kq::format("{}.{}", call.module, call.method);
  game::StackGuard guard(L);
  std::optional<std::string> conversion;
  auto r = call_snippet(
      L, kGuiCall, "kq-gui call",
      [&](lua_State* S) {
        game::push_string(S, call.module);
        game::push_string(S, call.method);
        lua_pushnumber(S, static_cast<double>(call.args.size()));
        if (auto p = push_values(S, call.args); !p) {
          conversion = p.error();
          lua_pushnil(S);  // the snippet then finds no module "nil"
          return 3;
        }
        return 3 + static_cast<int>(call.args.size());
      },
      1);
  // A conversion error is reported ahead of the snippet's own outcome, since it is the cause of
  // whatever the snippet did.
  if (conversion) {
    lua_pop(L, r ? 1 : 0);
    log.push_back(kq::format("gui call {}: {}", label, *conversion));
    return;
  }
  if (!r) {
    log.push_back(kq::format("gui call {}: {}", label, r.error()));
  } else if (lua_toboolean(L, -1)) {
    log.push_back(kq::format("gui call {}", label));
  } else {
    log.push_back(kq::format("gui call {}: the HUD has no such function", label));
  }
}

std::expected<void, std::string> push_call_data(lua_State* L, const HudValue& data) { return hud_value_into_lua(L, data); }

void run_dialog_call(lua_State* L, const HudCall& call, std::vector<std::string>& log) {
  // A call without a sequence number is logged with "-". Its box is not remembered, so a later
  // Close cannot find it.
  const std::string head = kq::format("dialog box {} {}", call.sequence ? kq::format("{}", *call.sequence) : std::string("-"),
                                      call.method);
  game::StackGuard guard(L);
  std::optional<std::string> conversion;
  auto r = call_snippet(
      L, kDialogCall, "kq-dialog call",
      [&](lua_State* S) {
        game::push_string(S, call.method);
        if (auto p = push_call_data(S, call.data); !p) {
          conversion = p.error();
          lua_pushnil(S);
        }
        push_optional(S, call.sequence);
        return 3;
      },
      1);
  if (conversion) {
    log.push_back(kq::format("{}: {}", head, *conversion));
  } else if (!r) {
    // Three outcomes are told apart: a Lua error, true for a call that was carried out, and false
    // when the dialog function is missing, the method is unknown or no box came back.
    log.push_back(kq::format("{}: {}", head, r.error()));
  } else if (lua_toboolean(L, -1)) {
    log.push_back(kq::format("{}: {:?}", head, call.data));
  } else {
    log.push_back(kq::format("{}: the HUD has no dialog box", head));
  }
}

// Sends a button press to the GUI scripts as a ControllerInput event, then probes the open dialog
// boxes, so the logged selection is the one after the handlers ran. A button without a Joystick
// entry fires no event, but the probe still runs and the line reports 0 handlers.
void run_controller_press(lua_State* L, const std::string& button, std::vector<std::string>& log) {
  game::StackGuard guard(L);
  auto r = call_snippet(
      L, kControllerPress, "kq-controller press",
      [&](lua_State* S) {
        game::push_string(S, button);
        return 1;
      },
      1);
  if (!r) {
    log.push_back(kq::format("dialog key {}: {}", button, r.error()));
    return;
  }
  std::uint32_t handlers = 0;
  if (lua_istable(L, -1)) {
    // An absolute index is taken because a negative one would point elsewhere once the event code
    // has pushed values of its own.
    const int press = lua_gettop(L);
    auto fired = fire_script_event(L, "ControllerInput", [press](lua_State* S) {
      lua_pushvalue(S, press);
      return 1;
    });
    if (!fired) {
      log.push_back(kq::format("dialog key {}: {}", button, fired.error()));
      return;
    }
    handlers = *fired;
  }
  // Drops the press table, or the nil in its place, before the probe pushes its two results.
  lua_settop(L, lua_gettop(L) - 1);
  auto probe = call_snippet(L, kDialogKeyProbe, "kq-dialog key", {}, 2);
  if (!probe) {
    log.push_back(kq::format("dialog key {}: {}", button, probe.error()));
    return;
  }
  // The probe returns the selected index and the list length, so the index sits at -2. Nil there
  // means that no open box has a selection; the length alone may be nil when the box has no list
  // table.
  if (!lua_isnil(L, -2)) {
    std::string index = describe_script_value(L, -2);
    std::string length = describe_script_value(L, -1);
    log.push_back(kq::format("dialog key {}: {} handlers, selection {} of {}", button, handlers, index, length));
  } else {
    log.push_back(kq::format("dialog key {}: {} handlers", button, handlers));
  }
}

void run_hud_call(lua_State* L, const HudCall& call, std::vector<std::string>& log) {
  const std::string label = kq::format("{}.{}", call.group, call.method);
  game::StackGuard guard(L);
  std::optional<std::string> conversion;
  auto r = call_snippet(
      L, kHudCall, "kq-hud call",
      [&](lua_State* S) {
        game::push_string(S, call.group);
        game::push_string(S, call.method);
        if (auto p = push_call_data(S, call.data); !p) {
          conversion = p.error();
          lua_pushnil(S);
        }
        push_optional(S, call.sequence);
        push_optional(S, call.call);
        return 5;
      },
      1);
  if (conversion) {
    log.push_back(kq::format("hud call {}: {}", label, *conversion));
  } else if (!r) {
    log.push_back(kq::format("hud call {}: {}", label, r.error()));
  } else if (!lua_toboolean(L, -1)) {
    log.push_back(kq::format("hud call {}: the HUD has no such method", label));
  } else if (call.group == "Tutorial") {
    // Tutorial calls also log their data; calls to the other groups log just the name.
    log.push_back(kq::format("hud call {} {:?}", label, call.data));
  } else {
    log.push_back(kq::format("hud call {}", label));
  }
}

// Takes the global's array entries and sets the global to nil; nothing for a non-table.
template <class Read>
void take_global_list(lua_State* L, const char* name, Read read) {
  game::StackGuard guard(L);
  lua_getglobal(L, name);
  if (!lua_istable(L, -1)) return;
  // The global is cleared before the entries are read, while the stack keeps the table alive.
  // Anything queued from then on goes into a fresh table, because the snippets create one when the
  // global is not a table, so no entry is taken twice.
  lua_pushnil(L);
  lua_setglobal(L, name);
  const int list = lua_gettop(L);
  const int n = static_cast<int>(lua_objlen(L, list));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, list, i);
    read(lua_gettop(L));
    // Cuts the stack back to the list, so a reader may leave values behind without the stack
    // growing with each entry.
    lua_settop(L, list);
  }
}

std::optional<std::uint32_t> whole_number(lua_State* L, int index) {
  // Testing the type and not lua_isnumber refuses numeric strings such as "5", which Lua would
  // otherwise convert.
  if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
  double v = lua_tonumber(L, index);
  // The range test must come first: it refuses NaN, negative and too large values, for which the
  // cast to an integer would be undefined. Then 3.5 fails because it casts to 3, while 4294967295
  // passes.
  if (!(v >= 0 && v <= 4294967295.0) || v != static_cast<double>(static_cast<std::uint64_t>(v))) return std::nullopt;
  return kq::sat_cast<std::uint32_t>(v);
}

}  // namespace

// Goes over hud_calls twice so that dialog boxes open before the button presses and the other
// panels run after them. A box and a press in the same request therefore meet, and the press
// report can show that box's selection. Order is kept within each group, but not between dialog
// calls and other HUD calls.
void run_script_calls(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  lua_State* L = state.host->L();
  for (const auto& call : request.gui_calls) run_gui_call(L, call, log);
  for (const auto& call : request.hud_calls) {
    if (call.group == "DialogBox") run_dialog_call(L, call, log);
  }
  for (const auto& button : request.controller_presses) run_controller_press(L, button, log);
  for (const auto& call : request.hud_calls) {
    if (call.group != "DialogBox") run_hud_call(L, call, log);
  }
}

void take_script_answers(lua_State* L, std::vector<std::uint32_t>& finished,
                         std::vector<std::pair<std::uint32_t, std::string>>& answers) {
  take_global_list(L, "__kq_hud_done", [&](int index) {
    if (auto v = whole_number(L, index)) finished.push_back(*v);
  });
  take_global_list(L, "__kq_hud_choices", [&](int index) {
    if (!lua_istable(L, index)) return;
    lua_rawgeti(L, index, 1);
    // An answer from a box opened without a sequence number has nil here and is dropped below, as
    // nobody could match it to a call.
    auto seq = whole_number(L, -1);
    lua_rawgeti(L, index, 2);
    // A number arrives in its Lua text form (-8 as "-8"); the copy on the stack is converted.
    size_t len = 0;
    const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &len) : nullptr;
    // The text is copied into a std::string before the pop, since Lua guarantees the pointer only
    // while the value is on the stack.
    if (seq && text) answers.emplace_back(*seq, std::string(text, len));
    lua_pop(L, 2);
  });
}

}  // namespace kq::alpha::gamehud
