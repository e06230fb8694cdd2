// The program started again (a restart from the pause menu) writes its lines where the first
// one's went, and the program finds its own executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "kq-alpha/platform/child_process.hpp"
#include "kq-alpha/platform/running_executable.hpp"
#include "kq-alpha/tests/temp_dir.hpp"

namespace kq::alpha::platform {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points one of our descriptors at a file while it lives.
struct Redirect {
  Redirect(int fd, const std::filesystem::path& path) : fd(fd), saved(::dup(fd)) {
    const int to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(to, fd);
    ::close(to);
  }
  ~Redirect() {
    ::dup2(saved, fd);
    ::close(saved);
  }
  int fd, saved;
};

TEST(StartAgain, TheNewProgramWritesToOurOutputAndError) {
  alpha::testing::TempDir dir;
  auto launcher = system_process_launcher();
  Result<void> started;
  {
    Redirect out(1, dir / "out.txt"), err(2, dir / "err.txt");
    started = launcher->start_again("/bin/sh", {"-c", "echo on output; echo on error >&2; echo done >&2"});
  }
  ASSERT_TRUE(started) << started.error().message();
  // The child is not waited for: its last line says it has written both.
  for (int i = 0; i < 3000 && read_file(dir / "err.txt").find("done\n") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(dir / "err.txt"), "on error\ndone\n");
  EXPECT_EQ(read_file(dir / "out.txt"), "on output\n");

#ifndef KQ_ALPHA_EMULATOR
  // Under the 32-bit run's emulator the spawn itself succeeds and only the child fails.
  const auto missing = launcher->start_again(dir / "no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
#endif
}

TEST(RunningExecutable, IsThisTestProgram) {
  const auto self = running_executable();
  ASSERT_TRUE(self) << self.error().message();
  EXPECT_TRUE(self->is_absolute());
  EXPECT_EQ(self->filename(), "kq-alpha-tests");
}

}  // namespace
}  // namespace kq::alpha::platform
