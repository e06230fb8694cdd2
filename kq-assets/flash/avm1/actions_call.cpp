// Calls, object construction, function definitions, inheritance and Try.
#include "kq-assets/flash/avm1/actions.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

namespace {

bool empty_name(const ScriptValue& v) {
  return v.is_undefined() || (v.is_string() && v.as_string().empty());
}

ScriptValue prototype_object(Interpreter& in, Player& p, const ScriptValue& ctor) {
  return value_get_member(in, p, ctor, "prototype");
}

}  // namespace

[[gnu::flatten]] void call_function_named(ActionContext& c, const SharedText& name) {
  // The arguments go straight into the slots of the activation a plain function's call would
  // take (counting them runs no script), and such a function runs there.
  {
    Activation& frame = pop_call_arguments(c);
    ScriptValue made;
    const ScriptValue* v = find_variable_here(c, name, made);
    call_found_function(c, v ? *v : made, frame);
  }
}

void call_found_function(ActionContext& c, const ScriptValue& found, Activation& frame) {
  // Read in place until the call holds the function (nothing before that changes it).
  if (slot_callable(c.in, found)) {
    frame.this_value = ScriptValue(clip_object(c.in, c.act.target));
    c.push(run_slot_call(c.in, c.p, found, frame));
    return;
  }
  ScriptValue f = found;
  ScriptValue self(clip_object(c.in, c.act.target));
  std::vector<ScriptValue> args = take_list(c.in.spare_argument_lists);
  args.swap(frame.slots.arguments_list);
  c.push(call_script_function_moving(c.in, c.p, f, self, std::move(args)));
}

void action_call_function(ActionContext& c) {
  // A name text over a number count, the commonest form.
  const size_t size = c.stack.size();
  if (size >= 2 && c.stack[size - 1].is_string() && c.stack[size - 2].is_number()) {
    const SharedText name = c.stack[size - 1].as_text();
    c.stack.pop_back();
    call_function_named(c, name);
    return;
  }
  ScriptValue name = c.pop();
  std::vector<ScriptValue> args = c.pop_arguments();
  // A name text is its own string form.
  ScriptValue f;
  if (name.is_string()) {
    ScriptValue made;
    const ScriptValue* v = find_variable_here(c, name.as_text(), made);
    if (v == &made) f = std::move(made);
    else if (v) f = *v;
  } else {
    f = get_variable(c.in, c.p, c.act, *value_to_string(c.in, c.p, name));
  }
  ScriptValue self(clip_object(c.in, c.act.target));
  c.push(call_script_function_moving(c.in, c.p, f, self, std::move(args)));
}

void action_call_method(ActionContext& c) {
  ScriptValue name = c.pop();
  ScriptValue object = c.pop();
  std::vector<ScriptValue> args = c.pop_arguments();
  if (empty_name(name)) {
    c.push(call_script_function_moving(c.in, c.p, object, ScriptValue{}, std::move(args)));
    return;
  }
  std::string n = *value_to_string(c.in, c.p, name);
  ScriptValue f = value_get_member(c.in, c.p, object, n);
  if (f.is_undefined()) c.in.messages.push_back("no method " + n + " on " + display_value(object));
  c.push(call_script_function_moving(c.in, c.p, f, object, std::move(args)));
}

ScriptValue construct_object(Interpreter& in, Player& p, const ScriptValue& ctor, Args args) {
  if (!ctor.is_object()) return {};
  if (ctor.as_object()->kind == ObjectKind::Native)
    return call_script_function(in, p, ctor, ScriptValue{}, args);
  ScriptValue proto = prototype_object(in, p, ctor);
  ScriptValue self(new_plain(in, proto.is_object() ? proto.as_object() : in.object_prototype));
  ScriptValue r = call_script_function(in, p, ctor, self, args);
  return r.is_object() ? r : self;
}

void action_new_object(ActionContext& c) {
  ScriptValue name = c.pop();
  std::vector<ScriptValue> args = c.pop_arguments();
  std::string n = *value_to_string(c.in, c.p, name);
  ScriptValue ctor = get_variable(c.in, c.p, c.act, n);
  c.push(construct_object(c.in, c.p, ctor, args));
}

void action_new_method(ActionContext& c) {
  ScriptValue name = c.pop();
  ScriptValue object = c.pop();
  std::vector<ScriptValue> args = c.pop_arguments();
  ScriptValue ctor = empty_name(name)
                         ? object
                         : value_get_member(c.in, c.p, object, *value_to_string(c.in, c.p, name));
  c.push(construct_object(c.in, c.p, ctor, args));
}

void action_init_array(ActionContext& c) {
  std::vector<ScriptValue> elements = c.pop_arguments();
  c.push(new_array(c.in, std::move(elements)));
}

void action_init_object(ActionContext& c) {
  uint32_t count = count_of(pop_number(c));
  // Pairs past the stack are all (undefined, undefined) and set the one key "undefined", so
  // one of them stands for all: the work is bounded by the stack whatever the count says.
  size_t pairs = std::min<size_t>(count, (c.stack.size() + 1) / 2 + 1);
  ObjectRef o = new_plain(c.in, c.in.object_prototype);
  std::vector<std::pair<ScriptValue, ScriptValue>> popped;
  popped.reserve(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    ScriptValue v = c.pop();
    ScriptValue n = c.pop();
    popped.emplace_back(std::move(n), std::move(v));
  }
  for (auto it = popped.rbegin(); it != popped.rend(); ++it)
    object_set_property(*o, *value_to_string(c.in, c.p, it->first), std::move(it->second));
  c.push(ScriptValue(std::move(o)));
}

namespace {

// Whether the parameters can go into a call's fresh locals without a lookup each (see
// ScriptFunction::parameters_distinct). Long lists take the lookups instead of this check.
bool parameters_distinct(const std::vector<FunctionParameter>& params) {
  constexpr size_t kCheckedUpTo = 16;
  if (params.size() > kCheckedUpTo) return false;
  using property_detail::equal_ascii_fold;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& n = *params[i].name;
    if (equal_ascii_fold(n, "arguments") || equal_ascii_fold(n, "this")) return false;
    for (size_t j = 0; j < i; ++j)
      if (equal_ascii_fold(n, *params[j].name)) return false;
  }
  return true;
}

void define(ActionContext& c, ScriptFunction f, uint16_t body_size) {
  uint64_t body_end = static_cast<uint64_t>(c.next) + body_size;
  f.code = c.code;
  f.start = c.next;
  f.end = static_cast<uint32_t>(std::min<uint64_t>(body_end, UINT32_MAX));
  // A closure holds the call's locals as an object.
  make_locals(c.in, c.act);
  f.scope = c.act.scope;
  f.constant_pool = c.act.pool();
  f.parameters_distinct = parameters_distinct(f.parameters);
  f.target = c.act.target;
  std::string name = f.name;
  ScriptValue fo = new_function_object(c.in, std::move(f));
  if (body_end >= c.end) c.finish();
  else c.next = static_cast<uint32_t>(body_end);
  if (name.empty()) {
    c.push(std::move(fo));
  } else if (c.act.locals) {
    object_set_property(*c.act.locals, name, std::move(fo));
  } else {
    value_set_member(c.in, c.p, ScriptValue(clip_object(c.in, c.act.target)), name, std::move(fo));
  }
}

}  // namespace

// Parameters are made only while they start inside the operands, each counted against the
// budget: the declared count alone would make up to 65535 per record on every pass of a loop.
void action_define_function(ActionContext& c) {
  OperandReader r{c.operands};
  ScriptFunction f;
  f.name = r.cstr();
  uint16_t count = r.u16();
  for (uint16_t i = 0; i < count && !r.at_end(); ++i) {
    if (!c.count_entries(1)) return;
    f.parameters.push_back({0, shared_text(r.cstr())});
  }
  uint16_t size = r.u16();
  define(c, std::move(f), size);
}

void action_define_function2(ActionContext& c) {
  OperandReader r{c.operands};
  ScriptFunction f;
  f.name = r.cstr();
  uint16_t count = r.u16();
  f.is_function2 = true;
  f.register_count = r.u8();
  uint8_t lo = r.u8(), hi = r.u8();
  f.flags = static_cast<uint16_t>(lo | ((hi & 1) << 8));
  for (uint16_t i = 0; i < count && !r.at_end(); ++i) {
    if (!c.count_entries(1)) return;
    uint8_t reg = r.u8();
    f.parameters.push_back({reg, shared_text(r.cstr())});
  }
  uint16_t size = r.u16();
  define(c, std::move(f), size);
}

void action_extends(ActionContext& c) {
  ScriptValue super = c.pop();
  ScriptValue sub = c.pop();
  ScriptValue proto = prototype_object(c.in, c.p, super);
  ObjectRef o = new_plain(c.in, proto.is_object() ? proto.as_object() : c.in.object_prototype);
  object_set_property(*o, "constructor", super);
  value_set_member(c.in, c.p, sub, "prototype", ScriptValue(std::move(o)));
}

void action_instance_of(ActionContext& c) {
  ScriptValue ctor = c.pop();
  ScriptValue v = c.pop();
  ScriptValue proto = prototype_object(c.in, c.p, ctor);
  bool found = false;
  if (proto.is_object() && v.is_object()) {
    // The same 65-object limit as every prototype walk, so a looped chain ends.
    const ScriptObject* cur = v.as_object()->proto.get();
    for (int i = 0; i < kPrototypeChainLimit && cur && !found; ++i) {
      found = cur == proto.as_object().get();
      cur = cur->proto.get();
    }
  }
  c.push(ScriptValue(found));
}

void action_cast_op(ActionContext& c) {
  ScriptValue object = c.pop();
  c.pop();
  c.push(std::move(object));
}

void action_implements_op(ActionContext& c) {
  c.pop();
  uint32_t count = count_of(pop_number(c));
  for (uint32_t i = 0; i < count && !c.stack.empty(); ++i) c.pop();
}

void action_try(ActionContext& c) {
  OperandReader r{c.operands};
  r.u8();
  uint32_t try_size = r.u16(), catch_size = r.u16(), finally_size = r.u16();
  uint64_t try_start = c.next;
  uint64_t finally_start = try_start + try_size + catch_size;
  uint64_t after = finally_start + finally_size;
  auto clamp = [](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); };
  ScriptValue r1 = run_actions(c.in, c.p, c.code, clamp(try_start), clamp(try_start + try_size), c.act);
  if (!r1.is_undefined()) {
    c.finish(std::move(r1));
    return;
  }
  ScriptValue r2 = run_actions(c.in, c.p, c.code, clamp(finally_start), clamp(after), c.act);
  if (!r2.is_undefined()) {
    c.finish(std::move(r2));
    return;
  }
  if (after >= c.end) c.finish();
  else c.next = static_cast<uint32_t>(after);
}

}  // namespace kq::assets::flash::avm1
