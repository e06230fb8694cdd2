#include "kq-core/env.hpp"

#include "kq-core/utf8.hpp"

#include <cstdlib>
#include <map>
#include <mutex>

namespace kq {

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
