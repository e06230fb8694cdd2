#pragma once
// A broken internal invariant stops the run through this one function, which hands the message
// to the installed handler (the executable's writes the crash log) and then aborts.
#include <string>
#include <string_view>

namespace kq {

using FatalHandler = void (*)(std::string_view message);

// Installs the handler called by fatal_stop; returns the previous one.
FatalHandler set_fatal_handler(FatalHandler handler);

[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace kq
