/*
 * Byte-wise text helpers that give case only to A-Z, so the bytes of multi-byte UTF-8 letters pass
 * through unchanged and the locale has no say. Trimming and splitting return views into the
 * caller's text, which must outlive them; folding and joining build new strings.
 */
#include "kq-core/ascii.hpp"

namespace kq {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An empty `part` is found in every text, even an empty one.
bool ascii_icontains(std::string_view text, std::string_view part) {
  return ascii_lower(text).find(ascii_lower(part)) != std::string::npos;
}

bool all_ascii_digits(std::string_view s) {
  for (char c : s) {
    if (!ascii_is_digit(c)) return false;
  }
  return true;
}

std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split_at(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    // Steps past the separator, so one at the end leaves an empty view that the next pass pushes
    // as the last piece: "a," gives "a" and "".
    s.remove_prefix(at + 1);
  }
}

std::string join_texts(std::span<const std::string> parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace kq
