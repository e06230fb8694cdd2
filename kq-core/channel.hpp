#pragma once
// Multi-producer, single-consumer channels between threads started for one job each.
// A receiver sees when every sender is gone; a sender sees when the receiver is gone.
//   auto [tx, rx] = kq::bounded_channel<Job>(4);   // send blocks while 4 are waiting
//   auto [tx, rx] = kq::unbounded_channel<Job>();  // send never blocks
//   auto [tx, rx] = kq::rendezvous_channel<Job>(); // send waits until the value is taken
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kq {

enum class RecvError { Disconnected };
enum class TryRecvError { Empty, Disconnected };
enum class RecvTimeoutError { Timeout, Disconnected };

// A failed send hands the value back.
template <class T>
struct SendError {
  T value;
};

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable readable;
  std::condition_variable writable;
  std::condition_variable idle;  // a receiver began waiting on an empty queue
  std::deque<T> queue;
  std::optional<size_t> capacity;  // none: unbounded; 0: rendezvous
  size_t senders = 1;
  bool receiver_alive = true;
  uint64_t pushed = 0;  // values ever queued
  uint64_t taken = 0;   // values ever received
  size_t waiting = 0;   // receivers waiting for a value
};

}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Sender(const Sender& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
  }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { drop(); }

  std::expected<void, SendError<T>> send(T value) {
    std::unique_lock lock(s_->mutex);
    auto& s = *s_;
    if (!s.receiver_alive) return std::unexpected(SendError<T>{std::move(value)});
    size_t room = s.capacity ? std::max<size_t>(*s.capacity, 1) : SIZE_MAX;
    s.writable.wait(lock, [&] { return !s.receiver_alive || s.queue.size() < room; });
    if (!s.receiver_alive) return std::unexpected(SendError<T>{std::move(value)});
    s.queue.push_back(std::move(value));
    uint64_t ticket = s.pushed++;
    if (!s.capacity || *s.capacity != 0) {
      // The receiver is woken after the lock is let go: woken under it, it would only wait
      // for the lock again, a second sleep and wake for every value.
      lock.unlock();
      s.readable.notify_one();
      return {};
    }
    // A rendezvous waits, under the lock, until the receiver has taken its value.
    s.readable.notify_one();
    s.writable.wait(lock, [&] { return !s.receiver_alive || s.taken > ticket; });
    if (s.taken <= ticket) {
      // The receiver left before taking it: the value is still the last one queued.
      T back = std::move(s.queue.back());
      s.queue.pop_back();
      return std::unexpected(SendError<T>{std::move(back)});
    }
    return {};
  }

  // Queues the value only if that needs no wait (room in a bounded channel, any time in an
  // unbounded one); else, or when the receiver is gone, hands it back. Not for rendezvous.
  std::expected<void, SendError<T>> try_send(T value) {
    std::unique_lock lock(s_->mutex);
    auto& s = *s_;
    const size_t room = s.capacity ? std::max<size_t>(*s.capacity, 1) : SIZE_MAX;
    if (!s.receiver_alive || s.queue.size() >= room)
      return std::unexpected(SendError<T>{std::move(value)});
    s.queue.push_back(std::move(value));
    ++s.pushed;
    lock.unlock();
    s.readable.notify_one();
    return {};
  }

  // True while the receiver still exists.
  bool connected() const {
    std::lock_guard lock(s_->mutex);
    return s_->receiver_alive;
  }

  // The values ever queued through any sending end.
  uint64_t sent() const {
    std::lock_guard lock(s_->mutex);
    return s_->pushed;
  }

  // Waits until the receiver has taken every value and waits for the next one (or is gone), or
  // `timeout` has passed; true when it is. A worker thread that answers each value before it
  // asks for the next has then sent every answer.
  template <class Rep, class Period>
  bool wait_receiver_idle(std::chrono::duration<Rep, Period> timeout) const {
    std::unique_lock lock(s_->mutex);
    return s_->idle.wait_for(lock, timeout, [&] {
      return !s_->receiver_alive || (s_->queue.empty() && s_->waiting > 0);
    });
  }

 private:
  void drop() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      --s_->senders;
    }
    s_->readable.notify_all();
    s_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      drop();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { drop(); }

  std::expected<T, TryRecvError> try_recv() {
    std::unique_lock lock(s_->mutex);
    if (!s_->queue.empty()) return take(lock);
    if (s_->senders == 0) return std::unexpected(TryRecvError::Disconnected);
    return std::unexpected(TryRecvError::Empty);
  }

  std::expected<T, RecvError> recv() {
    std::unique_lock lock(s_->mutex);
    await(lock, [&] { return !s_->queue.empty() || s_->senders == 0; });
    if (!s_->queue.empty()) return take(lock);
    return std::unexpected(RecvError::Disconnected);
  }

  // The sending ends alive now.
  size_t senders() const {
    std::lock_guard lock(s_->mutex);
    return s_->senders;
  }

  // Waits until `n` values in all have been queued, or every sender is gone, or `timeout` has
  // passed; true when they have. Workers that answer each request with one value have
  // answered all of `n` requests then.
  template <class Rep, class Period>
  bool wait_arrived(uint64_t n, std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(s_->mutex);
    return s_->readable.wait_for(lock, timeout, [&] { return s_->pushed >= n || s_->senders == 0; });
  }

  // Waits until at most `n` sending ends are alive, or `timeout` has passed; true when they
  // are. Jobs that each hold a sending end until their result is queued have all queued it
  // once the count is back to the ends that outlive them.
  template <class Rep, class Period>
  bool wait_senders_at_most(size_t n, std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(s_->mutex);
    return s_->readable.wait_for(lock, timeout, [&] { return s_->senders <= n; });
  }

  template <class Rep, class Period>
  std::expected<T, RecvTimeoutError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    // A timeout past a century waits a century: the clock's deadline arithmetic would overflow.
    constexpr std::chrono::hours longest(24 * 365 * 100);
    const std::chrono::nanoseconds wait =
        timeout >= longest ? std::chrono::nanoseconds(longest) : std::chrono::ceil<std::chrono::nanoseconds>(timeout);
    std::unique_lock lock(s_->mutex);
    const bool ready = await(lock, [&] { return !s_->queue.empty() || s_->senders == 0; }, wait);
    if (!s_->queue.empty()) return take(lock);
    if (ready) return std::unexpected(RecvTimeoutError::Disconnected);
    return std::unexpected(RecvTimeoutError::Timeout);
  }

 private:
  // Waits on `readable` until `ready`, counted among the waiting receivers meanwhile, so that a
  // sender can tell a receiver that is idle from one busy with the last value it took.
  // Without a timeout it waits for as long as it takes; true when `ready` holds.
  template <class Ready>
  bool await(std::unique_lock<std::mutex>& lock, Ready ready,
             std::optional<std::chrono::nanoseconds> timeout = std::nullopt) {
    if (ready()) return true;
    ++s_->waiting;
    s_->idle.notify_all();
    bool got = true;
    if (timeout)
      got = s_->readable.wait_for(lock, *timeout, ready);
    else
      s_->readable.wait(lock, ready);
    --s_->waiting;
    return got;
  }

  // Takes the front value and lets the lock go before waking the senders.
  T take(std::unique_lock<std::mutex>& lock) {
    T v = std::move(s_->queue.front());
    s_->queue.pop_front();
    ++s_->taken;
    lock.unlock();
    s_->writable.notify_all();
    return v;
  }
  void drop() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      s_->receiver_alive = false;
    }
    s_->writable.notify_all();
    s_->idle.notify_all();
    s_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<size_t> capacity) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(size_t capacity) {
  return make_channel<T>(capacity);
}
template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
  return make_channel<T>(std::nullopt);
}
template <class T>
std::pair<Sender<T>, Receiver<T>> rendezvous_channel() {
  return make_channel<T>(0);
}

}  // namespace kq
