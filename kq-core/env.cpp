#include "kq-core/env.hpp"

#include "kq-core/utf8.hpp"

#include <cstdlib>
#include <map>
#include <mutex>

namespace kq {

std::optional<std::string> env_switch_now(std::string_view name) {
  const std::string key(name);
  if (const char* v = std::getenv(key.c_str()); v && is_valid_utf8(v)) return std::string(v);
  return std::nullopt;
}

std::optional<std::string> env_switch(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<std::string>, std::less<>> seen;
  std::lock_guard lock(mutex);
  if (auto it = seen.find(name); it != seen.end()) return it->second;
  std::optional<std::string> value = env_switch_now(name);
  seen.emplace(std::string(name), value);
  return value;
}

}  // namespace kq
