// CPU drawing of Flash movies: loading (tessellating) a movie of a few hundred shapes, and
// stepping and drawing it frame by frame, with and without masks. The counter "fps" is the
// figure: frames per second of stepping plus drawing.
#include <benchmark/benchmark.h>

#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace {

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

constexpr int kShapes = 300;

// A HUD-like movie: kShapes placed shapes (rectangles, curved badges with outlines), a sprite
// that moves every frame, and optionally a mask over half of them.
std::vector<uint8_t> hud_movie(bool masked) {
  std::vector<std::vector<uint8_t>> tags;
  tags.push_back(tw::rect_shape(1, 0, 0, 400, 200, {40, 40, 40, 200}));
  tw::ShapeWriter badge(3);
  badge.solid(200, 120, 0, 255).line(40, 0, 0, 0, 255);
  badge.move_to(0, 200).styles(std::nullopt, 1, 1);
  badge.curve_to(0, 0, 200, 0).curve_to(400, 0, 400, 200).curve_to(400, 400, 200, 400);
  badge.curve_to(0, 400, 0, 200);
  tags.push_back(badge.tag(2));
  tags.push_back(tw::rect_shape(3, 0, 0, 8000, 4000, {255, 255, 255, 255}));
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 4; ++f) {
    tw::PlaceSpec move{.depth = 1, .move = true};
    move.matrix = tw::MatrixSpec{std::nullopt, std::nullopt, f * 100, 0};
    frames.push_back(tw::place_object2(f == 0 ? tw::PlaceSpec{.depth = 1, .character_id = 2} : move));
    frames.push_back(tw::show_frame());
  }
  tags.push_back(tw::define_sprite(4, 4, frames));
  uint16_t depth = 1;
  if (masked) {
    tw::PlaceSpec mask{.depth = depth++, .character_id = 3};
    mask.clip_depth = static_cast<uint16_t>(kShapes / 2);
    tags.push_back(tw::place_object2(mask));
  }
  for (int i = 0; i < kShapes; ++i) {
    tw::PlaceSpec p{.depth = depth++, .character_id = static_cast<uint16_t>(1 + i % 4 % 3)};
    if (i % 4 == 3) p.character_id = 4;
    p.matrix = tw::MatrixSpec{std::nullopt, std::nullopt, (i % 20) * 500, (i / 20) * 500};
    tags.push_back(tw::place_object2(p));
  }
  tags.push_back(tw::show_frame());
  tw::MovieSpec spec;
  spec.tags = std::move(tags);
  spec.width = 12800;
  spec.height = 7200;
  return tw::build_movie(spec);
}

fl::MovieHandle load(const std::vector<uint8_t>& bytes) {
  auto file = fl::read_swf_header(bytes);
  return file ? fl::load_movie(std::move(*file)) : nullptr;
}

void BM_LoadAndTessellate(benchmark::State& state) {
  auto bytes = hud_movie(false);
  for (auto _ : state) benchmark::DoNotOptimize(load(bytes));
}
BENCHMARK(BM_LoadAndTessellate);

void BM_StepAndDraw(benchmark::State& state) {
  auto movie = load(hud_movie(state.range(0) != 0));
  auto player = fl::new_player(movie);
  std::vector<fl::DrawTriangle> out;
  size_t triangles = 0;
  for (auto _ : state) {
    out.clear();
    fl::step_clips(player);
    player.actions.clear();
    fl::draw_player(player, fl::SwfMatrix{}, nullptr, out);
    triangles = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_StepAndDraw)->Arg(0)->Arg(1);

}  // namespace
