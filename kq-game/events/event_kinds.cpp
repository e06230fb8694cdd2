/*
 * Turns one event record into an Evaluation: a form that says how to read the result, a condition
 * or per-object entries, and the arguments to pass on. evaluate_event picks a branch by the kind
 * string, opens the event's Lua table through Params, and asks EventWorld about the objects the
 * parameters select. Kinds that watch a state answer with an edge condition or with entries, while
 * others scan the world's logs or the posted list for a fitting record and answer with a fire-now
 * result. Of the helpers here, object_death alone changes the record, filling `seen` and setting
 * `primed` on its first run.
 */
#include "kq-game/events/event_kinds.hpp"

#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/watch_routines.hpp"

namespace kq::game {

namespace {

using Form = Evaluation::Form;

// Positional parameters of an event, read raw from its table (no Lua code runs).
class Params {
 public:
  // Keeps the table on the Lua stack at index_ for this object's whole life, so each reader must
  // pop what it pushes. With no state, or a value that is not a table, ok_ stays false and the
  // readers give empty results.
  Params(lua_State* L, const LuaRef& params) : L_(L) {
    if (L_) {
      params.push(L_);
      index_ = lua_gettop(L_);
      ok_ = lua_type(L_, index_) == LUA_TTABLE;
    }
  }
  ~Params() {
    // Cuts the stack back to just below the table, dropping whatever was pushed since. Two Params
    // on one state must therefore end in reverse order of creation.
    if (L_) lua_settop(L_, index_ - 1);
  }
  bool ok() const { return ok_; }
  int type(int n) const {
    if (!ok_) return LUA_TNONE;
    lua_rawgeti(L_, index_, n);
    int t = lua_type(L_, -1);
    lua_pop(L_, 1);
    return t;
  }
  std::optional<std::uint32_t> guid(int n) const { return read(n, [&] { return read_guid(L_, -1); }); }
  std::optional<std::string> string(int n) const { return read(n, [&] { return read_string(L_, -1); }); }
  std::optional<double> number(int n) const { return read(n, [&] { return read_number(L_, -1); }); }
  std::optional<std::string> text_lower(int n) const {
    if (!ok_) return std::nullopt;
    return param_text_lower(L_, index_, n);
  }
  std::optional<bool> boolean(int n) const {
    return read(n, [&]() -> std::optional<bool> {
      if (lua_type(L_, -1) != LUA_TBOOLEAN) return std::nullopt;
      return lua_toboolean(L_, -1) != 0;
    });
  }
  std::vector<std::uint32_t> filter(int n, const EventWorld& world) const {
    if (!ok_) return {};
    return read_object_filter(L_, index_, n, world);
  }
  // The raw value as a held reference.
  LuaRef ref(int n, const std::shared_ptr<LuaAnchor>& anchor) const {
    if (!ok_) return {};
    lua_rawgeti(L_, index_, n);
    LuaRef r = LuaRef::at(L_, anchor, -1);
    lua_pop(L_, 1);
    return r;
  }
  // The value's identity as an address, without holding a reference to it. Values that have no
  // address, such as numbers, give null.
  const void* pointer(int n) const {
    if (!ok_) return nullptr;
    lua_rawgeti(L_, index_, n);
    const void* p = lua_topointer(L_, -1);
    lua_pop(L_, 1);
    return p;
  }
  // The "label" field of a filter table, when it is a string.
  std::optional<std::string> label_field(int n) const {
    if (!ok_) return std::nullopt;
    lua_rawgeti(L_, index_, n);
    std::optional<std::string> out;
    // The type test comes first because lua_rawget needs a table below the key.
    if (lua_type(L_, -1) == LUA_TTABLE) {
      lua_pushliteral(L_, "label");
      lua_rawget(L_, -2);
      out = read_string(L_, -1);
      lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    return out;
  }
  lua_State* L() const { return L_; }

 private:
  // Pushes parameter n, lets f inspect it at index -1, then pops it. f must leave the stack level
  // unchanged and return an optional, since an unreadable table is reported as nullopt.
  template <class F>
  auto read(int n, F f) const -> decltype(f()) {
    if (!ok_) return std::nullopt;
    lua_rawgeti(L_, index_, n);
    auto out = f();
    lua_pop(L_, 1);
    return out;
  }
  lua_State* L_;
  int index_ = 0;
  bool ok_ = false;
};

Evaluation fire_now(bool fire, std::vector<EventArg> args = {}) {
  Evaluation e;
  e.form = Form::FireNow;
  e.condition = fire;
  e.args = std::move(args);
  return e;
}

Evaluation edge(bool condition, std::vector<EventArg> args = {}) {
  Evaluation e;
  e.form = Form::Edge;
  e.condition = condition;
  e.args = std::move(args);
  return e;
}

// Whether a logged record is new enough for the event. With `since` at 10.0, a record stamped
// exactly 10.0 counts for a one-shot event but not for a persistent one, which needs a later time.
bool recent(double time, const EventRecord& ev) {
  return ev.persistent ? time > ev.since : time >= ev.since;
}

bool passive_kind(const std::string& kind) {
  return kind.starts_with("Gui") || kind == "TogglePDA" || kind == "ShowSaveIcon" ||
         kind == "HideSaveIcon" || kind == "PlayerCashChanged";
}

// Parameter 3 is the threshold and parameter 2 the direction: exactly ">" means above, and
// anything else, even a missing value, means below. The first object that qualifies ends the
// search and is the only one reported.
Evaluation object_health(const Params& p, const EventWorld& w) {
  auto threshold = p.number(3);
  if (!threshold) return edge(false);
  bool above = p.string(2) == std::optional<std::string>(">");
  for (auto g : p.filter(1, w)) {
    auto h = w.object_health(g);
    if (!h || static_cast<double>(*h) == *threshold) continue;
    double v = *h;
    // A health equal to the threshold was skipped above, so both directions are strict. NaN
    // compares false with everything, so it is named here to count as below.
    bool hit = above ? v > *threshold : (std::isnan(v) || v < *threshold);
    if (hit) return edge(true, {GuidArg{g}});
  }
  return edge(false);
}

// Parameters 1 and 2 select the watched and the reference objects, 3 the comparison, 4 the radius
// (0 if missing) and 6 the flat option. The distance work is left to guids_near_targets.
Evaluation object_proximity(const Params& p, const EventWorld& w) {
  auto watched = p.filter(1, w);
  auto refs = p.filter(2, w);
  double radius = p.number(4).value_or(0);
  auto cmp = p.text_lower(3);
  bool farther = cmp && cmp->starts_with(">");
  bool flat = p.boolean(6) == std::optional<bool>(true);
  auto qualifying = guids_near_targets(watched, refs, w, radius, farther, flat);
  if (qualifying.empty()) return edge(false);
  int t = p.type(1);
  auto first = p.string(1);
  // The shape of the argument follows how the watched objects were given. "hero" or a plain guid
  // yields one guid, while a label, a name or a filter table yields the whole list, even when it
  // holds one object.
  if ((first && kq::ascii_iequals(*first, "hero")) || (t != LUA_TTABLE && t != LUA_TSTRING)) {
    return edge(true, {GuidArg{qualifying.front()}});
  }
  if (!p.L()) return edge(false);
  return edge(true, {qualifying});
}

// In "any" mode this returns one entry per object with its present side, using `seen` for unknown
// answers. In the other modes it is an edge on the first object found on the wanted side. A name
// that resolves to nothing leaves the boundary unset, and parameter 2 is then not tried as a guid.
Evaluation boundary(const EventRecord& ev, const Params& p, const EventWorld& w) {
  std::optional<std::uint32_t> b;
  if (auto name = p.string(2)) b = w.object_by_name(*name);
  else b = p.guid(2);
  auto mode = p.string(3);
  bool any = mode == std::optional<std::string>("any");
  if (any) {
    Evaluation e;
    e.form = Form::Change;
    if (!b) return e;
    for (auto g : p.filter(1, w)) {
      int test = w.inside_boundary(g, *b);
      // An unknown answer is ignored: the object keeps the side it was last seen on.
      bool in = test == 2 ? ev.seen.contains(g) : test == 1;
      e.entries.push_back({g, in, false, {GuidArg{g}, GuidArg{*b}}});
    }
    return e;
  }
  if (!b) return edge(false);
  // Only "exit" asks for outside; a missing or unfamiliar mode is treated as entering. An unknown
  // answer (2) satisfies neither side.
  int want = mode == std::optional<std::string>("exit") ? 0 : 1;
  for (auto g : p.filter(1, w)) {
    int test = w.inside_boundary(g, *b);
    if (test == 2) continue;
    if (test == want) return edge(true, {GuidArg{g}, GuidArg{*b}});
  }
  return edge(false);
}

// Builds a test for acceptable vehicles from parameter 2, then applies it to the current vehicle
// of each object selected by parameter 1. A missing value or guid 0 leaves the first test in
// place, so any vehicle will do.
Evaluation object_in_seat(const Params& p, const EventWorld& w) {
  Evaluation e;
  e.form = Form::Seat;
  std::function<bool(std::uint32_t)> accepts = [](std::uint32_t) { return true; };
  int t = p.type(2);
  if (t == LUA_TSTRING) {
    auto named = p.filter(2, w);
    if (!named.empty()) {
      accepts = [named](std::uint32_t v) { return std::find(named.begin(), named.end(), v) != named.end(); };
    } else {
      std::string expr = *p.string(2);
      // Reached when the text selects no object by label or by name. The expression is then tested
      // against each vehicle's own hashes, which include its name as well as its labels, so a name
      // combined with a label can match here. The text is copied into the closure because expr
      // ends with this block.
      accepts = [expr, &w](std::uint32_t v) { return tag_expression_match(expr, w.name_hashes(v)); };
    }
  } else if (auto g = p.guid(2); g && *g != 0) {
    accepts = [g](std::uint32_t v) { return v == *g; };
  }
  auto mode = p.string(4);
  if (!mode || *mode == "enter") e.mode = "ei";
  else if (*mode == "exit") e.mode = "xo";
  else e.mode = *mode;
  for (auto g : p.filter(1, w)) {
    auto v = w.object_vehicle(g);
    bool matching = v && accepts(*v);
    // Objects without an accepted vehicle still get an entry, with a false condition and vehicle
    // guid 0, so every selected object's state is reported.
    e.entries.push_back({g, matching, w.seat_flag(g), {GuidArg{g}, GuidArg{matching ? *v : 0u}}});
  }
  return e;
}

// Parameter 1 is the cargo, 2 an optional carrier, and 3 the direction, where "detach" in any
// letter case waits for release and anything else for attachment.
Evaluation object_winched(const Params& p, const EventWorld& w) {
  auto cargo = p.guid(1);
  if (!cargo) return edge(false);
  auto dir = p.string(3);
  bool detach = dir && kq::ascii_iequals(*dir, "detach");
  auto carrier = p.guid(2);
  std::vector<EventArg> args{GuidArg{*cargo}};
  // The argument is the carrier named by the event, not the one found by winch_state; without a
  // named carrier only the cargo is passed.
  if (carrier) args.emplace_back(GuidArg{*carrier});
  auto [state, c] = w.winch_state(*cargo);
  bool cond = false;
  // State 2, unknown, matches neither branch and leaves the condition false for both directions. A
  // named carrier matters only for attachment; detaching looks at the cargo alone.
  if (state == 0) cond = detach;
  else if (state == 1) cond = !detach && (!carrier || *carrier == c);
  return edge(cond, std::move(args));
}

// Gives one entry per selected object, true when it is not alive. An object missing from the
// world's table counts as not alive too, so a guid that was never registered reads as dead.
Evaluation object_death(EventRecord& ev, const Params& p, const EventWorld& w) {
  Evaluation e;
  e.form = Form::NewTrue;
  auto guids = p.filter(1, w);
  for (auto g : guids) e.entries.push_back({g, !w.object_alive(g), false, {GuidArg{g}}});
  // On the first readable evaluation, objects that are already dead and were found through a label
  // go into `seen`. If a label covers three objects and one is dead at that moment, `seen` starts
  // with that one guid. Objects picked by guid, by name or as "hero" are not put there.
  if (!ev.primed) {
    std::vector<std::uint32_t> labelled;
    if (auto label = p.label_field(1)) labelled = w.objects_by_label(*label);
    else if (auto s = p.string(1); s && !kq::ascii_iequals(*s, "hero")) labelled = w.objects_by_label(*s);
    ev.seen.clear();
    for (const auto& en : e.entries) {
      // The entries are the starting point, so an object removed by the filter's `ex` field stays
      // out of `seen` even if it carries the label.
      if (en.condition && std::find(labelled.begin(), labelled.end(), en.guid) != labelled.end()) {
        ev.seen.insert(en.guid);
      }
    }
    ev.primed = true;
  }
  return e;
}

}  // namespace

Evaluation evaluate_event(EventRecord& ev, const EvalContext& ctx) {
  const std::string& k = ev.kind;
  const EventWorld& w = ctx.world;
  if (k == "TimerAbsolute" || k == "ObjectDamage") {
    Evaluation e;
    e.form = Form::Unhandled;
    return e;
  }
  if (k == "Minigame") {
    // Without a usable handler the default Evaluation is returned, whose form is Passive.
    if (!ctx.minigame || !*ctx.minigame) return Evaluation{};
    Evaluation e;
    e.form = Form::Memo;
    e.memo = (*ctx.minigame)(ctx.L, ev, ctx.clock, w);
    return e;
  }
  // Must stay ahead of the passive_kind test, which would take every kind that starts with "Gui".
  // The argument is the time elapsed since `since`.
  if (k == "GuiUpdate" || k == "GuiGameTimer") return fire_now(true, {ctx.clock - ev.since});

  // Gate for the branches below. A new kind needs both an entry here and its own branch: without
  // the entry it ends as Passive or Unhandled, and without the branch it falls through to the
  // ScriptEvent code at the end.
  static const std::set<std::string> kHandled = {
      "TimerRelative", "ObjectDeath", "ObjectDelete", "ObjectIsReady", "ObjectHibernation",
      "ObjectIsVisible", "ObjectHealth", "ObjectProximity", "Boundary", "ObjectInSeat",
      "ObjectWinched", "GameStateChange", "HumanActionComplete", "Player", "Button",
      "ContextAction", "HumanStateTransition", "AnimationEvent", "ScriptEvent"};
  if (!kHandled.contains(k)) {
    Evaluation e;
    e.form = passive_kind(k) ? Form::Passive : Form::Unhandled;
    return e;
  }

  Params p(ctx.L, ev.params);
  // Used only when the parameters cannot be read, so that a false result still has the form that
  // the kind's own branch would give.
  bool edge_kind = k != "TimerRelative" && k != "Button" && k != "ContextAction" &&
                   k != "HumanStateTransition" && k != "AnimationEvent" && k != "ScriptEvent";
  if (!p.ok()) {
    // Unreadable parameters: nothing fires at this pump; the per-object sets keep their state.
    if (k == "ObjectDeath" || k == "ObjectInSeat" || k == "Boundary") {
      Evaluation e;
      e.form = Form::Passive;
      return e;
    }
    return edge_kind ? edge(false) : fire_now(false);
  }

  if (k == "TimerRelative") {
    auto delay = p.number(1);
    // With `since` at 12 and a delay of 5, this is true from clock 17 onwards. A delay that is not
    // a number never fires.
    return fire_now(delay && ctx.clock - ev.since >= *delay);
  }
  if (k == "ObjectDeath") return object_death(ev, p, w);
  if (k == "ObjectDelete") {
    auto g = p.guid(1);
    if (!g) return edge(false);
    // No position stands for no object, so the condition also holds for a guid the world has never
    // known.
    return edge(!w.object_position(*g), {GuidArg{*g}});
  }
  if (k == "ObjectIsReady" || k == "ObjectHibernation") {
    auto g = p.guid(1);
    if (!g) return edge(false);
    auto text = p.string(2);
    // Parameter 2 picks the direction for both kinds; the kind's own name plays no part. With a
    // text such as "hibernated" the condition holds while the object is not ready, which includes
    // an unknown object.
    bool hibernating = text && text->size() >= 8 && text->starts_with("hibernat");
    return edge(w.object_ready(*g) != hibernating, {GuidArg{*g}});
  }
  if (k == "ObjectIsVisible") {
    for (auto g : p.filter(1, w)) {
      // Compared with 1 because object_visible also returns 2 when there is no view to judge by,
      // and that must not count as seen.
      if (w.object_visible(g) == 1) return edge(true, {GuidArg{g}});
    }
    return edge(false);
  }
  if (k == "ObjectHealth") return object_health(p, w);
  if (k == "ObjectProximity") return object_proximity(p, w);
  if (k == "Boundary") return boundary(ev, p, w);
  if (k == "ObjectInSeat") return object_in_seat(p, w);
  if (k == "ObjectWinched") return object_winched(p, w);
  if (k == "GameStateChange") {
    auto name = p.string(1);
    if (!name) return edge(false);
    auto current = w.game_state_name();
    // With no current state `same` is false, so an "exit" event's condition is then met.
    bool same = current && kq::ascii_iequals(*current, *name);
    bool exit = p.string(2) == std::optional<std::string>("exit");
    std::vector<EventArg> args{*name};
    if (auto second = p.string(2)) args.emplace_back(*second);
    else args.emplace_back(std::monostate{});
    return edge(same != exit, std::move(args));
  }
  if (k == "HumanActionComplete") {
    auto g = p.guid(1);
    return edge(g && w.action_complete(*g));
  }
  if (k == "Player") {
    auto player = w.player_guid();
    if (!player) return edge(false);
    bool in_vehicle = w.object_vehicle(*player).has_value();
    auto what = p.string(2);
    bool base;
    // Parameter 2 must be exactly "vehicle" or "human"; any other value gives a false condition
    // even with "exit", because the function returns before the inversion.
    if (what == std::optional<std::string>("vehicle")) base = in_vehicle;
    else if (what == std::optional<std::string>("human")) base = !in_vehicle;
    else return edge(false);
    return edge(p.string(3) == std::optional<std::string>("exit") ? !base : base);
  }
  if (k == "Button") {
    auto name = p.string(2);
    if (!name) return fire_now(false);
    for (const auto& press : w.button_presses()) {
      if (recent(press.time, ev) && press.button == *name) return fire_now(true);
    }
    return fire_now(false);
  }
  if (k == "ContextAction") {
    auto guids = p.filter(2, w);
    for (const auto& a : w.context_actions()) {
      // The record must be recent and its object selected by parameter 2. The first such record in
      // log order wins, and later ones are not reported in this evaluation.
      if (!recent(a.time, ev) || std::find(guids.begin(), guids.end(), a.guid) == guids.end()) continue;
      std::vector<EventArg> args{GuidArg{a.guid}};
      if (auto player = w.player_guid()) args.emplace_back(GuidArg{*player});
      return fire_now(true, std::move(args));
    }
    return fire_now(false);
  }
  if (k == "HumanStateTransition") {
    auto from = p.string(2), to = p.string(3);
    if (!from || !to) return fire_now(false);
    auto guids = p.filter(1, w);
    for (const auto& t : w.state_transitions()) {
      if (!recent(t.time, ev) || std::find(guids.begin(), guids.end(), t.guid) == guids.end()) continue;
      // Both patterns must hold for the same record. From "walk.*" to "*" accepts a change from
      // "walk.fast" to any state.
      if (state_pattern_match(*from, t.from) && state_pattern_match(*to, t.to)) {
        return fire_now(true, {GuidArg{t.guid}});
      }
    }
    return fire_now(false);
  }
  if (k == "AnimationEvent") {
    auto name = p.string(2);
    if (!name) return fire_now(false);
    auto only = p.guid(1);
    // Guid 0 means no restriction, the same as a parameter that is not a guid at all.
    if (only && *only == 0) only.reset();
    for (const auto& a : w.animation_events()) {
      if (!recent(a.time, ev) || (only && a.guid != *only)) continue;
      if (kq::ascii_iequals(a.name, *name)) return fire_now(true);
    }
    return fire_now(false);
  }
  // ScriptEvent
  auto name = p.string(1);
  if (!name) return fire_now(false);
  // The filter function is not called here. Its results are looked up in ctx.matches by the
  // function's address and the posting's index, so that set must be built against this same
  // `posted` order.
  bool filtered = p.type(2) == LUA_TFUNCTION;
  const void* filter = filtered ? p.pointer(2) : nullptr;
  for (std::size_t i = 0; i < ctx.posted.size(); ++i) {
    if (ctx.posted[i].name != *name) continue;
    if (filtered && !ctx.matches.contains(FilterMatch{filter, i})) continue;
    return fire_now(true, {ctx.posted[i].data});
  }
  return fire_now(false);
}

}  // namespace kq::game
