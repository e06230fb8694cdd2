#include "kq-assets/flash/avm1/interpreter.hpp"

#include <algorithm>
#include <utility>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/run_actions.hpp"

namespace kq::assets::flash::avm1 {

namespace {
thread_local uint64_t random_state = 0x2545F4914F6CDD1Dull;
}

double next_random() {
  uint64_t x = random_state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  random_state = x;
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

void track_object(Interpreter& in, const ObjectRef& o) {
  // Dead entries are dropped whenever the list has doubled since the last sweep, so the list
  // stays proportional to the objects alive.
  if (in.heap.size() >= 2 * in.heap_swept_size + 1024) {
    std::erase_if(in.heap, [](const LocalWeak<ScriptObject>& w) { return w.expired(); });
    in.heap_swept_size = in.heap.size();
  }
  in.heap.push_back(o);
}

// Out of line: the loop calls' type is complete here.
Interpreter::Interpreter() = default;

Interpreter::~Interpreter() {
  // Objects hold each other in cycles (a function and its prototype); clearing every object
  // this interpreter made releases them all.
  std::vector<ObjectRef> alive;
  alive.reserve(heap.size());
  for (const auto& w : heap)
    if (ObjectRef o = w.lock()) alive.push_back(std::move(o));
  for (const ObjectRef& o : alive) {
    o->properties.index.reset();
    o->properties.entries.clear();
    o->elements.clear();
    o->proto.reset();
    o->function.reset();
  }
}

namespace {
// Nor are more lists kept than calls can nest: a native that calls back (a sort's compare)
// gives lists back without taking any.
constexpr size_t kSpareLists = kMaxCallDepth;
}  // namespace

std::vector<ScriptValue> take_list(std::vector<std::vector<ScriptValue>>& spares) {
  if (spares.empty()) return {};
  std::vector<ScriptValue> list = std::move(spares.back());
  spares.pop_back();
  return list;
}

// The list is left empty either way (its room kept by a spare, or freed).
void give_back_list(std::vector<std::vector<ScriptValue>>& spares, std::vector<ScriptValue>&& list) {
  if (list.capacity() == 0) return;
  if (list.capacity() > kSpareListRoom || spares.size() >= kSpareLists) {
    std::vector<ScriptValue>().swap(list);
    return;
  }
  // Moved before it is cleared: the move reads the list's bounds as one, and would wait on
  // the clear's store just before it.
  spares.push_back(std::move(list));
  spares.back().clear();
}

void init_interpreter_objects(Interpreter& in) {
  in.object_prototype = new_plain(in, nullptr);
  in.function_prototype = new_plain(in, in.object_prototype);
  in.array_prototype = new_plain(in, in.object_prototype);
  in.string_prototype = new_plain(in, in.object_prototype);
  in.movieclip_prototype = new_plain(in, in.object_prototype);
  in.global = new_plain(in, in.object_prototype);
}

std::unique_ptr<Interpreter> new_interpreter() {
  auto in = std::make_unique<Interpreter>();
  init_interpreter_objects(*in);
  install_library(*in);
  return in;
}

const ObjectRef& find_clip_object(Interpreter& in, uint32_t index) {
  auto it = in.clip_objects.find(index);
  if (it == in.clip_objects.end()) {
    ObjectRef o = new_plain(in, in.movieclip_prototype);
    o->kind = ObjectKind::Clip;
    o->clip = index;
    it = in.clip_objects.emplace(index, std::move(o)).first;
  }
  in.last_clip_index = index;
  in.last_clip_object = &it->second;
  return it->second;
}

void begin_host_stretch(Interpreter& in) {
  in.stretch_actions = 0;
  in.stretch_spent = false;
  in.action_counter = 0;
}

bool begin_entry(Interpreter& in) {
  in.stretch_actions += std::min(in.action_counter, in.action_budget);
  in.action_counter = 0;
  if (in.stretch_actions < kEntryBudgetsPerStretch * in.action_budget) return true;
  if (!in.stretch_spent) in.messages.push_back(kStretchLine);
  in.stretch_spent = true;
  return false;
}

void run_clip_actions(Interpreter& in, Player& p, uint32_t clip, const ActionBytes& code) {
  if (!p.live(clip) || !code || !begin_entry(in)) return;
  run_clip_block(in, p, clip, code);
}

void run_clip_block(Interpreter& in, Player& p, uint32_t clip, const ActionBytes& code) {
  if (!p.live(clip) || !code) return;
  ObjectRef self = clip_object(in, clip);
  auto outer = std::make_shared<const Scope>(Scope{in.global, nullptr});
  Activation act;
  act.this_value = ScriptValue(self);
  act.target = clip;
  act.scope = std::make_shared<const Scope>(Scope{self, outer});
  // Every frame's block starts from the same empty pool; ConstantPool replaces it, never fills it.
  static const ConstantPool kEmptyPool = std::make_shared<const std::vector<SharedText>>();
  act.constant_pool = kEmptyPool;
  act.registers.resize(4);
  run_actions(in, p, code, 0, static_cast<uint32_t>(code->size()), act);
}

namespace {

// An emptied object of a finished call, else a new one; untracked either way.
ObjectRef take_spare(std::vector<ObjectRef>& spares, const ObjectRef& proto) {
  if (spares.empty()) return new_plain(proto);
  ObjectRef o = std::move(spares.back());
  spares.pop_back();
  return o;
}

// A call's own object at the call's end. One that something still holds is tracked; one held
// by nothing else is emptied and kept for the next call (nothing can reach it, so no script
// can tell it from a new one).
void let_go(Interpreter& in, ObjectRef&& o, std::vector<ObjectRef>& spares) {
  if (o.use_count() > 1) {
    track_object(in, o);
    o.reset();
    return;
  }
  // Emptied in place: held by nothing else, it cannot be reached while what its entries hold
  // ends. The entries keep their room for the next call, and the elements (an arguments
  // array's list) go to the interpreter's spare lists.
  if (o->properties.index) o->properties.index.reset();
  o->properties.entries.clear();
  if (o->elements.capacity() != 0) give_back_list(in.spare_argument_lists, std::move(o->elements));
  spares.push_back(std::move(o));
}

// A scope link for a call, reused when a finished call left one nothing else held. A spare
// link keeps its parent: calls of functions defined in one scope then take it without the
// copy of that link (whose count is atomic) on each call.
std::shared_ptr<Scope> take_scope(Interpreter& in, const ObjectRef& object, const ScopeRef& parent) {
  if (in.spare_scopes.empty()) return std::make_shared<Scope>(Scope{object, parent});
  std::shared_ptr<Scope> s = std::move(in.spare_scopes.back());
  in.spare_scopes.pop_back();
  s->object = object;
  if (s->parent != parent) s->parent = parent;
  return s;
}

void make_arguments(Interpreter& in, Activation::Slots& s) {
  ObjectRef array = take_spare(in.spare_arguments, in.array_prototype);
  array->kind = ObjectKind::Array;
  array->elements = std::move(s.arguments_list);
  s.arguments = ScriptValue(array);
  s.array = std::move(array);
  s.arguments_made = true;
}

// The end of a call whose locals are an object (made at the call, or from its slots during
// the run). Held by nothing but this call, an object is emptied for the next call and no
// cycle can pass through it; one that something still holds (a closure's scope, a stored
// arguments array) is tracked.
void end_object_call(Interpreter& in, Activation& act, const Scope* own_scope, ObjectRef&& array) {
  ObjectRef locals = std::move(act.locals);
  // The run may end inside a `with`, its scope over the call's own.
  ScopeRef back = std::move(act.scope);
  if (back.get() == own_scope && back.use_count() == 1) {
    // Emptied before the locals are let go: the link is the last holder but one.
    std::shared_ptr<Scope> mine = std::const_pointer_cast<Scope>(std::move(back));
    mine->object.reset();
    in.spare_scopes.push_back(std::move(mine));
  }
  back.reset();
  let_go(in, std::move(locals), in.spare_locals);
  let_go(in, std::move(array), in.spare_arguments);
}

}  // namespace

void end_made_objects(Interpreter& in, Activation& act) {
  Activation::Slots& s = act.slots;
  if (!s.function) {
    end_object_call(in, act, s.own_scope, std::move(s.array));
  } else if (s.array) {
    s.arguments = ScriptValue{};
    let_go(in, std::move(s.array), in.spare_arguments);
  }
}

Activation& make_slot_call_frame(Interpreter& in) {
  if (in.slot_frames.size() <= in.call_depth) in.slot_frames.resize(static_cast<size_t>(in.call_depth) + 1);
  std::unique_ptr<Activation>& frame = in.slot_frames[in.call_depth];
  if (!frame) frame = std::make_unique<Activation>();
  return *frame;
}

// A plain function's call: its locals stay in the activation's slots unless the run asks for
// them as an object, when make_locals builds what the object form would have had.
ScriptValue call_in_slots(Interpreter& in, Player& p, const ScriptValue& f, const ScriptValue& self,
                          Activation& act) {
  act.this_value = self;
  return run_slot_call(in, p, f, act);
}

ScriptValue run_slot_call(Interpreter& in, Player& p, const ScriptValue& f, Activation& act) {
  // The function is held for the call: the run may drop the last other holder.
  const LocalRef<const ScriptFunction> fn = f.as_object()->function;
  const ScriptFunction& F = *fn;
  begin_slot_call(in, F, act);
  ScriptValue result = run_held_actions(in, p, F.code, F.start, F.end, act);
  end_slot_call(in, act);
  return result;
}

namespace {

ScriptValue call_with_slots(Interpreter& in, Player& p, const ScriptValue& f, const ScriptValue& self,
                            std::vector<ScriptValue>&& list) {
  Activation& act = slot_call_frame(in);
  act.slots.arguments_list.swap(list);
  give_back_list(in.spare_argument_lists, std::move(list));
  return call_in_slots(in, p, f, self, act);
}

}  // namespace

ScriptValue* find_slot_local(Interpreter& in, Activation& act, std::string_view name) {
  using property_detail::equal_ascii_fold;
  Activation::Slots& s = act.slots;
  const ScriptFunction& F = *s.function;
  // The keys differ from each other (parameters_distinct), so their order does not matter.
  for (size_t i = 0; i < F.parameters.size(); ++i)
    if (equal_ascii_fold(*F.parameters[i].name, name)) return &s.parameters[i];
  if (equal_ascii_fold(name, *in.arguments_key)) {
    if (!s.arguments_made) make_arguments(in, s);
    return &s.arguments;
  }
  if (equal_ascii_fold(name, *in.this_key)) {
    if (!s.this_copied) {
      s.this_local = act.this_value;
      s.this_copied = true;
    }
    return &s.this_local;
  }
  return nullptr;
}

void make_locals(Interpreter& in, Activation& act) {
  Activation::Slots& s = act.slots;
  if (!s.function) return;
  const ScriptFunction& F = *s.function;
  if (!s.arguments_made) make_arguments(in, s);
  if (!s.this_copied) s.this_local = act.this_value;
  ObjectRef locals = take_spare(in.spare_locals, in.object_prototype);
  locals->properties.entries.reserve(2 + F.parameters.size());
  object_add_new_property(*locals, in.arguments_key, std::move(s.arguments));
  object_add_new_property(*locals, in.this_key, std::move(s.this_local));
  for (size_t i = 0; i < F.parameters.size(); ++i)
    object_add_new_property(*locals, F.parameters[i].name, std::move(s.parameters[i]));
  give_back_list(in.spare_argument_lists, std::move(s.parameters));
  std::shared_ptr<Scope> link = take_scope(in, locals, F.scope);
  s.own_scope = link.get();
  act.locals = std::move(locals);
  act.scope = std::move(link);
  s.function = nullptr;
}

ScriptValue call_script_function(Interpreter& in, Player& p, const ScriptValue& f,
                                 const ScriptValue& self, Args args) {
  if (!f.is_object()) return {};
  const ObjectRef& fo = f.as_object();
  if (fo->kind == ObjectKind::Native) {
    // The entry is copied: the call may drop the last holder of the function object.
    NativeFunction entry = fo->native;
    return entry.fn ? entry.fn(in, p, self, args) : ScriptValue{};
  }
  if (fo->kind != ObjectKind::Function) return {};
  std::vector<ScriptValue> list = take_list(in.spare_argument_lists);
  list.assign(args.begin(), args.end());
  return call_script_function_moving(in, p, f, self, std::move(list));
}

ScriptValue call_script_function_moving(Interpreter& in, Player& p, const ScriptValue& f,
                                        const ScriptValue& self, std::vector<ScriptValue>&& list) {
  if (!f.is_object()) return {};
  const ObjectRef& fo = f.as_object();
  if (fo->kind == ObjectKind::Native) {
    NativeFunction entry = fo->native;
    return entry.fn ? entry.fn(in, p, self, list) : ScriptValue{};
  }
  if (fo->kind != ObjectKind::Function) return {};
  LocalRef<const ScriptFunction> fn = fo->function;
  const ScriptFunction& F = *fn;
  if (in.call_depth >= kMaxCallDepth) {
    in.messages.push_back(F.name + ": calls nested too deep");
    return {};
  }
  if (in.trace) in.messages.push_back("call " + F.name + display_arguments(list));
  if (!F.is_function2 && F.parameters_distinct) return call_with_slots(in, p, f, self, std::move(list));
  const SharedText& kArguments = in.arguments_key;
  const SharedText& kThis = in.this_key;
  // The call's locals and arguments array are tracked for the interpreter's end only if they
  // outlive the call (see below): most calls let them go on return.
  ObjectRef locals = take_spare(in.spare_locals, in.object_prototype);
  locals->properties.entries.reserve(2 + F.parameters.size());
  // The arguments array takes the list; the parameters read it back from there.
  ObjectRef array = take_spare(in.spare_arguments, in.array_prototype);
  array->kind = ObjectKind::Array;
  array->elements = std::move(list);
  const std::vector<ScriptValue>& args = array->elements;
  std::vector<ScriptValue> registers = take_list(in.spare_registers);
  if (F.is_function2) {
    ScriptValue arguments(array);
    registers.resize(std::max<size_t>(F.register_count, 1));
    size_t next = 1;
    auto preload = [&](int bit, auto make) {
      if (!(F.flags & (1u << bit))) return;
      size_t r = next++;
      if (r < registers.size()) registers[r] = make();
    };
    preload(0, [&] { return self; });
    preload(2, [&] { return arguments; });
    preload(4, [&] { return ScriptValue{}; });
    preload(6, [&] { return ScriptValue(clip_object(in, level_of_clip(p, F.target))); });
    preload(7, [&] {
      const DisplayObject* o = p.live(F.target);
      if (o && o->link == LinkKind::Child && o->parent < p.objects.size())
        return ScriptValue(clip_object(in, o->parent));
      return ScriptValue{};
    });
    preload(8, [&] { return ScriptValue(in.global); });
    if (!(F.flags & (1u << 3))) object_set_property(*locals, kArguments, std::move(arguments));
    if (!(F.flags & (1u << 1))) object_set_property(*locals, kThis, self);
  } else {
    // The locals start empty (new, or emptied by the last call), and the two keys differ.
    object_add_new_property(*locals, kArguments, ScriptValue(array));
    object_add_new_property(*locals, kThis, self);
  }
  for (size_t i = 0; i < F.parameters.size(); ++i) {
    const FunctionParameter& param = F.parameters[i];
    if (param.register_number != 0 && param.register_number < registers.size()) {
      registers[param.register_number] = i < args.size() ? args[i] : ScriptValue{};
    } else if (F.parameters_distinct) {
      // No key of the fresh locals can match the name (see parameters_distinct).
      if (i < args.size()) object_add_new_property(*locals, param.name, args[i]);
      else object_add_new_property(*locals, param.name, ScriptValue{});
    } else {
      object_set_property(*locals, param.name, i < args.size() ? args[i] : ScriptValue{});
    }
  }
  // No registers are made up front (a frame's run has four): a push of one past the file
  // gives undefined as a fresh one would, and StoreRegister grows the file.
  std::shared_ptr<Scope> taken = take_scope(in, locals, F.scope);
  const Scope* const scope = taken.get();
  // The function (held by `fn`) holds its pool and body for the whole call.
  Activation act(self, F.target, std::move(locals), std::move(taken), std::move(registers),
                 &F.constant_pool);
  ++in.call_depth;
  ScriptValue result = run_held_actions(in, p, F.code, F.start, F.end, act);
  --in.call_depth;
  give_back_list(in.spare_registers, std::move(act.registers));
  end_object_call(in, act, scope, std::move(array));
  return result;
}

void ScriptActionRunner::run_frame_actions(Player& player, uint32_t clip,
                                           const ActionBlock& block) {
  run_clip_actions(in_, player, clip, block);
}

}  // namespace kq::assets::flash::avm1
