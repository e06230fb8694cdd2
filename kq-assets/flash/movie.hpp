#pragma once
// The definition library of one movie: everything players need from the file, built once and
// never changed, shared by every player and level that shows the movie.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kq-assets/flash/draw_triangle.hpp"
#include "kq-assets/flash/edit_text.hpp"
#include "kq-assets/flash/font_store.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/flash/shape.hpp"
#include "kq-assets/flash/timeline.hpp"

namespace kq::assets::flash {

// A shape character, tessellated at load.
struct ShapeMesh {
  ShapeDefinition definition;
  std::vector<ShapeTriangle> triangles;
};

using TimelineHandle = std::shared_ptr<const Timeline>;

struct Movie {
  std::unordered_map<uint16_t, ShapeMesh> shapes;
  std::unordered_map<uint16_t, TimelineHandle> sprites;
  ImageTable images;
  std::unordered_map<uint16_t, EditTextDefinition> edit_texts;
  std::unordered_map<uint16_t, MovieFont> fonts;  // without textures
  std::unordered_map<std::string, uint16_t> exports;  // lower-case name to character id
  Point frame_size;                                   // pixels
  float frame_rate = 30;
  TimelineHandle timeline;
  std::vector<uint16_t> missing_images;  // ascending
  std::vector<std::pair<uint16_t, std::string>> imports;
  std::vector<std::pair<uint16_t, ActionBlock>> init_actions;
  SharedBytes bytes;  // the movie file's bytes, which the shared blocks were copied from

  const ShapeMesh* shape(uint16_t id) const;
  const Timeline* sprite(uint16_t id) const;
  const ImageEntry* image(uint16_t id) const;
  const EditTextDefinition* edit_text(uint16_t id) const;
  const MovieFont* font(uint16_t id) const;
  // The caller lower-cases the name first (ASCII only).
  std::optional<uint16_t> export_id(const std::string& lower_name) const;
};

using MovieHandle = std::shared_ptr<const Movie>;

// Never fails: whatever cannot be read is left out.
MovieHandle load_movie(MovieFile file);

// A sprite's own tags, read leniently from offset 4 of its body: a body past the sprite's end
// is cut there, and the list ends after an End tag or where a header does not fit.
std::vector<TagBody> read_sprite_tags(std::span<const uint8_t> sprite_body);

}  // namespace kq::assets::flash
