#pragma once
// Runs the program itself in a folder with a chosen environment, for the tests of its launches:
// one run, several at once, or the same launch twice at once to show that two runs come out
// alike.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-alpha/tests/temp_dir.hpp"

namespace kq::alpha::testing {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal; -1 when it could not be started
  std::string out, err;
};

// The lines of a run's output that start with `head`, in order.
inline std::vector<std::string> lines_starting(const std::string& text, std::string_view head) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(head)) out.push_back(line);
  return out;
}

// Wall-clock time in a line, which differs from run to run: each match of `pattern` is
// replaced by `as` (std::regex_replace's form, "$1" the first group).
struct WallClockMask {
  std::regex pattern;
  std::string as;
};

// The lines that start with each head, head by head and in order within a head, with the
// masks applied in turn.
inline std::vector<std::string> masked_lines(const std::string& text, std::initializer_list<std::string_view> heads,
                                             const std::vector<WallClockMask>& masks = {}) {
  std::vector<std::string> out;
  for (const std::string_view head : heads)
    for (std::string line : lines_starting(text, head)) {
      for (const WallClockMask& m : masks) line = std::regex_replace(line, m.pattern, m.as);
      out.push_back(std::move(line));
    }
  return out;
}

// Two runs' lines alike but for their numbers, each of which may differ by `tolerance`: for the
// places and distances that hang on the frame a loader thread's model came in at. A number is a
// run of digits with its sign and decimals; with a tolerance below 1 whole numbers stay exact.
// Empty when alike, else the first pair that is not.
inline std::string lines_apart(const std::vector<std::string>& a, const std::vector<std::string>& b,
                               double tolerance) {
  static const std::regex number(R"(-?\d+(\.\d+)?)");
  const auto apart = [&](const std::string& x, const std::string& y) {
    if (std::regex_replace(x, number, "#") != std::regex_replace(y, number, "#")) return true;
    std::sregex_iterator i(x.begin(), x.end(), number), j(y.begin(), y.end(), number), end;
    for (; i != end && j != end; ++i, ++j)
      if (!(std::abs(std::stod(i->str()) - std::stod(j->str())) <= tolerance)) return true;
    return false;
  };
  for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    const std::string x = k < a.size() ? a[k] : "(none)", y = k < b.size() ? b[k] : "(none)";
    if (k >= a.size() || k >= b.size() || apart(x, y)) return x + "\n  against\n" + y;
  }
  return {};
}

// The mission run's wait for its scripts ("mission scripts running after 0.3 s") and the
// self-play lines' seconds of wall-clock play ("(12.5 s here)").
inline const std::vector<WallClockMask>& mission_wall_clock_masks() {
  static const std::vector<WallClockMask> masks{
      {std::regex(R"(^(mission scripts \w+( \w+)? after )[0-9.]+ s$)"), "$1#"},
      {std::regex(R"(\([0-9.e+-]+ s here\))"), "(# s here)"},
  };
  return masks;
}

struct ProgramLaunch {
  fs::path cwd;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  fs::path program;  // another of the build's programs; empty: the game
};

// Runs the launches at once, each a child process of its own, and waits for all of them;
// their results in the launches' order. Ten minutes without output from any of them and the
// ones still running are killed.
inline std::vector<ProgramRun> run_programs_at_once(const std::vector<ProgramLaunch>& launches) {
  struct Child {
    pid_t pid = -1;
    int fds[2] = {-1, -1};  // its standard output and error
  };
  std::vector<ProgramRun> runs(launches.size());
  std::vector<Child> children(launches.size());
  for (size_t i = 0; i < launches.size(); ++i) {
    const ProgramLaunch& l = launches[i];
    // Everything the child needs is made before the fork: after it the child only swaps its
    // descriptors and starts the program.
    std::map<std::string, std::string> env = l.env;
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.emplace(keep, v);
    std::vector<std::string> envs;
    for (auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<std::string> args = l.args;
    std::vector<char*> argv, envp;
#ifdef KQ_ALPHA_EMULATOR
    // A cross build's program runs under the same emulator as its tests: the kernel cannot
    // start it by itself.
    argv.push_back(const_cast<char*>(KQ_ALPHA_EMULATOR));
#endif
    const std::string program = l.program.empty() ? alpha_exe() : l.program.string();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string cwd = l.cwd.string();
    // Close-on-exec, so that a run started later does not keep an earlier run's pipes open.
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) continue;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
      close(out_pipe[0]);
      close(out_pipe[1]);
      continue;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
      close(out_pipe[0]);
      close(err_pipe[0]);
      continue;
    }
    children[i] = {pid, {out_pipe[0], err_pipe[0]}};
  }

  std::vector<pollfd> fds;
  std::vector<std::string*> into;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].pid > 0) {
      fds.push_back({children[i].fds[0], POLLIN, 0});
      into.push_back(&runs[i].out);
      fds.push_back({children[i].fds[1], POLLIN, 0});
      into.push_back(&runs[i].err);
    }
  size_t open_fds = fds.size();
  char buf[4096];
  while (open_fds > 0) {
    // So long without a line, the programs are given up as hung.
    constexpr auto kSilence = std::chrono::duration_cast<std::chrono::milliseconds>(kHungAfter);
    if (poll(fds.data(), fds.size(), static_cast<int>(kSilence.count())) <= 0) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      pollfd& f = fds[k];
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(f.fd, buf, sizeof buf);
      if (n <= 0) {
        close(f.fd);
        f.fd = -1;  // poll skips it from now on
        --open_fds;
        continue;
      }
      into[k]->append(buf, static_cast<size_t>(n));
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].pid <= 0) continue;
    if (open_fds > 0) kill(children[i].pid, SIGKILL);  // given up: not waited for without end
    int ws = 0;
    waitpid(children[i].pid, &ws, 0);
    runs[i].status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  return runs;
}

inline ProgramRun run_program_in(const fs::path& cwd, std::vector<std::string> args,
                                 std::map<std::string, std::string> env = {}) {
  return run_programs_at_once({{cwd, std::move(args), std::move(env), {}}}).front();
}

// The picture run's launch on an install as the device tests use it: a small picture, her spawn
// on the island's beach and the old HUD, then the run's own options.
inline std::vector<std::string> picture_run_args(const fs::path& install, const std::string& picture,
                                                 const std::vector<std::string>& options = {}) {
  std::vector<std::string> args{"--install", install.string(), "--screenshot", picture, "--size",
                                "96x64",     "--spawn",        "200,200",      "--old-hud"};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// One of two runs of the same launch: its folder, its picture's name and what it printed.
struct PairedRun : ProgramRun {
  fs::path dir;
  std::string picture;
};

// The environment of a paired run: the leak check is off, as for every run that drives the
// device.
inline std::map<std::string, std::string> device_run_environment() { return {{"ASAN_OPTIONS", "detect_leaks=0"}}; }

// Runs the same launch twice at once, to show that two runs come out alike; `args` makes a
// run's arguments from its picture's name. Each run has a folder of its own under `dir`, named
// after its picture's stem, with an empty settings file: the program writes its logs, saves
// and pictures beside that file, and reads the saves back, so two runs in one folder would
// meet in them.
inline std::array<PairedRun, 2> run_twice_at_once(
    const fs::path& dir, const std::function<std::vector<std::string>(const std::string& picture)>& args,
    std::array<std::string, 2> pictures = {"first.ppm", "second.ppm"},
    const std::map<std::string, std::string>& env = device_run_environment()) {
  std::array<PairedRun, 2> pair;
  std::vector<ProgramLaunch> launches;
  for (size_t i = 0; i < 2; ++i) {
    pair[i].picture = pictures[i];
    pair[i].dir = dir / fs::path(pictures[i]).stem();
    fs::create_directories(pair[i].dir);
    std::ofstream(pair[i].dir / "kq-alpha.toml") << "";
    launches.push_back({pair[i].dir, args(pictures[i]), env, {}});
  }
  std::vector<ProgramRun> runs = run_programs_at_once(launches);
  for (size_t i = 0; i < 2; ++i) static_cast<ProgramRun&>(pair[i]) = std::move(runs[i]);
  return pair;
}

// Whether the two runs wrote the same picture, byte for byte; a missing picture is never alike.
inline bool same_pictures(const std::array<PairedRun, 2>& pair) {
  const std::string first = read_all(pair[0].dir / pair[0].picture);
  return !first.empty() && first == read_all(pair[1].dir / pair[1].picture);
}

// A copy of the program in co-op: its whole command line and environment.
struct CoopLaunch {
  std::vector<std::string> argv;
  std::vector<std::string> env;
};
struct CoopRuns {
  std::string invite;  // the code the host logged
  int host_status = -1, guest_status = -1;
  std::string host_log, guest_log;
};

// Two copies in co-op in `dir`: the host starts and logs its invite code, then the guest starts
// with that code (`guest` makes its launch); both are waited for (`kHungAfter` each: the
// host's run plays its seconds after a load that a busy machine makes slow), and their logs
// ("host.log" and `guest_log`) read. The error tells what did not start, or the host's log
// when it logged no code.
inline std::expected<CoopRuns, std::string> run_host_then_guest(
    const fs::path& dir, const CoopLaunch& host, const std::function<CoopLaunch(const std::string& invite)>& guest,
    const std::string& guest_log = "guest.log") {
  const pid_t host_pid = spawn_logged(host.argv, host.env, dir, dir / "host.log");
  if (host_pid <= 0) return std::unexpected("the host did not start");
  CoopRuns runs;
  const auto code = wait_for_match(dir / "host.log", std::regex("coop: invite code (\\S+)\n"), host_pid, kHungAfter,
                                   runs.host_log);
  if (!code) {
    wait_for(host_pid, std::chrono::seconds(1));
    return std::unexpected("no invite code logged\n" + runs.host_log);
  }
  runs.invite = (*code)[1];
  const CoopLaunch g = guest(runs.invite);
  const pid_t guest_pid = spawn_logged(g.argv, g.env, dir, dir / guest_log);
  if (guest_pid <= 0) {
    wait_for(host_pid, std::chrono::seconds(1));
    return std::unexpected("the guest did not start");
  }
  runs.guest_status = wait_for(guest_pid, kHungAfter);
  runs.host_status = wait_for(host_pid, kHungAfter);
  runs.host_log = read_file(dir / "host.log");
  runs.guest_log = read_file(dir / guest_log);
  return runs;
}

}  // namespace kq::alpha::testing
