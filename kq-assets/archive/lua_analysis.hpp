#pragma once
// Analyses of parsed Lua chunks that never run code: which globals and fields a chunk reads
// and assigns, its string constants, and the calls of named globals with literal arguments
// (by which the game's scripts declare their modules and classes). Each is a linear scan
// over the instructions with a small per-register memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-assets/archive/lua.hpp"

namespace kq::assets {

enum class GlobalAccessKind : std::uint8_t {
  Read = 0,         // GETGLOBAL
  Write = 1,        // SETGLOBAL
  FieldRead = 2,    // GETTABLE on a table that is not a known global, or SELF
  GlobalField = 3,  // GETTABLE on a global loaded by GETGLOBAL: "global.field"
};
void debug_fmt(kq::DebugFormatter& f, const GlobalAccessKind& v);

struct GlobalAccess {
  GlobalAccessKind kind;
  std::string name;
  friend bool operator==(const GlobalAccess&, const GlobalAccess&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const GlobalAccess& v);

struct CallArgument {
  struct String {
    std::string text;
    friend bool operator==(const String&, const String&) = default;
  };
  struct Number {
    double value;
    friend bool operator==(const Number&, const Number&) = default;
  };
  // A kind the analysis never produces, kept so the kinds keep their order.
  struct Reserved {
    friend bool operator==(const Reserved&, const Reserved&) = default;
  };
  struct Nil {
    friend bool operator==(const Nil&, const Nil&) = default;
  };
  struct Table {
    friend bool operator==(const Table&, const Table&) = default;
  };
  struct Function {
    friend bool operator==(const Function&, const Function&) = default;
  };
  struct Global {
    std::string path;
    friend bool operator==(const Global&, const Global&) = default;
  };
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  std::variant<String, Number, Reserved, Nil, Table, Function, Global, Unknown> value;
  friend bool operator==(const CallArgument&, const CallArgument&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const CallArgument& v);

struct CallRecord {
  std::string callee;                         // the global name or dotted path called
  std::optional<std::string> first_argument;  // when it is a string constant loaded by LOADK
  std::optional<std::vector<CallArgument>> arguments;  // none for a variable count
  std::uint32_t prototype_index = 0;  // in pre-order, 0 the main function
  std::uint32_t callee_position = 0;  // the GETGLOBAL that loaded the callee's root global
  std::uint32_t call_position = 0;    // the CALL or TAILCALL
  friend bool operator==(const CallRecord&, const CallRecord&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const CallRecord& v);

// Every access of every prototype in pre-order and instruction order, repeats kept;
// instructions are decoded in the 5.1 or the 5.0 layout.
std::vector<GlobalAccess> chunk_global_accesses(const LuaChunk& chunk, bool is_51);

// Every string constant of every prototype in pre-order and constant order, repeats kept.
std::vector<std::string_view> chunk_string_constants(const LuaChunk& chunk);

// The calls of named globals, in pre-order and instruction order (5.1 layout only).
std::vector<CallRecord> chunk_definitions(const LuaChunk& chunk);

}  // namespace kq::assets
