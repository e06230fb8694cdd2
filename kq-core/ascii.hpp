#pragma once
// ASCII-only text helpers: the names in archives, switches and command lines compare and fold
// in ASCII, whatever else the text holds.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq {

// A-Z made lower case; every other byte kept.
std::string ascii_lower(std::string_view s);

// Equal when A-Z and a-z are taken as the same.
bool ascii_iequals(std::string_view a, std::string_view b);

// Whether `part` stands somewhere in `text`, A-Z and a-z taken as the same.
bool ascii_icontains(std::string_view text, std::string_view part);

// The text without the C locale's white space (blank, tab, line feed, carriage return, vertical
// tab, form feed) at either end.
std::string_view trim_ascii_space(std::string_view s);

// 0-9, and 0-9, a-f, A-F: the digits of names and suffixes, whatever the locale.
constexpr bool ascii_is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool ascii_is_hex_digit(char c) {
  return ascii_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Every byte a decimal digit; true for "".
bool all_ascii_digits(std::string_view s);

// The pieces between the separators, empty ones kept: "a,,b" gives "a", "", "b"; "" gives "".
std::vector<std::string_view> split_at(std::string_view s, char sep);

// The parts with `sep` between each two: {"a", "", "b"} and "," give "a,,b"; none gives "".
std::string join_texts(std::span<const std::string> parts, std::string_view sep);

}  // namespace kq
