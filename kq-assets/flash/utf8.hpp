#pragma once
// Text helpers of the movie readers over the core's UTF-8: movie strings are decoded
// leniently, and the text code walks texts by Unicode scalar value.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kq::assets::flash {

// Decodes bytes as UTF-8, each maximal invalid subsequence becoming U+FFFD.
std::string lossy_utf8(std::span<const uint8_t> bytes);
std::string lossy_utf8(std::string_view bytes);

// Each byte taken as the character of the same code (Latin-1), written as UTF-8.
std::string latin1_to_utf8(std::span<const uint8_t> bytes);

// Appends the UTF-8 form of a scalar value (a surrogate or a value past U+10FFFF gives U+FFFD).
void append_utf8(std::string& out, char32_t c);

// The scalar value at `pos` of a UTF-8 text and the position after it; an invalid sequence
// gives U+FFFD and moves past its maximal invalid part.
char32_t next_code_point(std::string_view text, size_t& pos);

// The number of scalar values of a UTF-8 text.
size_t code_point_count(std::string_view text);

}  // namespace kq::assets::flash
