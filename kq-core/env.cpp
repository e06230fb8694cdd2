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

namespace {

// Made once and never destroyed: detached loader, HUD and script threads may still read a
// switch while the process exits, after static destructors have run.
struct SeenSwitches {
  std::mutex mutex;
  std::map<std::string, std::optional<std::string>, std::less<>> values;
};
SeenSwitches& seen_switches() {
  static SeenSwitches* seen = new SeenSwitches;
  return *seen;
}

}  // namespace

std::optional<std::string> env_switch(std::string_view name) {
  SeenSwitches& seen = seen_switches();
  std::lock_guard lock(seen.mutex);
  if (auto it = seen.values.find(name); it != seen.values.end()) return it->second;
  std::optional<std::string> value = env_switch_now(name);
  seen.values.emplace(std::string(name), value);
  return value;
}

}  // namespace kq
