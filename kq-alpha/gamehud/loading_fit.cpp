/*
 * Scales the movie by the smaller side ratio so it fits whole, then measures the bars from the
 * margins left over.
 */
#include "kq-alpha/gamehud/loading_fit.hpp"

#include <cmath>

namespace kq::alpha::gamehud {

LoadingFit fit_loading_movie(const LoadingRect& clip, float movie_width, float movie_height) {
  const float w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
  const float sx = w / movie_width, sy = h / movie_height;
  // A 1280 x 720 movie in a 1920 x 1200 clip has ratios 1.5 and 1.667; 1.5 makes it 1920 x 1080,
  // with offset_y 60.
  float s = std::min(sx, sy);
  if (std::isnan(s)) s = sx;
  LoadingFit f;
  f.scale = s;
  f.width = movie_width * s;
  f.height = movie_height * s;
  f.offset_x = clip.x0 + (w - f.width) * 0.5f;
  f.offset_y = clip.y0 + (h - f.height) * 0.5f;
  return f;
}

std::vector<LoadingRect> loading_bars(const LoadingRect& c, const LoadingFit& f,
                                      bool any_visible) {
  const float w = c.x1 - c.x0, h = c.y1 - c.y0;
  if (!any_visible || !(f.width < w - 0.5f || f.height < h - 0.5f)) return {};
  // Both pairs are returned even when one has no area.
  return {{c.x0, c.y0, c.x1, f.offset_y},
          {c.x0, f.offset_y + f.height, c.x1, c.y1},
          {c.x0, c.y0, f.offset_x, c.y1},
          {f.offset_x + f.width, c.y0, c.x1, c.y1}};
}

}  // namespace kq::alpha::gamehud
