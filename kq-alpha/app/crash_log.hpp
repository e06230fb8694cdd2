#pragma once
// The fatal-error handler that writes kq-alpha-crash.log: the standard report first, then the
// crash file with the message and the failing thread's backtrace.
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace kq::alpha {

inline constexpr std::string_view kCrashLogName = "kq-alpha-crash.log";

// Installs the handler for kq::fatal_stop and for the fatal signals, once for the process.
void install_crash_handler();

// "kq-alpha 0.1.0 crashed: ", where and the message, an empty line and the backtrace.
std::string crash_report_text(std::string_view message, const std::source_location& where,
                              std::string_view backtrace);

// The failing thread's backtrace, one frame a line.
std::string capture_backtrace();

}  // namespace kq::alpha
