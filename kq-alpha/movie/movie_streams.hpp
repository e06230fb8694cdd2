#pragma once
// What the movie player reads of a movie before it plays: the file's 44-byte header, and the
// decoder's stream listing, from which the audio command's stream choice and 5.1 mix are made.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq::alpha::movie {

inline constexpr std::size_t kMovieHeaderSize = 44;

struct MovieHeader {
  std::uint32_t frame_count = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rate_numerator = 0;
  std::uint32_t rate_denominator = 0;
  double fps() const {
    return static_cast<double>(rate_numerator) / static_cast<double>(rate_denominator);
  }
  friend bool operator==(const MovieHeader&, const MovieHeader&) = default;
};

// None unless the bytes start with "BIK" and give a size and both rate terms that are not 0.
std::optional<MovieHeader> read_movie_header(std::span<const std::uint8_t> bytes);

// The ids in "[0x..]" of the listing's ": Audio:" lines, in line order, duplicates kept.
std::vector<std::uint32_t> probe_audio_stream_ids(std::string_view listing);

// The filter that merges the known tracks into one 5.1 mix, or none when fewer than two
// inputs take part (the decoder's default stream then serves).
std::optional<std::string> audio_mix_filter(std::span<const std::uint32_t> ids);

// The argument lists of the three decoder runs, after the program's name.
std::vector<std::string> video_decoder_args(const std::filesystem::path& movie);
std::vector<std::string> probe_args(const std::filesystem::path& movie);
std::vector<std::string> audio_decoder_args(const std::filesystem::path& movie,
                                            const std::optional<std::string>& filter);

}  // namespace kq::alpha::movie
