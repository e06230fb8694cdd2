/*
 * Keeps the scripts' registered and posted events in one shared EventState and decides once per
 * step which callbacks run. Scripts fill the state through the natives of the global `Event`
 * table, which build_event_module sets up along with the Lua anchor that pump_events needs. A pump
 * first runs the ScriptEvent filters, then has dispatch_events turn records into a list of calls,
 * and lastly runs those calls as deferred handlers. The protected calls into scripts are made
 * while the state is not borrowed, so filters and callbacks can create, delete and post events
 * themselves.
 */
#include "kq-game/events/events.hpp"

#include <algorithm>

#include "kq-core/fatal.hpp"
#include "kq-core/text.hpp"
#include "kq-core/utf8.hpp"
#include "kq-game/events/event_kinds.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/watch_routines.hpp"

namespace kq::game {

namespace {

// Exclusive use of the event state for one native or one dispatch.
class Borrow {
 public:
  // A second borrow does not wait for the first one: it stops the program. Code that may call back
  // into a script must therefore let its Borrow go out of scope first.
  explicit Borrow(EventState& s) : s_(s) {
    if (s_.borrowed) fatal_stop("event state used while it is borrowed");
    s_.borrowed = true;
  }
  ~Borrow() { s_.borrowed = false; }

 private:
  EventState& s_;
};

// These become real fields of the module, so a walk with `pairs` finds them. Reading any other
// name gives the same kind of string through the `__index` function.
const char* const kKindConstants[] = {
    "TimerRelative", "GuiUpdate",       "GuiGameTimer",   "ObjectHibernation", "Boundary",
    "ObjectDeath",   "ObjectProximity", "ObjectInSeat",   "ScriptEvent",       "ObjectHealth",
    "ContextAction", "ObjectIsReady",   "TimerAbsolute",  "ObjectDamage",      "GameStateChange",
    "ObjectWinched", "ObjectIsVisible", "ObjectDelete",   "HumanStateTransition"};

// The keys of a table that have a text form, joined by ", ".
std::string param_keys(lua_State* L, int index) {
  // A negative index counts from the top, which moves as keys are pushed, so it is made absolute
  // first. With 5 values on the stack, -1 becomes 5 + -1 + 1 = 5.
  int t = index < 0 ? lua_gettop(L) + index + 1 : index;
  std::string out;
  if (lua_type(L, t) != LUA_TTABLE) return out;
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    lua_pop(L, 1);
    int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      // lua_tolstring turns a number into a string in place, and a changed key would break the
      // next lua_next. Only this copy of the key is converted.
      lua_pushvalue(L, -1);
      size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      if (!out.empty()) out += ", ";
      out.append(s, len);
      lua_pop(L, 1);
    }
  }
  return out;
}

// The first argument as an optional value's debug form: "None" or "Some(<its debug form>)".
std::string first_arg_rendering(lua_State* L) {
  // The count tells a call without arguments ("None") from one that passes nil explicitly, which
  // gives the "Some" form.
  if (lua_gettop(L) < 1) return "None";
  return "Some(" + lua_debug_form(L, 1) + ")";
}

// Body of both Create and CreatePersistent, which differ in `fname`, used for messages and the
// trace, and in the `persistent` flag. The script passes a kind, a parameter table, a callback and
// optionally a self table, and gets the new record's id back.
NativeBody create_body(std::shared_ptr<EventState> state, std::string fname, bool persistent) {
  return [state, fname, persistent](lua_State* L) -> int {
    // The exact type is tested because Lua would otherwise take a number as a string: Create(5,
    // {}) fails here.
    if (lua_type(L, 1) != LUA_TSTRING) {
      return native_fail(L, "Event." + fname + ": unknown event kind " + first_arg_rendering(L));
    }
    std::string kind = lossy_utf8(*read_string(L, 1));
    if (lua_type(L, 2) != LUA_TTABLE) {
      return native_fail(L, "Event." + fname + "(" + kind + "): parameters must be a table");
    }
    auto anchor = state->lua.lock();
    EventRecord ev;
    ev.kind = kind;
    ev.params = LuaRef::at(L, anchor, 2);
    ev.callback = LuaRef::at(L, anchor, 3);
    // Without a table here the record's self stays empty, and the callback later gets its
    // arguments with no leading table.
    if (lua_type(L, 4) == LUA_TTABLE) ev.self_table = LuaRef::at(L, anchor, 4);
    ev.persistent = persistent;
    // The keys are gathered before the borrow starts and only when the trace line below will use
    // them. Kinds that begin with "Gui" are left out of the trace.
    std::string keys = state->stub_args && !kind.starts_with("Gui") ? param_keys(L, 2) : "";
    Borrow b(*state);
    // The counter is raised before use, so the first id is 1. Deleting an event does not give its
    // id back.
    ev.id = ++state->next_id;
    // Both times start equal. `since` moves forward when a persistent event fires in
    // dispatch_events, while `created` keeps this value.
    ev.since = ev.created = state->clock;
    if (state->stub_args && !kind.starts_with("Gui")) {
      // A first Create of "TimerRelative" with the parameters {5} is traced as "Create 1
      // TimerRelative{1}": the braces hold the table's keys, not its values.
      state->trace.push_back(kq::format("{} {} {}{{{}}}", fname, ev.id, kind, keys));
    }
    std::uint32_t id = ev.id;
    state->events.push_back(std::move(ev));
    lua_pushnumber(L, id);
    return native_ok(L, 1);
  };
}

// Answers true whether or not a record was found, so a script can delete an event that has already
// fired and gone.
NativeBody delete_body(std::shared_ptr<EventState> state) {
  return [state](lua_State* L) -> int {
    auto id = read_guid(L, 1);
    if (id) {
      Borrow b(*state);
      if (state->stub_args) {
        // The kind has to be looked up before the record is erased below. An id that matches no
        // record is traced with "none".
        std::string kind = "none";
        for (const auto& e : state->events) {
          if (e.id == *id) {
            kind = e.kind;
            break;
          }
        }
        state->trace.push_back(kq::format("Delete {} ({})", *id, kind));
      }
      std::erase_if(state->events, [&](const EventRecord& e) { return e.id == *id; });
    }
    lua_pushboolean(L, 1);
    return native_ok(L, 1);
  };
}

// Only queues the event. The next dispatch_events takes the whole queue, so a post made by a
// running handler is seen one pump later.
NativeBody post_body(std::shared_ptr<EventState> state) {
  return [state](lua_State* L) -> int {
    if (auto name = read_string(L, 1)) {
      LuaRef data = LuaRef::at(L, state->lua.lock(), 2);
      Borrow b(*state);
      state->posted.push_back({*name, std::move(data)});
    }
    lua_pushboolean(L, 1);
    return native_ok(L, 1);
  };
}

// Calls the callbacks of one kind directly, without evaluating any condition, and returns how many
// ran. Arguments after the kind are passed on to each callback, behind its self table if it has
// one.
NativeBody fire_body(std::shared_ptr<EventState> state) {
  return [state](lua_State* L) -> int {
    if (lua_type(L, 1) != LUA_TSTRING) {
      lua_pushnumber(L, 0);
      return native_ok(L, 1);
    }
    std::string kind = *read_string(L, 1);
    std::vector<std::pair<LuaRef, LuaRef>> calls;
    {
      // Callbacks are copied out and one-shot records erased in this block, before any callback
      // runs. The borrow has then ended, and a callback that changes the event list cannot disturb
      // the loop over `calls`.
      Borrow b(*state);
      for (const auto& e : state->events) {
        if (e.kind == kind) calls.emplace_back(e.callback, e.self_table);
      }
      std::erase_if(state->events,
                    [&](const EventRecord& e) { return e.kind == kind && !e.persistent; });
    }
    // The arguments are kept in a table while the callbacks run: each call then needs room for
    // one copy of them only, so the most a script can pass still reaches every callback.
    const int nargs = lua_gettop(L) - 1;
    lua_createtable(L, nargs, 0);
    for (int i = 1; i <= nargs; ++i) {
      lua_pushvalue(L, i + 1);
      lua_rawseti(L, -2, i);
    }
    lua_replace(L, 2);
    // With three arguments the table is made at slot 5, moved to 2, and this drops the rest. With
    // none it is already at slot 2 and lua_replace pops it, so this puts nil there, which the
    // empty argument loop below does not read.
    lua_settop(L, 2);
    const int args = 2;
    int count = 0;
    for (const auto& [callback, self] : calls) {
      // Create stores its third argument without checking its type, so a record may hold something
      // that cannot be called. It is skipped and not counted.
      if (!callback.is_function()) continue;
      // The room covers the arguments plus two more slots, for the callback and its self table.
      if (auto room = check_stack(L, static_cast<std::size_t>(nargs) + 2, "too many arguments");
          !room)
        return native_fail(L, room.error());
      callback.push(L);
      int pushed = 0;
      if (!self.empty()) {
        self.push(L);
        ++pushed;
      }
      for (int i = 1; i <= nargs; ++i) lua_rawgeti(L, args, i);
      // The first error ends the loop and becomes this native's own error. The one-shot records of
      // the callbacks not yet called are already erased by then.
      if (auto r = pcall(L, pushed + nargs, 0); !r) return native_fail(L, r.error());
      ++count;
    }
    lua_pushnumber(L, count);
    return native_ok(L, 1);
  };
}

// Pushes one handler argument as the scripts see it.
void push_event_arg(lua_State* L, const EventArg& arg) {
  // Each alternative leaves one value on top of the stack, which deferred_handlers relies on when
  // it takes index -1.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) lua_pushnil(L);
        else if constexpr (std::is_same_v<T, GuidArg>) push_guid(L, v.guid);
        else if constexpr (std::is_same_v<T, double>) lua_pushnumber(L, v);
        else if constexpr (std::is_same_v<T, std::string>) push_string(L, v);
        else if constexpr (std::is_same_v<T, LuaRef>) v.push(L);
        else {
          // Only the guid list is left for this branch. Lua arrays start at 1, so the guids 7 and
          // 9 land at keys 1 and 2.
          lua_createtable(L, static_cast<int>(v.size()), 0);
          for (size_t i = 0; i < v.size(); ++i) {
            push_guid(L, v[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
          }
        }
      },
      arg);
}

// The dispatch's calls as queued handlers: the event's own table first, then its arguments, each
// a held value; an entry's id is its call's place in the list.
std::vector<DeferredHandler> deferred_handlers(lua_State* L, const std::shared_ptr<LuaAnchor>& anchor,
                                               const std::vector<FireCall>& calls) {
  std::vector<DeferredHandler> out;
  out.reserve(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const FireCall& call = calls[i];
    DeferredHandler h{static_cast<std::uint32_t>(i), call.callback, LuaRef{}, {}};
    if (!call.self_table.empty()) h.extra.push_back(call.self_table);
    for (const auto& arg : call.args) {
      // The guard sits inside the loop so that the stack falls back after each argument. The
      // pushed value lives on in the reference held by `h.extra`.
      StackGuard guard(L);
      push_event_arg(L, arg);
      h.extra.push_back(LuaRef::at(L, anchor, -1));
    }
    out.push_back(std::move(h));
  }
  return out;
}

}  // namespace

// On an error it returns before the global is set, so scripts do not see a half-built `Event`
// table.
std::expected<void, std::string> build_event_module(std::shared_ptr<EventState> state,
                                                    LuaParts& parts) {
  lua_State* L = parts.L();
  StackGuard guard(L);
  state->lua = parts.state->anchor();
  state->stub_args = parts.shared->stub_args;
  lua_newtable(L);
  int module = lua_gettop(L);
  for (const char* k : kKindConstants) {
    lua_pushstring(L, k);
    lua_setfield(L, module, k);
  }
  if (auto r = set_native(L, module, "Create", create_body(state, "Create", false)); !r) return r;
  if (auto r = set_native(L, module, "CreatePersistent", create_body(state, "CreatePersistent", true)); !r) {
    return r;
  }
  if (auto r = set_native(L, module, "Delete", delete_body(state)); !r) return r;
  if (auto r = set_native(L, module, "Post", post_body(state)); !r) return r;
  if (auto r = set_native(L, module, "__kq_fire", fire_body(state)); !r) return r;
  // `Event.AnyName` is the string "AnyName".
  constexpr std::string_view kIndex = "return function(_, key) return key end";
  lua_newtable(L);
  if (auto r = load_text_chunk(L, kIndex, "=kq-event-index"); !r) return r;
  if (auto r = pcall(L, 0, 1); !r) return r;
  // The loaded chunk returns the function, and that result is stored. Lua asks `__index` only for
  // absent keys, so the natives and constants set above are still found first.
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, module);
  lua_setglobal(L, "Event");
  return {};
}

// The host's counterpart of Event.Post, feeding the same queue. It borrows the state, so it must
// not be called while another borrow is held.
void post_script_event(EventState& state, std::string name, LuaRef data) {
  Borrow b(state);
  state.posted.push_back({std::move(name), std::move(data)});
}

// Decides what fires but calls no handler; the calls come back in the order the records were
// registered. The clock advances first, so conditions are evaluated at the new time.
std::vector<FireCall> dispatch_events(EventState& state, double step, lua_State* L,
                                      const EventWorld& world,
                                      const std::set<FilterMatch>& matches,
                                      const MinigameHandler* minigame) {
  Borrow b(state);
  state.clock += step;
  // Posted events last for one dispatch: those that match no record are dropped with this local
  // list. The positions in `matches` refer to this list too.
  auto posted = std::exchange(state.posted, {});
  auto events = std::exchange(state.events, {});
  std::vector<EventRecord> kept;
  std::vector<FireCall> calls;
  EvalContext ctx{L, world, state.clock, posted, matches, minigame};
  using Form = Evaluation::Form;
  for (auto& ev : events) {
    Evaluation e = evaluate_event(ev, ctx);
    std::vector<std::vector<EventArg>> queued;
    switch (e.form) {
      case Form::FireNow:
        if (e.condition) queued.push_back(std::move(e.args));
        break;
      case Form::Edge:
        // Fires only when the condition turns true. For a persistent event, false, true, true,
        // false, true fires at the second and fifth step.
        if (e.condition && !ev.latch) queued.push_back(std::move(e.args));
        ev.latch = e.condition;
        break;
      // The same edge rule kept per guid. If `seen` is {1, 2} and the condition now holds for 2
      // and 3, only 3 fires; 1 is forgotten and fires again when it returns.
      case Form::NewTrue: {
        std::set<std::uint32_t> now;
        for (auto& en : e.entries) {
          if (!en.condition) continue;
          now.insert(en.guid);
          if (!ev.seen.contains(en.guid)) queued.push_back(std::move(en.args));
        }
        ev.seen = std::move(now);
        break;
      }
      case Form::Change: {
        std::set<std::uint32_t> now;
        for (auto& en : e.entries) {
          if (en.condition) now.insert(en.guid);
          // Both directions fire, with "enter" or "exit" added as the last argument. With `seen`
          // {1, 2} and true entries 2 and 3, a false entry for 1 gives "exit" and 3 gives "enter".
          // A guid with no entry at all leaves `seen` without a call.
          if (en.condition != ev.seen.contains(en.guid) && L) {
            en.args.emplace_back(std::string(en.condition ? "enter" : "exit"));
            queued.push_back(std::move(en.args));
          }
        }
        ev.seen = std::move(now);
        break;
      }
      case Form::Seat: {
        std::set<std::uint32_t> now;
        bool any = e.mode.find('a') != std::string::npos;
        for (auto& en : e.entries) {
          if (en.condition) now.insert(en.guid);
          // A change is coded as one letter and fires if the mode holds that letter or an 'a'.
          // With mode "eo", a guid that turns true without `seat_flag` gives 'e' and fires, while
          // one with it gives 'i' and does not.
          char letter = 0;
          if (en.condition && !ev.seen.contains(en.guid)) letter = en.seat_flag ? 'i' : 'e';
          if (!en.condition && ev.seen.contains(en.guid)) letter = en.seat_flag ? 'o' : 'x';
          if (letter && (any || e.mode.find(letter) != std::string::npos)) {
            queued.push_back(std::move(en.args));
          }
        }
        ev.seen = std::move(now);
        break;
      }
      // The memo's outcome decides by itself what fires and when the record ends, so `persistent`
      // is not consulted and all results are called. The `continue` skips the common handling
      // below.
      case Form::Memo: {
        ev.memo = e.memo.memo;
        for (const auto& [name, number] : e.memo.results) {
          FireCall call{ev.callback, ev.kind, ev.self_table, {name}};
          if (number) call.args.emplace_back(*number);
          calls.push_back(std::move(call));
        }
        if (!e.memo.finished) kept.push_back(std::move(ev));
        continue;
      }
      case Form::Passive:
        break;
      case Form::Unhandled:
        // The insert succeeds only the first time a kind is met, so it is reported once, however
        // many records or steps follow.
        if (state.reported_unhandled.insert(ev.kind).second) state.new_unhandled.push_back(ev.kind);
        break;
    }
    if (queued.empty()) {
      kept.push_back(std::move(ev));
      continue;
    }
    // A one-shot event makes a single call even if several guids triggered in the same step; the
    // first entry wins.
    if (!ev.persistent && queued.size() > 1) queued.resize(1);
    for (auto& args : queued) calls.push_back({ev.callback, ev.kind, ev.self_table, std::move(args)});
    // A fired one-shot record is dropped simply by not being moved to `kept`.
    if (ev.persistent) {
      ev.since = state.clock;
      kept.push_back(std::move(ev));
    }
  }
  // Events created while the dispatch ran cannot exist (no Lua runs), so the kept list is whole.
  state.events = std::move(kept);
  return calls;
}

// A failing filter or handler adds an error to the result and the others still run. If the Lua
// state is gone, the clock and the records still advance, but no filter or handler is called.
std::vector<PumpError> pump_events(EventState& state, double step, const EventWorld& world,
                                   const MinigameHandler* minigame) {
  auto anchor = state.lua.lock();
  lua_State* L = anchor ? anchor->L : nullptr;
  std::vector<PumpError> filter_errors;
  std::set<FilterMatch> matches;
  if (L) {
    std::vector<std::pair<std::string, LuaRef>> filters;
    std::vector<PostedEvent> posted;
    {
      Borrow b(state);
      StackGuard guard(L);
      for (const auto& ev : state.events) {
        if (ev.kind != "ScriptEvent") continue;
        ev.params.push(L);
        if (lua_type(L, -1) == LUA_TTABLE) {
          // Raw reads keep metamethods of a script's table from running during the borrow. After
          // both reads the name is at -2 and the function at -1.
          lua_rawgeti(L, -1, 1);
          lua_rawgeti(L, -2, 2);
          if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
            filters.emplace_back(*read_string(L, -2), LuaRef::at(L, anchor, -1));
          }
          lua_pop(L, 2);
        }
        lua_pop(L, 1);
      }
      // The posted events are copied only for filters to read (they may post more).
      if (!filters.empty()) posted = state.posted;
    }
    for (const auto& [name, filter] : filters) {
      // Events that filters post are appended to the state's queue behind the copied ones, so
      // position `i` means the same event here and in dispatch_events. The added ones have not
      // been through any filter in this pump.
      for (std::size_t i = 0; i < posted.size(); ++i) {
        if (posted[i].name != name) continue;
        StackGuard guard(L);
        filter.push(L);
        // Taken before the call, which removes the function from the stack. This pointer and the
        // post's position form the key that is looked up in `matches`.
        const void* identity = lua_topointer(L, -1);
        posted[i].data.push(L);
        if (auto r = pcall(L, 1, 1); !r) {
          filter_errors.push_back({"ScriptEvent " + name + " filter", r.error()});
          continue;
        }
        if (lua_toboolean(L, -1)) matches.insert({identity, i});
      }
    }
  }
  auto calls = dispatch_events(state, step, L, world, matches, minigame);
  std::vector<PumpError> errors = std::move(filter_errors);
  if (L) {
    // The dispatch has released the state by now, so handlers may register events; those are first
    // evaluated in the next pump.
    for (auto& outcome : call_deferred_handlers(L, deferred_handlers(L, anchor, calls))) {
      if (!outcome.result) errors.push_back({calls[outcome.id].label, std::move(outcome.result.error())});
    }
  }
  return errors;
}

// Gives one text per record, such as "TimerRelative{1}". Once the Lua state is gone the braces
// stay empty, as the keys cannot be read.
std::vector<std::string> describe_events(EventState& state) {
  std::vector<std::string> out;
  auto anchor = state.lua.lock();
  lua_State* L = anchor ? anchor->L : nullptr;
  Borrow b(state);
  for (const auto& ev : state.events) {
    std::string keys;
    if (L) {
      StackGuard guard(L);
      ev.params.push(L);
      keys = param_keys(L, -1);
    }
    out.push_back(ev.kind + "{" + keys + "}");
  }
  return out;
}

std::vector<std::uint32_t> collect_visibility_watch_ids(EventState& state, const EventWorld& world) {
  std::vector<std::uint32_t> out;
  auto anchor = state.lua.lock();
  lua_State* L = anchor ? anchor->L : nullptr;
  if (!L) return out;
  Borrow b(state);
  for (const auto& ev : state.events) {
    if (ev.kind != "ObjectIsVisible") continue;
    StackGuard guard(L);
    ev.params.push(L);
    auto ids = read_object_filter(L, -1, 1, world);
    out.insert(out.end(), ids.begin(), ids.end());
  }
  // Several events may watch the same object, and std::unique removes only neighbouring repeats,
  // so the ids are sorted first: 7, 3, 7 becomes 3, 7.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace kq::game
