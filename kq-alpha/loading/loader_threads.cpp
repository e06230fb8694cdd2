/*
 * Keeps the process-wide count of running loader threads and the one-at-a-time switch, and opens
 * archives with failures as text. Starting and ending loaders change the count under one mutex,
 * and a waiter sleeps on the condition variable until it reaches zero.
 */
#include "kq-alpha/loading/loader_threads.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "kq-core/text.hpp"

namespace kq::alpha::scene {

namespace {
struct LoaderCount {
  std::mutex mutex;
  std::condition_variable done;
  std::size_t running = 0;
};
LoaderCount& loader_count() {
  static LoaderCount count;
  return count;
}
std::atomic<bool> one_at_a_time{false};
}  // namespace

void run_loaders_one_at_a_time(bool on) noexcept { one_at_a_time = on; }
bool loaders_one_at_a_time() noexcept { return one_at_a_time; }

void loader_started() noexcept {
  LoaderCount& c = loader_count();
  std::lock_guard lock(c.mutex);
  ++c.running;
}

void loader_ended() noexcept {
  LoaderCount& c = loader_count();
  {
    // The count drops under the lock so that a waiter cannot miss the change between its check and
    // its sleep.
    std::lock_guard lock(c.mutex);
    --c.running;
  }
  c.done.notify_all();
}

std::size_t loaders_running() noexcept {
  LoaderCount& c = loader_count();
  std::lock_guard lock(c.mutex);
  return c.running;
}

bool wait_loaders_done(std::chrono::milliseconds timeout) {
  LoaderCount& c = loader_count();
  std::unique_lock lock(c.mutex);
  // The count is tested before sleeping, so with none running this returns true at once, even for
  // a zero timeout.
  return c.done.wait_for(lock, timeout, [&] { return c.running == 0; });
}

std::expected<assets::WadArchive, std::string> open_wad_with_message(const std::filesystem::path& path) {
  auto file = assets::open_wad_file(path, 8192);
  if (!file) return std::unexpected(kq::format("{}: {}", path.string(), file.error().message));
  auto archive = assets::open_wad_archive(std::move(*file));
  if (!archive) return std::unexpected(kq::display(archive.error()));
  return std::move(*archive);
}

std::string request_label(std::string_view prefix, std::uint32_t id) {
  // An id of 26 gives the prefix followed by "0x1a".
  return kq::format("{}{:#x}", prefix, id);
}

}  // namespace kq::alpha::scene
