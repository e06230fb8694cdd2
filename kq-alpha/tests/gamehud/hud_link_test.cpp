/*
 * Drives the game side of the HUD link with the test in the HUD thread's place, or with a real
 * thread where waiting or start-up matters. A pump sends one request, takes the replies that wait
 * in the channel and folds them into the link: log lines go to a file, pictures become textures,
 * and quads and menu results are kept for the game. The link's state moves between Waiting and
 * Answered until a failure text, a closed channel or broken scripts make it Stopped, after which
 * it sends nothing more. Tests read the outcome from the link, the captured log, the log file and
 * the count of requests.
 */
#include "kq-alpha/gamehud/hud_link.hpp"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "kq-alpha/tests/overlay/recording_painter.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::gamehud {
namespace {

using namespace std::chrono_literals;

// Read in binary so line ends compare exactly as written; a file that cannot be opened reads as an
// empty string.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RecordingPictures final : public HudPictureContext {
 public:
  // Ids count up from 1 and are not reused, so a test can tell from an id which load made the
  // texture.
  GuiTextureId load_texture(std::string_view name, const RgbaImage& image) override {
    loaded.emplace_back(std::string(name), image.width, image.height);
    return next++;
  }
  void release_texture(GuiTextureId texture) override { released.push_back(texture); }
  std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> loaded;
  std::vector<GuiTextureId> released;
  GuiTextureId next = 1;
};

// The meshes a layer was given.
std::vector<GuiMesh> meshes(const alpha::testing::RecordingPainter& painter) {
  std::vector<GuiMesh> out;
  for (const auto& shape : painter.shapes) {
    if (const auto* m = std::get_if<GuiMesh>(&shape)) out.push_back(*m);
  }
  return out;
}

HudFrame frame_with_log(std::vector<std::string> log) {
  HudFrame f;
  f.log = std::move(log);
  return f;
}

// The game side's link over real channels, with the HUD side's ends kept by the test, which
// plays the HUD thread.
struct LinkFixture {
  // Declared first and so destroyed last: the link, with its open log, goes before the folder that
  // holds the file.
  testing::TempDir dir;
  kq::Receiver<HudRequest> hud_requests{nullptr};
  // Optional so that a test can drop the sender, which the link sees as the end of the HUD thread.
  std::optional<kq::Sender<HudReply>> hud_replies;
  std::optional<HudLink> link;
  RecordingPictures pictures;

  LinkFixture() {
    auto [req_tx, req_rx] = kq::unbounded_channel<HudRequest>();
    auto [rep_tx, rep_rx] = kq::unbounded_channel<HudReply>();
    hud_requests = std::move(req_rx);
    hud_replies.emplace(std::move(rep_tx));
    link.emplace(connect_hud_link(std::move(req_tx), std::move(rep_rx), log_path()));
  }
  std::filesystem::path log_path() const { return dir / "hud.log"; }
  // The assertion leaves only this helper when it fails; the test that called it runs on.
  void reply(HudReply r) { ASSERT_TRUE(hud_replies->send(std::move(r))); }
  // Each pump of a running link also sends an empty request, which is what requests_seen counts.
  void pump() { pump_hud_messages(*link, pictures, HudRequest{}); }
  // Drains the channel, so each call counts only the requests sent since the call before.
  std::size_t requests_seen() {
    std::size_t n = 0;
    while (hud_requests.try_recv()) ++n;
    return n;
  }
};

// A HUD thread that never comes back from a script: the requests stay a bounded few, and what
// the game sent meanwhile arrives folded once there is room.
TEST(HudLink, RequestsTheHudDoesNotTakeFoldOnTheGameSide) {
  testing::TempDir dir;
  auto [req_tx, req_rx] = kq::bounded_channel<HudRequest>(kHudRequestQueue);
  // The reply sender is kept to the end of the test; if it closed, the link would stop and send no
  // more.
  auto [rep_tx, rep_rx] = kq::unbounded_channel<HudReply>();
  HudLink link = connect_hud_link(std::move(req_tx), std::move(rep_rx), dir / "hud.log");
  RecordingPictures pictures;
  // Nothing takes requests during this loop. The first kHudRequestQueue of them fill the channel,
  // and the rest must be merged on the game side without blocking the pump.
  for (int i = 0; i < 10'000; ++i) {
    HudRequest r;
    r.frame_time = 1;
    r.controller_presses = {"jump"};
    pump_hud_messages(link, pictures, std::move(r));
  }
  double time = 0;
  std::size_t presses = 0, taken = 0;
  for (; auto r = req_rx.try_recv(); ++taken) {
    time += r->frame_time;
    presses += r->controller_presses.size();
  }
  EXPECT_EQ(taken, kHudRequestQueue);
  // The queue has room again, so this pump hands over what was folded, with its own empty request
  // merged in.
  pump_hud_messages(link, pictures, HudRequest{});
  auto folded = req_rx.try_recv();
  ASSERT_TRUE(folded);
  // Frame times are summed and presses appended, so nothing is lost: the queued requests and the
  // folded one together make 10,000 of each. Whole numbers of this size add exactly in a double,
  // so plain equality holds.
  EXPECT_EQ(time + folded->frame_time, 10'000);
  EXPECT_EQ(presses + folded->controller_presses.size(), 10'000u);
  // The whole backlog comes as one request, not as a burst.
  EXPECT_FALSE(req_rx.try_recv());
  (void)rep_tx;
}

TEST(HudLink, AThrowingHudThreadEndsWithItsText) {
  kq::ScopedLogCapture log;
  LinkFixture f;
  // Runs on the test's own thread; the exception must be caught inside and turned into a reply, as
  // one that escapes a thread's function ends the process.
  run_hud_thread_body([] { throw std::runtime_error("out of memory reading vz.wad"); }, *f.hud_replies);
  f.pump();
  EXPECT_EQ(f.link->state, HudLinkState::Stopped);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "game HUD: the HUD thread failed: out of memory reading vz.wad"});
  run_hud_thread_body([] {}, *f.hud_replies);  // a body that returns sends nothing
  EXPECT_FALSE(f.link->replies.try_recv());
}

TEST(HudLink, FailureTextStopsTheLinkAndLaterPumpsDoNothing) {
  LinkFixture f;
  kq::ScopedLogCapture log;
  f.reply(HudEnd{"no GUI runtime"});
  f.pump();
  EXPECT_EQ(f.link->state, HudLinkState::Stopped);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"game HUD: no GUI runtime"}));
  // The file gets the bare text; only the shared log adds the "game HUD: " prefix.
  EXPECT_EQ(read_file(f.log_path()), "no GUI runtime\n");
  // The pump that learns of the failure has still sent its own request.
  EXPECT_EQ(f.requests_seen(), 1u);

  f.reply(frame_with_log({"late"}));
  // Neither kind of pump may read the waiting reply, log it or send a request once the link has
  // stopped.
  f.pump();
  pump_hud_messages_until(*f.link, f.pictures, HudRequest{}, 10, 0);
  EXPECT_EQ(f.requests_seen(), 0u) << "a stopped link sends nothing";
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(read_file(f.log_path()), "no GUI runtime\n");
}

TEST(HudLink, ReplyAfterTheFailureInTheSamePumpOnlyLogs) {
  LinkFixture f;
  kq::ScopedLogCapture log;
  HudFrame after = frame_with_log({"after"});
  after.quads.push_back(solid_quad({}, {1, 1, 1, 1}));
  after.finished_calls = {4};
  // The failure is queued first, so the frame behind it is handled by a link that is already
  // stopped: its log line and finished calls are kept, its quads are not.
  f.reply(HudEnd{"no GUI runtime"});
  f.reply(std::move(after));
  f.pump();
  EXPECT_EQ(read_file(f.log_path()), "no GUI runtime\nafter\n");
  EXPECT_TRUE(f.link->frame_quads.empty());
  EXPECT_EQ(f.link->finished_calls, (std::vector<std::uint32_t>{4})) << "handed-over values still arrive";
  EXPECT_EQ(f.link->state, HudLinkState::Stopped);
}

TEST(HudLink, DisconnectIsReportedOnceAfterTheWaitingReplies) {
  LinkFixture f;
  kq::ScopedLogCapture log;
  HudFrame last = frame_with_log({"hud: last words"});
  last.quads.push_back(solid_quad({}, {0, 0, 0, 1}));
  f.reply(std::move(last));
  // Closing the channel does not discard what is queued in it, so the pump first takes the last
  // frame and only then finds the end.
  f.hud_replies.reset();  // the HUD thread ends
  f.pump();
  EXPECT_EQ(f.link->frame_quads.size(), 1u) << "the reply sent before the end is still handled";
  EXPECT_EQ(f.link->state, HudLinkState::Stopped);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"game HUD: the HUD thread stopped"}));
  EXPECT_EQ(read_file(f.log_path()), "hud: last words\nthe HUD thread stopped\n");
  // A second pump finds the same closed channel and must not report it again.
  f.pump();
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(HudLink, WaitingPumpSeesTheDisconnect) {
  LinkFixture f;
  kq::ScopedLogCapture log;
  // Receiving the request before closing makes sure the link has sent it, so the end comes as a
  // disconnect and not as an answer.
  std::thread hud([&] {
    (void)f.hud_requests.recv();
    f.hud_replies.reset();
  });
  pump_hud_messages_until(*f.link, f.pictures, HudRequest{}, 10, 0);
  // Joined before the checks and before the fixture goes, since the thread uses the fixture's
  // channel ends.
  hud.join();
  EXPECT_EQ(f.link->state, HudLinkState::Stopped);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"game HUD: the HUD thread stopped"}));
}

TEST(HudLink, AWaitEndsAtTheAnswerNotAtItsDeadline) {
  LinkFixture f;
  std::thread hud([&] {
    auto request = f.hud_requests.recv();
    // The delay gives the pump time to be waiting when the answer comes, rather than finding it
    // already queued.
    std::this_thread::sleep_for(20ms);
    (void)f.hud_replies->send(frame_with_log({}));
  });
  // A deadline no test run reaches: the wait can only end here at the answer.
  pump_hud_messages_until(*f.link, f.pictures, HudRequest{}, 24 * 3600, 0);
  hud.join();
  EXPECT_EQ(f.link->state, HudLinkState::Answered);
}

// A run that steps its own clock takes each answer one pass after its request: the first pass
// sends without waiting, the next waits for that answer before it sends its own.
TEST(HudLink, EachAnswerIsTakenOnePassAfterItsRequest) {
  LinkFixture f;
  // True although no answer came: no earlier request is outstanding, so there is nothing to wait
  // for.
  EXPECT_TRUE(pump_hud_messages_after_last(*f.link, f.pictures, HudRequest{}, 0, 20'000'000));
  EXPECT_EQ(f.requests_seen(), 1u);
  EXPECT_EQ(f.link->state, HudLinkState::Waiting);
  // Answers the first request. The next pass takes this before sending, so its own request is
  // still unanswered when it returns.
  f.reply(frame_with_log({}));
  EXPECT_TRUE(pump_hud_messages_after_last(*f.link, f.pictures, HudRequest{}, 0, 20'000'000));
  EXPECT_EQ(f.link->state, HudLinkState::Answered);
  EXPECT_EQ(f.requests_seen(), 1u);
  // The second request is never answered: the third pass's wait runs out, and it still sends.
  EXPECT_FALSE(pump_hud_messages_after_last(*f.link, f.pictures, HudRequest{}, 0, 20'000'000));
  // A missed answer costs the wait but not the request, so the HUD still hears about this pass.
  EXPECT_EQ(f.requests_seen(), 1u);
}

TEST(HudLink, MissedDeadlineOnlyEndsTheWait) {
  LinkFixture f;
  kq::ScopedLogCapture log;
  pump_hud_messages_until(*f.link, f.pictures, HudRequest{}, 0, 20'000'000);
  // A timeout is not a failure: the link stays usable and nothing is logged.
  EXPECT_EQ(f.link->state, HudLinkState::Waiting);
  EXPECT_TRUE(log.lines().empty());
  // The late answer is handled by a later pump.
  f.reply(frame_with_log({}));
  f.pump();
  EXPECT_EQ(f.link->state, HudLinkState::Answered);
  // One request from the pump that timed out and one from the pump that took the late answer.
  EXPECT_EQ(f.requests_seen(), 2u);
}

TEST(HudLink, BrokenScriptsStopTheLink) {
  struct Case {
    std::string line;
    bool stops;
  };
  // The words "out of Lua stack" count wherever they stand in the line; a shorter match does not.
  const Case cases[] = {
      {"out of Lua stack", true},
      {"hud call Radar.Update: out of Lua stack (C stack overflow)", true},
      {"out of Lua", false},
  };
  for (const auto& c : cases) {
    LinkFixture f;
    kq::ScopedLogCapture log;
    // The line before the fault checks that lines are logged in order, with the report after them.
    HudFrame frame = frame_with_log({"first", c.line});
    frame.quads.push_back(solid_quad({}, {1, 1, 1, 1}));
    f.reply(std::move(frame));
    f.pump();
    if (c.stops) {
      EXPECT_EQ(f.link->state, HudLinkState::Stopped) << c.line;
      const std::string report = "the HUD's scripts broke (" + c.line + "); the stand-in HUD takes over";
      EXPECT_EQ(log.lines(), (std::vector<std::string>{"game HUD: " + report}));
      EXPECT_EQ(read_file(f.log_path()), "first\n" + c.line + "\n" + report + "\n");
      // The quad came in the same reply as the fault, and a stopped link must not go on showing
      // it.
      EXPECT_TRUE(f.link->frame_quads.empty()) << "the rest of the reply is dropped";
    } else {
      EXPECT_EQ(f.link->state, HudLinkState::Answered) << c.line;
      EXPECT_EQ(f.link->frame_quads.size(), 1u);
    }
  }
}

TEST(HudLink, FanfareFailureFlagIsSticky) {
  // A failure needs both a function after "Fanfare." and a colon with the error text. The second
  // line lacks the colon, the third lacks both, and the last has a colon but another name.
  const std::pair<std::string, bool> cases[] = {
      {"hud call Fanfare.Show: attempt to call a nil value", true},
      {"hud call Fanfare.Show", false},
      {"hud call Fanfare", false},
      {"hud call Fanfarex: y", false},
  };
  for (const auto& [line, sets] : cases) {
    // A new link for each case, because a flag once set would carry over into the next.
    LinkFixture f;
    f.reply(frame_with_log({line}));
    f.pump();
    EXPECT_EQ(f.link->fanfare_failed, sets) << line;
    // A later frame without errors must leave the flag as it was.
    f.reply(frame_with_log({}));
    f.pump();
    EXPECT_EQ(f.link->fanfare_failed, sets) << "never cleared: " << line;
  }
}

TEST(HudLink, TwoRepliesInOneFrameFoldInOrder) {
  LinkFixture f;
  HudFrame first = frame_with_log({"one"});
  first.front_end.new_game_hero = "rosalyn";
  first.front_end.movie = MenuMovie{.name = "intro"};
  first.front_end.start_pressed = true;
  first.front_end.update.sounds_to_play = {"a"};
  first.front_end.update.load_slot = 3;
  first.finished_calls = {1};
  first.pause.requests.in_game = true;
  first.quads.push_back(solid_quad({}, {1, 0, 0, 1}));
  HudFrame second = frame_with_log({"two"});
  // The two replies disagree on the hero so that the test can tell which one wins; the first does.
  second.front_end.new_game_hero = "dario";
  second.front_end.update.sounds_to_play = {"b"};
  second.front_end.update.exit = true;
  second.finished_calls = {2};
  second.answers = {{2, "yes"}};
  second.pause.pause_layout = true;
  second.quads.push_back(solid_quad({}, {0, 1, 0, 1}));
  f.reply(std::move(first));
  f.reply(std::move(second));
  f.pump();
  // Each field folds in its own way: the hero keeps the earliest value, the movie follows the
  // newest reply even when that has none, sounds are appended, and flags stay set once either
  // reply sets them.
  const auto& block = f.link->pending_frame;
  EXPECT_EQ(block.new_game_hero, "rosalyn") << "the earlier choice is kept";
  EXPECT_FALSE(block.movie) << "the movie comes from the newest reply";
  EXPECT_TRUE(block.start_pressed);
  EXPECT_EQ(block.update.sounds_to_play, (std::vector<std::string>{"a", "b"}));
  // The second reply names no slot, and that must not wipe the 3 from the first.
  EXPECT_EQ(block.update.load_slot, 3u);
  EXPECT_TRUE(block.update.exit);
  EXPECT_EQ(f.link->finished_calls, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(f.link->answers.size(), 1u);
  // Set only by the first reply, so the second, which leaves it unset, must not clear it.
  EXPECT_TRUE(f.link->pending_state.in_game);
  EXPECT_TRUE(f.link->pause_layout);
  // Quads are replaced, not appended: each reply carries a whole picture, and adding them up would
  // draw two frames over each other.
  ASSERT_EQ(f.link->frame_quads.size(), 1u);
  EXPECT_EQ(f.link->frame_quads[0].colour, (std::array<float, 4>{0, 1, 0, 1}));
  EXPECT_EQ(read_file(f.log_path()), "one\ntwo\n");
}

TEST(HudLink, LogIsTruncatedAtStartAndCanMove) {
  testing::TempDir dir;
  dir.write("old.log", "from the last run\n");
  auto [req_tx, req_rx] = kq::unbounded_channel<HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<HudReply>();
  HudLink link = connect_hud_link(std::move(req_tx), std::move(rep_rx), dir / "old.log");
  // Connecting alone empties the file, before any line is written.
  EXPECT_EQ(read_file(dir / "old.log"), "");
  write_hud_log_lines(link, {"a"});
  // Moving closes nothing off in the old file: it keeps "a", and later lines go only to the new
  // one.
  open_hud_log(link, dir / "new.log");
  write_hud_log_lines(link, {"b", "c"});
  EXPECT_EQ(read_file(dir / "old.log"), "a\n");
  EXPECT_EQ(read_file(dir / "new.log"), "b\nc\n");
  // The missing folder is not created, and the link is left without a log instead of failing.
  open_hud_log(link, dir / "no such folder" / "x.log");
  EXPECT_FALSE(link.log);
  // Writing without a log must simply do nothing, so it is enough that this call returns.
  write_hud_log_lines(link, {"dropped"});
}

// Two links at once on one log name (two windows from one folder): the second writes beside the
// first instead of truncating it, and a name is free again once its link lets go of it.
TEST(HudLink, ALogHeldByAnotherLinkIsLeftToItAndTheNextNameTaken) {
  testing::TempDir dir;
  // The links are never pumped here, so the far ends of their channels may close when the lambda
  // returns. The pointer lets a test end one link early and so release its log name.
  auto link_at = [&](const std::filesystem::path& path) {
    auto [req_tx, req_rx] = kq::unbounded_channel<HudRequest>();
    auto [rep_tx, rep_rx] = kq::unbounded_channel<HudReply>();
    return std::make_unique<HudLink>(connect_hud_link(std::move(req_tx), std::move(rep_rx), path));
  };
  auto first = link_at(dir / "kq-alpha-hud.log");
  write_hud_log_lines(*first, {"first"});
  auto second = link_at(dir / "kq-alpha-hud.log");
  write_hud_log_lines(*second, {"second"});
  write_hud_log_lines(*first, {"first again"});
  EXPECT_EQ(read_file(dir / "kq-alpha-hud.log"), "first\nfirst again\n");
  // The number goes before the extension, which stays ".log".
  EXPECT_EQ(read_file(dir / "kq-alpha-hud-2.log"), "second\n");
  // A log moved onto a held name takes the next free one too.
  open_hud_log(*second, dir / "kq-alpha-hud.log");
  write_hud_log_lines(*second, {"moved"});
  // The second link ends up on its own earlier name, which it must have let go of first. Opening
  // truncates, so "second" is gone.
  EXPECT_EQ(read_file(dir / "kq-alpha-hud-2.log"), "moved\n");
  first.reset();
  auto third = link_at(dir / "kq-alpha-hud.log");
  write_hud_log_lines(*third, {"third"});
  // With the first link gone the plain name is free again, and taking it truncates what that link
  // had written.
  EXPECT_EQ(read_file(dir / "kq-alpha-hud.log"), "third\n");
}

TEST(HudLink, PromptIsSentOnlyWhenItChanges) {
  LinkFixture f;
  const HudPrompt use{1, 2, "[A] use", ""};
  EXPECT_EQ(changed_hud_prompt(*f.link, use), use);
  // Nothing is returned for a prompt equal to the last one, so an unchanged prompt is not sent
  // each frame.
  EXPECT_EQ(changed_hud_prompt(*f.link, use), std::nullopt);
  EXPECT_EQ(changed_hud_prompt(*f.link, HudPrompt{1, 2, "[A] use", "x"}), (HudPrompt{1, 2, "[A] use", "x"}));
  // No prompt gives the same empty result as an unchanged one, but it is remembered; that is why
  // the next call returns the old prompt again.
  EXPECT_EQ(changed_hud_prompt(*f.link, std::nullopt), std::nullopt);
  EXPECT_EQ(changed_hud_prompt(*f.link, use), use) << "shown again after a frame without it";
}

TEST(HudLink, PicturesBecomeTexturesAndPaintByName) {
  LinkFixture f;
  alpha::testing::RecordingPainter painter(GuiRect{0, 0, 100, 100});
  // Before any picture is handed over, a well-formed key finds nothing.
  EXPECT_FALSE(has_hud_picture(*f.link, painter, "#0000abcd", {0, 0, 1, 1}, {1, 1, 1, 1}));

  HudFrame frame;
  // Two by one pixels of four bytes each, hence the eight bytes.
  frame.pictures.push_back({0xabcd, HudPicture{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}}});
  // A key sent without pixels makes no texture, so only one load is recorded.
  frame.pictures.push_back({0x1234, std::nullopt});
  f.reply(std::move(frame));
  f.pump();
  ASSERT_EQ(f.pictures.loaded.size(), 1u);
  EXPECT_EQ(f.pictures.loaded[0], std::make_tuple(std::string("hud 0000abcd"), 2u, 1u));
  ASSERT_TRUE(f.link->picture_pixels.contains(0xabcd));
  EXPECT_EQ(f.link->picture_pixels.at(0xabcd)->pixels.size(), 8u);
  EXPECT_TRUE(f.link->pending_pictures.empty());

  struct Case {
    std::string_view name;
    bool found;
  };
  // A key is "#" and exactly eight characters that read as hexadecimal in either case. A plus sign
  // may be one of the eight, while "#00000abcd" has nine digits and fails although its value is
  // the same.
  const Case cases[] = {
      {"#0000abcd", true},  {"#+000abcd", true},  {"#0000ABCD", true},
      {"#0000abcg", false},  // not hexadecimal: hashed as a name
      {"#00000abcd", false}, {"#00001234", false},  // the HUD has no pixels for it
      {"", false},
  };
  for (const auto& c : cases) {
    painter.shapes.clear();
    // The call both answers and paints, so a miss must leave the painter empty for the caller to
    // draw something else.
    EXPECT_EQ(has_hud_picture(*f.link, painter, c.name, {10, 20, 30, 40}, {1, 1, 1, 0.5f}), c.found) << c.name;
    EXPECT_EQ(painter.shapes.size(), c.found ? 1u : 0u) << c.name;
  }
  painter.shapes.clear();
  has_hud_picture(*f.link, painter, "#0000abcd", {10, 20, 30, 40}, {1, 1, 1, 0.5f});
  const auto painted = meshes(painter);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].texture, 1u);
  // The whole texture over the rectangle, its tint premultiplied.
  const std::array<std::uint8_t, 4> tint{128, 128, 128, 128};
  // White at alpha 0.5 gives 255 * 0.5 = 127.5 in every channel, which rounds to 128.
  EXPECT_EQ(painted[0].vertices, (std::vector<GuiVertex>{{10, 20, 0, 0, tint}, {30, 20, 1, 0, tint},
                                                         {30, 40, 1, 1, tint}, {10, 40, 0, 1, tint}}));
  EXPECT_EQ(painted[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

  // A picture handed over again replaces the texture; one withdrawn releases it.
  HudFrame again;
  again.pictures.push_back({0xabcd, HudPicture{1, 1, {9, 9, 9, 9}}});
  again.pictures.push_back({0xabcd, std::nullopt});
  f.reply(std::move(again));
  f.pump();
  // The entries are handled in order: the second load gets id 2 and releases 1, then the
  // withdrawal releases 2.
  EXPECT_EQ(f.pictures.released, (std::vector<GuiTextureId>{1, 2}));
  EXPECT_FALSE(has_hud_picture(*f.link, painter, "#0000abcd", {0, 0, 1, 1}, {1, 1, 1, 1}));
}

TEST(HudLink, StartedThreadReportsItsFailedSetUp) {
  testing::TempDir dir;
  HudThreadInputs in;
  in.data_folder = dir.path();  // no archives: the set-up fails
  // Capturing starts before the thread does, so that the line naming the first log is not missed.
  kq::ScopedLogCapture log;
  HudLink link = start_hud_thread(std::move(in), kGameHudLogName);
  open_hud_log(link, dir / "hud.log");
  RecordingPictures pictures;
  pump_hud_messages_until(link, pictures, HudRequest{}, 10, 0);
  EXPECT_EQ(link.state, HudLinkState::Stopped);
  // The log it took first (another test's thread may hold the plain name at the same time).
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.lines()[0].starts_with("HUD log: ")) << log.lines()[0];
  // Only the start is compared, up to the path of the archive, because the reason after it is not
  // fixed by the test.
  EXPECT_TRUE(log.lines()[1].starts_with("game HUD: " + (dir / "vz.wad").string() + ": ")) << log.lines()[1];
}

// What the thread throws stops the link with its text, not a bare "stopped".
TEST(HudLink, AThreadThatThrowsStopsWithItsText) {
  testing::TempDir dir;
  // An archive with no entries still opens, which takes the set-up past the failure of the test
  // above and on to load_mission.
  const auto bytes = assets::testing::WadBuilder{}.build();
  dir.write("vz.wad", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  HudThreadInputs in;
  in.data_folder = dir.path();
  in.load_mission = [](assets::WadArchive) -> std::expected<MissionData, std::string> {
    // Thrown on the HUD thread itself, not returned as an error text, so it must cross to the game
    // side as a reply.
    throw std::runtime_error("scene loader fault");
  };
  kq::ScopedLogCapture log;
  HudLink link = start_hud_thread(std::move(in), kGameHudLogName);
  open_hud_log(link, dir / "hud.log");
  RecordingPictures pictures;
  pump_hud_messages_until(link, pictures, HudRequest{}, 10, 0);
  EXPECT_EQ(link.state, HudLinkState::Stopped);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.lines()[0].starts_with("HUD log: ")) << log.lines()[0];
  // The throw's text is the test's own, so the whole line can be compared, with both prefixes in
  // front of it.
  EXPECT_EQ(log.lines()[1], "game HUD: the HUD thread failed: scene loader fault");
}

}  // namespace
}  // namespace kq::alpha::gamehud
