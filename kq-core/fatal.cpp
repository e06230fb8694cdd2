#include "kq-core/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kq {
namespace {
std::atomic<FatalHandler> g_handler{nullptr};
}

FatalHandler set_fatal_handler(FatalHandler handler) { return g_handler.exchange(handler); }

void fatal_stop(std::string_view message) {
  if (auto h = g_handler.load()) {
    h(message);
  } else {
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  }
  std::abort();
}

}  // namespace kq
