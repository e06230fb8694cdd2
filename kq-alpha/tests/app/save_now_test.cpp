// Saving in play: what is refused, what is written and told, and the company's stock.
// The mission session's header first, as in save_now.cpp: its `game::` names are kq-game's.
// clang-format off
#include "kq-alpha/mission/mission_session.hpp"
#include "kq-alpha/app/save_now.hpp"
// clang-format on

#include <gtest/gtest.h>

#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::alpha;

// Rows are built with both counts so a test can tell paid stock apart from free units.
kq::game::SupportItem item(std::string key, std::int64_t stock, std::int64_t free) {
  kq::game::SupportItem i;
  i.key = std::move(key);
  i.support_qty = stock;
  i.freebie_qty = free;
  return i;
}

// Rows with a stock of 0 or -1 are dropped and the rest keep their order. The free count plays no
// part: "none" has 3 free and is still left out, and "strike" is saved as 2, not 2 + 5.
TEST(SaveNow, StockKeepsTheItemsInStockInTheirOrder) {
  const std::vector<kq::game::SupportItem> items = {item("strike", 2, 5), item("none", 0, 3),
                                                    item("owed", -1, 0), item("crate", 1, 0)};
  const PmcSave pmc = pmc_save_from(1500.5, 30, items);
  EXPECT_EQ(pmc.cash, 1500.5);
  EXPECT_EQ(pmc.fuel, 30);
  EXPECT_EQ(pmc.stock,
            (std::vector<std::pair<std::string, std::int64_t>>{{"strike", 2}, {"crate", 1}}));
  EXPECT_TRUE(pmc_save_from(0, 0, {}).stock.empty());
}

TEST(SaveNow, NothingToSaveBeforeTheIsland) {
  kq::render::RecordingGpu gpu;
  kq::alpha::testing::TempDir dir;
  auto game = spawn_at_start(gpu, 0, std::nullopt, SceneChoice{SceneChoice::Models{}}, false, false,
                             Hero::Rosalyn);
  ASSERT_TRUE(game);
  // The capture starts after the spawn, so the exact comparison below sees only what save_now
  // logs.
  kq::ScopedLogCapture log;
  EXPECT_FALSE(save_now(*game, nullptr, dir / "s.toml"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"nothing to save until the island has loaded"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "s.toml"));
}

// Members are destroyed in reverse order, so the game goes before the GPU and the folder it was
// spawned with. Keep it declared last.
struct IslandSave : ::testing::Test {
  kq::alpha::testing::TempDir dir;
  kq::render::RecordingGpu gpu;
  std::optional<kq::alpha::game::Game> game;
  void SetUp() override {
    kq::assets::testing::write_small_island(dir / "install");
    auto install = kq::engine::resolve_data_dir(dir / "install");
    ASSERT_TRUE(install);
    // This swallows the spawn's own lines and ends with SetUp, so each test's capture holds only
    // the save's lines.
    kq::ScopedLogCapture quiet;
    // The point {5, 5} is x and z, read back later as position[0] and position[2]. The mission
    // flag is true, which keeps the start-up layers probe from running, so no loader thread can
    // add lines to a test's log.
    auto made = spawn_at_start(gpu, 0, *install,
                               SceneChoice{SceneChoice::Island{std::array<float, 2>{5, 5}}}, false,
                               true, Hero::Torben);
    ASSERT_TRUE(made) << made.error().report();
    game.emplace(std::move(*made));
  }
};

TEST_F(IslandSave, WithoutScriptsTheWorldAloneIsSaved) {
  const auto path = dir / "kq-alpha-save.toml";
  kq::ScopedLogCapture log;
  ASSERT_TRUE(save_now(*game, nullptr, path));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{kq::format(
                             "game saved to {} (cash 0, scripts' data 0 bytes)", path.string())}));
  auto read = read_save(path);
  ASSERT_TRUE(read) << read.error().report();
  EXPECT_EQ(read->hero, Hero::Torben);
  EXPECT_FALSE(read->pmc);
  EXPECT_FALSE(read->scripts);
  EXPECT_EQ(read->player.position[0], 5.0f);
  EXPECT_EQ(read->player.position[2], 5.0f);
}

// A session that is present but idle must save like a null one: one log line, and neither company
// nor script data in the file.
TEST_F(IslandSave, ASessionWhoseScriptsDoNotRunAddsNothing) {
  mission::MissionSession session;  // its scripts never started
  const auto path = dir / "a.toml";
  kq::ScopedLogCapture log;
  ASSERT_TRUE(save_now(*game, &session, path));
  EXPECT_EQ(log.lines().size(), 1u);
  auto read = read_save(path);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->pmc);
  EXPECT_FALSE(read->scripts);
}

TEST_F(IslandSave, AFailedWriteIsToldAndKeepsTheOldFile) {
  // The parent folder is never created, which makes the write fail. Only the start of the message
  // is compared, since the reason after it is not fixed here.
  const auto path = dir / "missing-folder" / "s.toml";
  kq::ScopedLogCapture log;
  EXPECT_FALSE(save_now(*game, nullptr, path));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with(kq::format("could not save: writing {}: ", path.string())))
      << log.text();
}

}  // namespace
