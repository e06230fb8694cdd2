#pragma once
// UTF-8, once: encoding a code point, decoding with replacement, and validity.
#include <cstddef>
#include <string>
#include <string_view>

namespace kq {

// Appends `c`; a surrogate or a value past U+10FFFF is written as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// Decodes the code point at `i` and moves past it. An invalid sequence gives U+FFFD and moves
// past its maximal invalid prefix (at least one byte), as Unicode recommends.
char32_t next_utf8(std::string_view s, size_t& i);

// The text with every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view s);

// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

}  // namespace kq
