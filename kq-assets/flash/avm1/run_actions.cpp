#include "kq-assets/flash/avm1/run_actions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "kq-assets/flash/avm1/actions.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/members.hpp"
#include "kq-assets/flash/avm1/text_services.hpp"

namespace kq::assets::flash::avm1 {

std::string OperandReader::cstr() { return read_terminated_string(bytes, pos); }

std::vector<ScriptValue> ActionContext::pop_arguments() {
  // A number on top (the usual count) is read in place; anything else is converted.
  double n;
  if (!stack.empty() && stack.back().is_number()) {
    n = stack.back().as_number();
    stack.pop_back();
  } else {
    n = value_to_number(in, p, pop());
  }
  std::vector<ScriptValue> args = take_list(in.spare_argument_lists);
  pop_counted(n, args);
  return args;
}

[[gnu::flatten]] void ActionContext::pop_counted(double n, std::vector<ScriptValue>& args) {
  size_t count = std::min<size_t>(count_of(n), stack.size());
  if (count > 1) args.reserve(count);
  // The first popped first.
  for (size_t i = 0; i < count; ++i) {
    args.push_back(std::move(stack.back()));
    stack.pop_back();
  }
}

bool ActionContext::count_entries(uint64_t n) {
  uint64_t left = in.action_counter < in.action_budget ? in.action_budget - in.action_counter : 0;
  if (n <= left) {
    in.action_counter += n;
    return true;
  }
  // The entry past the budget stops the run as the action past it would.
  in.action_counter = in.action_budget + 1;
  in.messages.push_back(kBudgetLine);
  finish();
  return false;
}

namespace {

// Puts `site` in this action's step (the caller checked there is one).
void keep_site(ActionContext& c, Interpreter::PushTexts::NameSite&& site) {
  site.clip_property_name = may_be_clip_property(*site.name);
  site.special_read = site.name->empty() || (*site.name)[0] == '_';
  c.step->site = std::move(site);
}

}  // namespace

void remember_entry(ActionContext& c, const ScriptObject& o, const SharedText& name,
                    const ScriptValue* found) {
  const std::vector<Property>& entries = o.properties.entries;
  if (!c.step || !found || entries.empty()) return;
  // The entry's place, when `found` is one of the object's own values.
  const auto first = reinterpret_cast<uintptr_t>(&entries.front().value);
  const auto at = reinterpret_cast<uintptr_t>(found);
  if (at < first || (at - first) % sizeof(Property) != 0) return;
  const size_t index = (at - first) / sizeof(Property);
  if (index >= entries.size()) return;
  keep_site(c, {name, entries[index].key, static_cast<uint32_t>(index), false});
}

[[gnu::noinline]] const ScriptValue* find_variable_remembered(ActionContext& c,
                                                              const SharedText& name,
                                                              ScriptValue& made) {
  Activation& act = c.act;
  // The head of the chain, when there are no slots before it.
  ScriptObject* head = !act.slots.function && act.scope ? act.scope->object.get() : nullptr;
  const ScriptValue* v = find_variable(c.in, c.p, act, *name, made);
  if (!v || v == &made) return v;
  if (head) {
    if (plain_variable_name(*name)) remember_entry(c, *head, name, v);
  } else if (act.slots.function && c.step) {
    const std::vector<ScriptValue>& params = act.slots.parameters;
    if (!params.empty() && v >= params.data() && v < params.data() + params.size()) {
      const auto index = static_cast<uint32_t>(v - params.data());
      keep_site(c, {name, act.slots.function->parameters[index].name, index, true});
    }
  }
  return v;
}

[[gnu::noinline]] void read_variable(ActionContext& c, const SharedText& name, ScriptValue& into) {
  ScriptValue made;
  const ScriptValue* v = find_variable_here(c, name, made);
  if (c.in.trace && (!v || v->is_undefined())) c.in.messages.push_back(*name + " is undefined");
  // Copied straight from where it was found (a number without the value's own dispatch).
  if (!v) into = ScriptValue{};
  else if (v == &made) into = std::move(made);
  else if (v->is_number()) into = ScriptValue(v->as_number());
  else into = *v;
}

double pop_number(ActionContext& c) { return value_to_number(c.in, c.p, c.pop()); }
std::string pop_string(ActionContext& c) { return *value_to_string(c.in, c.p, c.pop()); }

void action_end(ActionContext&) {}
void action_pop(ActionContext& c) { c.pop(); }
void action_push_duplicate(ActionContext& c) {
  if (c.stack.empty()) c.push({});
  else c.push(c.stack.back());
}
void action_stack_swap(ActionContext& c) {
  if (c.stack.size() >= 2) std::swap(c.stack[c.stack.size() - 1], c.stack[c.stack.size() - 2]);
}
void action_return(ActionContext& c) { c.finish(c.pop()); }
void action_throw(ActionContext& c) { c.finish(); }

namespace {

void jump_to(ActionContext& c) {
  int16_t offset = 0;
  if (c.operands.size() >= 2)
    offset = static_cast<int16_t>(c.operands[0] | (c.operands[1] << 8));
  int64_t target = static_cast<int64_t>(c.next) + offset;
  if (target < 1) target = 0;
  if (target >= c.end) {
    c.finish();
    return;
  }
  c.next = static_cast<uint32_t>(target);
}

}  // namespace

void action_jump(ActionContext& c) { jump_to(c); }

void action_if(ActionContext& c) {
  if (c.stack.empty()) return;
  if (to_boolean(c.pop())) jump_to(c);
}

void action_with(ActionContext& c) {
  OperandReader r{c.operands};
  uint16_t size = c.operands.size() >= 2 ? r.u16() : 0;
  ScriptValue v = c.pop();
  if (!v.is_object()) return;
  make_locals(c.in, c.act);
  c.act.scope = std::make_shared<const Scope>(Scope{v.as_object(), c.act.scope});
  c.with_list.push_back(c.next + size);
}

namespace {

// The NUL-terminated text at the reader's position, decoded once per buffer offset. A cached
// text stands only when its NUL lies inside these operands (another run may cut the same
// bytes shorter); an unterminated text is decoded every time.
SharedText push_text(ActionContext& c, OperandReader& r) {
  const uint8_t* base = c.code->data();
  const size_t start = r.pos;
  if (c.push_texts && start < r.bytes.size()) {
    const auto offset = static_cast<uint32_t>(r.bytes.data() + start - base);
    const auto span_end = static_cast<uint32_t>(r.bytes.data() + r.bytes.size() - base);
    Interpreter::PushTexts& t = *c.push_texts;
    const uint32_t slot = offset < t.slot.size() ? t.slot[offset] : 0;
    if (slot != 0 && t.texts[slot - 1].second < span_end) {
      r.pos = start + (t.texts[slot - 1].second - offset) + 1;
      return t.texts[slot - 1].first;
    }
    SharedText text = shared_text(r.cstr());
    if (r.pos <= r.bytes.size()) {  // the NUL was inside the operands
      auto nul = static_cast<uint32_t>(offset + (r.pos - start) - 1);
      if (slot != 0) {
        t.texts[slot - 1] = {text, nul};
      } else {
        if (offset >= t.slot.size()) t.slot.resize(static_cast<size_t>(offset) + 1, 0);
        t.texts.emplace_back(text, nul);
        t.slot[offset] = static_cast<uint32_t>(t.texts.size());
      }
    }
    return text;
  }
  return shared_text(r.cstr());
}

// This buffer's push texts: a fresh table when the buffer is new or a past one at the same
// address has gone. Tables of buffers gone are dropped whenever the map has doubled.
Interpreter::PushTexts* push_texts_of(Interpreter& in, const ActionBytes& code) {
  if (in.push_texts.size() >= 2 * in.push_texts_swept_size + 64) {
    std::erase_if(in.push_texts, [](const auto& e) { return e.second.buffer.expired(); });
    in.push_texts_swept_size = in.push_texts.size();
    in.last_push_texts_code = nullptr;  // their tables may be gone
    in.previous_push_texts_code = nullptr;
  }
  // Map entries stay where they are until erased, so the last two found can be kept.
  const std::vector<uint8_t>* key = code.get();
  Interpreter::PushTexts* found;
  if (in.last_push_texts_code == key) {
    found = in.last_push_texts;
  } else {
    found = in.previous_push_texts_code == key ? in.previous_push_texts : &in.push_texts[key];
    in.previous_push_texts_code = in.last_push_texts_code;
    in.previous_push_texts = in.last_push_texts;
    in.last_push_texts_code = key;
    in.last_push_texts = found;
  }
  Interpreter::PushTexts& t = *found;
  if (t.buffer.expired()) {
    t.buffer = code;
    t.slot.clear();
    t.texts.clear();
    t.record_slot.clear();
    t.records.clear();
    t.step_slot.clear();
    t.steps.clear();
  }
  return &t;
}

}  // namespace

namespace {

using PushItem = Interpreter::PushTexts::PushItem;

// What the loop does with a step: run it itself, or hand it to the action's handler. A Push
// is classed once its record is decoded, by what its last value hands the action after it.
// The loop's table of labels lists them in this order.
enum StepKind : uint8_t {
  kHandled,          // the handler runs it
  kPushUnclassed,    // a Push whose record is not known yet
  kPush,             // a Push of its decoded record
  kPushNumberOp,     // a lone number, the right side of the two-number operator after it
  kPushCall,         // a count and a name, for the CallFunction after it
  kPushGetVariable,  // a name last, for the GetVariable after it
  kPushGetMember,    // a name last, for the GetMember after it
  kNumberOp,         // Add, Subtract, Multiply, Divide, Add2, Less2
  kSetVariable,
  kSetMember,
  kReturn,
  kNot,
  kNotIf,            // a Not, and the If right after it when both run in the step
  kPop,
  kJump,
  kIf,
};

// A Push record's operands as the values they push, registers and pool entries by number.
// Decoding ends at the operands' end or at an unknown type (the values before it are pushed).
std::vector<PushItem> decode_push(ActionContext& c, std::span<const uint8_t> operands) {
  using T = Interpreter::PushTexts;
  std::vector<PushItem> items;
  OperandReader r{operands};
  while (!r.at_end()) {
    uint8_t type = r.u8();
    switch (type) {
      case 0: items.push_back({ScriptValue(push_text(c, r))}); break;
      case 1: {
        uint32_t bits = r.u32();
        float f;
        std::memcpy(&f, &bits, 4);
        items.push_back({ScriptValue(static_cast<double>(f))});
        break;
      }
      case 2: items.push_back({ScriptValue(Null{})}); break;
      case 3: items.push_back({}); break;
      case 4: items.push_back({{}, r.u8(), T::kRegister}); break;
      case 5: items.push_back({ScriptValue(r.u8() != 0)}); break;
      case 6: {
        uint64_t hi = r.u32();
        uint64_t lo = r.u32();
        uint64_t bits = (hi << 32) | lo;
        double d;
        std::memcpy(&d, &bits, 8);
        items.push_back({ScriptValue(d)});
        break;
      }
      case 7: items.push_back({ScriptValue(static_cast<double>(static_cast<int32_t>(r.u32())))}); break;
      case 8:
      case 9: {
        uint16_t index = type == 8 ? r.u8() : r.u16();
        items.push_back({{}, index, T::kPool});
        break;
      }
      default: return items;
    }
  }
  return items;
}

[[gnu::always_inline]] inline void push_items(ActionContext& c, std::span<const PushItem> items) {
  using T = Interpreter::PushTexts;
  for (const PushItem& item : items) {
    switch (item.source) {
      case T::kValue:
        // Numbers and texts are made in place, without the value's copy dispatch.
        if (item.value.is_number()) c.stack.emplace_back(item.value.as_number());
        else if (item.value.is_string()) c.stack.emplace_back(item.value.as_text());
        else c.stack.push_back(item.value);
        break;
      case T::kRegister:
        c.push(item.index < c.act.registers.size() ? c.act.registers[item.index] : ScriptValue{});
        break;
      default: {
        const auto& pool = *c.act.pool();
        c.push(item.index < pool.size() ? ScriptValue(pool[item.index]) : ScriptValue{});
        break;
      }
    }
  }
}

// A record not decoded yet (or decoded for operands of another end): decoded, pushed, and
// kept for the next pass when the buffer has a table.
[[gnu::noinline]] void push_decoded(ActionContext& c, std::span<const uint8_t> operands) {
  std::vector<PushItem> items = decode_push(c, operands);
  push_items(c, items);
  Interpreter::PushTexts* t = c.push_texts;
  if (!t) return;
  const auto offset = static_cast<uint32_t>(operands.data() - c.code->data());
  const auto span_end = static_cast<uint32_t>(offset + operands.size());
  const uint32_t slot = offset < t->record_slot.size() ? t->record_slot[offset] : 0;
  using T = Interpreter::PushTexts;
  uint8_t hand_on = T::kNoHandOn;
  if (!items.empty() && items.back().source == T::kValue) {
    if (items.back().value.is_string()) hand_on = T::kNameLast;
    else if (items.size() == 1 && items[0].value.is_number()) hand_on = T::kNumberAlone;
  }
  if (slot != 0) {
    t->records[slot - 1] = {span_end, std::move(items), hand_on};
    // The step of this Push held the values replaced: classed again from the new record.
    const uint32_t pc = offset - 3;
    if (pc < t->step_slot.size())
      if (Interpreter::PushTexts::Step* s = t->step_slot[pc]) s->kind = kPushUnclassed;
  } else {
    if (offset >= t->record_slot.size()) t->record_slot.resize(static_cast<size_t>(offset) + 1, 0);
    t->records.push_back({span_end, std::move(items), hand_on});
    t->record_slot[offset] = static_cast<uint32_t>(t->records.size());
  }
}

}  // namespace

void action_push(ActionContext& c) {
  // The operands' pointer and length are read one by one: the loop has just stored them so,
  // and a single wide load of the pair would wait for both stores to retire (a forwarding
  // stall on every push).
  const uint8_t* const data = c.operands.data();
  const size_t size = c.operands.size();
  if (size == 0) return;
  if (Interpreter::PushTexts* t = c.push_texts) {
    const auto offset = static_cast<uint32_t>(data - c.code->data());
    const uint32_t slot = offset < t->record_slot.size() ? t->record_slot[offset] : 0;
    if (slot != 0 && t->records[slot - 1].span_end == offset + size) {
      push_items(c, t->records[slot - 1].items);
      return;
    }
  }
  push_decoded(c, std::span<const uint8_t>(data, size));
}

void action_constant_pool(ActionContext& c) {
  OperandReader r{c.operands};
  size_t count = c.operands.size() >= 2 ? r.u16() : 0;
  // Only the strings that start inside the operands are made: a declared count is no promise,
  // and a short looping record would otherwise allocate its full count on every pass.
  size_t held = 0;
  for (size_t pos = r.pos; pos < c.operands.size() && held < count; ++held) {
    const uint8_t* from = c.operands.data() + pos;
    const void* nul = std::memchr(from, 0, c.operands.size() - pos);
    pos = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - c.operands.data()) + 1
              : c.operands.size();
  }
  if (!c.count_entries(held)) return;
  auto pool = std::make_shared<std::vector<SharedText>>();
  pool->reserve(held);
  read_constant_pool_strings(c.operands, r.pos, held, *pool);
  c.act.constant_pool = std::move(pool);
  c.act.borrowed_pool = nullptr;
}

void action_store_register(ActionContext& c) {
  uint8_t reg = c.operands.empty() ? 0 : c.operands[0];
  ScriptValue v = c.stack.empty() ? ScriptValue{} : c.stack.back();
  if (reg >= c.act.registers.size()) c.act.registers.resize(static_cast<size_t>(reg) + 1);
  c.act.registers[reg] = std::move(v);
}

namespace {

void action_not_run(ActionContext& c) {
  static constexpr char kHex[] = "0123456789abcdef";
  c.in.messages.push_back(std::string("action ") + kHex[c.op >> 4] + kHex[c.op & 15] + " not run");
}

// Every code has a handler (those not run write a line), so the loop needs no check.
std::array<ActionHandler, 256> make_table() {
  std::array<ActionHandler, 256> t;
  t.fill(action_not_run);
  t[0x00] = action_end;
  t[0x04] = action_next_frame;
  t[0x05] = action_prev_frame;
  t[0x06] = action_play;
  t[0x07] = action_stop;
  t[0x08] = action_end;  // ToggleQuality
  t[0x09] = action_end;  // StopSounds
  t[0x0A] = t[0x0B] = t[0x0C] = t[0x0D] = t[0x3F] = action_arithmetic;
  t[0x0E] = action_equals;
  t[0x0F] = action_less;
  t[0x10] = action_and;
  t[0x11] = action_or;
  t[0x12] = action_not;
  t[0x13] = t[0x29] = t[0x68] = action_string_compare;
  t[0x14] = t[0x31] = action_string_length;
  t[0x15] = t[0x35] = action_string_extract;
  t[0x17] = action_pop;
  t[0x18] = action_to_integer;
  t[0x1C] = action_get_variable;
  t[0x1D] = action_set_variable;
  t[0x20] = action_set_target2;
  t[0x21] = action_string_add;
  t[0x22] = action_get_property;
  t[0x23] = action_set_property;
  t[0x24] = action_clone_sprite;
  t[0x25] = action_remove_sprite;
  t[0x26] = action_trace;
  t[0x27] = action_start_drag;
  t[0x28] = action_end;  // EndDrag
  t[0x2A] = action_throw;
  t[0x2B] = action_cast_op;
  t[0x2C] = action_implements_op;
  t[0x30] = action_random_number;
  t[0x32] = t[0x36] = action_char_to_ascii;
  t[0x33] = t[0x37] = action_ascii_to_char;
  t[0x34] = action_get_time;
  t[0x3A] = action_delete;
  t[0x3B] = action_delete2;
  t[0x3C] = action_define_local;
  t[0x3D] = action_call_function;
  t[0x3E] = action_return;
  t[0x40] = action_new_object;
  t[0x41] = action_define_local2;
  t[0x42] = action_init_array;
  t[0x43] = action_init_object;
  t[0x44] = action_type_of;
  t[0x45] = action_target_path;
  t[0x46] = t[0x55] = action_enumerate;
  t[0x47] = action_add2;
  t[0x48] = action_less2;
  t[0x49] = action_equals2;
  t[0x4A] = action_to_number;
  t[0x4B] = action_to_string;
  t[0x4C] = action_push_duplicate;
  t[0x4D] = action_stack_swap;
  t[0x4E] = action_get_member;
  t[0x4F] = action_set_member;
  t[0x50] = t[0x51] = action_step;
  t[0x52] = action_call_method;
  t[0x53] = action_new_method;
  t[0x54] = action_instance_of;
  for (int code = 0x60; code <= 0x65; ++code) t[code] = action_bit;
  t[0x66] = action_strict_equals;
  t[0x67] = action_greater;
  t[0x69] = action_extends;
  t[0x81] = action_goto_frame;
  t[0x83] = action_get_url;
  t[0x87] = action_store_register;
  t[0x88] = action_constant_pool;
  t[0x8A] = action_end;  // WaitForFrame: every frame counts as loaded
  t[0x8B] = action_set_target;
  t[0x8C] = action_goto_label;
  t[0x8D] = action_wait_for_frame2;
  t[0x8E] = action_define_function2;
  t[0x8F] = action_try;
  t[0x94] = action_with;
  t[0x96] = action_push;
  t[0x99] = action_jump;
  t[0x9A] = action_get_url2;
  t[0x9B] = action_define_function;
  t[0x9D] = action_if;
  t[0x9E] = action_call;
  t[0x9F] = action_goto_frame2;
  return t;
}

const std::array<ActionHandler, 256> kHandlers = make_table();

}  // namespace

ScriptValue run_actions(Interpreter& in, Player& p, const ActionBytes& code, uint32_t start,
                        uint32_t end, Activation& act) {
  if (!code) return {};
  // The buffer is held for the run: a handler may drop the last other holder.
  ActionBytes hold = code;
  return run_held_actions(in, p, hold, start, end, act);
}

namespace {

// The operators the loop runs on two numbers itself: Add, Subtract, Multiply, Divide, Add2
// and Less2, the left side in `lower`, which takes the result.
constexpr bool is_number_operator(uint8_t op) {
  return (op >= 0x0A && op <= 0x0D) || op == 0x47 || op == 0x48;
}
[[gnu::always_inline]] inline void number_operator(uint8_t op, ScriptValue& lower, double y) {
  const double x = lower.as_number();
  switch (op) {
    case 0x0A:
    case 0x47: lower = ScriptValue(x + y); break;
    case 0x0B: lower = ScriptValue(x - y); break;
    case 0x0C: lower = ScriptValue(x * y); break;
    case 0x0D: lower = ScriptValue(x / y); break;
    default:
      // Less2: undefined when either is NaN.
      if (std::isnan(x) || std::isnan(y)) lower = ScriptValue{};
      else lower = ScriptValue(x < y);
      break;
  }
}

using Step = Interpreter::PushTexts::Step;

StepKind kind_of_code(uint8_t op) {
  if (is_number_operator(op)) return kNumberOp;
  switch (op) {
    case 0x96: return kPushUnclassed;
    case 0x1D: return kSetVariable;
    case 0x4F: return kSetMember;
    case 0x3E: return kReturn;
    case 0x12: return kNot;
    case 0x17: return kPop;
    case 0x99: return kJump;
    case 0x9D: return kIf;
    default: return kHandled;
  }
}

// The action at `pc` decoded into a step of the buffer's table, or the table's undecodable step
// when its operands run past the buffer (every run cuts them, and decodes them from the bytes).
[[gnu::noinline]] Step* decode_step(Interpreter::PushTexts& t, const std::vector<uint8_t>& buf,
                                       uint32_t pc) {
  const auto size = static_cast<uint32_t>(buf.size());
  const uint8_t op = buf[pc];
  uint64_t next = static_cast<uint64_t>(pc) + 1;
  uint16_t length = 0;
  if (op >= 0x80) {
    if (size - pc < 3) return &t.undecodable;
    length = static_cast<uint16_t>(buf[pc + 1] | (buf[pc + 2] << 8));
    next = static_cast<uint64_t>(pc) + 3 + length;
  }
  if (next > size) return &t.undecodable;
  Step step;
  step.next = static_cast<uint32_t>(next);
  step.length = length;
  step.op = op;
  step.kind = kind_of_code(op);
  if (op == 0x96 && length == 0) step.kind = kHandled;
  // Where a branch at `at` lands, as the handler reads it: no offset without two operand
  // bytes, none before the start.
  auto landing = [&](uint64_t at, uint16_t branch_length, uint64_t after) {
    int16_t offset = 0;
    if (branch_length >= 2) offset = static_cast<int16_t>(buf[at + 3] | (buf[at + 4] << 8));
    return static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(after) + offset, 0, UINT32_MAX));
  };
  if (op == 0x99 || op == 0x9D) step.target = landing(pc, length, next);
  // A Not before an If whose operands the buffer holds whole (the loop's test of a loop).
  if (op == 0x12 && next + 3 <= size && buf[next] == 0x9D) {
    const auto if_length = static_cast<uint16_t>(buf[next + 1] | (buf[next + 2] << 8));
    const uint64_t after = next + 3 + if_length;
    if (after <= size) {
      step.kind = kNotIf;
      step.after = static_cast<uint32_t>(after);
      step.target = landing(next, if_length, after);
      // Linked now: the loop goes on to the If's step by the link without a check.
      if (t.step_slot.size() < size) t.step_slot.resize(size, nullptr);
      Step* const s = t.step_slot[next];
      step.next_step = s ? s : decode_step(t, buf, static_cast<uint32_t>(next));
    }
  }
  // One slot per byte: jumps may land anywhere.
  if (t.step_slot.size() < size) t.step_slot.resize(size, nullptr);
  t.steps.push_back(step);
  t.step_slot[pc] = &t.steps.back();
  return &t.steps.back();
}

[[gnu::always_inline]] inline Step* step_at(Interpreter::PushTexts& t, const std::vector<uint8_t>& buf,
                                            uint32_t pc) {
  if (pc < t.step_slot.size())
    if (Step* s = t.step_slot[pc]) return s;
  return decode_step(t, buf, pc);
}

// A Push step classed by its decoded record, when there is one for its whole operands: what
// its last value hands the action after it, by that action's code. Left unclassed (the handler
// decodes the record) when there is none yet.
[[gnu::noinline]] void class_push(Interpreter::PushTexts& t, const std::vector<uint8_t>& buf,
                                  uint32_t pc, Step& step) {
  using T = Interpreter::PushTexts;
  const uint32_t offset = pc + 3;
  const uint32_t slot = offset < t.record_slot.size() ? t.record_slot[offset] : 0;
  if (slot == 0 || t.records[slot - 1].span_end != step.next) return;
  const T::PushRecord& record = t.records[slot - 1];
  const std::vector<PushItem>& items = record.items;
  step.items = items.data();
  step.count = static_cast<uint32_t>(items.size());
  step.kind = kPush;
  if (record.hand_on == T::kNoHandOn || step.next >= buf.size()) return;
  // Linked now: the loop goes on to the step of the action it runs with this one by the link
  // without a check.
  if (!step.next_step) step.next_step = step_at(t, buf, step.next);
  const uint8_t then = buf[step.next];
  step.then = then;
  if (record.hand_on == T::kNumberAlone) {
    if (is_number_operator(then)) step.kind = kPushNumberOp;
  } else if (then == 0x3D) {
    const PushItem& count = items[items.size() >= 2 ? items.size() - 2 : 0];
    if (items.size() >= 2 && count.source == T::kValue && count.value.is_number()) step.kind = kPushCall;
  } else if (then == 0x1C) {
    step.kind = kPushGetVariable;
  } else if (then == 0x4E) {
    step.kind = kPushGetMember;
  }
}

}  // namespace

[[gnu::flatten, gnu::noinline]] ScriptValue run_held_actions(Interpreter& in, Player& p, const ActionBytes& code, uint32_t start,
                             uint32_t end, Activation& first_act) {
  if (!code) return {};
  end = std::min(end, static_cast<uint32_t>(code->size()));
  if (start >= end) return {};
  if (in.run_depth >= kMaxRunNesting) {
    in.messages.push_back("script stopped: nested too deep");
    return {};
  }
  struct DepthGuard {
    uint32_t& d;
    explicit DepthGuard(uint32_t& v) : d(v) { ++d; }
    ~DepthGuard() { --d; }
  } guard(in.run_depth);
  // The stack's storage comes from a finished run and goes back for the next one.
  struct StackLease {
    Interpreter& in;
    ValueStack stack;
    explicit StackLease(Interpreter& i) : in(i) {
      if (!i.spare_stacks.empty()) {
        stack = std::move(i.spare_stacks.back());
        i.spare_stacks.pop_back();
      }
    }
    ~StackLease() {
      stack.clear();
      in.spare_stacks.push_back(std::move(stack));
    }
  } lease(in);
  std::vector<uint32_t> with_list;
  Interpreter::PushTexts* const texts = push_texts_of(in, code);
  // One context per run; each action sets its own fields. The loop reads the run's state from
  // the context in `c`: this run's, or that of the call running in its loop (see LoopCall).
  ActionContext context{in, p, first_act, code, end, lease.stack, with_list, 0, {}, 0, 0, false, {}, texts};
  ActionContext* c = &context;
  // The calls running in this run's loop are loop_calls[base, loop_calls_used).
  const size_t base = in.loop_calls_used;
  ScriptValue result;
  uint32_t pc = start;
  uint8_t op = 0;
  uint32_t next = 0;
  std::span<const uint8_t> operands;
  // Where the innermost with block ends, or the run does if sooner; only handlers open one.
  uint32_t with_end = end;
  // The step of the action at pc (see decode_step).
  Step* sp = step_at(*texts, *code, pc);
  // The action count and the budget are held here across steps and written back only where
  // something else can see them: a handler, a look-up or call out of the loop, the run's end.
  uint64_t counted = in.action_counter;
  uint64_t budget = in.action_budget;
  // The loop starts each action inside its run and before the end of any with block open: a
  // run starts before its end, and the step that ends an action closes what it reached.
  while (true) {
    if (++counted > budget) {
      in.messages.push_back(kBudgetLine);
      result = ScriptValue{};
      goto run_end;
    }
    operands = {};
    // The step stands for this run when its operands end inside the run; the link to the
    // next action's step holds either way (it is by offset). An action without operands ends
    // inside the run (it starts inside), so only the kinds that may have operands check.
    // The commonest actions in their commonest form run here, as their handlers would run
    // them; anything else, and any other form of these, goes to the handler.
    {
      Step& step = *sp;
      next = step.next;
      // The step's code found by a table of labels by kind: a switch would check the kind's
      // range and load it again before its jump, on every step.
      static const void* const kByKind[] = {
          &&by_handler,  &&push_unclassed, &&push,         &&push_number_op, &&push_call,
          &&push_get_variable, &&push_get_member, &&number_op, &&set_variable, &&set_member,
          &&return_step, &&not_step,       &&not_if,       &&pop,            &&jump,
          &&if_step};
      static_assert(std::size(kByKind) == kIf + 1);
      goto *kByKind[step.kind];
      {
        push_unclassed:
          if (next > c->end) goto from_bytes;
          // Classed for the next pass; this one pushes through the handler.
          class_push(*c->push_texts, *c->code, pc, step);
          goto by_handler;
        push:
          if (next > c->end) goto from_bytes;
          push_items(*c, std::span<const PushItem>(step.items, step.count));
          goto ran_sequential;
        // A push the action after it takes from: the two actions one step counted as two, when
        // nothing between them could tell: the second inside the run and before the end of
        // any with block, the budget holding it, the push within the stack's limit, an object
        // under a member's name, a number under the operator's.
        push_number_op:
          if (next > c->end) goto from_bytes;
          if (next < with_end && counted < budget && holds_at_most(c->stack, kMaxStackLength - 1) &&
              !c->stack.empty() && c->stack.back().is_number()) {
            ++counted;
            number_operator(step.then, c->stack.back(), step.items[0].value.as_number());
            next += 1;
            sp = step.next_step;
            goto sequential;
          }
          push_items(*c, std::span<const PushItem>(step.items, step.count));
          goto ran_sequential;
        // The two as one code each (the kind not asked again): a name last for GetVariable,
        // and for GetMember over the object under it.
        push_get_variable: {
          if (next > c->end) goto from_bytes;
          const std::span<const PushItem> items(step.items, step.count);
          // A record holds fewer values than the limit (each takes a byte at least).
          if (next < with_end && counted < budget &&
              holds_at_most(c->stack, static_cast<uint32_t>(kMaxStackLength - items.size()))) {
            Step* const second = step.next_step;
            if (items.size() > 1) push_items(*c, items.first(items.size() - 1));
            ++counted;
            c->pc = next;
            c->step = second;
            const SharedText& name = items.back().value.as_text();
            if (!push_remembered_variable(*c, name)) {
              // A look-up may run a script's code (a getter) and count its actions.
              in.action_counter = counted;
              c->stack.emplace_back();
              read_variable(*c, name, c->stack.back());
              counted = in.action_counter;
            }
            next += 1;
            sp = second;
            goto sequential;
          }
          push_items(*c, items);
          goto ran_sequential;
        }
        push_get_member: {
          if (next > c->end) goto from_bytes;
          const std::span<const PushItem> items(step.items, step.count);
          if (next < with_end && counted < budget &&
              holds_at_most(c->stack, static_cast<uint32_t>(kMaxStackLength - items.size())) &&
              (items.size() >= 2 || !c->stack.empty())) {
            Step* const second = step.next_step;
            if (items.size() > 1) push_items(*c, items.first(items.size() - 1));
            ++counted;
            c->pc = next;
            c->step = second;
            const SharedText& name = items.back().value.as_text();
            if (!read_remembered_member(*c, c->stack.back(), name)) {
              in.action_counter = counted;
              read_member(*c, c->stack.back(), name);
              counted = in.action_counter;
            }
            next += 1;
            sp = second;
            goto sequential;
          }
          push_items(*c, items);
          goto ran_sequential;
        }
        push_call: {
          if (next > c->end) goto from_bytes;
          const std::span<const PushItem> items(step.items, step.count);
          if (next < with_end && counted < budget && holds_at_most(c->stack, static_cast<uint32_t>(kMaxStackLength - items.size()))) {
            Step* const second = step.next_step;
            // The count is not pushed: the call would take it straight off.
            push_items(*c, items.first(items.size() - 2));
            ++counted;
            in.action_counter = counted;
            c->op = 0x3D;
            c->operands = {};
            c->pc = next;
            c->step = second;
            c->next = next + 1;
            // The name is held for the call: runs inside it may decode more records.
            const SharedText name = items.back().value.as_text();
            // CallFunction as call_function_named runs it, a plain function's body run in
            // this loop as a run of its own would run it.
            Activation& frame = take_call_arguments(*c, items[items.size() - 2].value.as_number());
            ScriptValue made;
            const ScriptValue* v = find_variable_here(*c, name, made);
            counted = in.action_counter;
            const ScriptValue& found = v ? *v : made;
            if (slot_callable(in, found)) {
              const LocalRef<const ScriptFunction>& held = found.as_object()->function;
              const ScriptFunction& F = *held;
              const uint32_t body_end =
                  F.code ? std::min(F.end, static_cast<uint32_t>(F.code->size())) : 0;
              if (F.code && F.start < body_end && in.run_depth < kMaxRunNesting) {
                if (in.loop_calls.size() <= in.loop_calls_used)
                  in.loop_calls.push_back(std::make_unique<LoopCall>());
                LoopCall& call = *in.loop_calls[in.loop_calls_used++];
                call.function = held;
                call.caller_context = c;
                call.next = next + 1;
                call.next_step = second;
                call.with_end = with_end;
                frame.this_value = ScriptValue(clip_object(in, c->act.target));
                begin_slot_call(in, *call.function, frame);
                ++in.run_depth;
                const ActionBytes& body = call.function->code;
                call.context.emplace(in, p, frame, body, body_end, call.stack, call.with_list, uint8_t{0},
                                     std::span<const uint8_t>{}, 0u, 0u, false, ScriptValue{},
                                     push_texts_of(in, body));
                c = &*call.context;
                pc = call.function->start;
                with_end = body_end;
                sp = step_at(*c->push_texts, *c->code, pc);
                continue;
              }
            }
            in.action_counter = counted;
            call_found_function(*c, found, frame);
            counted = in.action_counter;
            next += 1;
            sp = second;
            goto ran;
          }
          push_items(*c, items);
          goto ran;
        }
        number_op: {
          if (!holds_at_least(c->stack, 2)) goto by_handler;
          const ScriptValue* const top = std::to_address(c->stack.end());
          if (!top[-1].is_number() || !top[-2].is_number()) goto by_handler;
          const double y = top[-1].as_number();
          c->stack.pop_back();
          number_operator(step.op, c->stack.back(), y);
          goto sequential;
        }
        set_variable:
          c->pc = pc;
          c->step = sp;
          if (set_remembered_variable(*c)) goto sequential;
          goto by_handler;
        set_member:
          c->pc = pc;
          c->step = sp;
          if (set_remembered_member(*c)) goto sequential;
          goto by_handler;
        return_step:
          if (c->stack.empty()) result = ScriptValue{};
          else result = std::move(c->stack.back());
          goto run_end;
        not_if:
          // With the If: inside the run with its operands whole, before the end of any with
          // block, the budget holding it.
          if (!c->stack.empty() && next < with_end && step.after <= c->end && counted < budget) {
            ++counted;
            const bool taken = !to_boolean(c->stack.back());
            c->stack.pop_back();
            sp = step.next_step;
            if (!taken) {
              next = step.after;
              goto sequential;
            }
            if (step.target >= c->end) {
              result = ScriptValue{};
              goto run_end;
            }
            next = step.target;
            goto within_limit;
          }
          // On into Not.
        not_step:
          if (c->stack.empty()) goto by_handler;
          c->stack.back() = ScriptValue(!to_boolean(c->stack.back()));
          goto sequential;
        pop:
          if (!c->stack.empty()) c->stack.pop_back();
          goto sequential;
        if_step:
        jump: {
          if (next > c->end) goto from_bytes;
          if (step.kind == kIf) {
            if (c->stack.empty()) goto sequential;
            const bool taken = to_boolean(c->stack.back());
            c->stack.pop_back();
            if (!taken) goto sequential;
          }
          if (step.target >= c->end) {
            result = ScriptValue{};
            goto run_end;
          }
          next = step.target;
          goto within_limit;
        }
      }
      by_handler:
      if (next > c->end) goto from_bytes;
      c->step = sp;
      op = step.op;
      if (step.length != 0) operands = std::span<const uint8_t>(c->code->data() + pc + 3, step.length);
      goto run_handler;
    }
  from_bytes:
    {
      c->step = nullptr;
      op = (*c->code)[pc];
      next = pc + 1;
      if (op >= 0x80) {
        // pc < end <= size, so the room left is size - pc.
        uint32_t length = 0;
        if (c->code->size() - pc >= 3) length = (*c->code)[pc + 1] | ((*c->code)[pc + 2] << 8);
        uint64_t from = static_cast<uint64_t>(pc) + 3;
        uint64_t to = std::min<uint64_t>(from + length, c->end);
        if (from < to) operands = std::span<const uint8_t>(c->code->data() + from, to - from);
        next = pc + 3 + length;
      }
    }
  run_handler:
    c->op = op;
    c->operands = operands;
    c->pc = pc;
    c->next = next;
    in.action_counter = counted;
    kHandlers[op](*c);
    counted = in.action_counter;
    budget = in.action_budget;
    if (c->finished) {
      result = std::move(c->result);
      goto run_end;
    }
    next = c->next;
    with_end = c->with_list.empty() ? c->end : std::min(c->with_list.back(), c->end);
  ran:
    if (!holds_at_most(c->stack, kMaxStackLength)) {
      in.messages.push_back("script stopped: stack over the limit of " +
                            std::to_string(kMaxStackLength) + " values");
      result = ScriptValue{};
      goto run_end;
    }
  // Where the actions that cannot grow the stack past its limit go on.
  within_limit:
    pc = next;
    // Past the end of the innermost with block, or of the run (never before the block's end).
    if (pc >= with_end) {
      if (pc >= c->end) {
        result = ScriptValue{};
        goto run_end;
      }
      while (!c->with_list.empty() && pc >= c->with_list.back()) {
        c->with_list.pop_back();
        if (c->act.scope->parent) c->act.scope = c->act.scope->parent;
      }
      with_end = c->with_list.empty() ? c->end : std::min(c->with_list.back(), c->end);
    }
    // The step run last links to the one after it; anything else (a branch taken, a body
    // skipped) finds its step by offset.
    if (sp->next != pc) {
      sp = step_at(*c->push_texts, *c->code, pc);
      continue;
    }
  linked:
    if (!sp->next_step) sp->next_step = step_at(*c->push_texts, *c->code, pc);
    sp = sp->next_step;
    continue;
  // Where a push that did not run as a pair goes on: its stack's limit checked, then on as
  // below.
  ran_sequential:
    if (!holds_at_most(c->stack, kMaxStackLength)) goto ran;
  // Where the actions that go on to the action right after `sp` go on: to its linked step
  // when still inside the run and any with block.
  sequential:
    pc = next;
    if (pc < with_end) goto linked;
    goto within_limit;
  run_end:
    // The run ends, or the call running in its loop does: then, as a run of the body would
    // have ended and its call after it, the caller's run goes on with the result pushed.
    if (in.loop_calls_used == base) {
      in.action_counter = counted;
      return result;
    }
    {
      LoopCall& call = *in.loop_calls[--in.loop_calls_used];
      Activation& frame = c->act;
      c = call.caller_context;
      call.context.reset();
      call.with_list.clear();
      call.stack.clear();
      --in.run_depth;
      end_slot_call(in, frame);
      call.function.reset();
      with_end = call.with_end;
      next = call.next;
      sp = call.next_step;
      c->stack.push_back(std::move(result));
      result = ScriptValue{};
    }
    goto ran;
  }
}

}  // namespace kq::assets::flash::avm1
