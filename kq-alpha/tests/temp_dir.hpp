#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <cstdint>
#include <process.h>

#include "kq-core/windows_api.hpp"
#else
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "kq-core/testing/remove_tree.hpp"

namespace kq::alpha::testing {

class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> n{0};
    path_ = std::filesystem::temp_directory_path() /
            ("kq-alpha-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    kq::testing::remove_tree(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  std::filesystem::path write(std::string_view name, std::string_view bytes) const {
    const auto p = path_ / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets a file's last-write time to whole seconds since 1970 (and a sub-second part).
inline bool set_mtime(const std::filesystem::path& p, int64_t seconds, long nanos = 0) {
#ifdef _WIN32
  // The C runtime's setter keeps whole seconds and refuses none before 1970 yet leaves them
  // unset: the file system's own time is set, in its 100 ns steps from 1601.
  const std::int64_t ticks = 116'444'736'000'000'000 + seconds * 10'000'000 + nanos / 100;
  FILETIME at;
  at.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
  at.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool set = SetFileTime(h, nullptr, &at, &at) != 0;
  CloseHandle(h);
  return set;
#else
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = nanos;
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
#endif
}

// Lists the folder's entries, to check that no temporary file is left behind.
inline size_t entry_count(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace kq::alpha::testing
