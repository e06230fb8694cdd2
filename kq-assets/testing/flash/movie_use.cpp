/*
 * Builds one dense test movie and drives movie bytes through the reader, loader, player and
 * drawing code. The movie is described through writer specs first, then laid out as a tag list
 * whose order is the order a reader meets the tags. The run stops at once if the bytes can't be
 * read; otherwise one player carries its state through the frames and the calls after them.
 */
#include "kq-assets/testing/flash/movie_use.hpp"

#include <memory>

#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/flash/font_store.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/flash/text_field.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace kq::assets::testing::flash {

namespace fl = kq::assets::flash;

std::vector<uint8_t> rich_movie_body(const char* signature) {
  ShapeWriter curves(4);
  curves.bounds(0, 400, 0, 400).solid(10, 20, 30, 200).line(40, 1, 2, 3, 255);
  curves.move_to(0, 0).styles(std::nullopt, 1, 1).curve_to(200, -100, 400, 0).line_to(400, 400);
  curves.line_to(0, 400).line_to(0, 0);
  ShapeWriter bitmap(3);
  // Bitmap fills map pixels to twips, so a scale of 20 draws the image at one pixel per pixel.
  bitmap.bitmap_fill(30, 0x41, MatrixSpec{std::pair{20.0, 20.0}, std::nullopt, 0, 0});
  bitmap.move_to(0, 0).styles(1, std::nullopt, std::nullopt).line_to(200, 0).line_to(200, 200);
  bitmap.line_to(0, 0);
  FontTextureSpec tex;
  tex.glyphs = {{0, 0, 0.1f, 0.1f, 0, 0.08f}};
  tex.fonts = {{40, {{0, 0}}}};
  EditTextSpec text{.id = 50};
  text.font = 40;
  // The markup holds a tag and an entity; font 40 has codes 65 and 66, so "A" has a glyph and the
  // ampersand has none.
  text.text = "<b>A</b>&amp;A";
  text.html = true;
  text.word_wrap = true;
  PlaceSpec masked{.depth = 2, .character_id = 1};
  // As a mask at depth 2 reaching to 4, it covers the sprite at depth 3 and the text at depth 4.
  masked.clip_depth = 4;
  PlaceSpec multiply{.depth = 3, .character_id = 6};
  multiply.blend_mode = 3;
  multiply.name = "anim";
  MovieSpec spec;
  spec.signature = signature;
  // Ids tie the tags together, so renumber them as a set. Shape 3 names bitmap 30 before the tag
  // that defines it, and sprite 6 places character 6, itself, in its second frame through
  // `multiply`.
  spec.tags = {
      rect_shape(1, 0, 0, 200, 200, {255, 255, 255, 255}, 2),
      curves.tag(2),
      bitmap.tag(3),
      external_image(30, 1, 16, 16, "pic.dds", std::string("pic")),
      sub_image(31, 30, 0, 0, 8, 8),
      define_font2({.id = 40,
                    .name = "Arial",
                    .codes = {65, 66},
                    .layout = true,
                    .ascent = 16000,
                    .descent = 4000,
                    .advances = {10000, 12000}}),
      font_texture(tex),
      define_edit_text(text),
      define_sprite(
          6, 3,
          {place_object2({.depth = 1, .character_id = 2}), show_frame(), place_object3(multiply),
           show_frame(), remove_object2(1), do_action({7, 0}), show_frame()}),
      export_assets({{6, "Anim"}, {40, "Body"}}),
      do_init_action(6, {1, 0}),
      place_object2({.depth = 1, .character_id = 3}),
      place_object2(masked),
      place_object2(multiply),
      place_object2({.depth = 4, .character_id = 50}),
      show_frame(),
      frame_label("end"),
      remove_object(3, 1),
      show_frame(),
  };
  return build_movie(spec);
}

size_t play_movie_file(std::span<const uint8_t> file_bytes) {
  auto file = fl::read_movie_file(file_bytes);
  // A result of 0 therefore means either unreadable bytes or a movie that drew no triangles.
  if (!file) return 0;
  fl::FontStore store;
  // The fonts must be taken from the file before the next statement moves it away.
  fl::load_font_library(store, *file);
  auto movie = fl::load_movie(std::move(*file));
  auto player = fl::new_player(movie);
  // The player gets its own copy of the store, while drawing below uses the local one.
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

}  // namespace kq::assets::testing::flash
