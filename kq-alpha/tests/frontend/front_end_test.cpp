// The front end on the small island's shell.wad, on the real HUD thread: the game's menus
// come up over the engine's stand-ins, Enter starts the shell, and the menus' Load Game and
// new game reach the flow.
#include "kq-alpha/frontend/front_end.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island_shell.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::frontend {
namespace {

namespace sh = assets::testing::small_island_shell;

struct NoDecoder final : MovieOpener {
  bool has_decoder() const override { return false; }
  Result<std::unique_ptr<FlowMovie>> open(std::string_view) override {
    return std::unexpected(Error::msg("no decoder"));
  }
};

struct CountingPictures final : gamehud::HudPictureContext {
  GuiTextureId load_texture(std::string_view, const RgbaImage&) override { return ++made; }
  void release_texture(GuiTextureId) override {}
  GuiTextureId made = 100;
};

// The screen without a toolkit: it keeps the HUD link fed and draws nothing.
class QuietScreen final : public ScreenPainter {
 public:
  explicit QuietScreen(double time) : time_(time) {}
  GuiRect screen() const override { return {0, 0, 1280, 720}; }
  double time() const override { return time_; }
  gamehud::HudMouseInput mouse() override { return {}; }
  void fill(const Rgba&) override {}
  GuiTextureId create_texture(std::string_view, const RgbaImage&) override { return 1; }
  void update_texture(GuiTextureId, const RgbaImage&) override {}
  void image(GuiTextureId, const GuiRect&) override {}
  void centred_text(std::array<float, 2>, float, const Rgba&, std::string_view) override {}
  void subtitles(subtitles::SubtitleFont&, std::optional<std::string_view>,
                 std::optional<std::string_view>) override {}
  LayerPainter* layer() override { return nullptr; }
  gamehud::HudPictureContext* pictures() override { return &pictures_; }

 private:
  double time_;
  CountingPictures pictures_;
};

struct Rig {
  testing::TempDir dir;
  std::filesystem::path data;
  engine::Mixer mixer = engine::new_mixer(48000);
  ShellFlow flow;
  double time = 0;
  kq::ScopedLogCapture log;

  explicit Rig(bool shell_archive = true) {
    if (shell_archive) assets::testing::write_small_island_shell(dir.path());
    std::filesystem::create_directories(dir.path() / "data");
    data = dir.path() / "data";
    FlowServices s;
    s.opener = std::make_unique<NoDecoder>();
    s.start_menus = [this] {
      auto link = start_front_end_menus(data);
      gamehud::open_hud_log(static_cast<HudFrontEndLink&>(*link).link(), dir.path() / "shell.log");
      return link;
    };
    flow = new_shell_flow(std::move(s), true, false, Hero::Torben, true);
  }
  // Ticks and frames, as the window runs them, until `done` or about ten seconds.
  bool run_until(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      run_shell_flow(flow, nullptr, mixer);
      if (done()) return true;
      time += 0.02;
      QuietScreen screen(time);
      run_movie_screen(flow, screen);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool menus_up() {
    return run_until([&] { return flow.link && flow.link->status() == MenuStatus::Running; });
  }
  bool has_line(std::string_view line) {
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST(FrontEndOnTheSmallIsland, EnterStartsTheShellAndLoadGameLoadsASave) {
  Rig r;
  ASSERT_TRUE(r.menus_up()) << kq::debug(r.log.lines());
  EXPECT_EQ(r.flow.state, FlowState::FrontEnd);
  // The movie armed its start prompt on its first frame: Enter calls its startShell.
  flow_key_press(r.flow, "Enter");
  ASSERT_TRUE(r.run_until([&] { return !r.flow.pending.sounds_to_play.empty(); }));
  EXPECT_EQ(r.flow.pending.sounds_to_play,
            (std::vector<std::string>{std::string(sh::kStartSound)}));
  flow_key_press(r.flow, "KeyL");
  ASSERT_TRUE(r.run_until([&] { return r.flow.state == FlowState::Game; }));
  EXPECT_EQ(r.flow.pending.load_slot, sh::kLoadSlot);
  EXPECT_EQ(r.flow.link, nullptr);
  EXPECT_EQ(r.flow.new_game_hero, std::nullopt);
  EXPECT_TRUE(r.has_line("flow: the shell loads a save")) << kq::debug(r.log.lines());
}

TEST(FrontEndOnTheSmallIsland, ANewGameReachesTheFlowWithItsHero) {
  Rig r;
  ASSERT_TRUE(r.menus_up()) << kq::debug(r.log.lines());
  flow_key_press(r.flow, "KeyN");
  ASSERT_TRUE(r.run_until([&] { return r.flow.state == FlowState::Game; }));
  EXPECT_EQ(r.flow.new_game_hero, Hero::Rosalyn);
  EXPECT_EQ(r.flow.hero, Hero::Rosalyn);
  EXPECT_TRUE(r.has_line("flow: the shell starts a new game as Rosalyn (Rosalyn)"))
      << kq::debug(r.log.lines());
}

// Without the archive the menus' HUD thread ends in its set-up: the fallback front end stays.
TEST(FrontEndOnTheSmallIsland, MenusThatCannotStartLeaveTheFallback) {
  Rig r(false);
  ASSERT_TRUE(r.run_until([&] { return r.flow.state == FlowState::FrontEnd && !r.flow.link; }));
  EXPECT_TRUE(r.has_line("flow: the shell's menus could not start; the stand-in stays"))
      << kq::debug(r.log.lines());
  flow_key_press(r.flow, "Enter");
  ASSERT_TRUE(r.run_until([&] { return r.flow.state == FlowState::Game; }));
  EXPECT_EQ(r.flow.new_game_hero, Hero::Torben);
}

}  // namespace
}  // namespace kq::alpha::frontend
