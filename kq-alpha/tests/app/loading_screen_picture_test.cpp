// The loading screen's take-in: nothing said without an install, one line with the reason when
// the install has no loading archive.
#include "kq-alpha/app/loading_screen_picture.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

TEST(LoadingScreenPicture, NoInstallIsNoneWithoutALine) {
  kq::ScopedLogCapture log;
  EXPECT_FALSE(loading_screen_picture(std::nullopt));
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST(LoadingScreenPicture, AMissingArchiveIsOneLineAndNone) {
  alpha::testing::TempDir dir;
  kq::ScopedLogCapture log;
  const engine::GameInstall install{dir.path(), dir.path()};
  EXPECT_FALSE(loading_screen_picture(install));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << log.text();
  EXPECT_TRUE(lines[0].starts_with("loading screen: none (")) << lines[0];
}

}  // namespace
}  // namespace kq::alpha::testruns
