#include "kq-core/env.hpp"

#include <cstdlib>
#include <map>
#include <mutex>

namespace kq {

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else return false;
    if (i + len > s.size()) return false;
    char32_t c = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> env_switch(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<std::string>, std::less<>> seen;
  std::lock_guard lock(mutex);
  if (auto it = seen.find(name); it != seen.end()) return it->second;
  std::string key(name);
  std::optional<std::string> value;
  if (const char* v = std::getenv(key.c_str()); v && is_valid_utf8(v)) value = v;
  seen.emplace(std::move(key), value);
  return value;
}

}  // namespace kq
