#include "kq-alpha/loading/loader_threads.hpp"

#include <gtest/gtest.h>

#include "kq-core/log.hpp"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-assets/archive/wad.hpp"

namespace kq::alpha::scene {
namespace {

TEST(OpenWadWithMessage, OpensTheArchiveOrSaysWhatFailed) {
  testing::IslandInstall island;
  auto opened = open_wad_with_message(island.install.data / "vz.wad");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_FALSE(opened->assets.empty());

  const auto missing = island.dir / "nowhere.wad";
  EXPECT_EQ(open_wad_with_message(missing).error(), missing.string() + ": No such file or directory");

  // Not an archive: the archive error's text, not the path's.
  const auto text = island.dir.write("notes.wad", std::string(200, 'x'));
  auto bad = assets::open_wad_archive(*assets::open_wad_file(text));
  ASSERT_FALSE(bad);
  EXPECT_EQ(open_wad_with_message(text).error(), kq::display(bad.error()));
}

TEST(RequestLabel, HexWithPrefixUnpadded) {
  EXPECT_EQ(request_label("mission vehicle ", 42), "mission vehicle 0x2a");
  EXPECT_EQ(request_label("vehicle ", 7), "vehicle 0x7");
  EXPECT_EQ(request_label("vehicle ", 0xDEADBEEF), "vehicle 0xdeadbeef");
}

TEST(SpawnLoader, RunsTheJobAndADroppedReceiverDiscardsItsResult) {
  auto [tx, rx] = kq::unbounded_channel<std::shared_ptr<int>>();
  auto result = std::make_shared<int>(5);
  std::weak_ptr<int> watch = result;
  { auto gone = std::move(rx); }  // the game no longer listens
  auto [done_tx, done_rx] = kq::unbounded_channel<bool>();
  spawn_loader([tx = std::move(tx), result = std::move(result), done_tx = std::move(done_tx)]() mutable {
    send_or_drop(tx, std::move(result));
    send_or_drop(done_tx, true);
  });
  EXPECT_TRUE(testing::next_message(done_rx).value_or(false));
  EXPECT_TRUE(watch.expired());  // released on the spot, not kept in the channel
}

// A job that throws (memory running out on a large file) reports it as its own failure; the
// process goes on and the game sees the job's channel end.
TEST(SpawnLoader, AThrowingJobReportsItsTextAndEnds) {
  kq::ScopedLogCapture log;
  auto [tx, rx] = kq::unbounded_channel<int>();
  spawn_loader("parked vehicle", [tx = std::move(tx)]() mutable {
    auto keep = std::move(tx);
    throw std::bad_alloc();
  });
  EXPECT_EQ(rx.recv().error(), kq::RecvError::Disconnected);
  // The line follows the channel's end by the unwinding's last step.
  for (int i = 0; i < 2000 && log.lines().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto job = [] { throw 7; };
  run_loader_job("catalogue", job);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"parked vehicle: std::bad_alloc",
                                                   "catalogue: an unknown failure"}));
}

// One at a time, each job has ended when its start returns, so results queue in the order the
// jobs started; a job is counted until its result is queued.
TEST(SpawnLoader, OneAtATimeTheResultsQueueInTheOrderTheJobsStarted) {
  run_loaders_one_at_a_time(true);
  auto [tx, rx] = kq::unbounded_channel<int>();
  for (int i = 0; i < 4; ++i)
    spawn_loader([tx = tx, i]() mutable {
      // The first ones take longest: side by side, they would queue last.
      std::this_thread::sleep_for(std::chrono::milliseconds(4 - i));
      send_or_drop(tx, i);
    });
  run_loaders_one_at_a_time(false);
  EXPECT_TRUE(wait_loaders_done(std::chrono::hours(1)));
  std::vector<int> got;
  while (auto r = rx.try_recv()) got.push_back(*r);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
}

TEST(SpawnLoader, TheWaitForLoadersEndsWhenEveryJobHasSentItsResult) {
  auto [tx, rx] = kq::unbounded_channel<int>();
  std::atomic<bool> go{false};
  spawn_loader([tx = std::move(tx), &go]() mutable {
    while (!go) std::this_thread::yield();
    send_or_drop(tx, 1);
  });
  EXPECT_FALSE(wait_loaders_done(std::chrono::milliseconds(1)));
  go = true;
  EXPECT_TRUE(wait_loaders_done(std::chrono::hours(1)));
  EXPECT_EQ(rx.try_recv(), 1);
}

}  // namespace
}  // namespace kq::alpha::scene
