#pragma once
// Text routines of the action interpreter: substrings counted in characters, the constant pool
// reader and the leading digits of a radix.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/flash/avm1/value.hpp"

namespace kq::assets::flash::avm1 {

// At most `count` characters (Unicode scalar values) from character `start`.
std::string char_substring(std::string_view text, size_t start, size_t count);
// The NUL-terminated string at `pos` (empty past the end); `pos` moves past its NUL.
std::string read_terminated_string(std::span<const uint8_t> bytes, size_t& pos);
// Reads `count` NUL-terminated strings from `pos` on; strings past the end are empty.
void read_constant_pool_strings(std::span<const uint8_t> bytes, size_t pos, size_t count,
                                std::vector<SharedText>& out);
// The longest leading run of digits of the radix (2 to 36).
std::string leading_digits(std::string_view text, int radix);

}  // namespace kq::assets::flash::avm1
