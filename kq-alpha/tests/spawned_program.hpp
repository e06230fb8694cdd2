#pragma once
// Programs a test starts and watches while they run: the game itself (its output to a file the
// test reads as it grows), and an X server (Xvfb) for the window tests.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kq::alpha::testing {

namespace spawned_fs = std::filesystem;

// How long a launch the test started may run before it counts as hung. It ends only a program
// that hangs (a run ends by its own ticks, keys or seconds), so it is set near the test's own
// limit: three windows on the software driver beside a full parallel test run draw a frame or
// two a second.
inline constexpr std::chrono::seconds kHungAfter{3300};

// Starts the program with standard output and error both going to `out`.
inline pid_t spawn_logged(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const spawned_fs::path& cwd, const spawned_fs::path& out) {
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

inline std::string read_file(const spawned_fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits for a child, killing it after the time-out; its exit status, or 128 + its signal, or -1
// when it had to be killed.
inline int wait_for(pid_t pid, std::chrono::seconds limit) {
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

// The first match of `pattern` in the growing file, waited for while the child runs (at most
// `limit`); none when it ended or the time ran out first.
inline std::optional<std::smatch> wait_for_match(const spawned_fs::path& path, const std::regex& pattern,
                                                 pid_t pid, std::chrono::seconds limit,
                                                 std::string& text) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    text = read_file(path);
    std::smatch m;
    if (std::regex_search(text, m, pattern)) return m;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0 || std::chrono::steady_clock::now() > until)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The environment of this process without the variables a spawned game must not inherit.
inline std::vector<std::string> environment_without(const std::vector<std::string>& prefixes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    bool dropped = false;
    for (const auto& p : prefixes) dropped |= v.starts_with(p);
    if (!dropped) env.push_back(v);
  }
  return env;
}

// An X server of its own for a window test, stopped when it goes.
class VirtualDisplay {
 public:
  VirtualDisplay(const spawned_fs::path& dir, const std::vector<std::string>& env) : dir_(dir) {
    // Tests running side by side can pick the same free number at once: the display is ours
    // only once its lock names our server, else the next number is tried.
    display_ = 90 + static_cast<int>(getpid() % 500);
    for (int tries = 0; tries < 64; ++tries, ++display_) {
      if (spawned_fs::exists(socket_of(display_)) || spawned_fs::exists(lock_of(display_))) continue;
      server_ = spawn_logged({"/usr/bin/Xvfb", ":" + std::to_string(display_), "-screen", "0",
                              "1024x768x24", "-nolisten", "tcp"},
                             env, dir, dir / "xvfb.log");
      if (server_ <= 0) return;
      // A busy machine can take a while to start a server; this only gives up on one that never does.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (std::chrono::steady_clock::now() < until) {
        if (spawned_fs::exists(socket_of(display_)) && lock_holder(display_) == server_) return;
        if (waitpid(server_, nullptr, WNOHANG) == server_) break;  // another server holds the display
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (std::chrono::steady_clock::now() >= until) return;  // `up()` tells; the destructor stops it
      server_ = -1;
    }
  }
  ~VirtualDisplay() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool up() const { return server_ > 0 && spawned_fs::exists(socket_of(display_)); }
  std::string log() const { return read_file(dir_ / "xvfb.log"); }
  std::string variable() const { return "DISPLAY=:" + std::to_string(display_); }

 private:
  static spawned_fs::path socket_of(int display) {
    return "/tmp/.X11-unix/X" + std::to_string(display);
  }
  static spawned_fs::path lock_of(int display) { return "/tmp/.X" + std::to_string(display) + "-lock"; }
  // The process id the display's lock file holds, or -1.
  static pid_t lock_holder(int display) {
    std::ifstream in(lock_of(display));
    long pid = -1;
    if (!(in >> pid)) return -1;
    return static_cast<pid_t>(pid);
  }
  spawned_fs::path dir_;
  int display_ = 0;
  pid_t server_ = -1;
};

// A window launch's environment: this process's, with no display and no game switches.
inline std::vector<std::string> window_environment() {
  // The window draws on the software GL driver, whose worker threads now and then crash the
  // leak check's stop-the-world tracer at exit: as for every run that drives the device, the
  // leak check is off (AddressSanitizer and UBSan still run).
  std::string asan = "detect_leaks=0";
  if (const char* given = std::getenv("ASAN_OPTIONS"); given && *given)
    asan = std::string(given) + ":" + asan;
  std::vector<std::string> env = environment_without(
      {"EGL_PLATFORM=", "DISPLAY=", "LSAN_OPTIONS=", "ASAN_OPTIONS=", "SDL_", "KQ_"});
  env.push_back("ASAN_OPTIONS=" + asan);
  return env;
}

struct WindowRun {
  int status = -2;  // -2 when it did not start, or there was no display
  std::string log;  // its standard output and error, or the X server's log without a display
};

// One window launch under an X server of its own: `args` (the program first) run in `cwd`,
// whose settings file takes its saves and logs, with this process's environment less the
// display and the game's switches, plus `env` (KQ_TEST_TICKS, KQ_TEST_KEYS, …) and no sound
// device. Its output goes to `dir`/game.log.
class TestWindow {
 public:
  TestWindow(const spawned_fs::path& dir, const spawned_fs::path& cwd, const std::vector<std::string>& args,
             const std::vector<std::string>& env)
      : dir_(dir) {
    spawned_fs::create_directories(dir);
    std::ofstream(cwd / "kq-alpha.toml", std::ios::app).flush();  // an empty settings file
    std::vector<std::string> all = window_environment();
    display_ = std::make_unique<VirtualDisplay>(dir, all);
    if (!display_->up()) return;
    all.push_back(display_->variable());
    all.push_back("SDL_AUDIODRIVER=dummy");
    all.insert(all.end(), env.begin(), env.end());
    game_ = spawn_logged(args, all, cwd, dir / "game.log");
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // Its status and log once it ended; `limit` only ends a window that hangs (the tick limit
  // or the keys end a run).
  WindowRun finish(std::chrono::seconds limit = kHungAfter) {
    WindowRun run;
    if (!display_->up()) {
      run.log = display_->log();
      return run;
    }
    if (game_ > 0) run.status = wait_for(game_, limit);
    run.log = read_file(dir_ / "game.log");
    return run;
  }
  const spawned_fs::path& dir() const { return dir_; }

 private:
  spawned_fs::path dir_;
  std::unique_ptr<VirtualDisplay> display_;
  pid_t game_ = -1;
};

}  // namespace kq::alpha::testing
