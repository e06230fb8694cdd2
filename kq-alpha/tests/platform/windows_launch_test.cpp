// The Windows program itself, started as a player starts it (under Wine in the test command):
// its usage, its settings, and a picture run on the small island from an install folder whose
// name has letters outside the ANSI code page, which reaches the device (or, where there is
// none, as under Wine here, stops at its "no GPU adapter" message; the 32-bit program, which
// has no GPU library, stops at its "no GPU instance" one).
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/platform/running_executable.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/gpu/gpu_library.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha;

struct Launch {
  DWORD status = 0xFFFFFFFF;
  std::string out, err;
};

std::wstring quoted(const std::wstring& a) {
  // The arguments here hold no quotes or trailing backslashes: plain quoting suffices.
  return a.find_first_of(L" \t") == std::wstring::npos ? a : L"\"" + a + L"\"";
}

std::string read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of the test's own, with letters outside any one code page in its name.
struct LaunchDir {
  fs::path path;
  LaunchDir() {
    static std::atomic<unsigned> n{0};
    path = fs::temp_directory_path() / path_from_text("kq-alpha Überfahrt ✓ " +
                                                      std::to_string(GetCurrentProcessId()) + "-" +
                                                      std::to_string(n++));
    fs::create_directories(path);
  }
  ~LaunchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Runs kq-alpha.exe (built beside this test) in `dir` with `args` to its end, both outputs
// into files there. Each launch writes files of its own: Wine may still hold the previous
// child's handle on its output for a moment after the child ended, and a file reused then
// cannot be opened and would still hold the previous launch's text.
Launch launch(const fs::path& dir, const std::vector<std::string>& args) {
  Launch r;
  auto self = platform::running_executable();
  if (!self) return r;
  static std::atomic<unsigned> launches{0};
  const std::string n = std::to_string(launches++);
  const fs::path exe = self->parent_path() / KQ_ALPHA_EXE;
  std::wstring line = quoted(exe.wstring());
  for (const auto& a : args) line += L" " + quoted(path_from_text(a).wstring());
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  const fs::path out_file = dir / ("stdout-" + n + ".txt"), err_file = dir / ("stderr-" + n + ".txt");
  HANDLE out = CreateFileW(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileW(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    r.err = "cannot open the launch's output files";
    return r;
  }
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, dir.c_str(), &si, &pi);
  CloseHandle(out);
  CloseHandle(err);
  if (!ok) return r;
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &r.status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  r.out = read_whole(out_file);
  r.err = read_whole(err_file);
  return r;
}

TEST(WindowsLaunch, UsageAndSettings) {
  LaunchDir dir;
  const struct {
    const char* arg;
    const char* shows;  // a line of standard output
  } cases[] = {
      {"--help", "kq-alpha: plays the game from your own install of it"},
      {"--write-config", "[window]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const Launch r = launch(dir.path, {c.arg});
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
  }
}

TEST(WindowsLaunch, PictureRunOnTheSmallIslandFromAWidePath) {
  LaunchDir dir;
  const fs::path install = dir.path / path_from_text("Insel ü ✓");
  kq::assets::testing::write_small_island(install);
  const std::string install_text = path_text(install).value();
  const Launch r = launch(dir.path, {"--install", install_text, "--screenshot", "shot.ppm", "--size", "64x36"});
  // No device to draw on (Wine without a driver Dawn can use, or a build with no GPU library):
  // the program says why and fails, rather than drawing nothing.
  const std::string no_device = kq::render::has_gpu_library()
                                    ? "device error: no GPU adapter"
                                    : std::string("device error: ") + kq::render::no_instance_reason();
  if (!kq::render::has_gpu_library() || r.err.find(no_device) != std::string::npos) {
    EXPECT_EQ(r.status, 1u) << r.err;
    EXPECT_NE(r.err.find(no_device), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "shot.ppm"));
    return;
  }
  EXPECT_EQ(r.status, 0u) << r.err;
  EXPECT_NE(r.err.find("wrote shot.ppm"), std::string::npos) << r.err;
  EXPECT_GT(fs::file_size(dir.path / "shot.ppm"), 0u);
}

}  // namespace
#endif
