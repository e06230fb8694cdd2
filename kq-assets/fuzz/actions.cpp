// ActionScript actions: the input is the body of one DoAction tag of a one-frame movie (with
// one named clip to act on), run by the interpreter for three frames within a small action
// budget, then a call of a movie function.
#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace fl = kq::assets::flash;
namespace av = kq::assets::flash::avm1;
namespace tw = kq::assets::testing::flash;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tw::MovieSpec spec;
  spec.frame_count = 2;
  spec.tags = {tw::rect_shape(1, 0, 0, 100, 100, {255, 0, 0, 255}, 1),
               tw::define_sprite(
                   2, 1, {tw::place_object2({.depth = 1, .character_id = 1}), tw::show_frame()}),
               tw::place_object2({.depth = 1, .character_id = 2, .name = "clip"}),
               tw::do_action(tw::Bytes(data, data + size)),
               tw::show_frame(),
               tw::show_frame()};
  auto file = fl::read_swf_header(tw::build_movie(spec));
  if (!file) return 0;
  // Each entry runs at most 20,000 actions: the game's own budget, spent in a loop, takes
  // seconds per input in this build.
  auto sp = av::start_movie_scripts(fl::new_player(fl::load_movie(std::move(*file))), 20'000);
  for (int frame = 0; frame < 3; ++frame) av::advance_player(sp, 1.0f / 30.0f);
  (void)av::call_movie_function(sp, "_root.f", {});
  return 0;
}
