// The Windows platform layer against the system itself (under Wine in the test command): the
// registry as reg.exe writes it, the clipboard, child processes, the program's own path and
// files under a folder whose name has letters outside the ANSI code page.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "kq-alpha/platform/child_process.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/platform/platform.hpp"
#include "kq-alpha/platform/running_executable.hpp"
#include "kq-core/file_open.hpp"

namespace {

using namespace kq::alpha;

// A key of this process's own under HKLM\SOFTWARE (or its 32-bit view), removed afterwards.
struct TestKey {
  std::string key;
  explicit TestKey(std::string_view view)
      : key(std::string(view) + "kq-alpha-test-" + std::to_string(GetCurrentProcessId())) {}
  ~TestKey() {
    (void)platform::system_process_launcher()->run_captured("reg.exe", {"delete", "HKLM\\" + key, "/f"});
  }
};

TEST(WindowsSystem, ReadsTheRegistryAsRegWritesIt) {
  // An install folder's name with letters outside any one code page.
  const std::string folder = "C:\\Spiele\\Überfahrt ✓";
  auto platform = platform::make_system_platform();
  for (std::string_view view : {"SOFTWARE\\", "SOFTWARE\\WOW6432Node\\"}) {
    SCOPED_TRACE(std::string(view));
    TestKey k(view);
    auto wrote = platform::system_process_launcher()->run_captured(
        "reg.exe", {"add", "HKLM\\" + k.key, "/v", "Install Dir", "/t", "REG_SZ", "/d", folder, "/f"});
    ASSERT_TRUE(wrote.has_value());
    EXPECT_EQ(wrote->err, "");
    EXPECT_EQ(platform->read_registry_string(k.key, "Install Dir"), folder);
    EXPECT_EQ(platform->read_registry_string(k.key, "No Such Value"), std::nullopt);
  }
  EXPECT_EQ(platform->read_registry_string("SOFTWARE\\kq-alpha-no-such-key", "Install Dir"), std::nullopt);
}

TEST(WindowsSystem, ClipboardTextRoundTrips) {
  auto platform = platform::make_system_platform();
  const std::string text = "kq-alpha invite ü ✓ 𝄞";
  ASSERT_TRUE(platform->set_clipboard_text(text));
  EXPECT_EQ(platform->get_clipboard_text(), text);
}

TEST(WindowsSystem, ChildProcessesRunFromArgumentVectors) {
  auto launcher = platform::system_process_launcher();
  // An argument with spaces reaches the child as one argument: cmd.exe's echo shows the
  // command line's text after it, the quotes the launcher put around it included.
  auto out = launcher->run_captured("cmd.exe", {"/c", "echo", "one two", "three"});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->out, "\"one two\" three\r\n") << out->err;
  EXPECT_FALSE(launcher->run_captured("kq-alpha-no-such-program.exe", {}).has_value());
}

TEST(WindowsSystem, RunningExecutableIsThisProgram) {
  auto self = platform::running_executable();
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->extension(), ".exe");
  EXPECT_TRUE(std::filesystem::exists(*self));
}

TEST(WindowsSystem, FilesUnderAWidePathOpen) {
  static std::atomic<unsigned> n{0};
  const auto dir = std::filesystem::temp_directory_path() /
                   path_from_text("kq-alpha Überfahrt ✓ " + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(n++));
  std::filesystem::create_directories(dir);
  const auto file = dir / path_from_text("Einstellungen ü.toml");
  ASSERT_TRUE(write_file_replacing(file, "hero = \"dario\"\n").has_value());
  auto read = read_text_file(file, 1024);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "hero = \"dario\"\n");
  std::FILE* f = kq::open_file(file, "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(path_text(file), path_text(dir).value() + "\\Einstellungen ü.toml");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
#endif
