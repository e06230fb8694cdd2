#pragma once
// The one-job loader threads: each is started for one job, owns everything it needs (its own
// archive handle among it), sends its result over a channel the launcher keeps and ends.
// Nothing joins them, except a `JoinedLoader`'s; the game sees their end only through the
// channel.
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

// Starts `body` on an unnamed, detached thread. A thread that cannot start is a fatal stop:
// the job's result would never arrive and the game would wait for it for ever.
template <class Body>
void spawn_loader(std::string label, Body&& body) {
  try {
    std::thread([label = std::move(label), body = std::forward<Body>(body)]() mutable {
      run_loader_job(label, body);
    }).detach();
  } catch (const std::system_error&) {
    kq::fatal_stop(kSpawnFailed);
  }
}
template <class Body>
void spawn_loader(Body&& body) {
  spawn_loader(std::string(kLoaderLabel), std::forward<Body>(body));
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
    try {
      thread_ = std::thread([label = std::move(label), body = std::forward<Body>(body)]() mutable {
        run_loader_job(label, body);
      });
    } catch (const std::system_error&) {
      kq::fatal_stop(kSpawnFailed);
    }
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
