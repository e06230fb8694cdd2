#include "kq-alpha/platform/file_time.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>

#ifdef _WIN32
#include "kq-core/windows_api.hpp"
#endif

namespace kq::alpha::platform {

#ifdef _WIN32
std::optional<std::filesystem::file_time_type> file_write_time(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  // 100 ns steps from 1601-01-01; 1970 is 11,644,473,600 s later.
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  constexpr std::int64_t kUnixEpoch = 116'444'736'000'000'000;
  // The standard type counts nanoseconds about an epoch of its own: a time outside 1900 to
  // 2255 is held at that end, well inside what it can hold.
  constexpr std::int64_t kFirst = -2'208'988'800LL * 10'000'000;
  constexpr std::int64_t kLast = 9'000'000'000LL * 10'000'000;
  const std::int64_t since_1970 = std::clamp(ticks - kUnixEpoch, kFirst, kLast);
  using Duration = std::filesystem::file_time_type::duration;
  const std::chrono::sys_time<Duration> at{std::chrono::duration_cast<Duration>(Ticks(since_1970))};
  return std::chrono::file_clock::from_sys(at);
}
#else
std::optional<std::filesystem::file_time_type> file_write_time(const std::filesystem::path& path) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}
#endif

}  // namespace kq::alpha::platform
