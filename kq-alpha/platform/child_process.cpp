/*
 * Starts other programs, with their output piped back, discarded or sent to our own outputs. The
 * platform decides at compile time which launcher and child class exist; start_win or spawn does
 * the shared work beneath the launcher's methods. Standard input is the null device in each case.
 * A child object holds the process and the read end of its output until take_stdout hands that end
 * over. When output is piped, it must be read before waiting, since a child blocked on a full pipe
 * does not exit.
 */
#include "kq-alpha/platform/child_process.hpp"

#include <cerrno>
#include <system_error>
#include <thread>

#include "kq-core/utf8.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "kq-core/wide_text.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kq::alpha::platform {

namespace {

std::string read_all(scene::PipeReader& pipe) {
  std::string out;
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    auto n = pipe.read_some(buf);
    // A read error ends the loop just like the end of the stream, so the caller gets what came
    // before it and cannot tell the two apart.
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
}

#ifdef _WIN32

// One command-line string that the C runtime splits back into exactly these arguments.
std::wstring quote_argument(const std::wstring& a) {
  // An empty argument must be quoted, or it would vanish from the command line.
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    // Backslashes are literal to the C runtime unless a quote follows them, so each run is counted
    // before deciding how to write it.
    std::size_t slashes = 0;
    while (i < a.size() && a[i] == L'\\') ++i, ++slashes;
    if (i == a.size()) {
      out.append(slashes * 2, L'\\');
      break;
    }
    // Doubling keeps the run and one more backslash escapes the quote: one backslash before a
    // quote is written as three.
    if (a[i] == L'"')
      out.append(slashes * 2 + 1, L'\\');
    else
      out.append(slashes, L'\\');
    out += a[i];
  }
  return out + L"\"";
}

// Owns both process handles and, until taken, the pipe end. Destroying it closes them but neither
// stops the program nor waits for it.
class WinChild final : public ChildProcess {
 public:
  WinChild(PROCESS_INFORMATION pi, HANDLE out) : pi_(pi), out_(out) {}
  ~WinChild() override {
    if (out_) CloseHandle(out_);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  std::unique_ptr<scene::PipeReader> take_stdout() override {
    if (!out_) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(out_), _O_RDONLY | _O_BINARY);
    // The descriptor now owns the handle, so the destructor must not close it as well. A second
    // call returns null.
    out_ = nullptr;
    return fd < 0 ? nullptr : scene::fd_pipe_reader(fd);
  }
  // Ends the process at once with exit code 1, giving it no chance to clean up.
  void terminate() override { TerminateProcess(pi_.hProcess, 1); }
  void wait() override { WaitForSingleObject(pi_.hProcess, INFINITE); }

 private:
  PROCESS_INFORMATION pi_;
  HANDLE out_;
};

Error last_error_text() {
  return Error::msg(std::system_category().message(static_cast<int>(GetLastError())));
}

// An inheritable copy of one of our standard handles, or none when we have none.
HANDLE inheritable_std_handle(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (h == nullptr || h == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

Result<std::unique_ptr<WinChild>> start_win(const std::filesystem::path& program,
                                            const std::vector<std::string>& args, bool pipe_out,
                                            HANDLE* err_read, bool our_outputs = false) {
  // The program must come first: CreateProcessW gets no separate application name below and takes
  // it from this line.
  std::wstring line = quote_argument(program.wstring());
  for (const auto& a : args) {
    // to_wide ends with a 0 unit, which would end the command line there.
    const auto w = to_wide(a);
    line += L" " + quote_argument(std::wstring(w.begin(), w.end() - 1));
  }
  // Makes the handles created with it inheritable, as the child needs for its standard handles.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE out_r = nullptr, out_w = nullptr, err_r = nullptr, err_w = nullptr;
  if (pipe_out && !CreatePipe(&out_r, &out_w, &sa, 0)) return std::unexpected(last_error_text());
  if (err_read && !CreatePipe(&err_r, &err_w, &sa, 0)) return std::unexpected(last_error_text());
  // The child needs the write ends only. If it also held a read end, its writes would not fail
  // once we had closed ours.
  if (out_r) SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  if (err_r) SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
  if (our_outputs) {
    // These are copies, so closing them below leaves our real standard handles open. They take the
    // place of the pipe ends, which is why start_again asks for no pipes.
    out_w = inheritable_std_handle(STD_OUTPUT_HANDLE);
    err_w = inheritable_std_handle(STD_ERROR_HANDLE);
  }
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  // STARTF_USESTDHANDLES applies to the three handles together, so an output without a target goes
  // to the null device.
  si.hStdOutput = out_w ? out_w : nul;
  si.hStdError = err_w ? err_w : nul;
  PROCESS_INFORMATION pi{};
  // A program started again shares our console; a helper program opens no window of its own.
  const DWORD flags = our_outputs ? 0 : CREATE_NO_WINDOW;
  // The command line is passed as a writable buffer because CreateProcessW may change it.
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                 nullptr, &si, &pi);
  // Read before the CloseHandle calls, which could replace the last error.
  auto failure = ok ? Error::msg("") : last_error_text();
  // The child has its own copies by now. While ours stayed open, a reader would never see the end
  // of the stream.
  if (out_w) CloseHandle(out_w);
  if (err_w) CloseHandle(err_w);
  CloseHandle(nul);
  if (!ok) {
    if (out_r) CloseHandle(out_r);
    if (err_r) CloseHandle(err_r);
    return std::unexpected(failure);
  }
  if (err_read) *err_read = err_r;
  return std::make_unique<WinChild>(pi, out_r);
}

class SystemLauncher final : public ProcessLauncher {
 public:
  Result<std::unique_ptr<ChildProcess>> start(const std::filesystem::path& program,
                                              const std::vector<std::string>& args,
                                              bool pipe_stdout) override {
    auto c = start_win(program, args, pipe_stdout, nullptr);
    if (!c) return std::unexpected(c.error());
    return std::unique_ptr<ChildProcess>(std::move(*c));
  }
  Result<void> start_again(const std::filesystem::path& program,
                           const std::vector<std::string>& args) override {
    // The child object is dropped on return, which closes our handles and lets the program run on.
    auto c = start_win(program, args, false, nullptr, true);
    if (!c) return std::unexpected(c.error());
    return {};
  }
  std::optional<ChildOutput> run_captured(const std::filesystem::path& program,
                                          const std::vector<std::string>& args) override {
    HANDLE err = nullptr;
    auto c = start_win(program, args, true, &err);
    // Only a failed start gives no result. The exit code is not looked at, so a program that
    // reports failure still returns its output.
    if (!c) return std::nullopt;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(err), _O_RDONLY | _O_BINARY);
    auto err_pipe = scene::fd_pipe_reader(fd);
    auto out_pipe = (*c)->take_stdout();
    ChildOutput o;
    // Both pipes drain at once, so a child that fills one while we read the other cannot stall.
    std::thread drain([&] { o.out = read_all(*out_pipe); });
    // Error output is turned into valid UTF-8, while standard output keeps its raw bytes.
    o.err = lossy_utf8(read_all(*err_pipe));
    // The thread writes into `o`, so it must finish before `o` is returned.
    drain.join();
    (*c)->wait();
    return o;
  }
};

#else

class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, int out) : pid_(pid), out_(out) {}
  ~PosixChild() override {
    if (out_ >= 0) ::close(out_);
  }
  std::unique_ptr<scene::PipeReader> take_stdout() override {
    if (out_ < 0) return nullptr;
    const int fd = out_;
    out_ = -1;
    return scene::fd_pipe_reader(fd);
  }
  void terminate() override {
    // Once waited for, the process id may belong to another process, which a signal would then
    // hit.
    if (!waited_) ::kill(pid_, SIGTERM);
  }
  void wait() override {
    if (waited_) return;
    int status = 0;
    // A signal can interrupt the wait, which is then repeated. Any other error also ends the loop
    // and counts as waited.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
  }

 private:
  pid_t pid_;
  int out_;
  bool waited_ = false;
};

// Starts the program with standard input on /dev/null and each output piped or on /dev/null.
// The pipes' read ends are close-on-exec, so no other child holds them open.
Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    int* out_read, int* err_read, bool our_outputs = false) {
  // -1 marks an end that is not open, so close_all works at whichever point the start fails.
  int out_fds[2] = {-1, -1}, err_fds[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]})
      if (fd >= 0) ::close(fd);
  };
  if ((out_read && ::pipe2(out_fds, O_CLOEXEC) != 0) ||
      (err_read && ::pipe2(err_fds, O_CLOEXEC) != 0)) {
    // errno is saved first because close() may change it. If the second pipe failed, the first is
    // already open and is closed here.
    const std::error_code code(errno, std::generic_category());
    close_all();
    return std::unexpected(Error::msg(code.message()));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy made by dup2 loses the close-on-exec flag, so it survives into the program while the
  // original end does not. With our_outputs and no pipe nothing is added, and the child inherits
  // our output.
  if (out_read)
    posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
  else if (!our_outputs)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (err_read)
    posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);
  else if (!our_outputs)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string prog = program.string();
  // Holds pointers into `prog` and `args`, which must stay unchanged until posix_spawn returns.
  // The list ends with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(prog.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Returns the error code itself instead of setting errno, and takes the path as given, without
  // searching PATH.
  const int rc = ::posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our write ends close whether or not the start worked, or the readers would never see the end.
  // Setting them to -1 keeps close_all from closing them twice.
  for (int* fd : {&out_fds[1], &err_fds[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (rc != 0) {
    close_all();
    return std::unexpected(Error::msg(std::error_code(rc, std::generic_category()).message()));
  }
  // From here the caller owns the read ends.
  if (out_read) *out_read = out_fds[0];
  if (err_read) *err_read = err_fds[0];
  return pid;
}

class SystemLauncher final : public ProcessLauncher {
 public:
  Result<std::unique_ptr<ChildProcess>> start(const std::filesystem::path& program,
                                              const std::vector<std::string>& args,
                                              bool pipe_stdout) override {
    // Stays -1 when nothing is piped, which PosixChild takes as having no output to hand over.
    int out = -1;
    auto pid = spawn(program, args, pipe_stdout ? &out : nullptr, nullptr);
    if (!pid) return std::unexpected(pid.error());
    return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(*pid, out));
  }
  Result<void> start_again(const std::filesystem::path& program,
                           const std::vector<std::string>& args) override {
    auto pid = spawn(program, args, nullptr, nullptr, true);
    if (!pid) return std::unexpected(pid.error());
    return {};
  }
  std::optional<ChildOutput> run_captured(const std::filesystem::path& program,
                                          const std::vector<std::string>& args) override {
    int out = -1, err = -1;
    auto pid = spawn(program, args, &out, &err);
    if (!pid) return std::nullopt;
    PosixChild child(*pid, out);
    auto out_pipe = child.take_stdout();
    // PosixChild carries standard output only, so the error pipe is wrapped here.
    auto err_pipe = scene::fd_pipe_reader(err);
    ChildOutput o;
    // Both pipes drain at once, so a child that fills one while we read the other cannot stall.
    std::thread drain([&] { o.out = read_all(*out_pipe); });
    o.err = lossy_utf8(read_all(*err_pipe));
    drain.join();
    // Comes after both pipes have ended, so the child cannot be stuck writing, and collects its
    // exit status from the system.
    child.wait();
    return o;
  }
};

#endif

}  // namespace

// The caller owns the launcher, which holds no state; the children it returns do not depend on it.
std::unique_ptr<ProcessLauncher> system_process_launcher() {
  return std::make_unique<SystemLauncher>();
}

}  // namespace kq::alpha::platform
