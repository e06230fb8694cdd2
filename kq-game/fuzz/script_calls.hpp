#pragma once
// The input form of the script interface's fuzz target: a list of native calls, each a native's
// dotted name (an unknown name picks a native by its bytes) and its arguments, one kind byte
// each with its payload. The seed writer builds the hostile calls through `CallWriter`.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kq::game::fuzz {

enum class Arg : std::uint8_t {
  Nil,
  True,
  False,
  Number,    // 8 bytes, a double's bits
  SmallInt,  // 1 byte, signed
  NaN,
  Infinity,
  MinusInfinity,
  Huge,        // 1e300: finite as a double, infinite as a float
  Past32Bits,  // 4294967296
  MinusZero,
  String,  // 1 byte length, the bytes
  Guid,    // 4 bytes
  EmptyTable,
  List,     // 2 bytes count (up to 65535 items 1, 2, 3, ...)
  Raising,  // a table whose every metamethod raises
  Endless,  // a table whose `__index` answers 1 for every key
  Record,   // 1 byte count, then (field byte, argument) pairs
  RaisingFunction,
  CallingFunction,  // calls a native itself
  Thread,
  Userdata,  // a full userdata whose metamethods raise
  Count
};

// Field names a record may hold: the names the natives read from their tables.
inline constexpr const char* kFieldNames[] = {"AIGuid",
                                              "Role",
                                              "Target",
                                              "MoveDistance",
                                              "Vehicle",
                                              "Callback",
                                              "CallbackData",
                                              "Goal",
                                              "Location",
                                              "Haste",
                                              "x",
                                              "y",
                                              "z",
                                              "Name",
                                              "Type",
                                              "Guid"};
inline constexpr std::size_t kFieldCount = sizeof(kFieldNames) / sizeof(kFieldNames[0]);

// Argument counts past 23: the codes 0xF0 and up.
inline constexpr std::uint32_t kLargeCounts[] = {100, 1000, 5000, 7000, 7900, 7990, 8000, 10000};

class CallWriter {
 public:
  // Starts a call of the native `name` with `argc` arguments (a large count is one of
  // kLargeCounts; arguments past the ones written repeat the last one written).
  CallWriter& call(std::string_view name, std::uint32_t argc) {
    bytes_.push_back(static_cast<char>(name.size()));
    bytes_.append(name);
    std::uint8_t code = static_cast<std::uint8_t>(argc);
    for (std::size_t i = 0; i < std::size(kLargeCounts); ++i) {
      if (kLargeCounts[i] == argc) code = static_cast<std::uint8_t>(0xF0 + i);
    }
    bytes_.push_back(static_cast<char>(code));
    return *this;
  }
  CallWriter& arg(Arg a) {
    bytes_.push_back(static_cast<char>(a));
    return *this;
  }
  CallWriter& number(double v) {
    arg(Arg::Number);
    char b[8];
    std::memcpy(b, &v, 8);
    bytes_.append(b, 8);
    return *this;
  }
  CallWriter& small(int v) {
    arg(Arg::SmallInt);
    bytes_.push_back(static_cast<char>(static_cast<std::int8_t>(v)));
    return *this;
  }
  CallWriter& text(std::string_view s) {
    arg(Arg::String);
    bytes_.push_back(static_cast<char>(s.size()));
    bytes_.append(s);
    return *this;
  }
  CallWriter& guid(std::uint32_t g) {
    arg(Arg::Guid);
    char b[4];
    std::memcpy(b, &g, 4);
    bytes_.append(b, 4);
    return *this;
  }
  CallWriter& list(std::uint16_t n) {
    arg(Arg::List);
    bytes_.push_back(static_cast<char>(n & 0xFF));
    bytes_.push_back(static_cast<char>(n >> 8));
    return *this;
  }
  // A record of `n` fields; each field is `field(index)` followed by its argument.
  CallWriter& record(std::uint8_t n) {
    arg(Arg::Record);
    bytes_.push_back(static_cast<char>(n));
    return *this;
  }
  CallWriter& field(std::string_view name) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (name == kFieldNames[i]) bytes_.push_back(static_cast<char>(i));
    }
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace kq::game::fuzz
