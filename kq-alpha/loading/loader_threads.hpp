#pragma once
// The one-job loader threads: each is started for one job, owns everything it needs (its own
// archive handle among it), sends its result over a channel the launcher keeps and ends.
// Nothing joins them, except a `JoinedLoader`'s; the game sees their end only through the
// channel.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "kq-assets/archive/wad.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::scene {

inline constexpr std::string_view kSpawnFailed = "failed to spawn thread";
inline constexpr std::string_view kLoaderLabel = "loader";  // a job that names no label

// Runs a job's body, reporting anything it throws (memory running out on a large file among
// it) as the job's own failure, "{label}: {text}", instead of ending the process.
template <class Body>
void run_loader_job(std::string_view label, Body& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    kq::log_line(kq::format("{}: {}", label, e.what()));
  } catch (...) {
    kq::log_line(kq::format("{}: an unknown failure", label));
  }
}

// The one-job loaders running now, process-wide. A loader is counted from before its thread
// starts until after its body has sent its result, so that a count of none means every
// started job's result is queued. The picture runs wait for that before each tick.
void loader_started() noexcept;
void loader_ended() noexcept;
std::size_t loaders_running() noexcept;
// Waits until no one-job loader runs, or `timeout` has passed; true when none runs.
bool wait_loaders_done(std::chrono::milliseconds timeout);

// While on, each one-job loader is waited for as soon as it is started, so that the results of
// loads started at one tick are queued in the order they were started, not in the order their
// threads happen to finish. The picture runs turn it on, for runs that come out alike; the
// window never does.
void run_loaders_one_at_a_time(bool on) noexcept;
bool loaders_one_at_a_time() noexcept;

// Runs a counted job's body, then lets the count go.
template <class Body>
void run_counted_loader_job(std::string_view label, Body& body) noexcept {
  run_loader_job(label, body);
  loader_ended();
}

// A thread running `run`. A thread that cannot start is a fatal stop: the job's result would
// never arrive and the game would wait for it for ever.
template <class Run>
std::thread start_loader_thread(Run&& run) {
  try {
    return std::thread(std::forward<Run>(run));
  } catch (const std::system_error&) {
    kq::fatal_stop(kSpawnFailed);
  }
}

// Starts `body` on an unnamed, detached thread, counted among the loaders running.
template <class Body>
void spawn_loader(std::string label, Body&& body) {
  loader_started();
  std::thread job = start_loader_thread([label = std::move(label), body = std::forward<Body>(body)]() mutable {
    run_counted_loader_job(label, body);
  });
  if (loaders_one_at_a_time())
    job.join();
  else
    job.detach();
}
template <class Body>
void spawn_loader(Body&& body) {
  spawn_loader(std::string(kLoaderLabel), std::forward<Body>(body));
}

// Starts a worker that serves requests for as long as its channels stand (the prop builders,
// a movie's pipe readers) on a detached thread; it is not counted among the loaders running,
// since it never ends on its own.
template <class Body>
void spawn_worker(std::string label, Body&& body) {
  start_loader_thread([label = std::move(label), body = std::forward<Body>(body)]() mutable {
    run_loader_job(label, body);
  }).detach();
}

// A loader thread its owner joins when it lets the thread go or starts another in its place,
// so that the job cannot outlive what its owner closes after it (the install's folder among
// it). Owners drop the job's receiver first: a job then ends at its next send.
class JoinedLoader {
 public:
  JoinedLoader() = default;
  // Like `spawn_loader`, but the thread is kept.
  template <class Body>
  JoinedLoader(std::string label, Body&& body) {
    loader_started();
    thread_ = start_loader_thread([label = std::move(label), body = std::forward<Body>(body)]() mutable {
      run_counted_loader_job(label, body);
    });
  }
  JoinedLoader(JoinedLoader&&) noexcept = default;
  JoinedLoader& operator=(JoinedLoader&& other) noexcept {
    if (this != &other) {
      join();
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  JoinedLoader(const JoinedLoader&) = delete;
  JoinedLoader& operator=(const JoinedLoader&) = delete;
  ~JoinedLoader() { join(); }

  // Waits for the job's end; nothing when no thread is kept.
  void join() noexcept {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// A receiver that went away discards the result: the job is done either way.
template <class T>
void send_or_drop(kq::Sender<T>& tx, T message) {
  (void)tx.send(std::move(message));
}

// The archive at `path` behind an 8 KiB buffered reader, or the text of what failed: the path
// and the system's text when the file does not open, else the archive error's text.
std::expected<assets::WadArchive, std::string> open_wad_with_message(const std::filesystem::path& path);

// A request label: the prefix and the id in lower-case hex after "0x", unpadded.
std::string request_label(std::string_view prefix, std::uint32_t id);

}  // namespace kq::alpha::scene
