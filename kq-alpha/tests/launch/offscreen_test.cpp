// The offscreen picture run over a recording renderer and a stepped clock: without an install,
// on the small island, and the runs it refuses or ends.
#include "kq-alpha/launch/offscreen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::alpha;
namespace fs = std::filesystem;

// What the renderer saw, kept past the run that releases it.
struct FrameCounts {
  // Counts each renderer made; 0 after a run means that it was refused before it needed one.
  int made = 0;
  int ended = 0;
  int overlaid = 0;
};

// Frames go to the recording renderer; the read-back is one grey.
class RecordingFrames final : public FrameRenderer {
 public:
  RecordingFrames(std::uint32_t w, std::uint32_t h, FrameCounts& counts)
      : w_(w), h_(h), counts_(counts) {
    ++counts_.made;
  }
  // The number of frames is copied out only when the renderer is destroyed, so it reads 0 until
  // the run has let go of it. The counts are held by reference and must outlive the renderer.
  ~RecordingFrames() override { counts_.ended = static_cast<int>(gpu_.frames().size()); }
  kq::render::Gpu& gpu() override { return gpu_; }
  kq::render::RenderResult<void> end_frame_with_overlay(
      const kq::render::OverlayPainter&) override {
    // The overlay painter is not called; the frame is counted and then ended like any other.
    ++counts_.overlaid;
    return gpu_.end_frame();
  }
  kq::render::RenderResult<std::vector<std::uint8_t>> read_back_frame() override {
    // Four bytes a pixel, all 0x80. Widening the width first keeps the product out of 32-bit
    // arithmetic.
    return std::vector<std::uint8_t>(std::size_t{w_} * h_ * 4, 0x80);
  }
  std::uint32_t width() const override { return w_; }
  std::uint32_t height() const override { return h_; }
  kq::render::AdapterSummary adapter_info() const override { return {"recording", "none", "cpu"}; }

 private:
  kq::render::RecordingGpu gpu_;
  std::uint32_t w_, h_;
  FrameCounts& counts_;
};

struct OffscreenRun : ::testing::Test {
  kq::alpha::testing::TempDir dir;
  Config config;
  LaunchOptions options;
  double now = 0;
  double step = 0.001;  // seconds the clock moves at each look
  FrameCounts counts;
  std::optional<kq::engine::GameInstall> install;

  void SetUp() override {
    // The small size keeps the picture short enough to compare byte for byte.
    config.window.width = 8;
    config.window.height = 6;
  }
  // The callbacks capture the fixture and use its counts and clock, so the devices must not
  // outlive it.
  OffscreenDevices devices() {
    OffscreenDevices d;
    d.make_renderer =
        [this](std::uint32_t w,
               std::uint32_t h) -> std::expected<std::unique_ptr<FrameRenderer>, kq::Error> {
      return std::unique_ptr<FrameRenderer>(std::make_unique<RecordingFrames>(w, h, counts));
    };
    // Each look moves the time on before returning it, so waits that watch the clock run out
    // without real time passing.
    d.clock = [this] { return now += step; };
    return d;
  }
  std::expected<void, kq::Error> run(const SceneChoice& scene) {
    return run_offscreen(config, options, install, scene, dir / "shot.ppm", devices());
  }
  // The assertion leaves only this helper when it fails; the calling test goes on with install
  // still empty.
  void use_island() {
    kq::assets::testing::write_small_island(dir / "island");
    auto found = kq::engine::resolve_data_dir(dir / "island");
    ASSERT_TRUE(found);
    install = *found;
  }
  // Only the start of a line is matched, because many lines go on with measured values that a test
  // cannot fix.
  static bool has_line_starting(const kq::ScopedLogCapture& log, std::string_view start) {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.starts_with(start); });
  }
};

const SceneChoice kGroundOnly{SceneChoice::Models{{kDefaultHeroModel}, {}, 0, Gait::Idle}};

TEST_F(OffscreenRun, WithoutAnInstallTheGroundIsPictured) {
  kq::ScopedLogCapture log;
  auto ran = run(kGroundOnly);
  ASSERT_TRUE(ran) << ran.error().report();
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "adapter: recording (none, cpu)");
  EXPECT_EQ(lines.back(), kq::format("wrote {}", (dir / "shot.ppm").string()));
  // No world: no waits, no HUD thread, no walk.
  EXPECT_FALSE(has_line_starting(log, "props within reach"));
  EXPECT_FALSE(has_line_starting(log, "walk: "));
  EXPECT_TRUE(has_line_starting(log, "frames: ")) << log.text();
  EXPECT_TRUE(has_line_starting(
      log, "people: 0 kinds, 0 about (0 soldiers, 0 story characters, 0 patrolling, 0 landed)"))
      << log.text();
  // The first frame, sixty measured ones and the picture's.
  EXPECT_EQ(counts.ended, 62);
  // Of the 62 frames, a single one is ended through the overlay call.
  EXPECT_EQ(counts.overlaid, 1);
  std::ifstream in(dir / "shot.ppm", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // The file holds 8 x 6 x 3 = 144 colour bytes after its header, from a read-back of 192: the
  // fourth byte of each pixel is dropped.
  EXPECT_EQ(bytes, std::string("P6\n8 6\n255\n") + std::string(8 * 6 * 3, '\x80'));
}

TEST_F(OffscreenRun, AMissingGunIsOnlyReported) {
  // There is no install here, so the name cannot be found. The run must still succeed, with the
  // miss told in the log.
  options.guns = {"zap"};
  kq::ScopedLogCapture log;
  ASSERT_TRUE(run(kGroundOnly));
  EXPECT_TRUE(has_line_starting(log, "--gun zap: no hand weapon of that name in the templates"))
      << log.text();
}

TEST_F(OffscreenRun, AnUnbuiltPartEndsTheRunNamingIt) {
  const struct {
    const char* option;
    void (*ask)(LaunchOptions&);
    bool before_anything;  // refused before the renderer is made
  } cases[] = {
      {"--aim", [](LaunchOptions& o) { o.aim = true; }, false},
  };
  for (const auto& c : cases) {
    // Options and counts are both reset, since the fixture lives across all the cases and made
    // keeps adding up.
    options = LaunchOptions{};
    c.ask(options);
    counts = FrameCounts{};
    kq::ScopedLogCapture log;
    auto ran = run(kGroundOnly);
    ASSERT_FALSE(ran) << c.option;
    EXPECT_EQ(ran.error().report(),
              kq::format("{}: its part of the picture run is not built yet", c.option));
    // For --aim this expects a renderer to have been made, so the refusal comes after the run has
    // begun its work.
    EXPECT_EQ(counts.made == 0, c.before_anything) << c.option;
    EXPECT_FALSE(fs::exists(dir / "shot.ppm")) << c.option;
  }
}

// The screens before the picture: each runs its HUD passes and the picture is still written
// last; the pause menu and the cheat window say what they found.
TEST_F(OffscreenRun, TheScreensBeforeThePicture) {
  const struct {
    const char* name;
    void (*ask)(LaunchOptions&);
    // Left empty for the screens whose own log lines are not checked.
    std::vector<std::string> starts;  // lines the run writes
  } cases[] = {
      {"--pda", [](LaunchOptions& o) { o.pda = true; }, {}},
      {"--pause", [](LaunchOptions& o) { o.pause = true; }, {"pause: the monitor offers "}},
      {"--loading-screen", [](LaunchOptions& o) { o.loading_screen = 0.5; }, {}},
      {"--loading-wipe", [](LaunchOptions& o) { o.loading_wipe = {{0.2, 0.1}}; }, {}},
      {"--cheat-menu",
       [](LaunchOptions& o) { o.cheat_menu = CheatTab::Vehicles; },
       {"cheat menu: 0 weapons, 0 vehicles, 0 support items, the vehicles page"}},
  };
  for (const auto& c : cases) {
    options = LaunchOptions{};
    c.ask(options);
    counts = FrameCounts{};
    kq::ScopedLogCapture log;
    auto ran = run(kGroundOnly);
    ASSERT_TRUE(ran) << c.name << ": " << ran.error().report();
    for (const auto& start : c.starts) EXPECT_TRUE(has_line_starting(log, start)) << c.name << "\n" << log.text();
    // The picture file may remain from the case before, so the last log line is what shows that
    // this run wrote its own.
    EXPECT_EQ(log.lines().back(), kq::format("wrote {}", (dir / "shot.ppm").string())) << c.name;
    // Without KQ_WIPE_EVERY the wipe draws no frames of its own.
    EXPECT_EQ(counts.ended, 62) << c.name;
  }
}

TEST_F(OffscreenRun, ARendererThatFailsEndsTheRun) {
  OffscreenDevices d = devices();
  // Only the renderer is replaced; the stepped clock stays.
  d.make_renderer = [](std::uint32_t,
                       std::uint32_t) -> std::expected<std::unique_ptr<FrameRenderer>, kq::Error> {
    return std::unexpected(kq::Error::msg("no adapter"));
  };
  auto ran = run_offscreen(config, options, std::nullopt, kGroundOnly, dir / "shot.ppm", d);
  ASSERT_FALSE(ran);
  // The factory's error comes back as it was given, with nothing added.
  EXPECT_EQ(ran.error().report(), "no adapter");
}

TEST_F(OffscreenRun, OnTheSmallIslandSheWaitsAndWalks) {
  use_island();
  options.old_hud = true;
  options.gait = Gait::Walk;
  // The walk logs a line for each whole second, so 2 s must give the lines for 1 and 2 and none
  // for 3.
  options.walk_seconds = 2;
  step = 0.5;  // the waits meet their caps after a few hundred looks at most
  kq::ScopedLogCapture log;
  // The start point is x 200 and y 200; the player line checked below must begin its walk from
  // that x.
  auto ran = run(SceneChoice{SceneChoice::Island{std::array<float, 2>{200, 200}}});
  ASSERT_TRUE(ran) << ran.error().report();
  EXPECT_TRUE(has_line_starting(log, "WorldStats { tiles: ")) << log.text();
  EXPECT_TRUE(has_line_starting(log, "atmosphere: ")) << log.text();
  EXPECT_TRUE(has_line_starting(log, "props within reach ")) << log.text();
  EXPECT_TRUE(has_line_starting(log, "walk: 1 s at [")) << log.text();
  EXPECT_TRUE(has_line_starting(log, "walk: 2 s at [")) << log.text();
  EXPECT_FALSE(has_line_starting(log, "walk: 3 s")) << log.text();
  EXPECT_TRUE(has_line_starting(log, "player: walk from [200.00, ")) << log.text();
  EXPECT_TRUE(fs::exists(dir / "shot.ppm"));
}

}  // namespace
