// The mission run's HUD: the loading-screen trace over the scripts' level and the arrival
// hold, the dialog keys across boxes, and the late HUD over a link whose HUD side is the test:
// Enter and "selection" every 4 s, the callbacks and dialog answers handed to the scripts.
#include "kq-alpha/testruns/mission_hud.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/overlay/hud_link_exchange.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using Kind = LoadingScreenEvent::Kind;

// The events of a run of ticks with the level and hold each tick gives, by tick.
struct Traced {
  std::uint32_t tick;
  LoadingScreenEvent event;
};
// The caller owns the trace state, so a test can preset it, as the hint test does with its cursor.
// The level function returns the level and the hold for each tick, and a tick that yields several
// events adds one record for each.
template <class Level>
std::vector<Traced> trace(LoadingTrace& t, std::uint32_t ticks, Level level) {
  std::vector<Traced> out;
  for (std::uint32_t i = 0; i < ticks; ++i) {
    const auto [l, hold] = level(i);
    for (const auto& e : step_loading_trace(t, l, hold, static_cast<float>(i) * kScenarioStep))
      out.push_back({i, e});
  }
  return out;
}

TEST(LoadingTrace, ARisingLevelHeldStartsTheScreenHintsAt2sThenEvery10sAndAFallFadesIt) {
  kq::ScopedLogCapture log;
  LoadingTrace t;
  // 0.5 from tick 10, falling to 0.2 at tick 1500.
  const auto seen = trace(t, 1600, [](std::uint32_t i) { return std::pair{i < 10 ? 0.0f : i < 1500 ? 0.5f : 0.2f, false}; });
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].tick, 10u);
  EXPECT_EQ(seen[0].event, (LoadingScreenEvent{Kind::Start, false, 0}));
  EXPECT_EQ(seen[1].event, (LoadingScreenEvent{Kind::Hint, false, 0}));
  EXPECT_NEAR(seen[1].tick, 130, 1);
  EXPECT_EQ(seen[2].event, (LoadingScreenEvent{Kind::Hint, false, 1}));
  EXPECT_NEAR(seen[2].tick, 730, 2);
  EXPECT_EQ(seen[3].event.hint, 2u);
  EXPECT_EQ(seen[4].tick, 1500u);
  EXPECT_EQ(seen[4].event.kind, Kind::FadeOut);
  const auto lines = log.lines();
  EXPECT_EQ(lines.front(), "loading screen: Start { covered: false } at 0.2 s");
  EXPECT_EQ(lines[1], "loading screen: Hint(0) at 2.2 s");
  EXPECT_EQ(lines.back(), "loading screen: FadeOut at 25.0 s");
}

TEST(LoadingTrace, AFullLevelHeldFlatStaysUpAndTheHoldKeepsItUpForAtMost90s) {
  kq::ScopedLogCapture log;
  LoadingTrace full;
  // 3000 ticks are 50 s at a constant 1.0 without a hold. The screen has no timeout of its own in
  // that span: it takes a fall to end it.
  const auto up = trace(full, 3000, [](std::uint32_t) { return std::pair{1.0f, false}; });
  for (const auto& e : up) EXPECT_NE(e.event.kind, Kind::FadeOut);

  LoadingTrace held;
  // Here the level stays 0 and the hold alone brings the screen up at tick 0. The hold is never
  // released, yet the screen fades at 90 s, which is tick 5400. The 600 ticks after that show that
  // it does not start again.
  const auto seen = trace(held, 6000, [](std::uint32_t) { return std::pair{0.0f, true}; });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().tick, 0u);
  EXPECT_EQ(seen.back().event.kind, Kind::FadeOut);
  EXPECT_NEAR(seen.back().tick, 5400, 2);
}

TEST(LoadingTrace, HintsRunFrom0To56ThenBackTo0) {
  kq::ScopedLogCapture log;
  LoadingTrace t;
  // Starting at 55 reaches the wrap within three hints. With hints 10 s apart, the run of 2600
  // ticks (about 43 s) is long enough for 55, 56 and 0.
  t.schedule.hint_cursor = 55;
  const auto seen = trace(t, 2600, [](std::uint32_t) { return std::pair{1.0f, false}; });
  std::vector<std::uint32_t> hints;
  for (const auto& e : seen)
    if (e.event.kind == Kind::Hint) hints.push_back(e.event.hint);
  ASSERT_GE(hints.size(), 3u);
  EXPECT_EQ((std::vector<std::uint32_t>(hints.begin(), hints.begin() + 3)), (std::vector<std::uint32_t>{55, 56, 0}));
}

// Splitting keeps the space in front of a word, and " accept" then names no button. A list written
// with spaces after its commas loses those presses.
TEST(DialogKeys, TheWordsAreOneSequenceAcrossBoxesAndAnUnknownOnePressesNothing) {
  EXPECT_EQ(dialog_key_words("down, accept"), (std::vector<std::string>{"down", " accept"}));
  EXPECT_EQ(dialog_key_button("back"), "BUTTON_PAD2_R");
  EXPECT_EQ(dialog_key_button(" accept"), std::nullopt);

  kq::ScopedLogCapture log;
  const std::vector<std::string> words = dialog_key_words("down,accept,yes");
  DialogCheck check;
  std::vector<std::pair<int, std::string>> pressed;
  // One call plays a stretch of ticks with the box open or shut. The state in check lives across
  // calls, and each press is kept with its tick.
  const auto run = [&](int from, int ticks, bool pending) {
    for (int i = from; i < from + ticks; ++i) {
      std::vector<std::string> presses;
      step_dialog_check(check, pending, &words, presses);
      for (auto& p : presses) pressed.emplace_back(i, p);
    }
  };
  // Within a box the words are due at 3, 5 and 7 s. The first box closes at 400 ticks, before 7 s,
  // so only "down" (tick 180) and "accept" (tick 300) are used up.
  run(0, 400, true);  // the first box, 6.7 s
  run(400, 10, false);
  // The second box goes on with "yes" and keeps that word's own time, 7 s counted from this box's
  // opening. "yes" names no button, so it gives a log line but no press, and pressed stays at two.
  run(410, 480, true);  // the second box: its first word (the third) at 7 s
  // A closing is noticed on a tick without a box, so this single tick is needed to get the last
  // line: 480 ticks open, or 8.0 s.
  run(890, 1, false);
  ASSERT_EQ(pressed.size(), 2u);
  EXPECT_EQ(pressed[0].second, "BUTTON_PAD1_D");
  EXPECT_NEAR(pressed[0].first, 180, 1);
  EXPECT_EQ(pressed[1].second, "BUTTON_PAD2_D");
  EXPECT_NEAR(pressed[1].first, 300, 1);
  const auto lines = testing::lines_starting(log, "dialog-check: ");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("dialog-check: 3") && lines[0].ends_with(" s into the box, she presses down"))
      << lines[0];
  EXPECT_EQ(lines[2], "dialog-check: the box closed after 6.7 s");
  EXPECT_TRUE(lines[3].starts_with("dialog-check: 7") && lines[3].ends_with(" s into the box, she presses yes"))
      << lines[3];
  EXPECT_EQ(lines[4], "dialog-check: the box closed after 8.0 s");
}

// A late HUD whose thread is the test: it reads the requests and plays the HUD's answers.
struct LateHudRun : ::testing::Test {
  // Members are destroyed in reverse order, so the folder, declared first, outlives the HUD whose
  // log is in it.
  alpha::testing::TempDir dir;
  kq::Receiver<gamehud::HudRequest> requests{nullptr};
  std::unique_ptr<LateHud> hud;
  std::vector<std::int64_t> callbacks;
  std::vector<std::pair<std::int64_t, std::int64_t>> choices;
  bool pending = false;
  LateHudSide side{[] {
                     HudView v;
                     v.game_running = true;
                     v.hud_input.emplace();
                     return v;
                   },
                   [this] { return pending; }, [this](std::int64_t c) { callbacks.push_back(c); },
                   [this](std::int64_t b, std::int64_t o) { choices.emplace_back(b, o); },
                   {320, 200}};
  // Nothing is sent on this channel. The sending end is kept as a member so that it lives as long
  // as the fixture and does not go away when SetUp returns.
  std::optional<kq::Sender<gamehud::HudReply>> replies;

  void SetUp() override {
    auto [req_tx, req_rx] = kq::unbounded_channel<gamehud::HudRequest>();
    auto [rep_tx, rep_rx] = kq::unbounded_channel<gamehud::HudReply>();
    requests = std::move(req_rx);
    replies.emplace(std::move(rep_tx));
    auto link = gamehud::connect_hud_link(std::move(req_tx), std::move(rep_rx), dir / "kq-alpha-hud.log");
    hud = start_late_hud(std::make_unique<HudLinkExchange>(std::move(link)), dir / "shot.ppm", std::nullopt);
    // The picture run's late HUD waits for each answer; this test plays the HUD's side only
    // after each step, so its steps do not wait.
    EXPECT_EQ(hud->overlay.hud_reply_wait, kPictureHudWait);
    hud->overlay.hud_reply_wait = 0;
  }
};

TEST_F(LateHudRun, EnterAndSelectionEvery4sAndTheHudsAnswersGoToTheScripts) {
  kq::ScopedLogCapture log;
  ASSERT_NE(hud->link, nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir / "shot-late-hud.log"));
  const std::vector<std::string> words{"up"};
  std::vector<gamehud::HudRequest> sent;
  // Tick 240 is the 4 s mark, and the ticks on either side catch the key going down on 240 and up
  // on 241. No box is pending, so the word "up" adds no key of its own.
  for (std::uint32_t tick = 239; tick <= 241; ++tick) {
    step_late_hud(*hud, tick, kScenarioStep, &words, side);
    while (auto r = requests.try_recv()) sent.push_back(std::move(*r));
  }
  ASSERT_FALSE(sent.empty());
  bool selection = false;
  std::size_t keys = 0;
  // Texts and keys are summed over all the requests, so the test does not depend on how many
  // requests a step sends or which of them carries what.
  for (const auto& r : sent) {
    for (const auto& t : r.host_texts) selection |= t == "selection";
    keys += r.key_events.size();
  }
  EXPECT_TRUE(selection);
  EXPECT_GE(keys, 2u);  // Enter down on 240, up on 241

  // The answers are placed straight on the link, and the next step hands them on. "2" reads as a
  // number and reaches the scripts as option 2 of box 3; "no" does not, so box 4 is only logged.
  // The full log is compared, so the earlier steps must have logged nothing.
  hud->link->finished_calls = {7};
  hud->link->answers = {{3, "2"}, {4, "no"}};
  step_late_hud(*hud, 242, kScenarioStep, &words, side);
  EXPECT_EQ(callbacks, (std::vector<std::int64_t>{7}));
  EXPECT_EQ(choices, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 2}}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"after contract: the HUD called back call 7",
                                                   "dialog-check: box 3 closed on option 2",
                                                   "dialog-check: box 4 closed on option no"}));
}

TEST(LateHudWithoutThread, ItsStepsStillRunAndNothingIsTaken) {
  kq::ScopedLogCapture log;
  auto hud = start_late_hud(nullptr, "shot.ppm", std::nullopt);
  EXPECT_EQ(hud->link, nullptr);
  bool pending = true;
  const LateHudSide side{[] { return HudView{}; }, [&] { return pending; }, [](std::int64_t) { FAIL(); },
                         [](std::int64_t, std::int64_t) { FAIL(); }, {8, 6}};
  const std::vector<std::string> words{"accept"};
  // 200 ticks pass the first word's 3 s (tick 180) but not a second word's 5 s. The box never
  // closes either, so exactly one line is expected. The scripts' callbacks fail the test if a step
  // without a link ever calls them.
  for (std::uint32_t tick = 0; tick < 200; ++tick) step_late_hud(*hud, tick, kScenarioStep, &words, side);
  EXPECT_EQ(testing::lines_starting(log, "dialog-check: ").size(), 1u);
}

}  // namespace
}  // namespace kq::alpha::testruns
