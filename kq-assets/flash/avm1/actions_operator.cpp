// Arithmetic, comparison, logic, string, bit and type actions.
#include <cmath>

#include "kq-assets/flash/avm1/actions.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/text_services.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Operands in reading order: a was pushed first and stands on the left, b was on top.
struct Pair {
  ScriptValue a, b;
};
// The top of the stack is the right operand, so it comes off first: after pushes of 7 and 2, a is
// 7 and b is 2, and Subtract gives 5.
Pair pop_pair(ActionContext& c) {
  ScriptValue b = c.pop();
  ScriptValue a = c.pop();
  return {std::move(a), std::move(b)};
}

// The two numbers on top of the stack, when both are numbers: the operators that take them
// as they stand write their result into the lower slot and drop the top, with no pop and push.
bool numbers_on_top(const ActionContext& c) {
  const size_t size = c.stack.size();
  return size >= 2 && c.stack[size - 1].is_number() && c.stack[size - 2].is_number();
}
// Needs two entries on the stack, which callers establish with numbers_on_top. The result arrives
// by value, so it is complete before the lower operand is overwritten.
void replace_top_pair(ActionContext& c, ScriptValue v) {
  c.stack[c.stack.size() - 2] = std::move(v);
  c.stack.pop_back();
}

// Codes without a case fall to the remainder, so only the five arithmetic codes may come here.
// fmod keeps the sign of the left operand: -7 and 3 give -1.
double arithmetic(uint8_t op, double x, double y) {
  switch (op) {
    case 0x0A: return x + y;
    case 0x0B: return x - y;
    case 0x0C: return x * y;
    case 0x0D: return x / y;
    default: return std::fmod(x, y);
  }
}

// Less2 of two numbers: undefined when either is NaN.
ScriptValue less_numbers(double a, double b) {
  // A plain comparison with NaN would give false; the empty value keeps "not comparable" apart
  // from "not less".
  if (std::isnan(a) || std::isnan(b)) return {};
  return ScriptValue(a < b);
}

}  // namespace

void action_arithmetic(ActionContext& c) {
  if (numbers_on_top(c)) {
    const size_t size = c.stack.size();
    replace_top_pair(c, ScriptValue(arithmetic(c.op, c.stack[size - 2].as_number(),
                                               c.stack[size - 1].as_number())));
    return;
  }
  auto [a, b] = pop_pair(c);
  // Each conversion has its own statement because C++ leaves the order of evaluating function
  // arguments open; this way the left operand is converted first.
  double x = value_to_number(c.in, c.p, a);
  double y = value_to_number(c.in, c.p, b);
  c.push(ScriptValue(arithmetic(c.op, x, y)));
}

// Code 0x50 adds one; the other code sharing this handler subtracts one.
void action_step(ActionContext& c) {
  double x = pop_number(c);
  c.push(ScriptValue(c.op == 0x50 ? x + 1 : x - 1));
}

void action_add2(ActionContext& c) {
  if (numbers_on_top(c)) {
    const size_t size = c.stack.size();
    replace_top_pair(c, ScriptValue(c.stack[size - 2].as_number() + c.stack[size - 1].as_number()));
    return;
  }
  auto [a, b] = pop_pair(c);
  // Two numbers are their own primitives and add as numbers.
  if (a.is_number() && b.is_number()) {
    c.push(ScriptValue(a.as_number() + b.as_number()));
    return;
  }
  ScriptValue pa = to_primitive(c.in, c.p, a);
  ScriptValue pb = to_primitive(c.in, c.p, b);
  // One text among the primitives is enough to join as text: "1" and 2 give "12", while 1 and 2
  // took the number path above and gave 3.
  if (pa.is_string() || pb.is_string()) {
    // A copy, so that appending leaves the shared text of the left value as it was.
    std::string s = *value_to_string(c.in, c.p, pa);
    append_text(c.in, s, *value_to_string(c.in, c.p, pb));
    c.push(ScriptValue::text(std::move(s)));
    return;
  }
  // Held in a variable so that the left side is converted before the right; the operands of + have
  // no fixed order.
  double x = value_to_number(c.in, c.p, pa);
  c.push(ScriptValue(x + value_to_number(c.in, c.p, pb)));
}

void action_equals(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  double x = value_to_number(c.in, c.p, a);
  c.push(ScriptValue(x == value_to_number(c.in, c.p, b)));
}

void action_less(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  double x = value_to_number(c.in, c.p, a);
  c.push(ScriptValue(x < value_to_number(c.in, c.p, b)));
}

// Two texts compare character by character, so "10" is less than "9". If only one side is a text,
// both become numbers, and 10 is not less than "9". NaN on either side gives undefined.
ScriptValue compare_values(Interpreter& in, Player& p, const ScriptValue& x, const ScriptValue& y) {
  ScriptValue px = to_primitive(in, p, x);
  ScriptValue py = to_primitive(in, p, y);
  if (px.is_string() && py.is_string()) return ScriptValue(px.as_string() < py.as_string());
  double a = value_to_number(in, p, px);
  double b = value_to_number(in, p, py);
  return less_numbers(a, b);
}

void action_less2(ActionContext& c) {
  if (numbers_on_top(c)) {
    const size_t size = c.stack.size();
    replace_top_pair(c, less_numbers(c.stack[size - 2].as_number(), c.stack[size - 1].as_number()));
    return;
  }
  auto [a, b] = pop_pair(c);
  c.push(compare_values(c.in, c.p, a, b));
}

// Greater is Less2 with the operands exchanged, so b goes through to_primitive before a, and NaN
// still gives undefined.
void action_greater(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  c.push(compare_values(c.in, c.p, b, a));
}

// Undefined and null equal each other and nothing else. Values of one type go to strict_equals,
// and two different non-object types compare as numbers. When just one side is an object, both are
// reduced to primitives and compared again.
bool loose_equals(Interpreter& in, Player& p, const ScriptValue& x, const ScriptValue& y) {
  auto nullish = [](const ScriptValue& v) { return v.is_undefined() || v.is_null(); };
  if (nullish(x)) return nullish(y);
  if (nullish(y)) return false;
  if (x.tag() == y.tag()) return strict_equals(x, y);
  if (!x.is_object() && !y.is_object()) {
    double a = value_to_number(in, p, x);
    return a == value_to_number(in, p, y);
  }
  ScriptValue px = to_primitive(in, p, x);
  ScriptValue py = to_primitive(in, p, y);
  // Ends the recursion: past this check neither side is an object, so the call below settles in
  // one of the earlier branches and goes no deeper.
  if (px.is_object() || py.is_object()) return false;
  return loose_equals(in, p, px, py);
}

// No conversion takes place: different tags are unequal at once. NaN is unequal to itself, and 0
// equals -0. Objects are equal only when they are the same object, whatever their members hold.
bool strict_equals(const ScriptValue& a, const ScriptValue& b) {
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ValueTag::Undefined:
    case ValueTag::Null: return true;
    case ValueTag::Boolean: return a.as_bool() == b.as_bool();
    case ValueTag::Number: return a.as_number() == b.as_number();
    // Comparing the shared texts themselves first spares a walk over the characters when both
    // values hold the same one.
    case ValueTag::String: return a.as_text() == b.as_text() || a.as_string() == b.as_string();
    case ValueTag::Object: return a.as_object() == b.as_object();
  }
  return false;
}

void action_equals2(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  c.push(ScriptValue(loose_equals(c.in, c.p, a, b)));
}

void action_strict_equals(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  c.push(ScriptValue(strict_equals(a, b)));
}

// Both operands have left the stack before the test, so the stack drops by one net entry whatever
// a is. The result is a boolean, not one of the operands.
void action_and(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  c.push(ScriptValue(to_boolean(a) && to_boolean(b)));
}

void action_or(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  c.push(ScriptValue(to_boolean(a) || to_boolean(b)));
}

void action_not(ActionContext& c) { c.push(ScriptValue(!to_boolean(c.pop()))); }

// The operands are compared as text even when both are numbers, so 10 sorts before 9. Greater is
// written as y less than x.
void action_string_compare(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  SharedText x = value_to_string(c.in, c.p, a);
  SharedText y = value_to_string(c.in, c.p, b);
  bool r = c.op == 0x13 ? *x == *y : c.op == 0x29 ? *x < *y : *y < *x;
  c.push(ScriptValue(r));
}

// Joins as text without looking at the types: 1 and 2 give "12", where Add2 gives 3.
void action_string_add(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  std::string s = *value_to_string(c.in, c.p, a);
  append_text(c.in, s, *value_to_string(c.in, c.p, b));
  c.push(ScriptValue::text(std::move(s)));
}

// Counts code points rather than bytes: an e with an acute accent, two bytes in UTF-8, counts as
// one.
void action_string_length(ActionContext& c) {
  SharedText s = value_to_string(c.in, c.p, c.pop());
  c.push(ScriptValue(static_cast<double>(code_point_count(*s))));
}

// The index is one-based and counts characters: index 3 starts at offset 2, and 0 or a negative
// index starts at the beginning like 1.
void action_string_extract(ActionContext& c) {
  ScriptValue count = c.pop();
  ScriptValue index = c.pop();
  ScriptValue text = c.pop();
  SharedText s = value_to_string(c.in, c.p, text);
  double i = value_to_number(c.in, c.p, index);
  double n = value_to_number(c.in, c.p, count);
  // Clamped before the subtraction, which would overflow at the lowest saturated value.
  int64_t start = std::max<int64_t>(kq::sat_cast<int64_t>(i), 1) - 1;
  c.push(ScriptValue::text(char_substring(*s, static_cast<size_t>(start), count_of(n))));
}

// An empty text gives 0, the same result as a text that starts with a NUL character.
void action_char_to_ascii(ActionContext& c) {
  SharedText s = value_to_string(c.in, c.p, c.pop());
  size_t pos = 0;
  double code = s->empty() ? 0 : static_cast<double>(next_code_point(*s, pos));
  c.push(ScriptValue(code));
}

void action_ascii_to_char(ActionContext& c) {
  uint32_t code = count_of(pop_number(c));
  std::string out;
  // Surrogates and values above the last Unicode code point have no UTF-8 form, so they give an
  // empty text. Zero gives a text of one NUL byte.
  if (code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
    if (code == 0) out.push_back('\0');
    else append_utf8(out, static_cast<char32_t>(code));
  }
  c.push(ScriptValue::text(std::move(out)));
}

// Rounds toward zero, so -2.7 gives -2. NaN becomes 0, while an infinity passes through trunc
// unchanged.
void action_to_integer(ActionContext& c) {
  double x = pop_number(c);
  c.push(ScriptValue(std::isnan(x) ? 0.0 : std::trunc(x)));
}

void action_to_number(ActionContext& c) { c.push(ScriptValue(pop_number(c))); }

void action_to_string(ActionContext& c) { c.push(ScriptValue(value_to_string(c.in, c.p, c.pop()))); }

void action_type_of(ActionContext& c) {
  ScriptValue v = c.pop();
  const char* t = "object";
  switch (v.tag()) {
    case ValueTag::Undefined: t = "undefined"; break;
    case ValueTag::Null: t = "null"; break;
    case ValueTag::Boolean: t = "boolean"; break;
    case ValueTag::Number: t = "number"; break;
    case ValueTag::String: t = "string"; break;
    case ValueTag::Object: {
      const ScriptObject& o = *v.as_object();
      if (o.kind == ObjectKind::Function || o.kind == ObjectKind::Native) t = "function";
      else if (o.kind == ObjectKind::Clip) {
        // An edit text is a clip object here but reports "object". A clip that is no longer live
        // gives a null d and still reports "movieclip".
        const DisplayObject* d = c.p.live(o.clip);
        t = d && d->kind == DisplayKind::EditText ? "object" : "movieclip";
      }
      break;
    }
  }
  c.push(ScriptValue::text(t));
}

void action_bit(ActionContext& c) {
  auto [a, b] = pop_pair(c);
  double x = value_to_number(c.in, c.p, a);
  double y = value_to_number(c.in, c.p, b);
  int32_t i = int32_of(x), j = int32_of(y);
  // Only the low five bits count, so a shift by 33 moves by 1 and one by -1 moves by 31. C++
  // leaves shifts of 32 or more on these types undefined.
  uint32_t shift = static_cast<uint32_t>(j) & 31;
  double r = 0;
  switch (c.op) {
    case 0x60: r = i & j; break;
    case 0x61: r = i | j; break;
    case 0x62: r = i ^ j; break;
    // Shifted as unsigned so that bits leaving the top are dropped, then read as signed: 1 shifted
    // by 31 gives -2147483648.
    case 0x63: r = static_cast<int32_t>(static_cast<uint32_t>(i) << shift); break;
    case 0x64: r = i >> shift; break;
    // Zeros come in from the left and the result stays unsigned: -1 shifted by 28 gives 15, and by
    // 0 gives 4294967295, which a double holds exactly.
    default: r = static_cast<double>(static_cast<uint32_t>(i) >> shift); break;
  }
  c.push(ScriptValue(r));
}

}  // namespace kq::assets::flash::avm1
