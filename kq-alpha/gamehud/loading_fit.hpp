#pragma once
// How the loading movie sits in its layer: scaled uniformly, centred, with black bars where the
// proportions differ.
#include <vector>

namespace kq::alpha::gamehud {

struct LoadingRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const LoadingRect&, const LoadingRect&) = default;
};

struct LoadingFit {
  float scale = 0;
  float width = 0, height = 0;        // the fitted movie
  float offset_x = 0, offset_y = 0;  // its top left corner
  friend bool operator==(const LoadingFit&, const LoadingFit&) = default;
};

// The fit of a movie of `movie_width` x `movie_height` into `clip`.
LoadingFit fit_loading_movie(const LoadingRect& clip, float movie_width, float movie_height);

// The bars to fill black, top, bottom, left, right; none when the movie fills the clip to within
// half a point, or when nothing of the movie is visible (`any_visible` false).
std::vector<LoadingRect> loading_bars(const LoadingRect& clip, const LoadingFit& fit,
                                      bool any_visible);

}  // namespace kq::alpha::gamehud
