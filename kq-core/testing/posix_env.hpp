#pragma once
// The tests set and clear environment variables with POSIX's setenv and unsetenv; the Windows C
// runtime has _putenv_s instead, which this gives those names. Windows keeps no empty variable:
// setting one to "" there removes it.
#include <cstdlib>

#ifdef _WIN32
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
