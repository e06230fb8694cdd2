#pragma once
// <windows.h> for the files that call the Win32 API. Its old pointer words `near` and `far` are
// defined away as nothing, and the rest of the tree uses them as names: a batched build
// compiles such a file together with others of its folder, so they are undefined again here.
// Its `min` and `max` macros would break `std::min` and `std::max` the same way.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef near
#undef far
#undef min
#undef max
#endif
