#pragma once
// A broken internal invariant stops the run through this one function, which hands the message
// and where it was raised to the installed handler (the executable's writes the crash log) and
// then aborts.
#include <source_location>
#include <string>
#include <string_view>

namespace kq {

using FatalHandler = void (*)(std::string_view message, const std::source_location& where);

// Installs the handler called by fatal_stop; returns the previous one.
FatalHandler set_fatal_handler(FatalHandler handler);

// The standard report of a fatal error on standard error: the thread, where, and the message.
void report_fatal(std::string_view message, const std::source_location& where);

[[noreturn]] void fatal_stop(std::string_view message,
                             const std::source_location& where = std::source_location::current());

}  // namespace kq
