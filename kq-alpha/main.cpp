#include <string>
#include <vector>

#ifdef _WIN32
#include "kq-core/windows_api.hpp"
#include <shellapi.h>

#include "kq-core/wide_text.hpp"
#endif

#include "kq-alpha/launch/startup.hpp"
#include "kq-alpha/platform/platform.hpp"

#ifdef _WIN32
namespace {

// The arguments as typed, from the wide command line: main's own are in the ANSI code page,
// which loses every letter outside it (an install folder's name, for one).
std::vector<std::string> wide_arguments() {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!w) return args;
  for (int i = 1; i < n; ++i) {
    const auto* units = reinterpret_cast<const uint16_t*>(w[i]);
    args.push_back(kq::from_wide({units, wcslen(w[i])}));
  }
  LocalFree(w);
  return args;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The program writes UTF-8; a console shows it as such only when told.
  SetConsoleOutputCP(CP_UTF8);
  (void)argc;
  (void)argv;
  std::vector<std::string> args = wide_arguments();
#else
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  auto platform = kq::alpha::platform::make_system_platform();
  return kq::alpha::run_program(args, *platform);
}
