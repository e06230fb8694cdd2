/*
 * Pulls bytes from pipes through one small interface, so the loops work alike over a file
 * descriptor and over bytes in memory. The frame loop fills one buffer after another and sends
 * each down its channel as soon as it is full. The audio loop gathers everything up to the pipe's
 * end, then sends a single clip. Both own their pipe, so it is released when they return.
 */
#include "kq-alpha/platform/pipe_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "kq-assets/archive/byte_cursor.hpp"

namespace kq::alpha::scene {

namespace {

class FdPipe final : public PipeReader {
 public:
  explicit FdPipe(int fd) : fd_(fd) {}
  ~FdPipe() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::expected<std::size_t, assets::IoError> read_some(std::span<std::uint8_t> out) override {
    for (;;) {
      // The cap keeps the length within the unsigned count; a larger span just gets a short read,
      // which callers must expect anyway.
      const auto n = ::read(fd_, out.data(), static_cast<unsigned>(std::min<std::size_t>(out.size(), 1u << 30)));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      const std::error_code code(errno, std::generic_category());
      return std::unexpected(assets::IoError{code, code.message()});
    }
  }

 private:
  int fd_;
};

class MemoryPipe final : public PipeReader {
 public:
  // A chunk of 0 becomes 1, since a read of 0 bytes would pass for the pipe's end.
  MemoryPipe(std::vector<std::uint8_t> bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(std::max<std::size_t>(chunk, 1)) {}
  std::expected<std::size_t, assets::IoError> read_some(std::span<std::uint8_t> out) override {
    // at_ never passes the size, so the subtraction can't wrap. With 10 bytes, a chunk of 4 and a
    // roomy span, the reads give 4, 4, 2, then 0.
    const std::size_t n = std::min({out.size(), chunk_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<PipeReader> fd_pipe_reader(int fd) { return std::make_unique<FdPipe>(fd); }

std::unique_ptr<PipeReader> memory_pipe_reader(std::vector<std::uint8_t> bytes, std::size_t chunk) {
  return std::make_unique<MemoryPipe>(std::move(bytes), chunk);
}

bool read_exactly(PipeReader& pipe, std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    auto n = pipe.read_some(out.subspan(filled));
    if (!n || *n == 0) return false;
    filled += *n;
  }
  return true;
}

void read_movie_frames(kq::Sender<std::vector<std::uint8_t>> tx, std::uint32_t frame_size,
                       std::unique_ptr<PipeReader> pipe) {
  // A frame of no bytes is always complete: the loop would never read and never end.
  if (frame_size == 0) return;
  for (;;) {
    std::vector<std::uint8_t> frame(frame_size);
    if (!read_exactly(*pipe, frame)) return;
    if (!tx.send(std::move(frame))) return;
  }
}

void read_movie_audio(kq::Sender<engine::PcmSound> tx, std::unique_ptr<PipeReader> pipe) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk(65536);
  for (;;) {
    auto n = pipe->read_some(chunk);
    // An error drops the bytes gathered so far; only a pipe that ended leads to a sound.
    if (!n) return;
    if (*n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  if (bytes.size() <= 3) return;
  // A receiver that went away discards the sound.
  (void)tx.send(engine::make_sound(pcm16_from_bytes(bytes), 0, kMovieSampleRate, kMovieChannels));
}

std::vector<std::int16_t> pcm16_from_bytes(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The low byte comes first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1.
    out[i] = static_cast<std::int16_t>(assets::load_le16(bytes.data() + 2 * i));
  }
  return out;
}

}  // namespace kq::alpha::scene
