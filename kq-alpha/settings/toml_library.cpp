// The TOML library's own code, built once for the program with the switches every user of
// its headers sees (the build sets them: not header-only, the TOML 1.1 forms on).
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
