// The radar movie's road and water shapes: the movie file is read and loaded, its
// "roads_mc" clip traced and drawn into the map picture; the u64 pair over the input too.
#include "kq-assets/map/minimap.hpp"

#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  (void)read_u64_pair(bytes);
  auto file = flash::read_movie_file(bytes);
  if (!file) return 0;
  const auto movie = flash::load_movie(std::move(*file));
  const auto* roads = find_roads_clip(*movie);
  if (!roads) return 0;
  const auto trace = trace_road_polylines(*roads);
  (void)minimap_height_grid(trace, 16, 8000);
  return 0;
}
