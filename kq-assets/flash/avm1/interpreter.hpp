#pragma once
// The ActionScript state of one player, the frame of one run, and the two ways code starts:
// an action block run on a clip, and a call of a function value.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kq-assets/flash/action_queue.hpp"
#include "kq-assets/flash/avm1/value.hpp"
#include "kq-assets/flash/avm1/value_stack.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/flash/shape.hpp"

namespace kq::assets::flash::avm1 {

struct FsCommand {
  std::string command;
  std::string argument;
  friend bool operator==(const FsCommand&, const FsCommand&) = default;
};

struct UrlRequest {
  std::string url;
  std::string target;
  uint32_t clip = 0;
  friend bool operator==(const UrlRequest&, const UrlRequest&) = default;
};

struct IntervalTimer {
  uint32_t id = 0;
  ScriptValue callback;      // a function, or the object of the method form
  std::string method;        // empty for the function form
  bool method_form = false;
  std::vector<ScriptValue> arguments;
  double interval = 0;       // seconds
  double next_time = 0;
};

// The drawing API's per-clip state: pen, styles and the open fill path.
struct DrawingState {
  Point pen;
  bool line_on = false;
  float line_width = 1;
  Rgba line_color{0, 0, 0, 1};
  bool fill_on = false;
  Rgba fill_color{0, 0, 0, 1};
  std::vector<Segment> path;
};

// Actions one top-level entry runs at most, with everything it calls.
inline constexpr uint64_t kActionBudget = 2'000'000;
// The entries of one stretch of host work (a frame's clip actions, handlers and timers; a host
// call and the loads it starts) share this many entry budgets: each entry has its own, but a
// movie that makes thousands of entries cannot make one frame run for ever.
inline constexpr uint64_t kEntryBudgetsPerStretch = 8;
// Script functions running nested at most; the next call fails with a message line.
inline constexpr uint32_t kMaxCallDepth = 64;
// Frames run by the Call action nested at most (a frame that calls itself).
inline constexpr uint32_t kMaxFrameCallDepth = 32;
// Action runs nested at most, whatever nests them: a Try block that jumps back to its own
// record would otherwise recurse until the process's stack runs out.
inline constexpr uint32_t kMaxRunNesting = 256;
// Elements an array may hold; growing past it leaves the array unchanged.
inline constexpr uint64_t kMaxArrayLength = 1u << 20;
// Bytes a text built by a script may hold (16 MiB). Without it a text that adds itself to
// itself passes the machine's memory in a few dozen actions.
inline constexpr uint64_t kMaxTextLength = 1u << 24;
// Values one action run's stack may hold; a run that pushes past it stops. A loop of long
// Push records would otherwise fill the machine's memory well inside the action budget.
inline constexpr size_t kMaxStackLength = 1u << 16;

struct Activation;
struct LoopCall;

struct Interpreter {
  Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  ~Interpreter();
  std::optional<uint32_t> hovered_button;
  std::optional<uint32_t> pressed_button;
  std::map<uint32_t, ObjectRef> clip_objects;
  std::map<uint32_t, DrawingState> drawing;
  double time = 0;
  uint64_t action_counter = 0;
  // Actions an entry may run (kActionBudget); a host that plays untrusted movies at a slower
  // speed, as the fuzz build does, sets a smaller one.
  uint64_t action_budget = kActionBudget;
  // Actions the stretch's earlier entries ran, and whether its end was written.
  uint64_t stretch_actions = 0;
  bool stretch_spent = false;
  float pointer[2] = {-3.4028235e38f, -3.4028235e38f};
  std::deque<FsCommand> fs_commands;
  std::deque<UrlRequest> url_requests;
  std::vector<std::string> messages;
  std::vector<IntervalTimer> intervals;
  std::vector<ScriptValue> key_listeners;
  std::vector<int32_t> held_keys;
  std::vector<ScriptValue> mouse_listeners;
  ObjectRef global;
  ObjectRef object_prototype;
  ObjectRef function_prototype;
  ObjectRef array_prototype;
  ObjectRef string_prototype;
  ObjectRef movieclip_prototype;
  // Unsigned and wrapping: a script may call setInterval more than 2^31 times.
  uint32_t next_interval_id = 1;
  uint32_t call_depth = 0;
  int32_t last_key = 0;
  bool trace = false;
  // Frames the Call action runs nested now.
  uint32_t frame_call_depth = 0;
  // Action runs nested now (calls, Try blocks, called frames), bounded by kMaxRunNesting.
  uint32_t run_depth = 0;
  // Push texts already decoded, per action buffer, by the offset of their first byte: a loop
  // pushes the same names on every pass. The weak link tells a buffer from a later one made
  // at the same address.
  struct PushTexts {
    std::weak_ptr<const std::vector<uint8_t>> buffer;
    // By offset: 1 + the place in `texts` of the text starting there, 0 for none yet. A flat
    // table, not a hash map: a loop looks up every pushed name on every pass.
    std::vector<uint32_t> slot;
    // The text and the offset of its terminating NUL.
    std::vector<std::pair<SharedText, uint32_t>> texts;
    // Push records decoded whole, by the offset of their operands (1 + the place in
    // `records`, 0 for none yet): a loop's push then copies values instead of decoding bytes.
    // A record stands only for operands of the same end (another run may cut them shorter).
    struct PushItem {
      ScriptValue value;     // the value itself, for every kind but the two below
      uint16_t index = 0;    // the register or pool entry, read at each push
      uint8_t source = 0;    // kValue, kRegister or kPool
    };
    static constexpr uint8_t kValue = 0, kRegister = 1, kPool = 2;
    // What a record can hand the action after it in the same step: a name text last (for a
    // GetVariable or GetMember), or a number alone (for a two-number operator).
    static constexpr uint8_t kNoHandOn = 0, kNameLast = 1, kNumberAlone = 2;
    struct PushRecord {
      uint32_t span_end = 0;
      std::vector<PushItem> items;
      uint8_t hand_on = kNoHandOn;
    };
    std::vector<uint32_t> record_slot;
    std::vector<PushRecord> records;
    // What a name action found last, kept in the action's step: the name text it was given,
    // and the place and key of the entry that answered in the first object searched. The
    // next pass with the same text finds the same entry there when that object's entry at
    // the place still has that key (keys never repeat in an object, case folded); the texts
    // are held, so their addresses stand for them.
    // A plain function's call whose locals are still in slots remembers the parameter that
    // answered instead: its place in the parameter list and its name text as the key.
    struct NameSite {
      SharedText name;
      SharedText key;
      uint32_t index = 0;
      bool parameter = false;
      // What the name text alone says, asked once when the site is kept: whether a clip
      // property may take a set of it (may_be_clip_property), and whether it is empty or
      // begins with "_" (a clip answers a read of any other from its own entries unless it
      // is a text field).
      bool clip_property_name = false;
      bool special_read = false;
    };
    // Actions decoded once, by their offset (see step_slot): the loop reads the code, the
    // offset after it and the operands' length from the step rather than from the bytes, and
    // goes on to the next action's step by its link. A step stands for a run only when the
    // run's end is at or past the step's `next` (a shorter run cuts the operands, and decodes
    // them from the bytes).
    struct Step {
      uint32_t next = 0;            // the offset past the action and its operands
      uint32_t after = 0;           // a Not taken with the If after it: the offset past the If
      Step* next_step = nullptr;    // the step at `next`, none while not known
      // A classed Push's decoded values (its record's, which keep their place until the
      // record is decoded again, when the step goes back to unclassed) and their count.
      const PushItem* items = nullptr;
      uint32_t count = 0;
      uint32_t target = 0;     // Jump and If (and a Not before an If): where the branch lands
                               // (0 for before the start)
      uint16_t length = 0;     // the operands', which start 3 past the action
      uint8_t op = 0;
      uint8_t kind = 0;        // how the loop runs it (run_actions.cpp's StepKind)
      uint8_t then = 0;        // a classed Push's: the action after it, which takes its last value
      // A name action's: what its name found last (the undecodable step keeps none).
      NameSite site = {};
    };
    // Steps keep their place as more are decoded (the loop holds them across a call).
    // By offset, the step itself (none yet): a jump's landing and a call's body are found by
    // one load.
    std::vector<Step*> step_slot;
    std::deque<Step> steps;
    // The step of an action whose operands run past the buffer: it stands for no run (its
    // `next` is past every run's end) and links to nothing, so the loop takes the action from
    // the bytes without a check of its own for a missing step. Its site is never written
    // either: no run runs an action from it.
    Step undecodable{.next = UINT32_MAX};
  };
  std::unordered_map<const std::vector<uint8_t>*, PushTexts> push_texts;
  size_t push_texts_swept_size = 0;
  // Value stacks of finished runs, kept for the next runs (their storage is reused).
  std::vector<ValueStack> spare_stacks;
  // Locals objects and arguments arrays of finished calls that nothing else held, emptied,
  // for the next calls: every call makes one of each and most drop both on return. Each
  // list holds at most as many as calls ran nested at once.
  std::vector<ObjectRef> spare_locals;
  std::vector<ObjectRef> spare_arguments;
  // Scope links, register files and argument lists of finished calls, emptied, for the next
  // calls: each would otherwise be allocated and freed once per call. A scope link goes back
  // only when nothing else holds it (a closure made in the call keeps its own); it keeps its
  // parent link until a call of a function from another scope takes it.
  std::vector<std::shared_ptr<Scope>> spare_scopes;
  std::vector<std::vector<ScriptValue>> spare_registers;
  std::vector<std::vector<ScriptValue>> spare_argument_lists;
  // The activations of plain functions' calls whose locals are in slots, by the depth the
  // call starts at (a call nested in it starts one deeper): each is emptied at its call's end
  // and keeps its lists' room for the next call at that depth.
  std::vector<std::unique_ptr<Activation>> slot_frames;
  // Calls run inside their caller's action loop, by nesting (loop_calls_used are running):
  // each keeps its stack's and with list's room for the next call at its place.
  std::vector<std::unique_ptr<LoopCall>> loop_calls;
  size_t loop_calls_used = 0;
  // The push texts of the buffer run last: a loop that calls a function runs the same two
  // buffers in turn, and this skips the map for the repeat.
  const std::vector<uint8_t>* last_push_texts_code = nullptr;
  PushTexts* last_push_texts = nullptr;
  // The one before it: a call's body and its caller's buffer alternate.
  const std::vector<uint8_t>* previous_push_texts_code = nullptr;
  PushTexts* previous_push_texts = nullptr;
  // The clip object found last (a call's `this` is its target's): entries of clip_objects are
  // never erased, so the pointer stays valid.
  uint32_t last_clip_index = 0;
  const ObjectRef* last_clip_object = nullptr;
  // Every object made for this interpreter, so that its end can break their cycles.
  std::vector<LocalWeak<ScriptObject>> heap;
  size_t heap_swept_size = 0;
  // Keys every call sets, shared rather than made per call. Held here, not in statics: their
  // counts are not atomic, and each thread runs its own interpreter.
  SharedText arguments_key = make_local<const std::string>("arguments");
  SharedText this_key = make_local<const std::string>("this");
};

struct Activation {
  Activation() = default;
  // A call's activation, each member made in place (a default-made one assigned after is
  // first cleared as a block, a slow string store, on every call).
  Activation(const ScriptValue& this_value, uint32_t target, ObjectRef&& locals, ScopeRef&& scope,
             std::vector<ScriptValue>&& registers, const ConstantPool* borrowed_pool)
      : this_value(this_value),
        target(target),
        locals(std::move(locals)),
        scope(std::move(scope)),
        registers(std::move(registers)),
        borrowed_pool(borrowed_pool) {}

  // A plain function's call, its locals in slots.
  Activation(const ScriptValue& this_value, uint32_t target, const ScriptFunction& function,
             std::vector<ScriptValue>&& arguments, std::vector<ScriptValue>&& parameters,
             std::vector<ScriptValue>&& registers, const ConstantPool* borrowed_pool)
      : this_value(this_value),
        target(target),
        registers(std::move(registers)),
        borrowed_pool(borrowed_pool) {
    slots.function = &function;
    slots.arguments_list = std::move(arguments);
    slots.parameters = std::move(parameters);
  }

  ScriptValue this_value;
  uint32_t target = 0;
  ObjectRef locals;
  ScopeRef scope;
  // A call of a plain function whose locals no one has yet needed as an object: "arguments",
  // "this" and the parameters live here, read and written by name as the object's entries
  // would be, and the scope chain goes on at the function's own scope (`scope` stays empty).
  // A closure, a With, a local defined or deleted makes the object first (make_locals).
  struct Slots {
    const ScriptFunction* function = nullptr;  // none: the locals, if any, are the object
    std::vector<ScriptValue> arguments_list;   // the call's arguments, until the array is made
    ScriptValue arguments;                     // the array once made, or what a set wrote
    bool arguments_made = false;
    ObjectRef array;                           // the array made, held to the call's end
    ScriptValue this_local;                    // the local "this", copied at its first use
    bool this_copied = false;
    std::vector<ScriptValue> parameters;       // in parameter order
    const Scope* own_scope = nullptr;          // the link make_locals made
  } slots;
  ConstantPool constant_pool;
  std::vector<ScriptValue> registers;
  // A call reads its function's pool in place rather than copying the link (whose count is
  // atomic); a ConstantPool action replaces it with the activation's own.
  const ConstantPool* borrowed_pool = nullptr;
  const ConstantPool& pool() const { return borrowed_pool ? *borrowed_pool : constant_pool; }
  // The innermost scope link past the slots (the whole chain when there are none).
  const Scope* scope_head() const {
    return slots.function ? slots.function->scope.get() : scope.get();
  }
};

// The value a name finds among a slot call's locals (its own entries, not their prototype),
// or none; "arguments" makes the array on its first read.
ScriptValue* find_slot_local(Interpreter& in, Activation& act, std::string_view name);
// Turns a slot call's locals into the object and scope link the call would otherwise have
// made, with the same entries in the same order; nothing for a call without slots.
void make_locals(Interpreter& in, Activation& act);

// The activation a call of a plain function starting at this call depth uses: its arguments
// go into its slots' list, then call_in_slots runs the call. Whether a value is a function
// such a call runs as call_script_function would (not while calls are traced or nested too
// deep, which take the general way with its lines).
Activation& make_slot_call_frame(Interpreter& in);
inline Activation& slot_call_frame(Interpreter& in) {
  if (in.call_depth < in.slot_frames.size())
    if (Activation* frame = in.slot_frames[in.call_depth].get()) return *frame;
  return make_slot_call_frame(in);
}
inline bool slot_callable(const Interpreter& in, const ScriptValue& f) {
  if (!f.is_object() || f.as_object()->kind != ObjectKind::Function || in.trace ||
      in.call_depth >= kMaxCallDepth)
    return false;
  const ScriptFunction& F = *f.as_object()->function;
  return !F.is_function2 && F.parameters_distinct;
}
ScriptValue call_in_slots(Interpreter& in, Player& p, const ScriptValue& f, const ScriptValue& self,
                          Activation& act);
// The same with `this` already in the activation.
ScriptValue run_slot_call(Interpreter& in, Player& p, const ScriptValue& f, Activation& act);

// A value list with the room of a finished one when there is one, else a new one; and the way
// back for an emptied list (a large one is let go rather than kept).
std::vector<ScriptValue> take_list(std::vector<std::vector<ScriptValue>>& spares);
void give_back_list(std::vector<std::vector<ScriptValue>>& spares, std::vector<ScriptValue>&& list);
// Lists longer than this are freed rather than kept: a call with a huge argument list must
// not pin its room for the interpreter's life.
inline constexpr size_t kSpareListRoom = 64;
// A list emptied for the next call at the same depth; a large one is let go rather than kept.
inline void empty_for_reuse(std::vector<ScriptValue>& list) {
  if (list.empty()) return;
  if (list.capacity() > kSpareListRoom) std::vector<ScriptValue>().swap(list);
  else list.clear();
}

// The two ends of such a call around the run of the body: the parameters taken from the
// arguments and the call depth counted, then the activation emptied for the next call at its
// depth (its lists' room kept) and the depth given back. Inline: the action loop runs both
// on every call of a plain function.
inline void begin_slot_call(Interpreter& in, const ScriptFunction& F, Activation& act) {
  Activation::Slots& s = act.slots;
  const std::vector<ScriptValue>& list = s.arguments_list;
  const size_t n = F.parameters.size();
  s.parameters.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // A number is copied without the value's copy dispatch.
    if (i >= list.size()) s.parameters.emplace_back();
    else if (list[i].is_number()) s.parameters.emplace_back(list[i].as_number());
    else s.parameters.push_back(list[i]);
  }
  act.target = F.target;
  act.borrowed_pool = &F.constant_pool;
  s.function = &F;
  ++in.call_depth;
}
// The objects a call made of its slots (the locals, the arguments array), let go or kept for
// the next calls: the part of a call's end that most calls skip.
void end_made_objects(Interpreter& in, Activation& act);
inline void end_slot_call(Interpreter& in, Activation& act) {
  --in.call_depth;
  Activation::Slots& s = act.slots;
  if (!s.function || s.array) end_made_objects(in, act);
  act.this_value = ScriptValue{};
  empty_for_reuse(act.registers);
  empty_for_reuse(s.arguments_list);
  empty_for_reuse(s.parameters);
  s.function = nullptr;
  // Most calls never made either (each reset is a dispatch on the value's kind).
  if (!s.arguments.is_undefined()) s.arguments = ScriptValue{};
  s.arguments_made = false;
  if (!s.this_local.is_undefined()) s.this_local = ScriptValue{};
  s.this_copied = false;
  s.own_scope = nullptr;
  if (act.constant_pool) act.constant_pool.reset();
  act.borrowed_pool = nullptr;
}

std::unique_ptr<Interpreter> new_interpreter();
// Makes the interpreter's objects without the library (the library installer adds its names).
void init_interpreter_objects(Interpreter& in);

// The clip's object, made on first use; the one found last is answered without the map.
const ObjectRef& find_clip_object(Interpreter& in, uint32_t index);
inline ObjectRef clip_object(Interpreter& in, uint32_t index) {
  if (in.last_clip_object && in.last_clip_index == index) return *in.last_clip_object;
  return find_clip_object(in, index);
}
// Starts a stretch of host work, and an entry of it: false (with one message line for the
// stretch) once the stretch's entries have spent their budgets, when the entry does not run.
void begin_host_stretch(Interpreter& in);
bool begin_entry(Interpreter& in);
// A clip's action block as an entry of its own.
void run_clip_actions(Interpreter& in, Player& p, uint32_t clip, const ActionBytes& code);
// A clip's action block with the budget as it stands (the caller starts the entry).
void run_clip_block(Interpreter& in, Player& p, uint32_t clip, const ActionBytes& code);
ScriptValue call_script_function(Interpreter& in, Player& p, const ScriptValue& f,
                                 const ScriptValue& self, Args args);
// The same with the arguments handed over: a script function's arguments array keeps them.
ScriptValue call_script_function_moving(Interpreter& in, Player& p, const ScriptValue& f,
                                        const ScriptValue& self, std::vector<ScriptValue>&& args);

// Runs the player's queued frame actions on its interpreter.
class ScriptActionRunner : public FrameActionRunner {
 public:
  explicit ScriptActionRunner(Interpreter& in) : in_(in) {}
  void run_frame_actions(Player& player, uint32_t clip, const ActionBlock& block) override;

 private:
  Interpreter& in_;
};

// The thread's random generator, shared by RandomNumber and Math.random: the next value in
// [0, 1).
double next_random();

}  // namespace kq::assets::flash::avm1
