#pragma once
// A movie file of the game: a UCFX file whose first top-level "data" section is an SWF
// ("FWS", "CWS") or GFx ("GFX", "CFX") movie. Reading gives the movie's bytes (inflated when
// compressed), its header values and the flat list of its top-level tags.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets::flash {

// One tag of a tag list: the body's offset from the start of the movie bytes and its length.
struct TagRecord {
  uint16_t code = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  friend bool operator==(const TagRecord&, const TagRecord&) = default;
};
void debug_fmt(DebugFormatter& f, const TagRecord& v);

// Signed twips, in the file's order.
struct FrameRect {
  int32_t xmin = 0;
  int32_t xmax = 0;
  int32_t ymin = 0;
  int32_t ymax = 0;
  friend bool operator==(const FrameRect&, const FrameRect&) = default;
};
void debug_fmt(DebugFormatter& f, const FrameRect& v);

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct MovieFile {
  // The header and the (inflated) body; shared by everything built from the movie.
  SharedBytes bytes;
  std::vector<TagRecord> tags;
  FrameRect frame_rect;
  float frame_rate = 0;
  uint16_t frame_count = 0;
  std::array<uint8_t, 3> signature{};
  uint8_t version = 0;

  Bytes view() const { return bytes ? Bytes(*bytes) : Bytes(); }
  Bytes body(const TagRecord& t) const { return view().subspan(t.offset, t.length); }
};

struct MovieError {
  struct Container {
    UcfxError error;
    friend bool operator==(const Container&, const Container&) = default;
  };
  struct MissingSection {
    std::string tag;
    friend bool operator==(const MissingSection&, const MissingSection&) = default;
  };
  struct BadSignature {
    std::array<uint8_t, 3> bytes{};
    friend bool operator==(const BadSignature&, const BadSignature&) = default;
  };
  struct Truncated {
    uint32_t offset = 0;
    uint32_t length = 0;
    friend bool operator==(const Truncated&, const Truncated&) = default;
  };
  struct Inflate {
    std::string message;
    friend bool operator==(const Inflate&, const Inflate&) = default;
  };
  struct LengthMismatch {
    uint32_t expected = 0;
    uint32_t actual = 0;
    friend bool operator==(const LengthMismatch&, const LengthMismatch&) = default;
  };
  using Kind =
      std::variant<Container, MissingSection, BadSignature, Truncated, Inflate, LengthMismatch>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const MovieError&, const MovieError&) = default;
};
// The asset library's name for the same error.
using MovieFileError = MovieError;
void display_fmt(std::string& out, const MovieError& e);
void debug_fmt(DebugFormatter& f, const MovieError& e);
// Writes the display text to `out` (a string sink cannot fail).
inline void movie_file_error_display(const MovieError& e, std::string& out) { display_fmt(out, e); }

// Parses the UCFX tree, finds the first top-level "data" section and reads its movie.
std::expected<MovieFile, MovieError> read_movie_file(Bytes file);
// Reads a movie from the bytes of its section.
std::expected<MovieFile, MovieError> read_swf_header(Bytes section);
// Tag records from `start` up to `end`; stops after an End tag or with fewer than 2 bytes left.
std::expected<std::vector<TagRecord>, MovieError> scan_tags(Bytes bytes, uint32_t start,
                                                            uint32_t end);

// Inflates one zlib stream; fails when the output would pass `cap` bytes. The output buffer
// grows with what the stream gives, never sized ahead from a header.
std::expected<std::vector<uint8_t>, std::string> inflate_zlib_capped(Bytes input, uint64_t cap);

}  // namespace kq::assets::flash
