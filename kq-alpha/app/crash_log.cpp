/*
 * Turns fatal stops, uncaught C++ exceptions and system-level crashes into one standard report and
 * one crash file. install_crash_handler sets up the hooks. A fatal stop reaches on_fatal, an
 * uncaught exception goes through on_terminate into the same fatal stop, and crashes reach
 * on_exception on Windows or on_signal elsewhere. These paths meet in write_crash_file, where
 * g_crashed lets only the first caller through.
 */
#include "kq-alpha/app/crash_log.hpp"

#ifdef _WIN32
#include "kq-core/windows_api.hpp"
#else
#include <execinfo.h>
#include <unistd.h>
#endif
#include <csignal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {
namespace {

// The handler that was in place before install_crash_handler; null means there was none, and
// on_fatal then calls kq::report_fatal itself.
kq::FatalHandler g_previous = nullptr;
std::atomic<bool> g_crashed{false};

void write_crash_file(std::string_view message, const std::source_location& where) {
  // One crash report per process: a signal raised while reporting must not start another.
  if (g_crashed.exchange(true)) return;
  auto path = data_file_path(kCrashLogName);
  // The backtrace is taken here, inside the handler, so its first frames belong to the reporting
  // code and the failing code comes below them.
  std::string text = crash_report_text(message, where, capture_backtrace());
  if (write_file_replacing(path, text))
    std::fprintf(stderr, "crash report written to %s\n", display_path(path).c_str());
}

// The standard report goes first, so the message is out even if the backtrace or the file fails. A
// previous handler has to return for the crash file to be written.
void on_fatal(std::string_view message, const std::source_location& where) {
  if (g_previous) g_previous(message, where);
  else kq::report_fatal(message, where);
  write_crash_file(message, where);
}

#ifdef _WIN32
// Windows has no access-violation signal of its own: a crash is a structured exception that no
// handler took, reported like a signal and ending with the exception's own code.
std::string_view exception_name(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    default: return "unknown exception";
  }
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  // The width of 10 counts the 0x, so the code shows eight digits: an access violation reads
  // "fatal exception 0xc0000005 (access violation)". The number still identifies a code that
  // exception_name does not list.
  std::string message = kq::format("fatal exception {:#010x} ({})", code, exception_name(code));
  // This location is the handler's own line, not the place of the fault; the backtrace leads
  // there.
  auto where = std::source_location::current();
  kq::report_fatal(message, where);
  write_crash_file(message, where);
  return EXCEPTION_EXECUTE_HANDLER;
}

#else

void on_signal(int sig) {
  std::string message = kq::format("fatal signal {} ({})", sig, strsignal(sig));
  auto where = std::source_location::current();
  kq::report_fatal(message, where);
  write_crash_file(message, where);
  // End with the signal's own status.
  std::signal(sig, SIG_DFL);
  // The default action must be back before this, or the raise would enter on_signal again.
  std::raise(sig);
}
#endif

// An exception that nothing caught is a fatal error like any other.
void on_terminate() {
  // Kept when std::terminate runs with no exception in flight, as when a joinable std::thread is
  // destroyed.
  std::string message = "terminate called without an active exception";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      // Rethrowing is how the stored exception's type is found: std::exception gives its text,
      // anything else falls to the catch-all.
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      message = kq::format("uncaught exception: {}", x.what());
    } catch (...) {
      message = "uncaught exception of an unknown type";
    }
  }
  kq::fatal_stop(message);
}

}  // namespace

#ifdef _WIN32
// Each frame as its module and offset ("kq-alpha.exe+0x1a2b3"): MinGW's program carries no
// symbol table a crashed process could read, and the offsets resolve against the build's map.
std::string capture_backtrace() {
  void* frames[128];
  USHORT n = RtlCaptureStackBackTrace(0, 128, frames, nullptr);
  std::string out;
  for (USHORT i = 0; i < n; ++i) {
    out += kq::format("{:>4}: ", i);
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    // FROM_ADDRESS makes the second argument an address inside the module instead of a name, and
    // UNCHANGED_REFCOUNT means there is no reference to release afterwards.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(frames[i]), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) > 0) {
      std::filesystem::path p(path);
      out += kq::format("{}+{:#x}", p.filename().string(),
                        reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(module));
    } else {
      out += kq::format("{:#x}", reinterpret_cast<uintptr_t>(frames[i]));
    }
    out += "\n";
  }
  return out;
}
#else
std::string capture_backtrace() {
  void* frames[128];
  int n = ::backtrace(frames, 128);
  std::string out;
  // The result is one allocated block, so only the array itself is freed. It is null when memory
  // runs out, and the loop then prints raw addresses.
  char** names = ::backtrace_symbols(frames, n);
  for (int i = 0; i < n; ++i) {
    out += kq::format("{:>4}: ", i);
    out += names ? names[i] : kq::format("{:#x}", reinterpret_cast<uintptr_t>(frames[i]));
    out += "\n";
  }
  std::free(names);
  return out;
}
#endif

std::string crash_report_text(std::string_view message, const std::source_location& where,
                              std::string_view backtrace) {
  std::string out = kq::format("kq-alpha 0.1.0 crashed: {}:{}:{}:\n{}\n\n", where.file_name(), where.line(),
                               where.column(), message);
  out += backtrace;
  if (!out.ends_with('\n')) out += "\n";
  return out;
}

void install_crash_handler() {
  static std::atomic<bool> installed{false};
  // A second pass could store on_fatal as its own previous handler, and it would then call itself
  // without end.
  if (installed.exchange(true)) return;
  g_previous = kq::set_fatal_handler(&on_fatal);
  std::set_terminate(&on_terminate);
#ifdef _WIN32
  SetUnhandledExceptionFilter(&on_exception);
#else
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, &on_signal);
#endif
}

}  // namespace kq::alpha
