/*
 * Keeps one process-wide handler in an atomic pointer, so that it can be swapped while other
 * threads run. A stop calls the handler, or prints the standard report when none is set, and then
 * aborts.
 */
#include "kq-core/fatal.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kq {
namespace {
std::atomic<FatalHandler> g_handler{nullptr};
}

FatalHandler set_fatal_handler(FatalHandler handler) { return g_handler.exchange(handler); }

void report_fatal(std::string_view message, const std::source_location& where) {
  char name[32] = "unnamed";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::fprintf(stderr, "thread '%s' stopped at %s:%u:%u:\n%.*s\n", name, where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()),
               static_cast<int>(message.size()), message.data());
}

void fatal_stop(std::string_view message, const std::source_location& where) {
  if (auto h = g_handler.load()) h(message, where);
  else report_fatal(message, where);
  // Reached when the handler returns, which keeps the noreturn promise.
  std::abort();
}

}  // namespace kq
