// How each surface answer ends up: draw, drop, reconfigure and drop, or fail.
#include <gtest/gtest.h>

#include "kq-render/gpu/surface_status.hpp"

namespace kq::render {
namespace {

TEST(SurfaceStatus, Grouping) {
  struct Case {
    SurfaceStatus status;
    SurfaceAction action;
  };
  const Case cases[] = {
      {SurfaceStatus::SuccessOptimal, SurfaceAction::Draw},
      {SurfaceStatus::SuccessSuboptimal, SurfaceAction::Draw},
      {SurfaceStatus::Timeout, SurfaceAction::Drop},
      {SurfaceStatus::Outdated, SurfaceAction::ReconfigureAndDrop},
      {SurfaceStatus::Lost, SurfaceAction::ReconfigureAndDrop},
      {SurfaceStatus::Error, SurfaceAction::Fail},
  };
  for (const Case& c : cases) EXPECT_EQ(surface_action(c.status), c.action);
  EXPECT_STREQ(surface_status_text(SurfaceStatus::Error), "surface texture validation failed");
}

}  // namespace
}  // namespace kq::render
