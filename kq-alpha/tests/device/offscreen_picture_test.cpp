// The program's offscreen picture run on the fixture kit's small island, at the usual spawn and
// with none: the picture has the asked size, sky in its top rows, the island's ground below and
// her body where she stands, and two runs at once write the same bytes. The launch with no spawn
// is the README's: on the island the build's island writer (kq-small-island) wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kq-alpha/tests/ppm_picture.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/text.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::Picture;
using kq::alpha::testing::read_ppm;
using kq::alpha::testing::run_twice_at_once;

constexpr std::uint32_t kWidth = 96, kHeight = 64;

// The launches: at the usual spawn, and as a newcomer launches it, with no spawn, on the island
// the build's island writer wrote, where she starts at the island's start record beside it.
struct Launch {
  std::vector<std::string> more;
  std::string line;  // a line the run writes
  bool written_by_the_tool = false;
};

class OffscreenPicture : public ::testing::TestWithParam<Launch> {};

TEST_P(OffscreenPicture, TheIslandsCellUnderTheSky) {
  kq::alpha::testing::TempDir dir;
  if (GetParam().written_by_the_tool) {
    const auto tool = fs::read_symlink("/proc/self/exe").parent_path() / KQ_SMALL_ISLAND_EXE;
    const auto wrote = kq::alpha::testing::run_programs_at_once(
        {{dir.path(), {(dir / "island").string()}, {}, tool}});
    ASSERT_EQ(wrote[0].status, 0) << wrote[0].err;
    EXPECT_EQ(wrote[0].out, kq::format("kq-small-island: wrote {}\n", (dir / "island" / "data" / "vz.wad").string()));
  } else {
    kq::assets::testing::write_small_island(dir / "island");
  }
  // The cell spans (0, 0) to (400, 400); she starts at its middle.
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    std::vector<std::string> args{"--install", (dir / "island").string(), "--screenshot", name, "--size",
                                  kq::format("{}x{}", kWidth, kHeight)};
    args.insert(args.end(), GetParam().more.begin(), GetParam().more.end());
    return args;
  });
  std::vector<Picture> pictures;
  std::string logs;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    logs += run.err;
    EXPECT_NE(run.err.find("\n" + GetParam().line), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(kq::format("wrote {}\n", run.picture)), std::string::npos) << run.err;
    auto picture = read_ppm(run.dir / run.picture);
    ASSERT_TRUE(picture) << run.picture;
    pictures.push_back(std::move(*picture));
  }
  const Picture& p = pictures[0];
  ASSERT_EQ(p.width, kWidth);
  ASSERT_EQ(p.height, kHeight);
  // The top rows are one sky colour across.
  const auto sky = p.at(0, 0);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(p.at(x, y), sky) << x << "," << y;
  // The bottom rows show the ground, not the sky: at their ends the island's sand lit by the
  // sun, not the sea's blue.
  std::uint32_t ground = 0;
  for (std::uint32_t y = kHeight - 4; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) ground += p.at(x, y) != sky ? 1 : 0;
  EXPECT_EQ(ground, kWidth * 4);
  for (std::uint32_t y = kHeight - 4; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; x += kWidth - 1) {
      const auto [r, g, b] = p.at(x, y);
      EXPECT_TRUE(r > b && g > b) << "no ground at " << x << "," << y << ": " << +r << " " << +g
                                  << " " << +b;
    }
  // She stands in the middle of the view, a red figure between the horizon and the bottom; the
  // ground at the sides is not red.
  const auto red = [&](std::uint32_t x, std::uint32_t y) {
    const auto [r, g, b] = p.at(x, y);
    return r > 2 * g && r > 2 * b;
  };
  // Her whole body, not a sliver of it: several columns about the middle, each red over a
  // quarter of the picture's height.
  std::uint32_t columns = 0;
  for (std::uint32_t x = kWidth / 2 - 8; x < kWidth / 2 + 8; ++x) {
    std::uint32_t hers = 0;
    for (std::uint32_t y = kHeight / 2; y < kHeight; ++y) hers += red(x, y) ? 1 : 0;
    columns += hers >= kHeight / 4 ? 1 : 0;
  }
  EXPECT_GE(columns, 5u) << "her body is not whole in the middle of the picture";
  for (std::uint32_t y = kHeight / 2; y < kHeight; ++y) {
    EXPECT_FALSE(red(0, y)) << y;
    EXPECT_FALSE(red(kWidth - 1, y)) << y;
  }
  // The renderer draws at the game's time, so two runs write the same bytes.
  const Picture& q = pictures[1];
  EXPECT_TRUE(p.bytes == q.bytes) << "the two runs' pictures differ:\n" << logs;
}

INSTANTIATE_TEST_SUITE_P(Spawn, OffscreenPicture,
                         ::testing::Values(Launch{{"--spawn", "200,200"}, "island: 1 cells"}));
INSTANTIATE_TEST_SUITE_P(Newcomer, OffscreenPicture,
                         ::testing::Values(Launch{{}, "start: PmcCon001_Start1 at 196.0, 7.0, 196.0", true}));

}  // namespace

namespace {

// The island writer refuses what it does not know, with its usage, and writes nothing.
struct WriterCall {
  std::vector<std::string> args;
  int status;
  std::string err;  // the start of its error output
};

class IslandWriter : public ::testing::TestWithParam<WriterCall> {};

TEST_P(IslandWriter, RefusesWhatItDoesNotKnow) {
  kq::alpha::testing::TempDir dir;
  const auto tool = fs::read_symlink("/proc/self/exe").parent_path() / KQ_SMALL_ISLAND_EXE;
  const auto runs = kq::alpha::testing::run_programs_at_once({{dir.path(), GetParam().args, {}, tool}});
  EXPECT_EQ(runs[0].status, GetParam().status) << runs[0].err;
  EXPECT_TRUE(runs[0].err.starts_with(GetParam().err)) << runs[0].err;
  EXPECT_FALSE(fs::exists(dir / "island"));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, IslandWriter,
    ::testing::Values(WriterCall{{}, 2, "usage: kq-small-island FOLDER"},
                      WriterCall{{"island", "--with"}, 2, "kq-small-island: --with needs a part\n"},
                      WriterCall{{"island", "--with", "tanks"}, 2, "kq-small-island: no part named tanks\n"},
                      WriterCall{{"island", "other"}, 2, "kq-small-island: unexpected argument other\n"},
                      WriterCall{{"--help"}, 0, ""}));

}  // namespace
