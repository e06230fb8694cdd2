/*
 * Gives a run a log file of its own by locking it, moving on to numbered names while other runs
 * hold the earlier ones. LogHold owns the open handle or descriptor and the lock lasts as long as
 * it does, so the HeldLog from hold_run_log must be kept for as long as the log is in use.
 */
#include "kq-alpha/platform/mission_log.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "kq-core/text.hpp"

#ifdef _WIN32
#include "kq-core/windows_api.hpp"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kq::alpha::mission {

LogHold::LogHold(LogHold&& other) noexcept {
#ifdef _WIN32
  // The source is left empty, so its destructor does not close the handle and drop the lock now
  // owned here.
  handle_ = std::exchange(other.handle_, nullptr);
#else
  fd_ = std::exchange(other.fd_, -1);
#endif
}

LogHold& LogHold::operator=(LogHold&& other) noexcept {
  if (this != &other) {
    release();
#ifdef _WIN32
    handle_ = std::exchange(other.handle_, nullptr);
#else
    fd_ = std::exchange(other.fd_, -1);
#endif
  }
  return *this;
}

LogHold::~LogHold() { release(); }

// Closing drops the lock, and the file itself stays. The reset to the empty value makes a repeated
// call harmless.
void LogHold::release() {
#ifdef _WIN32
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
#else
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
#endif
}

#ifdef _WIN32
std::expected<bool, std::string> LogHold::take(const std::filesystem::path& path, LogHold& hold) {
  // The log's own writer opens the file again, so every kind of sharing is allowed; the hold
  // is a lock on one byte far past any end the log reaches, which no write ever touches.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::unexpected(std::system_category().message(static_cast<int>(GetLastError())));
  // The two halves form the byte offset 0x7FFFFFFFFFFFFFFE, where one byte is locked.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFEu;
  at.OffsetHigh = 0x7FFFFFFFu;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return false;
    return std::unexpected(std::system_category().message(static_cast<int>(err)));
  }
  // Assigning an empty hold releases whatever the caller's object held before. This happens only
  // after success, so a failed take leaves the earlier hold in place.
  hold = LogHold();
  hold.handle_ = h;
  return true;
}
#else
std::expected<bool, std::string> LogHold::take(const std::filesystem::path& path, LogHold& hold) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  // LOCK_NB makes a held file answer at once instead of waiting for the other run to end. The lock
  // belongs to this open of the file, so a second open is refused even within one process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    return std::unexpected(std::string(std::strerror(err)));
  }
  hold = LogHold();
  hold.fd_ = fd;
  return true;
}
#endif

std::filesystem::path numbered_log_path(const std::filesystem::path& path, std::size_t n) {
  if (n <= 1) return path;
  std::filesystem::path out = path;
  // Only the last extension is split off: "a.b.log" with n 2 becomes "a.b-2.log", and a name
  // without one just gains "-2".
  std::filesystem::path name = path.stem();
  name += kq::format("-{}", n);
  name += path.extension();
  out.replace_filename(name);
  return out;
}

std::expected<HeldLog, std::string> hold_run_log(const std::filesystem::path& path) {
  for (std::size_t n = 1; n <= kLogNames; ++n) {
    HeldLog held{numbered_log_path(path, n), {}};
    auto taken = LogHold::take(held.path, held.hold);
    // An error ends the search at whichever name it occurs; only a name that is already held leads
    // to the next.
    if (!taken) return std::unexpected(std::move(taken.error()));
    if (*taken) return held;
  }
  return std::unexpected(kq::format("{} runs hold it and its numbered neighbours", kLogNames));
}

}  // namespace kq::alpha::mission
