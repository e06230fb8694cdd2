#pragma once
// std::fopen by a filesystem path. Windows opens by the path's own wide form, so that a folder
// whose name has letters outside the ANSI code page still opens.
#include <cstdio>
#include <filesystem>
#include <string>

namespace kq {

inline std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace kq
