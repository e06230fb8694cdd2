#pragma once
// The stack machine over one byte range of an action block.
#include <cstdint>
#include <vector>

#include "kq-assets/flash/avm1/interpreter.hpp"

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
  Interpreter& in;
  Player& p;
  Activation& act;
  const ActionBytes& code;
  uint32_t end;
  std::vector<ScriptValue>& stack;
  std::vector<uint32_t>& with_list;
  uint8_t op;
  std::span<const uint8_t> operands;
  uint32_t pc;
  uint32_t next;
  bool finished = false;  // the run ends with `result`
  ScriptValue result;
  Interpreter::PushTexts* push_texts = nullptr;  // this buffer's decoded push texts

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
  // Counts `n` entries of a record (constant-pool strings, function parameters) against the
  // action budget as the loop counts actions. False, with the run finished and the budget
  // line written, when they do not all fit.
  bool count_entries(uint64_t n);
};

using ActionHandler = void (*)(ActionContext&);

// The entry of `o` this action's name found last time, when `o` still holds it (see
// PushTexts::NameSite), else none; and the way to remember the entry `found` of `o`, which
// the name answered in `o`'s own entries.
ScriptValue* remembered_entry(const ActionContext& c, ScriptObject& o, const SharedText& name);
void remember_entry(ActionContext& c, const ScriptObject& o, const SharedText& name,
                    const ScriptValue* found);
// A variable read by name for this action, as find_variable answers it: the entry the head of
// the scope chain answered with last time when it still would, else the look-up (remembered
// when the head's own entries answered).
const ScriptValue* find_variable_here(ActionContext& c, const SharedText& name, ScriptValue& made);

}  // namespace kq::assets::flash::avm1
