#pragma once
// Runs the program itself in a folder with a chosen environment, for the tests of its launches.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/tests/program_path.hpp"

namespace kq::alpha::testing {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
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

inline ProgramRun run_program_in(const fs::path& cwd, std::vector<std::string> args,
                                 std::map<std::string, std::string> env = {}) {
  for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.emplace(keep, v);
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> envs;
    for (auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
#ifdef KQ_ALPHA_EMULATOR
    // A cross build's program runs under the same emulator as its tests: the kernel cannot
    // start it by itself.
    argv.push_back(const_cast<char*>(KQ_ALPHA_EMULATOR));
#endif
    argv.push_back(const_cast<char*>(alpha_exe().c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramRun r;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[4096];
  while (open_fds > 0) {
    if (poll(fds, 2, 600000) <= 0) break;  // ten minutes without a line: given up
    for (auto& f : fds) {
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(f.fd, buf, sizeof buf);
      if (n <= 0) {
        close(f.fd);
        f.fd = -1;
        --open_fds;
        continue;
      }
      (f.fd == out_pipe[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
    }
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

}  // namespace kq::alpha::testing
