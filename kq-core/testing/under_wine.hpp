#pragma once
// Whether a Windows test runs under Wine (the test command's Windows run), for the few checks
// that Wine's emulation of the system cannot pass; each says why where it asks.
#include "kq-core/windows_api.hpp"

namespace kq::testing {

inline bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace kq::testing
