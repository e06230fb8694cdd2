#pragma once
// The mission log of one run. Two programs started at once from one folder (a co-op pair on
// one machine, say) would write the same file and each truncate the other's; a run takes the
// log only while no other running program holds it, else the first free numbered name beside
// it, and holds it until the session ends.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace kq::alpha::mission {

// A hold on a log file that other runs see; released when destroyed.
class LogHold {
 public:
  LogHold() = default;
  LogHold(LogHold&& other) noexcept;
  LogHold& operator=(LogHold&& other) noexcept;
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;
  ~LogHold();

  // The hold on `path`, the file made when it is not there: false when another running
  // program holds it; an error text when the file cannot be opened.
  static std::expected<bool, std::string> take(const std::filesystem::path& path, LogHold& hold);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  void release();
};

// How many names a run tries: the name itself, then "-2" to this number before the extension.
inline constexpr std::size_t kLogNames = 16;

// The name a run tries `n`th (1 the name itself): "kq-alpha-mission.log", then
// "kq-alpha-mission-2.log" and on.
std::filesystem::path numbered_log_path(const std::filesystem::path& path, std::size_t n);

struct HeldLog {
  std::filesystem::path path;
  LogHold hold;
};

// The first of the numbered names that no other running program holds, held; the error text
// of the first name when it cannot be opened, or when every name is held.
std::expected<HeldLog, std::string> hold_run_log(const std::filesystem::path& path);

}  // namespace kq::alpha::mission
