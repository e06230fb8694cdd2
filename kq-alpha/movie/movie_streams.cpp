/*
 * Reads what playback needs from a movie's first bytes and from the decoder's stream listing, and
 * builds the decoder's command lines. The ids found in the listing choose the tracks of the mix
 * filter, and the filter's text, when there is one, goes into the audio command. The output label
 * "[mix]" is spelled both in the filter and in that command, so the two must change together.
 * Nothing is kept between calls.
 */
#include "kq-alpha/movie/movie_streams.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "kq-alpha/overlay/decoder_audio_input.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::movie {

namespace {

// Little-endian whatever the host's byte order; the caller must make sure that four bytes are
// there from `at`.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// One optional "+", then hex digits to the end, within 32 bits.
std::optional<std::uint32_t> parse_hex_u32(std::string_view s) {
  // from_chars takes no leading "+", so it is cut here; a lone "+" is then empty and gives none.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<MovieHeader> read_movie_header(std::span<const std::uint8_t> bytes) {
  // This one length test covers the reads below, the last of which ends at byte 35.
  if (bytes.size() < kMovieHeaderSize) return std::nullopt;
  if (bytes[0] != 'B' || bytes[1] != 'I' || bytes[2] != 'K') return std::nullopt;
  MovieHeader h{u32_at(bytes, 8), u32_at(bytes, 20), u32_at(bytes, 24), u32_at(bytes, 28),
                u32_at(bytes, 32)};
  if (h.width == 0 || h.height == 0 || h.rate_numerator == 0 || h.rate_denominator == 0)
    return std::nullopt;
  return h;
}

std::vector<std::uint32_t> probe_audio_stream_ids(std::string_view listing) {
  std::vector<std::uint32_t> ids;
  while (!listing.empty()) {
    const auto nl = listing.find('\n');
    std::string_view line = listing.substr(0, nl);
    listing = nl == std::string_view::npos ? std::string_view() : listing.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find(": Audio:") == std::string_view::npos) continue;
    const auto open = line.find("[0x");
    if (open == std::string_view::npos) continue;
    const auto close = line.find(']', open + 3);
    if (close == std::string_view::npos) continue;
    // The 3 skips "[0x": from "[0x7d1]" the digits "7d1" are left, which give 2001. An id that
    // does not parse is passed over and the walk goes on.
    if (auto id = parse_hex_u32(line.substr(open + 3, close - open - 3))) ids.push_back(*id);
  }
  return ids;
}

std::optional<std::string> audio_mix_filter(std::span<const std::uint32_t> ids) {
  if (ids.size() < 2) return std::nullopt;
  auto has = [&](std::uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  std::vector<DecoderAudioStream> tracks;
  if (has(0)) tracks.push_back({0, {"FL", "FR"}});
  // Both ids would fill the centre channel, so 2001 goes first and 1 serves only in its absence.
  if (has(2001))
    tracks.push_back({2001, {"FC"}});
  else if (has(1))
    tracks.push_back({1, {"FC"}});
  if (has(2)) tracks.push_back({2, {"LFE"}});
  if (has(3)) tracks.push_back({3, {"BL", "BR"}});
  std::string labels;
  std::vector<std::string> pans;
  std::uint32_t counter = 0;
  for (const auto& t : tracks) ffmpeg_audio_input_spec(counter, t, labels, pans);
  // Inputs are counted from the labels written, not from the ids: {7, 9} passes the size test
  // above but gives no track, so there are 0 inputs and no filter.
  const auto inputs = std::count(labels.begin(), labels.end(), '[');
  if (inputs < 2) return std::nullopt;
  return kq::format("{}amerge=inputs={},pan=5.1|{}[mix]", labels, inputs, kq::join_texts(pans, "|"));
}

// Raw video has no header or frame marks, so the reader must cut the stream by size: 640 x 480 in
// RGBA is 1228800 bytes a frame.
std::vector<std::string> video_decoder_args(const std::filesystem::path& movie) {
  return {"-v", "error", "-i", movie.string(), "-an", "-f", "rawvideo", "-pix_fmt", "rgba", "-"};
}

// With no output named, ffmpeg prints the listing to stderr and ends with a failure code, so that
// code does not mean a bad movie. "-v error" would silence the listing.
std::vector<std::string> probe_args(const std::filesystem::path& movie) {
  return {"-hide_banner", "-i", movie.string()};
}

std::vector<std::string> audio_decoder_args(const std::filesystem::path& movie,
                                            const std::optional<std::string>& filter) {
  std::vector<std::string> a{"-v", "error", "-i", movie.string()};
  if (filter)
    a.insert(a.end(), {"-filter_complex", *filter, "-map", "[mix]"});
  else
    a.push_back("-vn");
  // "-ac 2" folds a 5.1 mix down to stereo, so the reader gets the same sample layout with or
  // without the filter.
  a.insert(a.end(), {"-f", "s16le", "-ac", "2", "-ar", "48000", "-"});
  return a;
}

}  // namespace kq::alpha::movie
