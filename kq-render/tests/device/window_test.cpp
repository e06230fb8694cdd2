// The window surface path under an X server started for the test (Xvfb), in a child process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Starts an X server on a free display number, runs the window probe against it as a second child
// process, and judges the probe by its exit status and by the lines it printed. spawn launches
// both children with their output sent to files, and read_file brings those files back for the
// checks and the failure messages. The server has to be up before the probe starts, and it is
// stopped and reaped before the probe's results are asserted.
extern char** environ;

namespace {

// The open action must come before the dup2, which points stderr at the file already opened as
// stdout. argv[0] has to be a path, as posix_spawn does not search PATH. A failed start gives -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& out_path) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string kq_path_for(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Window, SurfaceUnderXvfb) {
  namespace fs = std::filesystem;
  fs::path self = fs::read_symlink("/proc/self/exe");
  fs::path probe = self.parent_path() / "kq-render-window-probe";
  ASSERT_TRUE(fs::exists(probe)) << probe;
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";

  // The process id spreads parallel runs over 90 to 589: pid 1234 gives 90 + 234 = 324. The loop
  // then steps past displays whose socket exists.
  int display = 90 + static_cast<int>(getpid() % 500);
  while (fs::exists(kq_path_for(display))) ++display;
  std::string tmp = (fs::temp_directory_path() / ("kq-window-" + std::to_string(getpid()))).string();
  // The probe's leak check keeps the run's suppressions and adds SDL's session bus library,
  // which keeps a buffer until exit.
  std::string supp;
  if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
    std::string opts(lsan);
    auto at = opts.find("suppressions=");
    // The path starts after the 13 characters of the key and stops at the next colon or the end:
    // in suppressions=/a/b:x=1, at is 0 and end is 17, which leaves 4 characters, /a/b.
    if (at != std::string::npos) {
      auto end = opts.find(':', at);
      supp = read_file(opts.substr(at + 13, end == std::string::npos ? std::string::npos : end - at - 13));
    }
  }
  supp += "\nleak:libdbus-1.so\n";
  std::ofstream(tmp + ".supp") << supp;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("EGL_PLATFORM=", 0) == 0 || v.rfind("DISPLAY=", 0) == 0 ||
        v.rfind("LSAN_OPTIONS=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("LSAN_OPTIONS=suppressions=" + tmp + ".supp");
  pid_t server = spawn({"/usr/bin/Xvfb", ":" + std::to_string(display), "-screen", "0",
                        "320x240x24", "-nolisten", "tcp"},
                       env, tmp + ".xvfb");
  ASSERT_GT(server, 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(kq_path_for(display)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bool up = fs::exists(kq_path_for(display));

  std::string output;
  // WIFEXITED is false for -1, so a probe that could not be started fails the status check below.
  int status = -1;
  if (up) {
    env.push_back("DISPLAY=:" + std::to_string(display));
    pid_t child = spawn({probe.string()}, env, tmp + ".probe");
    if (child > 0) waitpid(child, &status, 0);
    output = read_file(tmp + ".probe");
  }
  // The server is reaped before the assertions because a failed ASSERT returns from the test at
  // once and would leave it running.
  kill(server, SIGTERM);
  int server_status = 0;
  waitpid(server, &server_status, 0);
  ASSERT_TRUE(up) << read_file(tmp + ".xvfb");
  fs::remove(tmp + ".xvfb");
  fs::remove(tmp + ".probe");
  fs::remove(tmp + ".supp");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("adapter: "), std::string::npos) << output;
  EXPECT_NE(output.find("overlay: 1 in format"), std::string::npos) << output;
  EXPECT_NE(output.find("size: 32x48"), std::string::npos) << output;
  EXPECT_NE(output.find("read back: reading back a window is not supported by this backend"),
            std::string::npos)
      << output;
}

}  // namespace
