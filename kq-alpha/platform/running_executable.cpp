/*
 * Asks the system for the path of the running program: the module file name on Windows, the target
 * of the /proc/self/exe link elsewhere. Failures come back as an error with the system's message.
 */
#include "kq-alpha/platform/running_executable.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kq::alpha::platform {

Result<std::filesystem::path> running_executable() {
#ifdef _WIN32
  // The path may be longer than MAX_PATH: the buffer grows until the whole path fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return std::unexpected(
          Error::msg(std::system_category().message(static_cast<int>(GetLastError()))));
    // A cut-off path returns the full buffer size, so only a smaller count proves the path whole.
    if (n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
    // From 260 the doubling reaches 16640, then 33280, and stops there.
    if (buffer.size() >= 32768) return std::unexpected(Error::msg("the program's path is too long"));
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(Error::msg(ec.message()));
  return self;
#endif
}

}  // namespace kq::alpha::platform
