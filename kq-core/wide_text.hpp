#pragma once
// Conversions between the program's UTF-8 texts and the UTF-16 units Windows calls take.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq {

// The UTF-16 form of a UTF-8 text, followed by one 0 unit. Bytes that are not UTF-8 become
// U+FFFD.
std::vector<uint16_t> to_wide(std::string_view text);

// The UTF-8 text of UTF-16 units: an unpaired surrogate becomes U+FFFD, a pair one character,
// and nothing else changes (a 0 unit stays a character).
std::string from_wide(std::span<const uint16_t> units);

}  // namespace kq
