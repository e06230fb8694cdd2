#pragma once
// One handler per action code (families share a handler and tell their codes apart).
#include "kq-assets/flash/avm1/run_actions.hpp"

namespace kq::assets::flash::avm1 {

// Loop and stack.
void action_end(ActionContext& c);
void action_pop(ActionContext& c);
void action_push_duplicate(ActionContext& c);
void action_stack_swap(ActionContext& c);
void action_return(ActionContext& c);
void action_throw(ActionContext& c);
void action_jump(ActionContext& c);
void action_if(ActionContext& c);
void action_with(ActionContext& c);
void action_push(ActionContext& c);
void action_constant_pool(ActionContext& c);
void action_store_register(ActionContext& c);

// Operators.
void action_arithmetic(ActionContext& c);  // Add, Subtract, Multiply, Divide, Modulo
void action_step(ActionContext& c);        // Increment, Decrement
void action_add2(ActionContext& c);
void action_equals(ActionContext& c);
void action_less(ActionContext& c);
void action_less2(ActionContext& c);
void action_greater(ActionContext& c);
void action_equals2(ActionContext& c);
void action_strict_equals(ActionContext& c);
void action_and(ActionContext& c);
void action_or(ActionContext& c);
void action_not(ActionContext& c);
void action_string_compare(ActionContext& c);  // StringEquals, StringLess, StringGreater
void action_string_add(ActionContext& c);
void action_string_length(ActionContext& c);
void action_string_extract(ActionContext& c);
void action_char_to_ascii(ActionContext& c);
void action_ascii_to_char(ActionContext& c);
void action_to_integer(ActionContext& c);
void action_to_number(ActionContext& c);
void action_to_string(ActionContext& c);
void action_type_of(ActionContext& c);
void action_bit(ActionContext& c);

// Variables, paths and members.
// GetMember of a name text: the member's value into the object's slot.
void read_member(ActionContext& c, ScriptValue& object, const SharedText& name);
void action_get_variable(ActionContext& c);
void action_set_variable(ActionContext& c);
void action_define_local(ActionContext& c);
void action_define_local2(ActionContext& c);
void action_delete(ActionContext& c);
void action_delete2(ActionContext& c);
void action_get_member(ActionContext& c);
void action_set_member(ActionContext& c);
void action_get_property(ActionContext& c);
void action_set_property(ActionContext& c);
void action_target_path(ActionContext& c);
void action_enumerate(ActionContext& c);  // Enumerate, Enumerate2

// Calls, objects and functions.
// CallFunction of a name text over a number count on top.
void call_function_named(ActionContext& c, const SharedText& name);
// Its first part: the count on top (a number) and then the arguments popped into the slots of
// the activation a plain function's call takes at this depth, which is given back; the second
// half alone for a count known without the stack (the loop's, from the push before the call).
[[gnu::always_inline]] inline Activation& take_call_arguments(ActionContext& c, double count) {
  Activation& frame = slot_call_frame(c.in);
  // One argument, the commonest count, moved across here.
  if (count == 1 && !c.stack.empty()) {
    frame.slots.arguments_list.push_back(std::move(c.stack.back()));
    c.stack.pop_back();
  } else {
    c.pop_counted(count, frame.slots.arguments_list);
  }
  return frame;
}
[[gnu::always_inline]] inline Activation& pop_call_arguments(ActionContext& c) {
  const double count = c.stack.back().as_number();
  c.stack.pop_back();
  return take_call_arguments(c, count);
}
// The rest of it once the function value is found, its arguments in the slots of `frame` (the
// activation a plain function's call takes at this depth): the result pushed.
void call_found_function(ActionContext& c, const ScriptValue& found, Activation& frame);
void action_call_function(ActionContext& c);
void action_call_method(ActionContext& c);
void action_new_object(ActionContext& c);
void action_new_method(ActionContext& c);
void action_init_array(ActionContext& c);
void action_init_object(ActionContext& c);
void action_define_function(ActionContext& c);
void action_define_function2(ActionContext& c);
void action_extends(ActionContext& c);
void action_instance_of(ActionContext& c);
void action_cast_op(ActionContext& c);
void action_implements_op(ActionContext& c);
void action_try(ActionContext& c);

// Timeline and player.
void action_next_frame(ActionContext& c);
void action_prev_frame(ActionContext& c);
void action_play(ActionContext& c);
void action_stop(ActionContext& c);
void action_goto_frame(ActionContext& c);
void action_goto_label(ActionContext& c);
void action_goto_frame2(ActionContext& c);
void action_call(ActionContext& c);
void action_set_target(ActionContext& c);
void action_set_target2(ActionContext& c);
void action_clone_sprite(ActionContext& c);
void action_remove_sprite(ActionContext& c);
void action_get_url(ActionContext& c);
void action_get_url2(ActionContext& c);
void action_trace(ActionContext& c);
void action_random_number(ActionContext& c);
void action_get_time(ActionContext& c);
void action_start_drag(ActionContext& c);
void action_wait_for_frame2(ActionContext& c);

// Operand reading shared by the handlers: bytes past the operands read as 0.
struct OperandReader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  uint8_t u8() { return pos < bytes.size() ? bytes[pos++] : (pos++, 0); }
  uint16_t u16() {
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  uint32_t u32() {
    uint32_t v = u16();
    return v | (static_cast<uint32_t>(u16()) << 16);
  }
  std::string cstr();
  bool at_end() const { return pos >= bytes.size(); }
};

// The count, int32 and target conversions the actions share.
double pop_number(ActionContext& c);
std::string pop_string(ActionContext& c);

// A copy of a clip under a new name at a depth of the same parent (whatever was there goes).
std::optional<uint32_t> duplicate_clip(Interpreter& in, Player& p, uint32_t source,
                                       const std::string& name, int32_t depth);
// A new display object for the character under the parent at the depth (whatever was there
// goes), named, brought to its first frame.
std::optional<uint32_t> attach_character(Player& p, uint32_t parent, int32_t depth,
                                         uint16_t character_id, const std::string& name);
void queue_get_url(Interpreter& in, const std::string& url, const std::string& target,
                   uint32_t clip);
ScriptValue construct_object(Interpreter& in, Player& p, const ScriptValue& ctor, Args args);
// Two values compared as the relational operators do: a boolean, or undefined.
ScriptValue compare_values(Interpreter& in, Player& p, const ScriptValue& x, const ScriptValue& y);
bool loose_equals(Interpreter& in, Player& p, const ScriptValue& x, const ScriptValue& y);
bool strict_equals(const ScriptValue& a, const ScriptValue& b);

}  // namespace kq::assets::flash::avm1
