#include "kq-alpha/overlay/overlay_pass.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

// A HUD link that keeps what it is sent; its status is the test's to set.
class FakeExchange final : public HudExchange {
 public:
  gamehud::HudLinkState status() const override { return state; }
  void pump(GuiContext&, OverlayHudRequest r) override {
    if (state != gamehud::HudLinkState::Stopped) sent.push_back(std::move(r));
  }
  bool pump_until(GuiContext&, OverlayHudRequest r, double seconds) override {
    waits.push_back(seconds);
    sent.push_back(std::move(r));
    if (stop_after && sent.size() >= *stop_after) state = gamehud::HudLinkState::Stopped;
    return answers;
  }
  bool pump_after_last(GuiContext&, OverlayHudRequest r, double seconds) override {
    after_last.push_back(seconds);
    sent.push_back(std::move(r));
    return answers;
  }
  std::optional<gamehud::HudPrompt> changed_prompt(const std::optional<gamehud::HudPrompt>& p) override {
    if (p == last) return std::nullopt;
    last = p;
    return p;
  }
  void forget_prompt() override { last.reset(); }

  gamehud::HudLinkState state = gamehud::HudLinkState::Answered;
  std::vector<OverlayHudRequest> sent;
  std::vector<double> waits;
  std::vector<double> after_last;  // the waits of the passes that take the last pass's answer
  std::optional<gamehud::HudPrompt> last;
  std::optional<std::size_t> stop_after;
  bool answers = true;  // false: every wait runs out
};

struct Pass : ::testing::Test {
  Pass() {
    auto fake = std::make_unique<FakeExchange>();
    link = fake.get();
    overlay.hud = std::move(fake);
    view.game_running = true;
    view.hud_input = gamehud::HudRequest{};
  }
  OverlayAnswer pass(std::optional<double> time, OverlayWindows windows = {}) {
    OverlayInput input;
    input.gui.screen = GuiRect{0, 0, 800, 600};
    input.gui.time = time;
    input.gui.events = events;
    return run_hud_overlay_pass(overlay, input, view, windows);
  }
  OverlayState overlay = new_overlay_state();
  FakeExchange* link = nullptr;
  HudView view;
  std::vector<ToolkitEvent> events;
};

TEST_F(Pass, RequestCompletion) {
  overlay.pending_text = "typed";
  view.prompt = gamehud::HudPrompt{1, 2, "Press", ""};
  view.messages = {{3, {1, 0, "a"}}, {5, {2, 0, "c"}}};
  events = {ToolkitKeyEvent{"a", true, false}, ToolkitKeyEvent{"Escape", false, false}, ToolkitKeyEvent{"b", true, true}};
  view.marked_point = kq::render::Vec3{0, 0, 0};
  view.view_projection = kq::render::identity_matrix();
  pass(1.0);
  ASSERT_EQ(link->sent.size(), 1u);
  const auto& r = link->sent[0];
  EXPECT_EQ(r.screen, (std::array<float, 2>{800, 600}));
  EXPECT_EQ(r.dt, 0);  // the first timed frame
  EXPECT_EQ(r.pending_text, "typed");
  EXPECT_TRUE(overlay.pending_text.empty());
  EXPECT_EQ(r.menu_settings.screen_width, 1600u);
  EXPECT_EQ(r.prompt, view.prompt);
  EXPECT_FALSE(r.prompt_cleared);
  EXPECT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(link->message_mark, 5u);
  EXPECT_EQ(r.keys, (std::vector<gamehud::HudKeyEvent>{{'A', 1}, {0x1B, 0}}));  // the repeat is left out
  EXPECT_EQ(r.marked_point, (std::array<float, 2>{0, 0}));

  // The same prompt is not sent again; a message stamped at the mark neither, a later one is.
  view.messages = {{5, {2, 0, "c"}}, {6, {3, 0, "e"}}};
  pass(4.0);
  const auto& second = link->sent[1];
  EXPECT_EQ(second.dt, 0.25);  // a 3 s gap is capped
  EXPECT_FALSE(second.prompt);
  ASSERT_EQ(second.messages.size(), 1u);
  EXPECT_EQ(second.messages[0].stamp, 6u);
  pass(std::nullopt);  // no time: dt 0, the last time kept
  EXPECT_EQ(link->sent[2].dt, 0);
  EXPECT_EQ(link->last_time, 4.0);
}

TEST_F(Pass, NoGameForgetsThePromptAndSendsNoMessages) {
  view.prompt = gamehud::HudPrompt{1, 2, "Press", ""};
  pass(1.0);
  view.game_running = false;
  view.messages = {{9, {1, 0, "x"}}};
  pass(1.1);
  EXPECT_FALSE(link->sent[1].prompt);
  EXPECT_TRUE(link->sent[1].prompt_cleared);
  EXPECT_TRUE(link->sent[1].messages.empty());
  view.game_running = true;
  pass(1.2);
  EXPECT_EQ(link->sent[2].prompt, view.prompt);  // the next game's first prompt goes again
}

TEST_F(Pass, WithoutInputRecordOrLinkTheFrameStillRuns) {
  view.hud_input.reset();
  int frames = 0;
  const auto answer_of_first = pass(1.0, [&](const HudView&, HudExchange* ready, gamehud::LoadingScreen*, MenuSettings&, std::optional<OverlayOutcome>& result) {
    ++frames;
    EXPECT_EQ(ready, link);
    result = outcome::CloseMenus{};
  });
  EXPECT_TRUE(link->sent.empty());
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(overlay.pending_paint);
  EXPECT_EQ(answer_of_first.outcome, std::optional<OverlayOutcome>(outcome::CloseMenus{}));
  link->state = gamehud::HudLinkState::Waiting;  // only a ready link is handed to the windows
  view.hud_input = gamehud::HudRequest{};
  auto answer = pass(2.0, [&](const HudView&, HudExchange* ready, gamehud::LoadingScreen*, MenuSettings&, std::optional<OverlayOutcome>&) {
    EXPECT_EQ(ready, nullptr);
  });
  EXPECT_EQ(link->sent.size(), 1u);
  EXPECT_FALSE(answer.outcome);
}

TEST_F(Pass, TwoPassesWithoutPaintMergeTextureChanges) {
  const GuiTextureId first = overlay.gui->load_texture("a", RgbaImage{{1, 1, 1, 1}, 1, 1}, {});
  pass(1.0);
  const GuiTextureId second = overlay.gui->load_texture("b", RgbaImage{{1, 1, 1, 1}, 1, 1}, {});
  overlay.gui->free_texture(first);
  pass(1.1, [](const HudView&, HudExchange*, gamehud::LoadingScreen*, MenuSettings&, std::optional<OverlayOutcome>&) {
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), IM_COL32(255, 255, 255, 255));
  });
  ASSERT_TRUE(overlay.pending_paint);
  EXPECT_EQ(set_texture_ids(overlay.pending_paint->textures),
            (std::vector<GuiTextureId>{default_gui_texture, font_gui_texture, first, second}));
  EXPECT_EQ(overlay.pending_paint->textures.free, (std::vector<GuiTextureId>{first}));
  EXPECT_EQ(overlay.pending_paint->primitives.size(), 1u);  // only the second frame's
}

TEST_F(Pass, LoadingMovieLinesAreWrittenAndEmptied) {
  overlay.movie = gamehud::make_loading_screen(nullptr, {}, "T", {}, {});
  overlay.movie->log_lines = {"loading screen: one", "loading screen: two"};
  kq::ScopedLogCapture log;
  view.loading = false;
  pass(1.0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"loading screen: one", "loading screen: two"}));
  EXPECT_TRUE(overlay.movie->log_lines.empty());
}

TEST_F(Pass, SettleStepsAndWaits) {
  settle_hud(overlay, view, 640, 480, 0, {}, 0, 1, 5);
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->waits, (std::vector<double>{5}));
  EXPECT_EQ(link->sent[0].screen, (std::array<float, 2>{640, 480}));
  link->sent.clear();
  link->waits.clear();
  const std::uint32_t controls[] = {7};
  settle_hud(overlay, view, 640, 480, 1, controls, 0, 1, 5);
  ASSERT_EQ(link->sent.size(), 31u);  // the first request and 30 steps of 10 s each
  EXPECT_EQ(link->waits[1], 10);
  EXPECT_EQ(link->sent[16].presses, (std::vector<SettlePress>{SettleControlPress{7, true}}));   // step 15
  EXPECT_EQ(link->sent[30].presses, (std::vector<SettlePress>{SettleControlPress{7, false}}));  // step 29
  EXPECT_FALSE(link->last_time);  // the clock is not touched
}

// The picture runs' overlay waits for the HUD's answer to every pass and settling step, with
// its own wait; once a wait runs out the HUD is taken for stuck and nothing waits for it again.
TEST_F(Pass, APictureRunsOverlayWaitsForEachAnswerUntilOneNeverComes) {
  overlay.hud_reply_wait = kPictureHudWait;
  pass(1.0);
  pass(2.0);
  settle_hud(overlay, view, 640, 480, 0.1, {}, 0, 1, 5);
  EXPECT_EQ(link->waits, std::vector<double>(6, kPictureHudWait));
  link->waits.clear();
  link->answers = false;
  kq::ScopedLogCapture log;
  pass(3.0);
  pass(4.0);
  EXPECT_EQ(link->waits, std::vector<double>{kPictureHudWait});
  EXPECT_EQ(link->sent.size(), 8u);  // the last pass sent without waiting
  EXPECT_EQ(log.lines(), std::vector<std::string>{"hud: no answer in 300 s; the HUD is no longer waited for"});
  EXPECT_EQ(overlay.hud_reply_wait, 0);
}

// The late HUD's passes take the answer to the pass before; settling still waits for its own.
TEST_F(Pass, AnOverlayThatTakesAnswersAPassLateStillSettlesOnItsOwn) {
  overlay.hud_reply_wait = kPictureHudWait;
  overlay.hud_answers_next_pass = true;
  pass(1.0);
  pass(2.0);
  EXPECT_EQ(link->after_last, std::vector<double>(2, kPictureHudWait));
  settle_hud(overlay, view, 640, 480, 0, {}, 0, 1, 5);
  EXPECT_EQ(link->waits, std::vector<double>{kPictureHudWait});
  EXPECT_EQ(link->after_last.size(), 2u);
}

TEST_F(Pass, SettleSendsMessagesAndTypedTextOnce) {
  view.messages = {{4, {1, 0, "go"}}};
  overlay.pending_text = "typed";
  settle_hud(overlay, view, 640, 480, 0.1, {}, 0, 1, 5);
  ASSERT_EQ(link->sent.size(), 4u);
  EXPECT_EQ(link->sent[0].messages, view.messages);
  EXPECT_EQ(link->sent[0].pending_text, "typed");
  for (std::size_t i = 1; i < link->sent.size(); ++i) {
    EXPECT_TRUE(link->sent[i].messages.empty()) << i;
    EXPECT_TRUE(link->sent[i].pending_text.empty()) << i;
  }
}

TEST_F(Pass, SettleStopsWhenTheLinkIsNotReady) {
  link->stop_after = 3;
  settle_hud(overlay, view, 640, 480, 1, {}, 0, 1, 5);
  EXPECT_EQ(link->sent.size(), 3u);
  link->sent.clear();
  settle_hud(overlay, view, 640, 480, 1, {}, 0, 1, 5);  // a stopped link takes nothing
  EXPECT_TRUE(link->sent.empty());
}

}  // namespace
}  // namespace kq::alpha
