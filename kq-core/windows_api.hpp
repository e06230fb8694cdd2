#pragma once
// <windows.h> for the files that call the Win32 API. Its old pointer words `near` and `far` are
// defined away as nothing, and the rest of the tree uses them as names: a batched build
// compiles such a file together with others of its folder, so they are undefined again here.
#ifdef _WIN32
#include <windows.h>
#undef near
#undef far
#endif
