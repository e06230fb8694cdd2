/*
 * Walks the instructions of parsed Lua prototypes, without running them, to list accesses to
 * globals and fields, string constants, and calls whose callee is a global. The entry points at
 * the end share each_prototype, which hands each prototype to a callback with its pre-order index.
 * Both scanners decode a word, look up what its operands hold, update register A, clear the other
 * registers written, and skip the words behind a CLOSURE. Register memory starts empty for each
 * prototype and follows instruction order, not jumps.
 */
#include "kq-assets/archive/lua_analysis.hpp"

#include <array>

namespace kq::assets {

namespace {

// Operand A has 8 bits in both layouts, so it indexes a table of this size without a check. B has
// 9 bits and can reach 511, so reads through B need a bounds check.
constexpr std::uint32_t kRegisters = 256;

enum Op : std::uint32_t {
  kMove = 0,
  kLoadK = 1,
  kLoadNil = 3,
  kGetGlobal = 5,
  kGetTable = 6,
  kSetGlobal = 7,
  kSetUpval = 8,
  kSetTable = 9,
  kNewTable = 10,
  kSelf = 11,
  kJmp = 22,
  kEq = 23,
  kLt = 24,
  kLe = 25,
  kTest = 26,
  kTestSet = 27,
  kCall = 28,
  kTailCall = 29,
  kReturn = 30,
  kForLoop = 31,
  kTForLoop = 33,
  kSetList = 34,
  kClose = 35,
  kClosure = 36,
  kVararg = 37,
};

// The opcodes that 5.0 numbers apart from 5.1.
constexpr std::uint32_t kCall50 = 26;
constexpr std::uint32_t kTailCall50 = 27;
constexpr std::uint32_t kTForLoop50 = 30;
constexpr std::uint32_t kClosure50 = 35;

struct Decoded {
  std::uint32_t op, a, b, c, bx;
  std::optional<std::uint32_t> c_constant;  // the constant operand C names, if any
};

// In the 5.1 layout 0x8045 gives op 5, A 1 and Bx 2, a GETGLOBAL of constant 2 into register 1; in
// the 5.0 layout the same instruction is 0x01000085, as A sits in the top byte.
Decoded decode(std::uint32_t i, bool is_51) {
  Decoded d{};
  d.op = i & 0x3F;
  if (is_51) {
    d.a = (i >> 6) & 0xFF;
    d.c = (i >> 14) & 0x1FF;
    d.b = (i >> 23) & 0x1FF;
    d.bx = (i >> 14) & 0x3FFFF;
    // C names a constant when bit 8 is set, and the low bits are its index: 0x103 is constant 3,
    // while 0x003 is register 3.
    if (d.c & 0x100) d.c_constant = d.c & 0xFF;
  } else {
    d.c = (i >> 6) & 0x1FF;
    d.b = (i >> 15) & 0x1FF;
    d.a = (i >> 24) & 0xFF;
    d.bx = (i >> 6) & 0x3FFFF;
    // 5.0 has no flag bit: values from 250 up are constants, so 253 is constant 3 and 249 is still
    // a register.
    if (d.c >= 250) d.c_constant = d.c - 250;
  }
  return d;
}

// The registers besides A that an instruction writes, as an inclusive range (none when
// `first > last`). Calls, VARARG and LOADNIL write runs of registers, a generic for writes its
// loop variables, SELF the object; a register keeping what it held before any of these would
// read as an earlier global.
struct Written {
  std::uint32_t first = 1, last = 0;
};

Written written_beyond_a(const Decoded& d, bool is_51) {
  const std::uint32_t call = is_51 ? std::uint32_t{kCall} : kCall50;
  const std::uint32_t tail_call = is_51 ? std::uint32_t{kTailCall} : kTailCall50;
  const std::uint32_t tfor_loop = is_51 ? std::uint32_t{kTForLoop} : kTForLoop50;
  // The called function's frame starts at A + 1, and its results land from A: after a call
  // nothing from A upwards holds what it held before.
  if (d.op == call || d.op == tail_call) return {d.a + 1, kRegisters - 1};
  if (d.op == kLoadNil) return {d.a + 1, d.b};
  if (d.op == kSelf) return {d.a + 1, d.a + 1};
  if (d.op == tfor_loop) return {d.a + 2, d.a + 2 + d.c};
  if (is_51 && d.op == kVararg) {
    // B is one more than the number of values: B of 4 writes A to A + 2, so the range is A + 1 to
    // A + 2. B of 1 or 2 writes nothing beyond A, and B of 0 means a count known only at run time.
    if (d.b == 0) return {d.a + 1, kRegisters - 1};
    if (d.b <= 2) return {};
    return {d.a + 1, d.a + d.b - 2};
  }
  if (is_51 && d.op == kForLoop) return {d.a + 3, d.a + 3};
  return {};
}

// A CLOSURE is followed by one pseudo-instruction per upvalue of the new function (a MOVE or
// GETUPVAL naming the captured register in B); they write no register.
std::uint32_t closure_pseudo_count(const LuaPrototype& p, const Decoded& d, bool is_51) {
  if (d.op != (is_51 ? std::uint32_t{kClosure} : kClosure50) || d.bx >= p.protos.size()) return 0;
  return p.protos[d.bx].nups;
}

// Returns null for an operand that is no constant, an index out of range or a constant that is not
// a string. The pointer leads into the prototype, so it must not outlive the chunk.
const std::string* string_constant(const LuaPrototype& p, std::optional<std::uint32_t> k) {
  if (!k || *k >= p.constants.size()) return nullptr;
  return p.constants[*k].string();
}

// Pre-order: the main function, then each nested prototype followed by its own.
template <class F>
void each_prototype(const LuaPrototype& p, std::uint32_t& index, F&& f) {
  // The counter is shared by reference through the recursion: a main function with children X and
  // Z, where X has a child Y, gives main 0, X 1, Y 2 and Z 3.
  f(p, index++);
  for (const auto& child : p.protos) each_prototype(child, index, f);
}

// Each register remembers at most the name of the global loaded into it, not a whole path. For
// a.b.c the output is Read a, GlobalField a.b, then FieldRead c, because the result of a GETTABLE
// is forgotten.
void scan_accesses(const LuaPrototype& p, bool is_51, std::vector<GlobalAccess>& out) {
  std::array<const std::string*, kRegisters> reg{};
  auto held = [&reg](std::uint32_t r) -> const std::string* { return r < kRegisters ? reg[r] : nullptr; };
  for (std::uint32_t pc = 0; pc < p.code.size(); ++pc) {
    const Decoded d = decode(p.code[pc], is_51);
    const Written more = written_beyond_a(d, is_51);
    // SELF's object register takes the table register's content, read before A changes.
    const std::string* self_object = d.op == kSelf ? held(d.b) : nullptr;
    switch (d.op) {
      case kGetGlobal: {
        const std::string* name = string_constant(p, d.bx);
        if (name) out.push_back({GlobalAccessKind::Read, *name});
        reg[d.a] = name;
        break;
      }
      case kSetGlobal:
        if (const std::string* name = string_constant(p, d.bx)) {
          out.push_back({GlobalAccessKind::Write, *name});
        }
        break;
      case kGetTable:
        if (const std::string* field = string_constant(p, d.c_constant)) {
          // B is looked up before A is cleared below, since the two can be the same register.
          if (const std::string* table = held(d.b)) {
            out.push_back({GlobalAccessKind::GlobalField, *table + "." + *field});
          } else {
            out.push_back({GlobalAccessKind::FieldRead, *field});
          }
        }
        reg[d.a] = nullptr;
        break;
      case kSelf:
        if (const std::string* method = string_constant(p, d.c_constant)) {
          out.push_back({GlobalAccessKind::FieldRead, *method});
        }
        reg[d.a] = nullptr;
        break;
      default:
        reg[d.a] = nullptr;
        break;
    }
    for (std::uint32_t r = more.first; r <= more.last && r < kRegisters; ++r) reg[r] = nullptr;
    // This must follow the clearing loop, whose range for SELF is this very register.
    if (d.op == kSelf && d.a + 1 < kRegisters) reg[d.a + 1] = self_object;
    // Without this skip the upvalue words would be decoded as real MOVE or GETUPVAL instructions,
    // and one with A of 0 would wipe register 0. The loop's own increment then moves past the last
    // of them.
    pc += closure_pseudo_count(p, d, is_51);
  }
}

// What a register is known to hold, for the call analysis.
struct RegValue {
  enum Kind { Unknown, Global, String, Number, Nil, Table, Function } kind = Unknown;
  std::string text;  // the global path or the string
  double number = 0;
  std::uint32_t position = 0;  // the GETGLOBAL that loaded the path's root
};

CallArgument to_argument(const RegValue& v) {
  switch (v.kind) {
    case RegValue::Global:
      return {CallArgument::Global{v.text}};
    case RegValue::String:
      return {CallArgument::String{v.text}};
    case RegValue::Number:
      return {CallArgument::Number{v.number}};
    case RegValue::Nil:
      return {CallArgument::Nil{}};
    case RegValue::Table:
      return {CallArgument::Table{}};
    case RegValue::Function:
      return {CallArgument::Function{}};
    default:
      return {CallArgument::Unknown{}};
  }
}

// For GETGLOBAL 0 "Class", LOADK 1 "Door", CALL 0 2 1 at positions 0 to 2, the record has callee
// Class, first argument Door, one String argument, callee position 0 and call position 2. A method
// call through SELF leaves no record, as its callee register is unknown.
void scan_calls(const LuaPrototype& p, std::uint32_t proto_index, std::vector<CallRecord>& out) {
  std::vector<RegValue> reg(kRegisters);
  const RegValue unknown;
  auto at = [&](std::uint32_t r) -> const RegValue& { return r < kRegisters ? reg[r] : unknown; };
  for (std::uint32_t pc = 0; pc < p.code.size(); ++pc) {
    const Decoded d = decode(p.code[pc], true);
    const Written more = written_beyond_a(d, true);
    // Copied, not referenced: A may be the same register as B, and the switch overwrites A before
    // the copy is stored in A + 1.
    RegValue self_object = d.op == kSelf ? at(d.b) : RegValue{};
    RegValue& a = reg[d.a];
    switch (d.op) {
      case kMove:
        // Copying the whole value lets a call through a local variable still report the global's
        // name and the position of its original GETGLOBAL.
        a = at(d.b);
        break;
      case kLoadK: {
        RegValue v;
        if (d.bx < p.constants.size()) {
          const LuaConstant& k = p.constants[d.bx];
          if (const std::string* s = k.string()) {
            v.kind = RegValue::String;
            v.text = *s;
          } else if (const double* n = k.number()) {
            v.kind = RegValue::Number;
            v.number = *n;
          }
        }
        a = std::move(v);
        break;
      }
      case kLoadNil:
        a = RegValue{RegValue::Nil, {}, 0, 0};
        break;
      case kGetGlobal:
        if (const std::string* name = string_constant(p, d.bx)) {
          a = RegValue{RegValue::Global, *name, 0, pc};
        } else {
          a = RegValue{};
        }
        break;
      case kGetTable: {
        const std::string* field = string_constant(p, d.c_constant);
        const RegValue& table = at(d.b);
        if (field && table.kind == RegValue::Global) {
          // Built apart from a, because table may refer to the same register. The position stays
          // that of the root, so for a.b.c it is the load of a.
          RegValue v{RegValue::Global, table.text + "." + *field, 0, table.position};
          a = std::move(v);
        } else {
          a = RegValue{};
        }
        break;
      }
      case kNewTable:
        a = RegValue{RegValue::Table, {}, 0, 0};
        break;
      case kClosure:
        a = RegValue{RegValue::Function, {}, 0, 0};
        break;
      case kCall:
      case kTailCall:
        if (a.kind == RegValue::Global) {
          CallRecord rec;
          rec.callee = a.text;
          // B is the argument count plus one, or 0 when the count is known only at run time. In
          // f("x", g()) B is 0, yet the first argument is still taken from A + 1, while the
          // argument list stays unset.
          if (d.b != 1) {
            const RegValue& first = at(d.a + 1);
            if (first.kind == RegValue::String) rec.first_argument = first.text;
          }
          if (d.b != 0) {
            std::vector<CallArgument> args;
            for (std::uint32_t k = 1; k < d.b; ++k) args.push_back(to_argument(at(d.a + k)));
            rec.arguments = std::move(args);
          }
          rec.prototype_index = proto_index;
          rec.callee_position = a.position;
          rec.call_position = pc;
          out.push_back(std::move(rec));
        }
        a = RegValue{};
        break;
      case kSetGlobal:
      case kSetUpval:
      case kSetTable:
      case kJmp:
      case kEq:
      case kLt:
      case kLe:
      case kTest:
      case kTestSet:
      case kReturn:
      case kSetList:
      case kClose:
        break;
      default:
        a = RegValue{};
        break;
    }
    // LOADNIL's run holds nil; every other register written beyond A is no longer known.
    const RegValue after = d.op == kLoadNil ? RegValue{RegValue::Nil, {}, 0, 0} : RegValue{};
    for (std::uint32_t r = more.first; r <= more.last && r < kRegisters; ++r) reg[r] = after;
    if (d.op == kSelf && d.a + 1 < kRegisters) reg[d.a + 1] = std::move(self_object);
    pc += closure_pseudo_count(p, d, true);
  }
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const GlobalAccessKind& v) {
  switch (v) {
    case GlobalAccessKind::Read:
      f.unit("Read");
      break;
    case GlobalAccessKind::Write:
      f.unit("Write");
      break;
    case GlobalAccessKind::FieldRead:
      f.unit("FieldRead");
      break;
    case GlobalAccessKind::GlobalField:
      f.unit("GlobalField");
      break;
  }
}

void debug_fmt(kq::DebugFormatter& f, const GlobalAccess& v) {
  f.record("GlobalAccess").field("kind", v.kind).field("name", v.name).finish();
}

void debug_fmt(kq::DebugFormatter& f, const CallArgument& v) {
  std::visit(
      [&f](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, CallArgument::String>) {
          f.tuple("String").field(x.text).finish();
        } else if constexpr (std::is_same_v<T, CallArgument::Number>) {
          f.tuple("Number").field(x.value).finish();
        } else if constexpr (std::is_same_v<T, CallArgument::Reserved>) {
          f.unit("Reserved");
        } else if constexpr (std::is_same_v<T, CallArgument::Nil>) {
          f.unit("Nil");
        } else if constexpr (std::is_same_v<T, CallArgument::Table>) {
          f.unit("Table");
        } else if constexpr (std::is_same_v<T, CallArgument::Function>) {
          f.unit("Function");
        } else if constexpr (std::is_same_v<T, CallArgument::Global>) {
          f.tuple("Global").field(x.path).finish();
        } else {
          f.unit("Unknown");
        }
      },
      v.value);
}

void debug_fmt(kq::DebugFormatter& f, const CallRecord& v) {
  f.record("CallRecord")
      .field("callee", v.callee)
      .field("first_argument", v.first_argument)
      .field("arguments", v.arguments)
      .field("prototype_index", v.prototype_index)
      .field("callee_position", v.callee_position)
      .field("call_position", v.call_position)
      .finish();
}

// The layout comes from the caller: is_51 is not compared with chunk.version, so it must match the
// chunk or the operands are read from the wrong bits.
std::vector<GlobalAccess> chunk_global_accesses(const LuaChunk& chunk, bool is_51) {
  std::vector<GlobalAccess> out;
  std::uint32_t index = 0;
  each_prototype(chunk.main, index,
                 [&](const LuaPrototype& p, std::uint32_t) { scan_accesses(p, is_51, out); });
  return out;
}

// The views point into the chunk's constants, so the chunk must outlive the result and stay
// unmodified.
std::vector<std::string_view> chunk_string_constants(const LuaChunk& chunk) {
  std::vector<std::string_view> out;
  std::uint32_t index = 0;
  each_prototype(chunk.main, index, [&](const LuaPrototype& p, std::uint32_t) {
    for (const auto& k : p.constants) {
      if (const std::string* s = k.string()) out.push_back(*s);
    }
  });
  return out;
}

std::vector<CallRecord> chunk_definitions(const LuaChunk& chunk) {
  std::vector<CallRecord> out;
  std::uint32_t index = 0;
  each_prototype(chunk.main, index,
                 [&](const LuaPrototype& p, std::uint32_t i) { scan_calls(p, i, out); });
  return out;
}

}  // namespace kq::assets
