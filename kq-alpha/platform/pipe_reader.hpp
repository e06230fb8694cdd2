#pragma once
// The read end of a child process's output pipe, and the two readers of the movie decoder's
// pipes. Kept apart from the other loader bodies so that the movie player needs no more.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "kq-assets/archive/wad.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::alpha::scene {

inline constexpr std::uint32_t kMovieSampleRate = 48000;
inline constexpr std::uint16_t kMovieChannels = 2;

// The read end of a pipe: some bytes, 0 at its end, or the read's error.
class PipeReader {
 public:
  virtual ~PipeReader() = default;
  virtual std::expected<std::size_t, assets::IoError> read_some(std::span<std::uint8_t> out) = 0;
};

// Owns the descriptor and closes it.
std::unique_ptr<PipeReader> fd_pipe_reader(int fd);
// Hands out `bytes` at most `chunk` at a time, then ends.
std::unique_ptr<PipeReader> memory_pipe_reader(std::vector<std::uint8_t> bytes,
                                               std::size_t chunk = 4096);

// Fills `out` whole; false when the pipe ends first or a read fails.
bool read_exactly(PipeReader& pipe, std::span<std::uint8_t> out);

// One message per whole frame of `frame_size` bytes (RGBA8 rows, no header); ends quietly at
// the pipe's end (a partial frame is not sent), on a read error or when the receiver is gone.
void read_movie_frames(kq::Sender<std::vector<std::uint8_t>> tx, std::uint32_t frame_size,
                       std::unique_ptr<PipeReader> pipe);
// The whole of the s16le stereo sound as one clip, once the pipe has ended; nothing for a read
// error or 3 bytes or fewer.
void read_movie_audio(kq::Sender<engine::PcmSound> tx, std::unique_ptr<PipeReader> pipe);

// Little-endian 16-bit samples from the start; an odd last byte is ignored.
std::vector<std::int16_t> pcm16_from_bytes(std::span<const std::uint8_t> bytes);

}  // namespace kq::alpha::scene
