#pragma once
// Child processes started from an argument vector (never a shell line), with standard input
// connected to nothing and each output either piped to us or connected to nothing. Windows
// starts them with CREATE_NO_WINDOW so that no console window opens.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/platform/pipe_reader.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha::platform {

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // The read end of the piped standard output, once; none when it was not piped.
  virtual std::unique_ptr<scene::PipeReader> take_stdout() = 0;
  // Asks the system to end the process; errors are ignored.
  virtual void terminate() = 0;
  // Waits for the process to exit (so that it leaves no zombie behind); errors are ignored.
  virtual void wait() = 0;
};

struct ChildOutput {
  std::string out;
  std::string err;  // invalid UTF-8 replaced
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` with `args` (the arguments after the program's own name). A failure to
  // start gives the system's error text.
  virtual Result<std::unique_ptr<ChildProcess>> start(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args,
                                                      bool pipe_stdout) = 0;
  // Runs `program` to its end with both outputs captured; none when it cannot be run.
  virtual std::optional<ChildOutput> run_captured(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) = 0;
  // Starts `program` with `args`, not waited for, writing to our own standard output and error
  // (and our console on Windows): the program started again, whose lines go where ours went.
  virtual Result<void> start_again(const std::filesystem::path& program,
                                   const std::vector<std::string>& args) = 0;
};

std::unique_ptr<ProcessLauncher> system_process_launcher();

}  // namespace kq::alpha::platform
