// The game window on the small island under an X server started for the test (Xvfb): the
// program opens its window, runs its ticks and ends as a close would, with exit status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

#include "kq-alpha/tests/program_path.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t spawn_logged(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const fs::path& cwd, const fs::path& out) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path socket_of(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }

// Waits for a child, killing it after the time-out; its exit status, or 128 + its signal.
int wait_for(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(GameWindow, RunsItsTicksUnderXvfbAndClosesCleanly) {
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir.path() / "island");

  int display = 90 + static_cast<int>(getpid() % 500);
  while (fs::exists(socket_of(display))) ++display;
  // The program's leak check keeps the run's suppressions and adds SDL's session bus library,
  // which keeps a buffer until exit.
  std::string supp;
  if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
    const std::string opts(lsan);
    if (auto at = opts.find("suppressions="); at != std::string::npos) {
      const auto end = opts.find(':', at);
      supp = read_file(
          opts.substr(at + 13, end == std::string::npos ? std::string::npos : end - at - 13));
    }
  }
  supp += "\nleak:libdbus-1.so\n";
  std::ofstream(dir.path() / "lsan.supp") << supp;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    if (v.starts_with("EGL_PLATFORM=") || v.starts_with("DISPLAY=") ||
        v.starts_with("LSAN_OPTIONS=") || v.starts_with("SDL_") || v.starts_with("KQ_"))
      continue;
    env.push_back(v);
  }
  env.push_back("LSAN_OPTIONS=suppressions=" + (dir.path() / "lsan.supp").string());

  const pid_t server = spawn_logged({"/usr/bin/Xvfb", ":" + std::to_string(display), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"},
                                    env, dir.path(), dir.path() / "xvfb.log");
  ASSERT_GT(server, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(socket_of(display)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool up = fs::exists(socket_of(display));

  int status = -2;
  if (up) {
    env.push_back("DISPLAY=:" + std::to_string(display));
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("KQ_TEST_TICKS=30");
    const pid_t game = spawn_logged({kq::alpha::testing::alpha_exe(), "--install", (dir.path() / "island").string(),
                                     "--spawn", "10,10", "--size", "320x200"},
                                    env, dir.path(), dir.path() / "game.log");
    if (game > 0) status = wait_for(game, std::chrono::seconds(240));
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(up) << read_file(dir.path() / "xvfb.log");
  const std::string log = read_file(dir.path() / "game.log");
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("display: start "), std::string::npos) << log;
  EXPECT_NE(log.find("\nadapter: "), std::string::npos) << log;
  EXPECT_NE(log.find("F7 cheat menu) on\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("error: "), std::string::npos) << log;
}

}  // namespace
