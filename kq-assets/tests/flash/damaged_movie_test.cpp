// Damaged movies: every byte flip and every cut of a movie that uses each tag the readers know
// goes through reading, loading, playing and drawing without reading past a buffer (the test
// build runs under the address sanitizer) and without failing anything but the header.
#include <cstdint>

#include <gtest/gtest.h>

#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/flash/font_store.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/flash/text_field.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

namespace {

std::vector<uint8_t> rich_movie_body(const char* signature) {
  tw::ShapeWriter curves(4);
  curves.bounds(0, 400, 0, 400).solid(10, 20, 30, 200).line(40, 1, 2, 3, 255);
  curves.move_to(0, 0).styles(std::nullopt, 1, 1).curve_to(200, -100, 400, 0).line_to(400, 400);
  curves.line_to(0, 400).line_to(0, 0);
  tw::ShapeWriter bitmap(3);
  bitmap.bitmap_fill(30, 0x41, tw::MatrixSpec{std::pair{20.0, 20.0}, std::nullopt, 0, 0});
  bitmap.move_to(0, 0).styles(1, std::nullopt, std::nullopt).line_to(200, 0).line_to(200, 200);
  bitmap.line_to(0, 0);
  tw::FontTextureSpec tex;
  tex.glyphs = {{0, 0, 0.1f, 0.1f, 0, 0.08f}};
  tex.fonts = {{40, {{0, 0}}}};
  tw::EditTextSpec text{.id = 50};
  text.font = 40;
  text.text = "<b>A</b>&amp;A";
  text.html = true;
  text.word_wrap = true;
  tw::PlaceSpec masked{.depth = 2, .character_id = 1};
  masked.clip_depth = 4;
  tw::PlaceSpec multiply{.depth = 3, .character_id = 6};
  multiply.blend_mode = 3;
  multiply.name = "anim";
  tw::MovieSpec spec;
  spec.signature = signature;
  spec.tags = {
      tw::rect_shape(1, 0, 0, 200, 200, {255, 255, 255, 255}, 2),
      curves.tag(2),
      bitmap.tag(3),
      tw::external_image(30, 1, 16, 16, "pic.dds", std::string("pic")),
      tw::sub_image(31, 30, 0, 0, 8, 8),
      tw::define_font2({.id = 40, .name = "Arial", .codes = {65, 66}, .layout = true, .ascent = 16000,
                        .descent = 4000, .advances = {10000, 12000}}),
      tw::font_texture(tex),
      tw::define_edit_text(text),
      tw::define_sprite(6, 3, {tw::place_object2({.depth = 1, .character_id = 2}), tw::show_frame(),
                               tw::place_object3(multiply), tw::show_frame(), tw::remove_object2(1),
                               tw::do_action({7, 0}), tw::show_frame()}),
      tw::export_assets({{6, "Anim"}, {40, "Body"}}),
      tw::do_init_action(6, {1, 0}),
      tw::place_object2({.depth = 1, .character_id = 3}),
      tw::place_object2(masked),
      tw::place_object2(multiply),
      tw::place_object2({.depth = 4, .character_id = 50}),
      tw::show_frame(),
      tw::frame_label("end"),
      tw::remove_object(3, 1),
      tw::show_frame(),
  };
  return tw::build_movie(spec);
}

// Reads, loads, plays and draws whatever the bytes give; only the header may fail.
size_t exercise(const std::vector<uint8_t>& movie_bytes) {
  auto file = fl::read_movie_file(tw::wrap_movie(movie_bytes));
  if (!file) return 0;
  fl::FontStore store;
  fl::load_font_library(store, *file);
  auto movie = fl::load_movie(std::move(*file));
  auto player = fl::new_player(movie);
  player.font_library = std::make_shared<fl::FontStore>(store);
  std::vector<fl::DrawTriangle> out;
  for (int frame = 0; frame < 4; ++frame) {
    fl::step_clips(player);
    fl::draw_player(player, fl::SwfMatrix{}, &store, out);
  }
  fl::run_frame_tags(player, player.root, 0);
  fl::clip_draw_rects(player, {5, 5}, 8);
  for (uint32_t i : fl::all_display_objects(player)) fl::layout_text_field(player, i);
  return out.size();
}

uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

TEST(DamagedMovie, IntactMovieDraws) {
  for (const char* sig : {"FWS", "CWS"}) EXPECT_GT(exercise(rich_movie_body(sig)), 10u) << sig;
}

TEST(DamagedMovie, EveryCut) {
  auto bytes = rich_movie_body("FWS");
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    // Keep the declared length honest so that the tags, not the header, meet the cut.
    if (part.size() >= 8) {
      part[4] = static_cast<uint8_t>(cut);
      part[5] = static_cast<uint8_t>(cut >> 8);
      part[6] = part[7] = 0;
    }
    exercise(part);
  }
}

TEST(DamagedMovie, ByteFlips) {
  auto bytes = rich_movie_body("FWS");
  uint32_t state = 0x9E3779B9u;
  for (int round = 0; round < 1500; ++round) {
    auto damaged = bytes;
    int flips = 1 + static_cast<int>(next_random(state) % 4);
    for (int i = 0; i < flips; ++i) {
      size_t at = 8 + next_random(state) % (damaged.size() - 8);
      damaged[at] = static_cast<uint8_t>(next_random(state));
    }
    exercise(damaged);
  }
}

}  // namespace
