#pragma once
// The stack machine over one byte range of an action block.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/flash/avm1/interpreter.hpp"
#include "kq-core/numeric.hpp"
#include "kq-assets/flash/avm1/members.hpp"
#include "kq-assets/flash/avm1/value_stack.hpp"

namespace kq::assets::flash::avm1 {

ScriptValue run_actions(Interpreter& in, Player& p, const ActionBytes& code, uint32_t start,
                        uint32_t end, Activation& act);
// The same for a caller that holds `code` (the link itself, not only the bytes) for the whole
// run: a call's function holds its body, so the run takes no hold of its own.
ScriptValue run_held_actions(Interpreter& in, Player& p, const ActionBytes& code, uint32_t start,
                             uint32_t end, Activation& act);

inline constexpr const char* kBudgetLine = "script stopped: too long";
inline constexpr const char* kStretchLine = "scripts stopped: the frame's scripts ran too long";

// What one action handler sees: the run's stack and position, and how it ends.
struct ActionContext {
  // Each member set from its argument: made as an aggregate, the context is first cleared as a
  // block, on every call the loop runs.
  ActionContext(Interpreter& in, Player& p, Activation& act, const ActionBytes& code, uint32_t end,
                ValueStack& stack, std::vector<uint32_t>& with_list, uint8_t op,
                std::span<const uint8_t> operands, uint32_t pc, uint32_t next,
                bool finished = false, ScriptValue result = {},
                Interpreter::PushTexts* push_texts = nullptr)
      : in(in),
        p(p),
        act(act),
        code(code),
        end(end),
        stack(stack),
        with_list(with_list),
        op(op),
        operands(operands),
        pc(pc),
        next(next),
        finished(finished),
        result(std::move(result)),
        push_texts(push_texts) {}

  Interpreter& in;
  Player& p;
  Activation& act;
  const ActionBytes& code;
  uint32_t end;
  ValueStack& stack;
  std::vector<uint32_t>& with_list;
  uint8_t op;
  std::span<const uint8_t> operands;
  uint32_t pc;
  uint32_t next;
  bool finished = false;  // the run ends with `result`
  ScriptValue result;
  Interpreter::PushTexts* push_texts = nullptr;  // this buffer's decoded push texts
  // The step the loop runs the action at `pc` from, which keeps what its name found last;
  // none when the action runs without one (its operands cut by the run's end, or a handler
  // called on its own), when nothing is remembered.
  Interpreter::PushTexts::Step* step = nullptr;

  ScriptValue pop() {
    if (stack.empty()) return {};
    ScriptValue v = std::move(stack.back());
    stack.pop_back();
    return v;
  }
  void push(ScriptValue v) { stack.push_back(std::move(v)); }
  void finish(ScriptValue v = {}) {
    finished = true;
    result = std::move(v);
  }
  // Pops a count and then up to that many values (the first popped first).
  std::vector<ScriptValue> pop_arguments();
  // The values of a count already popped, into `args`.
  void pop_counted(double n, std::vector<ScriptValue>& args);
  // Counts `n` entries of a record (constant-pool strings, function parameters) against the
  // action budget as the loop counts actions. False, with the run finished and the budget
  // line written, when they do not all fit.
  bool count_entries(uint64_t n);
};

using ActionHandler = void (*)(ActionContext&);

// A plain function's call run inside its caller's action loop rather than in a run of its
// own: the body's stack, with list and context, and the caller's run as it goes on after.
struct LoopCall {
  LocalRef<const ScriptFunction> function;  // holds the body for the call
  ValueStack stack;
  std::vector<uint32_t> with_list;
  std::optional<ActionContext> context;
  // The caller's run, and where it goes on: the action after the call, that action's step
  // when known, and the end of its innermost with block.
  ActionContext* caller_context = nullptr;
  uint32_t next = 0;
  Interpreter::PushTexts::Step* next_step = nullptr;
  uint32_t with_end = 0;
};

// What this action's name found last time, when the name text is the same (see
// PushTexts::NameSite), else none.
[[gnu::always_inline]] inline const Interpreter::PushTexts::NameSite* site_here(const ActionContext& c,
                                                         const SharedText& name) {
  if (!c.step) return nullptr;
  const Interpreter::PushTexts::NameSite& site = c.step->site;
  return site.name.get() == name.get() ? &site : nullptr;
}

// The entry of `o` this action's name found last time, when `o` still holds it there, else
// none; and the way to remember the entry `found` of `o`, which the name answered in `o`'s
// own entries. Inline: every name action of a loop asks on every pass.
[[gnu::always_inline]] inline ScriptValue* remembered_entry(const ActionContext& c, ScriptObject& o, const SharedText& name) {
  const Interpreter::PushTexts::NameSite* site = site_here(c, name);
  if (!site || site->parameter) return nullptr;
  std::vector<Property>& entries = o.properties.entries;
  if (!holds_index(entries, site->index) || entries[site->index].key.get() != site->key.get()) return nullptr;
  return &entries[site->index].value;
}
void remember_entry(ActionContext& c, const ScriptObject& o, const SharedText& name,
                    const ScriptValue* found);
// The variable look-up of find_variable, remembering what answered when the answer can be
// taken again (see find_variable_here).
const ScriptValue* find_variable_remembered(ActionContext& c, const SharedText& name, ScriptValue& made);
// Whether a clip object's display object is live and not a text field, kept in the object
// when so (see ScriptObject::clip_not_text_field).
inline bool clip_seen_not_text_field(const Player& p, ScriptObject& clip) {
  const DisplayObject* o = p.live(clip.clip);
  if (!o) return true;
  if (o->kind == DisplayKind::EditText) return false;
  clip.clip_not_text_field = true;
  return true;
}
// The value this action's variable name answered with last time, when it still would: the
// entry of the head of the scope chain (or the parameter of a call whose locals are in slots),
// else none.
[[gnu::always_inline]] inline const ScriptValue* remembered_variable(ActionContext& c,
                                                                     const SharedText& name) {
  const Activation& act = c.act;
  if (const ScriptFunction* f = act.slots.function) {
    // The same text answers the same way up to the slots (a path, a special name), and the
    // parameter's own name text stands for this function's parameter at that place.
    const Interpreter::PushTexts::NameSite* site = site_here(c, name);
    if (site && site->parameter && site->index < f->parameters.size() &&
        f->parameters[site->index].name.get() == site->key.get())
      return &c.act.slots.parameters[site->index];
  } else if (act.scope) {
    ScriptObject& head = *act.scope->object;
    // Only plain names are remembered: they are looked up in the chain's objects alone, and
    // a clip answers them from its own entries unless it is a text field.
    if (const ScriptValue* v = remembered_entry(c, head, name)) {
      if (head.kind != ObjectKind::Clip) return v;
      // may_read_clip_property, the name's part known from the site.
      const Interpreter::PushTexts::NameSite& site = c.step->site;
      if (site.special_read) {
        if (name->empty()) return v;
      } else if (head.clip_not_text_field || clip_seen_not_text_field(c.p, head)) {
        return v;
      }
    }
  }
  return nullptr;
}
// A variable read by name for this action, as find_variable answers it: the remembered value
// when there is one, else the look-up.
inline const ScriptValue* find_variable_here(ActionContext& c, const SharedText& name,
                                             ScriptValue& made) {
  if (const ScriptValue* v = remembered_variable(c, name)) return v;
  return find_variable_remembered(c, name, made);
}

// sets_own_property of the name whose remembered entry was just found, its name's part known
// from the site.
[[gnu::always_inline]] inline bool sets_own_property_here(const ActionContext& c,
                                                          const ScriptObject& o) {
  if (o.kind == ObjectKind::Array) return false;
  return o.kind != ObjectKind::Clip || !c.step->site.clip_property_name;
}

// SetVariable of a name text, and SetMember of a name text over an object, when the entry
// the name set last time is still where a set would write it (the head of the scope chain's,
// the object's own): written in place and the values taken off, true; else nothing done.
// The object stays held by its slot meanwhile.
[[gnu::always_inline]] inline bool set_remembered_variable(ActionContext& c) {
  ValueStack& stack = c.stack;
  const size_t size = stack.size();
  if (size < 2 || !stack[size - 2].is_string() || c.act.slots.function || !c.act.scope) return false;
  ScriptObject& head = *c.act.scope->object;
  const SharedText& name = stack[size - 2].as_text();
  ScriptValue* slot = remembered_entry(c, head, name);
  if (!slot || (&head != c.in.global.get() && !sets_own_property_here(c, head))) return false;
  *slot = std::move(stack[size - 1]);
  stack.pop_back();
  stack.pop_back();
  return true;
}
[[gnu::always_inline]] inline bool set_remembered_member(ActionContext& c) {
  ValueStack& stack = c.stack;
  const size_t size = stack.size();
  if (size < 3 || !stack[size - 2].is_string() || !stack[size - 3].is_object()) return false;
  ScriptObject& o = *stack[size - 3].as_object();
  const SharedText& name = stack[size - 2].as_text();
  ScriptValue* slot = remembered_entry(c, o, name);
  if (!slot || !sets_own_property_here(c, o)) return false;
  *slot = std::move(stack[size - 1]);
  stack.pop_back();
  stack.pop_back();
  stack.pop_back();
  return true;
}

// GetVariable of a name text into `into` (the name's own slot). Nothing a look-up does
// touches the run's stack.
void read_variable(ActionContext& c, const SharedText& name, ScriptValue& into);
// The same pushed, when the value the name answered last time still stands: the loop's quick
// form, which needs nothing written back first; false, with nothing done, otherwise.
[[gnu::always_inline]] inline bool push_remembered_variable(ActionContext& c,
                                                            const SharedText& name) {
  const ScriptValue* v = remembered_variable(c, name);
  if (!v) return false;
  if (v->is_undefined() && c.in.trace) c.in.messages.push_back(*name + " is undefined");
  if (v->is_number()) c.stack.emplace_back(v->as_number());
  else c.stack.push_back(*v);
  return true;
}

// GetMember of a name text over an object that answers from its own entries, when the entry
// the name found last time is still there: the member's value into the object's slot; false,
// with nothing done, otherwise (read_member answers).
[[gnu::always_inline]] inline bool read_remembered_member(ActionContext& c, ScriptValue& object,
                                                          const SharedText& name) {
  if (!object.is_object()) return false;
  ScriptObject& o = *object.as_object();
  if (o.kind == ObjectKind::Array || o.kind == ObjectKind::Clip) return false;
  const ScriptValue* found = remembered_entry(c, o, name);
  if (!found) return false;
  if (found->is_number()) {
    object = ScriptValue(found->as_number());
    return true;
  }
  if (c.in.trace && found->is_undefined()) return false;  // read_member writes the line
  // Copied before the object's slot is written: the slot may hold the last link to it.
  ScriptValue v = *found;
  object = std::move(v);
  return true;
}

}  // namespace kq::assets::flash::avm1
