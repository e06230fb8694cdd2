/*
 * Reads whole text files, replaces them through a rename, and converts between paths and UTF-8
 * text. A read checks size, read errors and encoding before handing any text out, so a caller gets
 * the complete text or a FileReadError. A write resolves a link first, fills a temporary file next
 * to the resolved target and renames it last, so the rename stays within one folder. The path and
 * write functions have separate Windows versions because native path units and file calls differ
 * there.
 */
#include "kq-alpha/platform/files.hpp"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>

#include <fstream>

#include "kq-core/text.hpp"
#include "kq-core/utf8.hpp"

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>

#include "kq-core/wide_text.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kq::alpha {
namespace {

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

#ifdef _WIN32
namespace {
std::span<const uint16_t> units_of(const std::wstring& w) {
  return {reinterpret_cast<const uint16_t*>(w.data()), w.size()};
}
// A path holding an unpaired surrogate has no UTF-8 form.
bool surrogates_paired(const std::wstring& w) {
  // A low surrogate met here has no high one before it, since a valid pair is skipped as a whole
  // by the extra step below. D83D DE00 passes; DE00 alone, or D83D at the end, fails.
  for (size_t i = 0; i < w.size(); ++i) {
    const auto u = static_cast<uint16_t>(w[i]);
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= w.size()) return false;
      const auto next = static_cast<uint16_t>(w[i + 1]);
      if (next < 0xDC00 || next > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}
}  // namespace

std::optional<std::string> path_text(const std::filesystem::path& p) {
  if (!surrogates_paired(p.native())) return std::nullopt;
  return kq::from_wide(units_of(p.native()));
}

std::string display_path(const std::filesystem::path& p) {
  return kq::from_wide(units_of(p.native()));
}
#else
std::optional<std::string> path_text(const std::filesystem::path& p) {
  const std::string& s = p.native();
  // POSIX paths are plain bytes in no fixed encoding, so they are checked before being passed on
  // as UTF-8.
  if (!kq::is_valid_utf8(s)) return std::nullopt;
  return s;
}

std::string display_path(const std::filesystem::path& p) { return p.native(); }
#endif

std::filesystem::path path_from_text(std::string_view text) {
  // The char8_t string tells the path constructor that the bytes are UTF-8; from plain char,
  // Windows would decode them by the active code page.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::expected<std::string, FileReadError> read_text_file(const std::filesystem::path& path,
                                                         size_t limit) {
#ifdef _WIN32
  std::FILE* f = ::_wfopen(path.c_str(), L"rb");
#else
  std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
  if (!f) {
    // errno is copied at once, before a later call can change it. ENOTDIR counts as not found too:
    // a parent in the path is a file, so nothing can exist under it.
    const int err = errno;
    return std::unexpected(FileReadError{
        (err == ENOENT || err == ENOTDIR) ? FileReadError::Kind::NotFound
                                          : FileReadError::Kind::Other,
        system_text(err)});
  }
  // Closes the file itself, so a caller must return its result straight away and not touch f
  // again.
  const auto too_large = [&] {
    std::fclose(f);
    return std::unexpected(FileReadError{
        FileReadError::Kind::TooLarge,
        kq::format("the file is larger than {} bytes, the most read from one", limit)});
  };
  // A file whose size is known is refused before any of it is read; one with no size (a
  // device, a pipe) is refused once the read passes the limit.
#ifdef _WIN32
  struct _stat64 st;
  if (::_fstat64(::_fileno(f), &st) == 0 && (st.st_mode & _S_IFREG) &&
      static_cast<uint64_t>(st.st_size) > limit)
    return too_large();
#else
  struct stat st;
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) > limit)
    return too_large();
#endif
  std::string text;
  char buf[65536];
  while (true) {
    // A short count means the end or an error, which ferror tells apart after the loop. A file of
    // 100,000 bytes comes as 65,536 and then 34,464; one of exactly 65,536 needs a second read
    // that returns 0. The limit is tested after each append, so the text held passes it by at most
    // one buffer.
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    text.append(buf, n);
    if (text.size() > limit) return too_large();
    if (n < sizeof buf) break;
  }
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return std::unexpected(FileReadError{FileReadError::Kind::Other, system_text(err)});
  if (!kq::is_valid_utf8(text))
    return std::unexpected(
        FileReadError{FileReadError::Kind::Other, "stream did not contain valid UTF-8"});
  return text;
}

namespace {
// The clock value keeps names from different runs apart, and the counter separates calls within
// one process that see the same clock value, including calls from several threads.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = path;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  tmp += ".tmp-" + std::to_string(stamp) + "-" + std::to_string(counter++);
  return tmp;
}

// A link is written through: the file it names is replaced and the link stays, as a plain
// write would do. A link that leads nowhere is replaced itself.
std::filesystem::path write_target(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  // canonical fails when the link's target does not exist, and the link's own path is then the one
  // replaced.
  const auto resolved = std::filesystem::canonical(path, ec);
  return ec ? path : resolved;
}
}  // namespace

#ifdef _WIN32
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& named,
                                                      std::string_view text) {
  const std::filesystem::path path = write_target(named);
  const std::filesystem::path tmp = temporary_beside(path);
  {
    // Cleared so that a code left by an earlier call is not reported as the reason for this open
    // failing.
    errno = 0;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    // The C runtime's reason for the failed open is the system's text, as on the other systems.
    if (!out)
      return std::unexpected(errno != 0 ? std::generic_category().message(errno)
                                        : std::string("could not create the temporary file"));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      // Closed before the removal, because Windows does not delete a file that this stream still
      // holds open. On success the end of the block closes it ahead of the rename for the same
      // reason.
      out.close();
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return std::unexpected(std::string("could not write the temporary file"));
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return std::unexpected(ec.message());
  }
  return {};
}
#else
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& named,
                                                      std::string_view text) {
  const std::filesystem::path path = write_target(named);
  const std::filesystem::path tmp = temporary_beside(path);
  // O_EXCL makes the open fail if the name already exists, so no other file is ever overwritten or
  // followed through a link.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(system_text(errno));
  // Takes the error by value because close and unlink may change errno. It closes fd, so it serves
  // only while fd is still open.
  auto fail = [&](int err) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(system_text(err));
  };
  size_t done = 0;
  while (done < text.size()) {
    // write may accept only part of the text, so done moves on by the count returned and the next
    // call starts there. An interrupted call wrote nothing and is repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an empty or partial file.
  if (::fsync(fd) != 0) return fail(errno);
  // close can report a late write error, so the rename waits for it. The descriptor must not be
  // closed a second time, hence no use of fail here.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(system_text(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(system_text(err));
  }
  return {};
}
#endif

}  // namespace kq::alpha
