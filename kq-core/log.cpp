/*
 * Sends every log line to one process-wide sink, which writes to standard error or to a file per
 * channel until it is replaced. A write copies the shared pointer under the slot's lock and calls
 * the sink after letting that lock go, so a slow write does not hold up a swap, and a sink
 * replaced meanwhile lives until the write ends. Sinks can thus be called from several threads at
 * once and guard their own state with a mutex.
 */
#include "kq-core/log.hpp"

#include <cstdio>
#include <utility>
#include <map>
#include <mutex>
#include <string>

namespace kq {
namespace {

class StderrSink : public LogSink {
 public:
  void write_line(std::string_view channel, std::string_view line) override {
    std::lock_guard lock(mutex_);
    std::FILE* f = stderr;
    if (!channel.empty()) {
      // Activity logs are opened on first use and kept open for the run.
      auto& slot = files_[std::string(channel)];
      // A file that fails to open leaves the slot null, so this line goes to standard error and
      // the next one for the channel tries again.
      if (!slot) slot = std::fopen(std::string(channel).c_str(), "wb");  // LF line ends on Windows too
      if (slot) f = slot;
    }
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    // Flushed after each line, so that lines already written are not lost in the buffer when the
    // process aborts.
    std::fflush(f);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::FILE*> files_;
};

// The slot is made once and never destroyed: detached loader threads may still log while the
// process exits, after static destructors have run.
struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink = std::make_shared<StderrSink>();
};
SinkSlot& sink_slot() {
  static SinkSlot* slot = new SinkSlot;
  return *slot;
}

std::shared_ptr<LogSink> current_sink() {
  SinkSlot& slot = sink_slot();
  std::lock_guard lock(slot.mutex);
  return slot.sink;
}

}  // namespace

void log_line(std::string_view line) { current_sink()->write_line("", line); }
void log_to(std::string_view channel, std::string_view line) {
  current_sink()->write_line(channel, line);
}

std::shared_ptr<LogSink> set_log_sink(std::shared_ptr<LogSink> sink) {
  SinkSlot& slot = sink_slot();
  std::lock_guard lock(slot.mutex);
  return std::exchange(slot.sink, std::move(sink));
}

struct ScopedLogCapture::Capture : LogSink {
  mutable std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> lines;
  void write_line(std::string_view channel, std::string_view line) override {
    std::lock_guard lock(mutex);
    lines.emplace_back(std::string(channel), std::string(line));
  }
};

ScopedLogCapture::ScopedLogCapture() : capture_(std::make_shared<Capture>()) {
  previous_ = set_log_sink(capture_);
}

// Puts back the sink found at construction, so nested captures must end in the reverse order of
// their start.
ScopedLogCapture::~ScopedLogCapture() { set_log_sink(previous_); }

std::vector<std::string> ScopedLogCapture::lines(std::string_view channel) const {
  std::lock_guard lock(capture_->mutex);
  std::vector<std::string> out;
  for (const auto& [c, l] : capture_->lines)
    if (c == channel) out.push_back(l);
  return out;
}

std::string ScopedLogCapture::text(std::string_view channel) const {
  std::string out;
  for (const auto& l : lines(channel)) out += l + "\n";
  return out;
}

}  // namespace kq
