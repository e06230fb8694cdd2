/*
 * Checks how a movie is scaled and centred in a clip rectangle, and which bars cover the rest. The
 * smaller of the width and height scales is used, so the movie fits whole; the bars follow from
 * that fit.
 */
#include "kq-alpha/gamehud/loading_fit.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kq::alpha::gamehud;

TEST(LoadingFit, AspectCases) {
  struct Case {
    const char* name;
    LoadingRect clip;
    float mw, mh;
    LoadingFit want;
  };
  // Expected values are scale, width, height, left, top. In the taller clip, 800 x 1200 gives
  // scales 1 and 2, so 1 is taken and the top is 20 + (1200 - 600) / 2 = 320.
  const Case cases[] = {
      {"same proportions fill the clip", {0, 0, 1280, 720}, 640, 360, {2, 1280, 720, 0, 0}},
      {"wider clip: bars left and right", {0, 0, 1600, 600}, 800, 600, {1, 800, 600, 400, 0}},
      {"taller clip: bars top and bottom", {10, 20, 810, 1220}, 800, 600,
       {1, 800, 600, 10, 320}},
      {"empty clip scales to 0", {5, 5, 5, 5}, 800, 600, {0, 0, 0, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_loading_movie(c.clip, c.mw, c.mh), c.want);
  }
}

TEST(LoadingFit, NanMinimumFallsBackToTheWidthScale) {
  // 0 / 0 height scale: the width scale is taken.
  auto f = fit_loading_movie({0, 0, 100, 0}, 50, 0);
  EXPECT_EQ(f.scale, 2);
}

TEST(LoadingFit, BarsOnlyWhereTheMovieFallsShort) {
  const LoadingRect clip{0, 0, 1600, 600};
  const LoadingFit f = fit_loading_movie(clip, 800, 600);
  // Top, bottom, left, right; the first two are listed even without height.
  const std::vector<LoadingRect> want{
      {0, 0, 1600, 0}, {0, 600, 1600, 600}, {0, 0, 400, 600}, {1200, 0, 1600, 600}};
  EXPECT_EQ(loading_bars(clip, f, true), want);
  EXPECT_TRUE(loading_bars(clip, f, false).empty());
  // Within half a point: no bars.
  const LoadingRect near{0, 0, 800.4f, 600};
  EXPECT_TRUE(loading_bars(near, fit_loading_movie(near, 800, 600), true).empty());
}

}  // namespace
