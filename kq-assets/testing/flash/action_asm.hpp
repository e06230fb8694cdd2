#pragma once
// Assembles action records for interpreter tests: pushes of typed values, jumps, function
// definitions and whole blocks.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-assets/testing/flash/swf_writer.hpp"

namespace kq::assets::testing::flash {

struct PushNull {};
struct PushUndefined {};
struct PushRegister {
  uint8_t n;
};
struct PushConstant {
  uint16_t index;
};
using PushItem = std::variant<std::string, double, int32_t, bool, PushNull, PushUndefined,
                              PushRegister, PushConstant>;

// One Push record of the items (strings as type 0, doubles as 6, ints as 7).
Bytes push(const std::vector<PushItem>& items);
Bytes op(uint8_t code);
Bytes jump(int16_t offset);
Bytes if_true(int16_t offset);
Bytes store_register(uint8_t n);
Bytes constant_pool(const std::vector<std::string>& strings);
// A DefineFunction record followed by its body.
Bytes define_function(std::string_view name, const std::vector<std::string>& params,
                      const Bytes& body);
struct Function2Param {
  uint8_t reg;
  std::string name;
};
Bytes define_function2(std::string_view name, uint8_t register_count, uint16_t flags,
                       const std::vector<Function2Param>& params, const Bytes& body);
// The records joined, without an End action.
Bytes seq(const std::vector<Bytes>& parts);

// Common statements: trace(v) of pushed items, name = value, and calls.
Bytes trace_of(const std::vector<PushItem>& items);
// GetURL (0x83): the URL and the target, each ended by a NUL.
Bytes get_url(std::string_view url, std::string_view target);

}  // namespace kq::assets::testing::flash
