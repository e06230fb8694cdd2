#pragma once
// One sink for the system's log lines (standard error by default). A test swaps in a capture
// and compares what was written, whole.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kq {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write_line(std::string_view channel, std::string_view line) = 0;
};

// Writes one line (without its newline) to the current sink. `channel` names the log it goes
// to: "" is standard error, otherwise an activity's log file such as "kq-alpha-hud.log".
void log_line(std::string_view line);
void log_to(std::string_view channel, std::string_view line);

// Replaces the process's sink; returns the previous one.
std::shared_ptr<LogSink> set_log_sink(std::shared_ptr<LogSink> sink);

// While alive, collects every log line instead of writing it.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  // Lines of standard error, or of one channel.
  std::vector<std::string> lines(std::string_view channel = "") const;
  // The lines of a channel joined with "\n" after each.
  std::string text(std::string_view channel = "") const;

 private:
  struct Capture;
  std::shared_ptr<Capture> capture_;
  std::shared_ptr<LogSink> previous_;
};

}  // namespace kq
