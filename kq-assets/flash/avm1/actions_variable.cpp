// Variables, members, clip properties by number, target paths and enumeration.
#include "kq-assets/flash/avm1/actions.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// A property's position here is the number that scripts pass to GetProperty and SetProperty: 0 is
// _x, 7 is _visible, 21 is _ymouse. Moving an entry changes what existing scripts read and write.
// The bound of 22 in property_target has to match the size of this table.
constexpr const char* kPropertyNames[22] = {
    "_x",         "_y",           "_xscale",      "_yscale",   "_currentframe", "_totalframes",
    "_alpha",     "_visible",     "_width",       "_height",   "_rotation",     "_target",
    "_framesloaded", "_name",     "_droptarget",  "_url",      "_highquality",  "_focusrect",
    "_soundbuftime", "_quality",  "_xmouse",      "_ymouse"};

}  // namespace

// Pops a name and pushes the variable's value, or undefined. The short path needs a string on top;
// any other name goes through value_to_string, which may run script code, so it is popped first.
void action_get_variable(ActionContext& c) {
  // A name text on top is replaced by the value in place: no pop and push per read. Nothing
  // a lookup does touches this run's stack.
  if (!c.stack.empty() && c.stack.back().is_string()) {
    // One slot is both source and destination here: it holds the name going in and the value
    // coming out, so the stack keeps its height.
    ScriptValue& top = c.stack.back();
    read_variable(c, top.as_text(), top);
    return;
  }
  ScriptValue popped = c.pop();
  SharedText converted;
  if (!popped.is_string()) converted = value_to_string(c.in, c.p, popped);
  // `name` refers either to the converted text or to the string inside `popped`, so both locals
  // must outlive every use of it.
  const std::string& name = converted ? *converted : popped.as_string();
  ScriptValue v = get_variable(c.in, c.p, c.act, name);
  if (c.in.trace && v.is_undefined()) c.in.messages.push_back(name + " is undefined");
  c.push(std::move(v));
}

// Pops a value, then a name, and assigns to the first match in this order: the remembered entry, a
// path, a function's slot, the scope chain, the global object. With no match the variable is
// created on the target clip. Changing the order changes which of two variables with one name gets
// written.
[[gnu::flatten]] void action_set_variable(ActionContext& c) {
  if (set_remembered_variable(c)) return;
  ScriptValue v = c.pop();
  // A name text is its own string form.
  ScriptValue popped = c.pop();
  SharedText converted;
  if (!popped.is_string()) converted = value_to_string(c.in, c.p, popped);
  const std::string& name = converted ? *converted : popped.as_string();
  // The object of the first scope, and only outside functions. Entries are remembered for this
  // object alone; when `head` is null the comparisons below fail and nothing is remembered.
  ScriptObject* head = !c.act.slots.function && c.act.scope ? c.act.scope->object.get() : nullptr;
  // A name that holds a path goes straight to the object its first part leads to. The scopes are
  // not searched, and a failed path does not fall back to them.
  if (auto split = split_variable_path(name)) {
    ScriptValue target = eval_target_path(c.in, c.p, c.act, split->first);
    value_set_member(c.in, c.p, target, split->second, std::move(v));
    return;
  }
  if (c.act.slots.function) {
    if (ScriptValue* slot = find_slot_local(c.in, c.act, name)) {
      *slot = std::move(v);
      return;
    }
  }
  for (const Scope* s = c.act.scope_head(); s; s = s->parent.get()) {
    // The global object is left to the lookup after the loop, so the chain ends here even if
    // scopes follow.
    if (s->object == c.in.global) break;
    if (ScriptValue* slot = object_find_property(*s->object, name)) {
      // The set would find this same entry: write it here unless the object takes the name
      // itself (an array's length, a clip's property).
      if (sets_own_property(*s->object, name)) {
        if (s->object.get() == head && !converted) remember_entry(c, *head, popped.as_text(), slot);
        *slot = std::move(v);
      } else {
        value_set_member(c.in, c.p, ScriptValue(s->object), name, std::move(v));
      }
      return;
    }
  }
  // Reached when no nearer scope has the name. Only an existing global is written; a new name is
  // never added to the global object here.
  if (ScriptValue* slot = object_find_property(*c.in.global, name)) {
    if (head == c.in.global.get() && !converted) remember_entry(c, *head, popped.as_text(), slot);
    *slot = std::move(v);
    return;
  }
  // The name was found nowhere, so the clip that is the current target receives it as a new
  // member.
  value_set_member(c.in, c.p, ScriptValue(clip_object(c.in, c.act.target)), name, std::move(v));
}

// Declares a variable with a value. The value lies on top of the name, so it is popped first. If
// make_locals leaves no locals object, the variable lands on the target clip instead.
void action_define_local(ActionContext& c) {
  ScriptValue v = c.pop();
  std::string name = pop_string(c);
  make_locals(c.in, c.act);
  if (c.act.locals) object_set_property(*c.act.locals, name, std::move(v));
  else value_set_member(c.in, c.p, ScriptValue(clip_object(c.in, c.act.target)), name, std::move(v));
}

// Declares a variable without a value. An existing local keeps what it holds: after x = 5, a bare
// declaration of x leaves 5. Without a locals object nothing is written.
void action_define_local2(ActionContext& c) {
  std::string name = pop_string(c);
  make_locals(c.in, c.act);
  if (c.act.locals && !object_get_property(*c.act.locals, name))
    object_set_property(*c.act.locals, name, {});
}

// Pushes whether the property was removed, and false when the second value popped is no object.
// The name is converted in either case, which can run a toString.
void action_delete(ActionContext& c) {
  ScriptValue name = c.pop();
  ScriptValue object = c.pop();
  std::string n = *value_to_string(c.in, c.p, name);
  c.push(ScriptValue(object.is_object() && object_delete_property(*object.as_object(), n)));
}

// Tries only the object of the current scope: neither the parent scopes nor the target clip are
// searched, so a name living there answers false.
void action_delete2(ActionContext& c) {
  std::string n = pop_string(c);
  make_locals(c.in, c.act);
  c.push(ScriptValue(object_delete_property(*c.act.scope->object, n)));
}

// Replaces `object` with the value of its member `name`, undefined if there is none. The caller
// passes a stack slot as `object`, so everything that needs the old object, such as its text for
// the trace line, must happen before the assignment.
[[gnu::flatten]] void read_member(ActionContext& c, ScriptValue& object, const SharedText& name) {
  const std::string& n = *name;
  // An object that answers from its own entries and its prototypes alone: the entry found
  // last time, or the walk.
  if (object.is_object() && object.as_object()->kind != ObjectKind::Array &&
      object.as_object()->kind != ObjectKind::Clip) {
    ScriptObject& o = *object.as_object();
    const ScriptValue* found = remembered_entry(c, o, name);
    if (!found) {
      found = find_in_chain(o, n);
      // The result of the walk is handed over even when it is null, so a miss is reported to the
      // memory as well as a hit.
      remember_entry(c, o, name, found);
    }
    if (!found) {
      if (c.in.trace) c.in.messages.push_back(display_value(object) + "." + n + " is undefined");
      object = ScriptValue{};
    } else if (found->is_number()) {
      object = ScriptValue(found->as_number());
    } else {
      // Copied before the object's slot is written: the slot may hold the last link to it.
      ScriptValue v = *found;
      if (c.in.trace && v.is_undefined())
        c.in.messages.push_back(display_value(object) + "." + n + " is undefined");
      object = std::move(v);
    }
    return;
  }
  // Arrays, clips and values that are not objects have members that are not plain entries, so they
  // take the general lookup.
  ScriptValue v = value_get_member(c.in, c.p, object, n);
  if (c.in.trace && v.is_undefined())
    c.in.messages.push_back(display_value(object) + "." + n + " is undefined");
  object = std::move(v);
}

void action_get_member(ActionContext& c) {
  // A name text over an object: the object's slot takes the value in place.
  const size_t size = c.stack.size();
  if (size >= 2 && c.stack[size - 1].is_string()) {
    // The name is passed by reference into the stack, so it may be popped only after read_member
    // has returned.
    read_member(c, c.stack[size - 2], c.stack[size - 1].as_text());
    c.stack.pop_back();
    return;
  }
  // The name is not a string, or fewer than two values are left. Both operands leave the stack
  // before the conversion, which may call a toString written in script.
  ScriptValue name = c.pop();
  ScriptValue object = c.pop();
  SharedText n = value_to_string(c.in, c.p, name);
  ScriptValue v = value_get_member(c.in, c.p, object, *n);
  if (c.in.trace && v.is_undefined())
    c.in.messages.push_back(display_value(object) + "." + *n + " is undefined");
  c.push(std::move(v));
}

// Stack from the top: value, name, object. The remembered entry is tried first, then an existing
// entry in place, then the general set, which can also add a property.
[[gnu::flatten]] void action_set_member(ActionContext& c) {
  if (set_remembered_member(c)) return;
  // A name text over an object that already has the property: the entry is written in place,
  // as the set below would find and write it.
  const size_t size = c.stack.size();
  if (size >= 3 && c.stack[size - 2].is_string() && c.stack[size - 3].is_object()) {
    ScriptObject& o = *c.stack[size - 3].as_object();
    const SharedText& name = c.stack[size - 2].as_text();
    if (sets_own_property(o, *name)) {
      ScriptValue* slot = object_find_property(o, *name);
      remember_entry(c, o, name, slot);
      // No entry of that name yet: the operands are still on the stack, untouched, for the general
      // path below.
      if (slot) {
        *slot = std::move(c.stack[size - 1]);
        // The three operands are dropped only after the write. `o`, `name` and `slot` all point
        // into what they hold, and popping the object may release its last link.
        c.stack.pop_back();
        c.stack.pop_back();
        c.stack.pop_back();
        return;
      }
    }
  }
  ScriptValue v = c.pop();
  ScriptValue name = c.pop();
  ScriptValue object = c.pop();
  SharedText n = value_to_string(c.in, c.p, name);
  value_set_member(c.in, c.p, object, *n, std::move(v));
}

namespace {

// The clip and property name GetProperty and SetProperty address, when both resolve.
std::optional<std::pair<uint32_t, const char*>> property_target(ActionContext& c,
                                                               const ScriptValue& target,
                                                               const ScriptValue& index) {
  std::string path = *value_to_string(c.in, c.p, target);
  auto clip = resolve_target_clip(c.in, c.p, c.act, path);
  // count_of cuts the fraction, so 7.9 becomes 7 and picks _visible, and NaN becomes 0. Numbers of
  // 22 and more are turned away on the next line.
  uint32_t i = count_of(value_to_number(c.in, c.p, index));
  if (i >= 22 || !clip) return std::nullopt;
  return std::pair{*clip, kPropertyNames[i]};
}

}  // namespace

void action_get_property(ActionContext& c) {
  ScriptValue index = c.pop();
  ScriptValue target = c.pop();
  auto t = property_target(c, target, index);
  // An unresolved clip or number still pushes one value, so the script's stack stays in step.
  if (!t) {
    c.push({});
    return;
  }
  c.push(value_get_member(c.in, c.p, ScriptValue(clip_object(c.in, t->first)), t->second));
}

// Stack from the top: value, property number, target. When the clip or the number does not
// resolve, the value is dropped and nothing is pushed.
void action_set_property(ActionContext& c) {
  ScriptValue v = c.pop();
  ScriptValue index = c.pop();
  ScriptValue target = c.pop();
  auto t = property_target(c, target, index);
  if (t) value_set_member(c.in, c.p, ScriptValue(clip_object(c.in, t->first)), t->second, std::move(v));
}

// Pushes the path of the clip the value stands for, or undefined when it stands for none.
void action_target_path(ActionContext& c) {
  ScriptValue v = c.pop();
  if (auto clip = value_as_clip(v)) c.push(ScriptValue::text(clip_path(c.p, *clip)));
  else c.push({});
}

// Pushes the member names a for-in loop walks. Opcode 0x46 takes a variable name from the stack,
// the other form takes the value itself. Only the object's own entries are listed, not those of
// its prototypes.
void action_enumerate(ActionContext& c) {
  ScriptValue v;
  if (c.op == 0x46) v = get_variable(c.in, c.p, c.act, pop_string(c));
  else v = c.pop();
  // The null goes in first and so comes off last, which marks the end of the names. An array of
  // two elements leaves null, "0", "1", and the loop pops "1", "0", then null. A value that is no
  // object leaves the null alone, so the loop body never runs.
  c.push(ScriptValue(Null{}));
  if (!v.is_object()) return;
  const ScriptObject& o = *v.as_object();
  if (o.kind == ObjectKind::Array)
    for (size_t i = 0; i < o.elements.size(); ++i) c.push(ScriptValue::text(std::to_string(i)));
  // Own properties follow an array's indices, and a clip's named children follow these. Children
  // that are gone or have no name are skipped.
  for (const Property& e : o.properties.entries) c.push(ScriptValue(e.key));
  if (o.kind == ObjectKind::Clip) {
    if (const DisplayObject* d = c.p.live(o.clip)) {
      for (const auto& [depth, child] : d->children) {
        const DisplayObject* co = c.p.live(child);
        if (co && !co->name.empty()) c.push(ScriptValue::text(co->name));
      }
    }
  }
}

}  // namespace kq::assets::flash::avm1
